// Writes the fuzz input to a file of its own, for the targets that read files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline std::filesystem::path input_file(const std::uint8_t* data, std::size_t size,
                                        const std::string& name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("course-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    const auto file = dir / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

}  // namespace fuzz
