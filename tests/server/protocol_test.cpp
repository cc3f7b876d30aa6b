// The wire protocol: what the page draws from the messages is what the PC's renderer draws,
// changes cost little, and the page's messages are checked.
#include "server/protocol.h"

#include <gtest/gtest.h>

#include "platform/pc/render.h"
#include "platform/pc/text_snapshot.h"
#include "tests/page_client/page_model.h"

namespace {

using server::wire::FrameEncoder;
using test_support::PageModel;

// The page after the hello and the frames so far.
struct Page {
    FrameEncoder encoder;
    PageModel model;
    Page() { EXPECT_TRUE(model.apply(server::wire::hello_record())); }
    std::size_t show(const pc::Display& display) {
        const std::string message = encoder.encode(display);
        EXPECT_TRUE(model.apply(message)) << model.problem;
        return message.size();
    }
};

void expect_same_screen(const PageModel& model, const pc::Display& display, const char* when) {
    const pc::Image expected = pc::render_display(display);
    const pc::Image shown = model.image();
    ASSERT_EQ(shown.width, expected.width) << when;
    ASSERT_EQ(shown.height, expected.height) << when;
    int differing = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        differing += shown.pixels[i] != expected.pixels[i];
    EXPECT_EQ(differing, 0) << when << ": pixels that differ from the PC's screen";
    EXPECT_EQ(model.text(), pc::text_snapshot(display)) << when;
}

TEST(WireProtocol, PageDrawsWhatThePcDrawsThroughEveryKindOfChange) {
    pc::Display display;
    Page page;
    page.show(display);
    expect_same_screen(page.model, display, "the first frame");

    display.set_foreground(14);
    display.set_background(1);
    display.locate(3, 5);
    display.print("Hello \x01\xdb\xb0 world");
    display.set_cursor_visible(true);
    page.show(display);
    expect_same_screen(page.model, display, "text and the cursor");

    display.locate(24, 1);
    for (int i = 0; i < 3; ++i) display.print_line("a line that scrolls the screen up");
    display.set_border(4);
    page.show(display);
    expect_same_screen(page.model, display, "after scrolling");
    EXPECT_EQ(page.model.border, 4);

    display.set_pages(1, 1);
    display.print("page two");
    page.show(display);
    expect_same_screen(page.model, display, "another page shown");

    display.set_mode(pc::ScreenMode::text40, true);
    display.print("forty columns");
    page.show(display);
    expect_same_screen(page.model, display, "40-column text");

    // Programs reach the graphics screen through display.graphics() for every change, which
    // marks the display as changed.
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().line(0, 0, 319, 199, 3);
    display.graphics().filled_box(40, 30, 120, 90, 1);
    display.graphics().flood_fill(200, 20, 2, 3);
    display.locate(20, 3);
    display.print("GRAPHICS TEXT");
    page.show(display);
    expect_same_screen(page.model, display, "the graphics screen");

    display.graphics().set_palette(0);
    display.graphics().set_background(9);
    display.graphics().set_pixel(317, 198, 2);
    page.show(display);
    expect_same_screen(page.model, display, "a new palette and background");

    display.graphics().filled_box(0, 152, 60, 159, 0);  // covers part of the graphics text
    page.show(display);
    expect_same_screen(page.model, display, "graphics text painted over");

    display.set_mode(pc::ScreenMode::text80, true);
    display.print("back to text");
    page.show(display);
    expect_same_screen(page.model, display, "back to 80 columns");
}

TEST(WireProtocol, SendsOnlyWhatChangedAndNothingForNoChange) {
    pc::Display display;
    display.set_cursor_visible(true);
    Page page;
    const std::size_t first = page.show(display);
    EXPECT_GT(first, 4000u) << "the first frame holds the whole screen";
    EXPECT_EQ(page.show(display), 0u) << "no change, no message";
    display.print("x");
    const std::string typed = page.encoder.encode(display);
    page.model.apply(typed);
    const auto records = server::wire::parse_records(typed);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u) << "one typed character: its cell and the cursor";
    EXPECT_EQ((*records)[0].type, static_cast<std::uint8_t>(server::wire::Record::text_cells));
    EXPECT_EQ((*records)[0].payload.size(), 5u);
    EXPECT_EQ((*records)[1].type, static_cast<std::uint8_t>(server::wire::Record::cursor));
    EXPECT_EQ(typed.size(), 14u);
    display.touch();
    EXPECT_EQ(page.show(display), 0u) << "a touch without a change sends nothing";
    page.encoder.reset();
    EXPECT_EQ(page.show(display), first + 0) << "after a reset the whole screen again";
    expect_same_screen(page.model, display, "after the reset");
}

TEST(WireProtocol, FullGraphicsScreenOfLinesAndFillsStaysUnderTheRawSize) {
    pc::Display display;
    display.set_mode(pc::ScreenMode::graphics, true);
    auto& g = display.graphics();
    for (int i = 0; i < 40; ++i) g.line(i * 8, 0, 319 - i * 8, 199, 1 + i % 3);
    g.filled_box(100, 60, 220, 140, 2);
    Page page;
    EXPECT_LE(page.show(display), 16000u);
    expect_same_screen(page.model, display, "lines and fills");
}

TEST(WireProtocol, RunCodingRoundTrips) {
    const std::vector<std::string> cases = {
        "",
        "a",
        "ab",
        "aaa",
        std::string(130, 'x'),
        std::string(131, 'x'),
        std::string(1000, '\0') + "abc" + std::string(3, '\xff'),
        [] {
            std::string noise;
            for (int i = 0; i < 600; ++i) noise += static_cast<char>((i * 37 + i / 7) & 0xFF);
            return noise;
        }(),
    };
    for (const std::string& bytes : cases) {
        const std::string packed = server::wire::pack_runs(bytes);
        EXPECT_EQ(server::wire::unpack_runs(packed, bytes.size()), bytes) << bytes.size();
        EXPECT_LE(packed.size(), bytes.size() + bytes.size() / 128 + 1);
    }
    EXPECT_FALSE(
        server::wire::unpack_runs("\x05"
                                  "ab",
                                  6))
        << "a literal past the end";
    EXPECT_FALSE(server::wire::unpack_runs("\xff", 130)) << "a run without its byte";
    EXPECT_FALSE(server::wire::unpack_runs(std::string("\x83x", 2), 3)) << "more than expected";
}

TEST(WireProtocol, PageMessagesAreChecked) {
    using server::wire::key_message;
    struct Case {
        std::string message;
        bool accepted;
        const char* what;
    };
    const std::vector<Case> cases = {
        {server::wire::page_hello(), true, "hello"},
        {key_message("a"), true, "a letter"},
        {key_message(pc::keys::f(10)), true, "F10"},
        {key_message(pc::keys::del()), true, "Del"},
        {key_message("a") + key_message(pc::keys::enter), true, "two keys in one message"},
        {"", false, "empty"},
        {"\x82", false, "no length"},
        {"\x82\x05"
         "ab",
         false, "length past the end"},
        {"\x82\x80\x80\x80\x80\x80\x01", false, "a length that never ends"},
        {"\x99\x01"
         "a",
         false, "unknown record type"},
        {key_message(std::string("\0\x99", 2)), false, "unknown scan code"},
        {key_message(std::string("\0", 1)), false, "a lone zero"},
        {key_message("abc"), false, "three bytes as one key"},
        {"\x81\x02\x01\x01", false, "hello of two bytes"},
        {std::string(300, '\x82'), false, "too long"},
    };
    for (const Case& c : cases) {
        server::wire::PageError error;
        const auto parsed = server::wire::read_page_message(c.message, error);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.what << ": " << error.reason;
        if (!c.accepted) {
            EXPECT_FALSE(error.reason.empty()) << c.what;
        }
    }
}

}  // namespace
