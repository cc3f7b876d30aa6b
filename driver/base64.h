// Base64 for the picture store in the state JSON and in progress files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace driver {

std::string base64_encode(const std::vector<std::uint8_t>& bytes);
// Appends the base64 of SIZE bytes from BYTES to OUT.
void append_base64(std::string& out, const std::uint8_t* bytes, std::size_t size);
// Throws pc::CourseDataError naming `what` for text that is not base64.
std::vector<std::uint8_t> base64_decode(const std::string& text, const std::string& what);

}  // namespace driver
