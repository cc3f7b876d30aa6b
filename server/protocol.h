// The wire protocol between the server and the page (docs/web-protocol.md): binary WebSocket
// messages, each one or more records of a type byte, a length (LEB128) and a payload.
//
// The frame encoder keeps what the page was last sent and gives only what changed: text
// cells in runs, graphics areas in 4-pixel columns and 8-row bands (compressed when that is
// smaller), mode, colours, border and cursor; and the graphics screen's text as text rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/display.h"
#include "platform/pc/keyboard.h"

namespace server::wire {

constexpr std::uint8_t kVersion = 1;

// Records from the server to the page.
enum class Record : std::uint8_t {
    hello = 1,          // version, font (256 x 8 bytes), 16 RGB colours, code page 437 table
    mode = 2,           // mode (0 80-column text, 1 40-column text, 2 graphics), border colour
    colours = 3,        // the PC colours of graphics pixel values 0-3
    text_cells = 4,     // row, column, count, then count x (character, fg | bg << 4)
    cursor = 5,         // shown, row, column, first scan line, last scan line
    graphics_area = 6,  // x / 4, y, width / 4, height, coding (0 raw, 1 runs), pixels
    text_row = 7,       // row, then the row's characters as UTF-8 (graphics screen text)
    tone = 8,           // frequency in Hz, length in ms (float32 each)
    bell = 9,           // (empty)
    printout = 10,      // 32 hex digits of the printout's id, then its title as UTF-8
    ended = 11,         // the session ended: the message as UTF-8
    waiting = 12,       // the course waits for a key (empty)
    watched = 13,       // the names of the trainers watching, one per line (empty: nobody)
};

// Records from the page to the server.
enum class PageRecord : std::uint8_t {
    hello = 0x81,  // the page's protocol version
    key = 0x82,    // a key value: one character, or 0 and a scan code
};

// The largest message the page may send.
constexpr std::size_t kMostPageMessageBytes = 256;

void append_record(std::string& out, Record type, std::string_view payload);
std::string hello_record();
std::string tone_record(double hz, double ms);
std::string bell_record();
std::string printout_record(const std::string& id, const std::string& title);
std::string ended_record(const std::string& message);
std::string waiting_record();
// Who watches the learner's session: their names, each followed by a line feed.
std::string watched_record(const std::vector<std::string>& watchers);

// One record read from a message.
struct ParsedRecord {
    std::uint8_t type = 0;
    std::string_view payload;
};
// Splits a message into records; nullopt when it is malformed (a length past the end).
std::optional<std::vector<ParsedRecord>> parse_records(std::string_view message);

// What the page sent, checked. Anything else is refused with the reason.
struct PageMessage {
    std::optional<int> hello_version;
    std::vector<pc::Key> keys;
};
struct PageError {
    int code = 0;  // the WebSocket close code: 1002 a broken message, 1003 one not understood
    std::string reason;
};
// A key value the page may send: a character 1-255, or 0 and the scan code of F1-F10, the
// arrows, Home, End, PgUp, PgDn, Ins or Del.
bool known_key(std::string_view key);
// Reads one message of the page; the error names what was wrong with it.
std::optional<PageMessage> read_page_message(std::string_view message, PageError& error);

// The page's own encoding of one key (for tests and benchmarks that act as the page).
std::string key_message(const pc::Key& key);
std::string page_hello(int version = kVersion);

// Run-length coding of packed pixels: a count byte n < 128 copies n + 1 bytes that follow;
// n >= 128 repeats the next byte n - 125 times (3 to 130).
std::string pack_runs(std::string_view bytes);
std::optional<std::string> unpack_runs(std::string_view packed, std::size_t expected);

class FrameEncoder {
  public:
    // What changed since the last call, as records (empty when nothing changed). After
    // reset() the next call sends the whole screen.
    std::string encode(const pc::Display& display);
    void reset() { sent_ = false; }

  private:
    void encode_text(const pc::Display& display, bool full, std::string& out);
    void encode_graphics(const pc::Display& display, bool full, std::string& out);
    void encode_graphics_text(const pc::Display& display, bool full, std::string& out);

    bool sent_ = false;
    std::uint64_t revision_ = 0;
    pc::ScreenMode mode_ = pc::ScreenMode::text80;
    int border_ = -1;
    std::array<int, 4> colours_{-1, -1, -1, -1};
    std::array<std::uint8_t, 5> cursor_{};
    std::array<std::array<pc::Cell, pc::TextScreen::max_columns>, pc::TextScreen::rows> cells_{};
    std::array<std::uint8_t, pc::GraphicsScreen::width * pc::GraphicsScreen::height / 4> packed_{};
    std::array<std::string, pc::TextScreen::rows> text_rows_;
};

}  // namespace server::wire
