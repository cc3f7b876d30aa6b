// The page's files, built into the program from server/page/.
#pragma once

#include <string_view>

namespace server {

struct StaticFile {
    std::string_view content_type;
    std::string_view bytes;
};

// The file served at `path` ("/", "/page.js", ...), or nullptr.
const StaticFile* find_static_file(std::string_view path);

}  // namespace server
