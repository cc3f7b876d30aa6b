/*
 * Turns a course state into a flat string of bytes and back. frame::for_each_field walks the
 * state's fields and hands each to a Writer or a Reader; both offer the same four visitor methods,
 * so one field list fixes the order for both directions. After the magic, each field is its name
 * followed by its value, and a mismatch in name, length or list size throws.
 */
#include "server/state_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/pc/errors.h"

namespace server {
namespace {

// Changing this makes decode_course_state refuse states saved before the change.
constexpr std::string_view kMagic = "course-state-1\n";

struct Writer {
    std::string out{kMagic};
    // Lowest byte first on every platform: 258 becomes 02 01 00 00.
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    // The length goes first, so data may hold any byte, zero included: "ab" becomes 02 00 00 00 61
    // 62.
    void bytes(std::string_view data) {
        u32(static_cast<std::uint32_t>(data.size()));
        out += data;
    }
    void name(const char* field) { bytes(field); }
    void number(const char* field, const frame::Number& value) {
        name(field);
        u32(std::bit_cast<std::uint32_t>(value));
    }
    void text(const char* field, const frame::Text& value) {
        name(field);
        bytes(value);
    }
    void list(const char* field, const frame::List& value) {
        name(field);
        u32(static_cast<std::uint32_t>(value.size()));
        for (const auto& item : value) bytes(item);
    }
    void picture(const char* field, const frame::Picture& value) {
        name(field);
        bytes(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    }
};

// Keeps at <= in.size(), so the subtraction in the length checks cannot wrap.
struct Reader {
    std::string_view in;
    std::size_t at = 0;
    [[noreturn]] void damaged(const char* field) const {
        throw pc::CourseDataError(std::string("the saved course state is damaged at `") + field +
                                  "`");
    }
    std::uint32_t u32(const char* field) {
        if (in.size() - at < 4) damaged(field);
        std::uint32_t value = 0;
        // Without the unsigned char step, a byte from 0x80 up could sign-extend over the higher
        // bytes.
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
        at += 4;
        return value;
    }
    std::string_view bytes(const char* field) {
        const std::uint32_t size = u32(field);
        if (in.size() - at < size) damaged(field);
        // A view into the input; text and list copy it into strings of their own.
        const std::string_view data = in.substr(at, size);
        at += size;
        return data;
    }
    void name(const char* field) {
        if (bytes(field) != field)
            throw pc::CourseDataError(std::string("the saved course state has no `") + field +
                                      "` where it belongs: it was saved by another version");
    }
    void number(const char* field, frame::Number& value) {
        name(field);
        value = std::bit_cast<frame::Number>(u32(field));
    }
    void text(const char* field, frame::Text& value) {
        name(field);
        value = std::string(bytes(field));
    }
    void list(const char* field, frame::List& value) {
        name(field);
        // Items are overwritten in place, so the count must equal the size the list already has in
        // a default CourseState.
        if (u32(field) != value.size()) damaged(field);
        for (auto& item : value) item = std::string(bytes(field));
    }
    void picture(const char* field, frame::Picture& value) {
        name(field);
        const std::string_view data = bytes(field);
        value.assign(data.begin(), data.end());
    }
};

}  // namespace

std::string encode_course_state(const frame::CourseState& state) {
    Writer writer;
    frame::for_each_field(state, writer);
    // A member is not moved implicitly on return; without std::move the string would be copied.
    return std::move(writer.out);
}

frame::CourseState decode_course_state(std::string_view bytes) {
    if (!bytes.starts_with(kMagic))
        throw pc::CourseDataError("the saved course state is not one this program wrote");
    Reader reader{bytes, kMagic.size()};
    frame::CourseState state;
    frame::for_each_field(state, reader);
    // Bytes left over after the last field count as damage too.
    if (reader.at != bytes.size()) reader.damaged("the end");
    return state;
}

}  // namespace server
