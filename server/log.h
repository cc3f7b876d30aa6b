// The server's log on standard error: one line an event, never a password or a token.
#pragma once

#include <string>

namespace server {

void log_line(const std::string& text);

}  // namespace server
