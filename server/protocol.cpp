/*
 * Builds and reads the binary records exchanged with the page, and works out what a changed
 * display needs sent. The record functions fill a payload and frame it with append_record;
 * parse_records undoes that framing, and read_page_message checks the result against what a page
 * may send. FrameEncoder compares the display with its copy of what it last encoded and updates
 * that copy as it writes, so its output must reach the page in order and without gaps.
 */
#include "server/protocol.h"

#include <bit>
#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/pc/font8x8.h"
#include "platform/pc/render.h"
#include "platform/pc/text_snapshot.h"

namespace server::wire {
namespace {

// Keeps the low 8 bits only: 300 would go out as 44, so callers must keep counts and positions
// below 256.
void put_u8(std::string& out, int value) { out += static_cast<char>(value & 0xFF); }
// Low byte first: 0x2592 goes out as 92 25.
void put_u16(std::string& out, unsigned value) {
    put_u8(out, static_cast<int>(value & 0xFF));
    put_u8(out, static_cast<int>((value >> 8) & 0xFF));
}
// Narrows to a 32-bit float and sends its bits low byte first: 1.0 is 0x3F800000 and goes out as
// 00 00 80 3F.
void put_f32(std::string& out, double value) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    for (int i = 0; i < 4; ++i) put_u8(out, static_cast<int>((bits >> (8 * i)) & 0xFF));
}

constexpr int kWidth = pc::GraphicsScreen::width;
constexpr int kHeight = pc::GraphicsScreen::height;
// Four pixels share a byte. This and kHeight must fit in one byte, as graphics areas carry them in
// put_u8 fields.
constexpr int kBytesPerRow = kWidth / 4;
// kHeight must be a multiple of this, since the comparison in encode_graphics reads whole bands.
constexpr int kBand = 8;  // rows of one graphics band: one row of text cells

}  // namespace

void append_record(std::string& out, Record type, std::string_view payload) {
    put_u8(out, static_cast<int>(type));
    std::size_t length = payload.size();
    // Seven bits a byte, lowest first, the high bit meaning that more follow: 300 becomes AC 02.
    // The test comes last so that an empty payload still gets its length byte of 0.
    do {
        const int low = static_cast<int>(length & 0x7F);
        length >>= 7;
        put_u8(out, low | (length ? 0x80 : 0));
    } while (length);
    out += payload;
}

std::string hello_record() {
    std::string payload;
    put_u8(payload, kVersion);
    // The parts carry no lengths of their own, so the page finds them by position: the font from
    // byte 1, the colours from 2049 and the character table from 2097.
    for (const auto& glyph : pc::font8x8())
        for (std::uint8_t row : glyph) put_u8(payload, row);
    for (int colour = 0; colour < 16; ++colour) {
        const std::uint32_t rgb = pc::pc_colour_rgb(colour);
        put_u8(payload, static_cast<int>(rgb >> 16));
        put_u8(payload, static_cast<int>(rgb >> 8));
        put_u8(payload, static_cast<int>(rgb));
    }
    for (int code = 0; code < 256; ++code)
        put_u16(payload,
                static_cast<unsigned>(pc::cp437_to_unicode(static_cast<std::uint8_t>(code))));
    std::string out;
    append_record(out, Record::hello, payload);
    return out;
}

std::string tone_record(double hz, double ms) {
    std::string payload, out;
    put_f32(payload, hz);
    put_f32(payload, ms);
    append_record(out, Record::tone, payload);
    return out;
}

std::string bell_record() {
    std::string out;
    append_record(out, Record::bell, {});
    return out;
}

std::string printout_record(const std::string& id, const std::string& title) {
    std::string out;
    // No separator is needed because the id has a fixed length; an id of another length would
    // shift the title.
    append_record(out, Record::printout, id + title);
    return out;
}

std::string ended_record(const std::string& message) {
    std::string out;
    append_record(out, Record::ended, message);
    return out;
}

std::string waiting_record() {
    std::string out;
    append_record(out, Record::waiting, {});
    return out;
}

std::string watched_record(const std::vector<std::string>& watchers) {
    std::string payload, out;
    for (const std::string& name : watchers) payload += name + '\n';
    append_record(out, Record::watched, payload);
    return out;
}

// The payloads are views into `message`, which must outlive the records. An empty message gives an
// empty list, not nullopt.
std::optional<std::vector<ParsedRecord>> parse_records(std::string_view message) {
    std::vector<ParsedRecord> records;
    std::size_t at = 0;
    while (at < message.size()) {
        const auto type = static_cast<std::uint8_t>(message[at++]);
        std::size_t length = 0;
        int shift = 0;
        for (;;) {
            // Allows five length bytes (shifts 0 to 28) and refuses a sixth, so a long chain of
            // continuation bytes cannot push the shift past the width of the number.
            if (at >= message.size() || shift > 28) return std::nullopt;
            const auto byte = static_cast<std::uint8_t>(message[at++]);
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80)) break;
        }
        // Compared by subtraction, which cannot wrap because `at` never passes the end; `at +
        // length` could.
        if (message.size() - at < length) return std::nullopt;
        records.push_back({type, message.substr(at, length)});
        at += length;
    }
    return records;
}

bool known_key(std::string_view key) {
    // A lone zero byte is no key: zero only introduces a scan code.
    if (key.size() == 1) return key[0] != '\0';
    if (key.size() != 2 || key[0] != '\0') return false;
    const int scan = static_cast<std::uint8_t>(key[1]);
    if (scan >= 59 && scan <= 68) return true;  // F1-F10
    // Listed one by one because 74, 76 and 78 lie within the range but are not accepted.
    switch (scan) {
        case 71:
        case 72:
        case 73:
        case 75:
        case 77:
        case 79:
        case 80:
        case 81:
        case 82:
        case 83:
            return true;
        default:
            return false;
    }
}

// Takes the message whole or not at all: one bad record also discards the keys read before it.
// `error` is set only when nullopt is returned.
std::optional<PageMessage> read_page_message(std::string_view message, PageError& error) {
    if (message.size() > kMostPageMessageBytes) {
        error = {1009, "message too long"};
        return std::nullopt;
    }
    const auto records = parse_records(message);
    // An empty message parses without error, so it has to be refused separately.
    if (!records || records->empty()) {
        error = {1002, "malformed message"};
        return std::nullopt;
    }
    PageMessage result;
    for (const ParsedRecord& record : *records) {
        if (record.type == static_cast<std::uint8_t>(PageRecord::hello)) {
            // Catches a second hello within one message only; the result starts afresh with each
            // call, so a repeat in a later message is for the caller to notice.
            if (record.payload.size() != 1 || result.hello_version) {
                error = {1002, record.payload.size() != 1 ? "malformed hello" : "hello twice"};
                return std::nullopt;
            }
            result.hello_version = static_cast<std::uint8_t>(record.payload[0]);
        } else if (record.type == static_cast<std::uint8_t>(PageRecord::key)) {
            if (!known_key(record.payload)) {
                error = {1003, "unknown key code"};
                return std::nullopt;
            }
            result.keys.emplace_back(record.payload);
        } else {
            error = {1003, "unexpected record type " + std::to_string(record.type)};
            return std::nullopt;
        }
    }
    return result;
}

std::string key_message(const pc::Key& key) {
    std::string out;
    put_u8(out, static_cast<int>(PageRecord::key));
    // A single byte is a complete length here, as a key value has one or two bytes, well below
    // 128.
    put_u8(out, static_cast<int>(key.size()));
    return out + key;
}

std::string page_hello(int version) {
    std::string out;
    put_u8(out, static_cast<int>(PageRecord::hello));
    put_u8(out, 1);
    put_u8(out, version);
    return out;
}

// Bytes wait as a literal from literal_start until a run of three or more, or the end, flushes
// them. For example AAAAAB becomes 82 41 00 42: five times A (5 + 125 = 130), then a literal of
// one byte.
std::string pack_runs(std::string_view bytes) {
    std::string out;
    std::size_t i = 0, literal_start = 0;
    auto flush_literal = [&](std::size_t end) {
        while (literal_start < end) {
            // A literal's count byte stops at 127, so longer stretches are split into pieces of
            // 128.
            const std::size_t n = std::min<std::size_t>(128, end - literal_start);
            put_u8(out, static_cast<int>(n - 1));
            out.append(bytes.substr(literal_start, n));
            literal_start += n;
        }
    };
    while (i < bytes.size()) {
        std::size_t run = 1;
        while (i + run < bytes.size() && run < 130 && bytes[i + run] == bytes[i]) ++run;
        // Two equal bytes stay in the literal: coded as a run they would save nothing and could
        // cost an extra count byte by splitting the literal.
        if (run >= 3) {
            flush_literal(i);
            put_u8(out, static_cast<int>(run + 125));
            out += bytes[i];
            i += run;
            literal_start = i;
        } else {
            i += run;
        }
    }
    flush_literal(bytes.size());
    return out;
}

// `expected` is both the exact size required and a limit: it is checked after each step, so bad
// input can overshoot it by at most 130 bytes before being refused.
std::optional<std::string> unpack_runs(std::string_view packed, std::size_t expected) {
    std::string out;
    std::size_t i = 0;
    while (i < packed.size()) {
        const int n = static_cast<std::uint8_t>(packed[i++]);
        if (n < 128) {
            const std::size_t count = static_cast<std::size_t>(n) + 1;
            if (packed.size() - i < count) return std::nullopt;
            out.append(packed.substr(i, count));
            i += count;
        } else {
            if (i >= packed.size()) return std::nullopt;
            out.append(static_cast<std::size_t>(n - 125), packed[i++]);
        }
        if (out.size() > expected) return std::nullopt;
    }
    if (out.size() != expected) return std::nullopt;
    return out;
}

std::string FrameEncoder::encode(const pc::Display& display) {
    const bool full = !sent_;
    // Relies on the display's revision changing with anything visible; an unchanged revision skips
    // the comparison altogether.
    if (!full && display.revision() == revision_) return {};
    std::string out;
    const bool mode_changed = full || display.mode() != mode_;
    // A border change alone also sends the mode record, but the contents are then still compared
    // with the old copy.
    if (mode_changed || display.border() != border_) {
        std::string payload;
        put_u8(payload, display.mode() == pc::ScreenMode::text80   ? 0
                        : display.mode() == pc::ScreenMode::text40 ? 1
                                                                   : 2);
        put_u8(payload, display.border());
        append_record(out, Record::mode, payload);
    }
    // A new mode starts the page from a blank screen: everything is sent again.
    const bool everything = full || mode_changed;
    mode_ = display.mode();
    border_ = display.border();
    // Only the current mode's copies are kept up to date: cells_ goes stale during graphics,
    // packed_ and text_rows_ during text. That is why a change of mode must count as everything.
    if (display.is_graphics()) {
        encode_graphics(display, everything, out);
        encode_graphics_text(display, everything, out);
    } else {
        encode_text(display, everything, out);
    }
    sent_ = true;
    revision_ = display.revision();
    return out;
}

void FrameEncoder::encode_text(const pc::Display& display, bool full, std::string& out) {
    const int columns = display.columns();
    const int page = display.visible_page();
    const auto& text = display.text();
    for (int row = 1; row <= pc::TextScreen::rows; ++row) {
        // Rows and columns count from 1 on the display and on the wire, but from 0 in the copy.
        auto& sent_row = cells_[row - 1];
        int column = 1;
        while (column <= columns) {
            auto changed = [&](int c) {
                return full || text.cell(page, row, c) != sent_row[c - 1];
            };
            if (!changed(column)) {
                ++column;
                continue;
            }
            // A run of changed cells, going on over gaps of up to two unchanged cells (a
            // cell costs two bytes, a new run four or more).
            int last = column;
            // With the record's type and length, a run costs 5 bytes plus 2 a cell. Changes in
            // columns 5 and 8 go as one run of 13 bytes instead of two of 7; columns 5 and 9 would
            // take 15 joined, so they go as two.
            for (int c = column + 1; c <= columns && c <= last + 3; ++c)
                if (changed(c)) last = c;
            std::string payload;
            put_u8(payload, row);
            put_u8(payload, column);
            put_u8(payload, last - column + 1);
            for (int c = column; c <= last; ++c) {
                const pc::Cell& cell = text.cell(page, row, c);
                put_u8(payload, cell.ch);
                put_u8(payload, (cell.fg & 15) | ((cell.bg & 15) << 4));
                sent_row[c - 1] = cell;
            }
            append_record(out, Record::text_cells, payload);
            column = last + 1;
        }
    }
    // The cursor belongs to the active page, so it is hidden while another page is on view.
    const bool shown = display.cursor_visible() && display.visible_page() == display.active_page();
    const std::array<std::uint8_t, 5> cursor{static_cast<std::uint8_t>(shown),
                                             static_cast<std::uint8_t>(display.cursor_row()),
                                             static_cast<std::uint8_t>(display.cursor_column()),
                                             static_cast<std::uint8_t>(display.cursor_first_line()),
                                             static_cast<std::uint8_t>(display.cursor_last_line())};
    if (full || cursor != cursor_) {
        cursor_ = cursor;
        append_record(out, Record::cursor,
                      std::string_view(reinterpret_cast<const char*>(cursor.data()), 5));
    }
}

void FrameEncoder::encode_graphics(const pc::Display& display, bool full, std::string& out) {
    const auto& screen = display.graphics();
    std::array<int, 4> colours{};
    for (int v = 0; v < 4; ++v)
        colours[v] = pc::graphics_pixel_colour(v, screen.background(), screen.palette());
    // A new palette or background leaves the pixel values alone, so it costs these four bytes and
    // no pixels.
    if (full || colours != colours_) {
        colours_ = colours;
        std::string payload;
        for (int c : colours) put_u8(payload, c);
        append_record(out, Record::colours, payload);
    }
    // The screen packed four pixels a byte, the leftmost in the high bits.
    std::array<std::uint8_t, kBytesPerRow * kHeight> packed{};
    const auto& pixels = screen.pixels();
    for (int i = 0; i < kBytesPerRow * kHeight; ++i) {
        const std::uint8_t* p = &pixels[static_cast<std::size_t>(i) * 4];
        // Pixel values 3, 0, 1, 2 give 11 00 01 10, which is C6.
        packed[i] = static_cast<std::uint8_t>(((p[0] & 3) << 6) | ((p[1] & 3) << 4) |
                                              ((p[2] & 3) << 2) | (p[3] & 3));
    }
    // x0 and width count bytes, that is columns of four pixels; y0 and height count pixel rows.
    auto send_area = [&](int x0, int y0, int width, int height) {
        std::string raw;
        raw.reserve(static_cast<std::size_t>(width) * height);
        for (int y = y0; y < y0 + height; ++y)
            raw.append(reinterpret_cast<const char*>(&packed[y * kBytesPerRow + x0]), width);
        const std::string runs = pack_runs(raw);
        std::string payload;
        put_u8(payload, x0);
        put_u8(payload, y0);
        put_u8(payload, width);
        put_u8(payload, height);
        // Runs are used only when strictly smaller, so noisy areas never grow by being coded. The
        // flag tells the page which form follows.
        const bool use_runs = runs.size() < raw.size();
        put_u8(payload, use_runs ? 1 : 0);
        payload += use_runs ? runs : raw;
        append_record(out, Record::graphics_area, payload);
    };
    if (full) {
        send_area(0, 0, kBytesPerRow, kHeight);
    } else {
        // A band sends at most one area, reaching from its leftmost to its rightmost changed byte.
        // Changes in byte columns 10 and 12 of the band at row 16 give x 10, y 16, width 3, height
        // 8: 24 bytes before coding.
        for (int band = 0; band < kHeight; band += kBand) {
            int first = kBytesPerRow, last = -1;
            for (int y = band; y < band + kBand; ++y)
                for (int x = 0; x < kBytesPerRow; ++x)
                    if (packed[y * kBytesPerRow + x] != packed_[y * kBytesPerRow + x]) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            if (last >= 0) send_area(first, band, last - first + 1, kBand);
        }
    }
    // Copying the whole screen is right even after partial areas, because the bytes not sent were
    // equal already.
    packed_ = packed;
}

void FrameEncoder::encode_graphics_text(const pc::Display& display, bool full, std::string& out) {
    for (int row = 1; row <= pc::TextScreen::rows; ++row) {
        std::string text = pc::screen_row(display, row);
        // When everything is sent, blank rows go too, so that they replace whatever text the page
        // had there.
        if (!full && text == text_rows_[row - 1]) continue;
        std::string payload;
        put_u8(payload, row);
        payload += text;
        append_record(out, Record::text_row, payload);
        // Moved only after the payload has taken its copy of the text.
        text_rows_[row - 1] = std::move(text);
    }
}

}  // namespace server::wire
