// The display as bytes: everything a program can see comes back, and bytes that no display
// gave are refused without touching the display.
#include "platform/pc/display_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/pc/errors.h"
#include "platform/pc/render.h"
#include "platform/pc/text_snapshot.h"

namespace {

// A graphics screen with something of everything: lines, a fill, printed characters, a
// palette and background, the pen moved, display memory written, text left on page 2.
std::unique_ptr<pc::Display> graphics_display() {
    auto d = std::make_unique<pc::Display>();
    d->set_mode(pc::ScreenMode::graphics, true);
    pc::GraphicsScreen& g = d->graphics();
    g.set_background(9);
    g.set_palette(0);
    g.line(0, 0, 319, 199, 1);
    g.filled_box(10, 20, 60, 70, 2);
    g.box(100, 100, 200, 150, 3);
    g.set_draw_colour(2);
    d->poke(pc::kGraphicsTextColourAddress, 2);
    d->poke(0x1234, 0x56);
    d->locate(12, 5);
    d->print("Step one");
    g.set_pen(-3, 250);
    d->text().cell(2, 4, 70) = pc::Cell{'Z', 14, 5};
    return d;
}

// An 80-column text screen in colours with the cursor shown part-way along a row, on page 1
// shown while page 0 is written.
std::unique_ptr<pc::Display> text_display() {
    auto d = std::make_unique<pc::Display>();
    d->set_foreground(14);
    d->set_background(1);
    d->set_border(4);
    d->clear();
    d->print_line("What does Lena want to achieve?");
    d->set_pages(0, 1);
    d->set_cursor_visible(true);
    d->set_cursor_shape(0, 7);
    d->locate(25, 79);
    d->print("xy");  // the last column written: the next character goes on the next row
    return d;
}

void expect_same_display(const pc::Display& a, const pc::Display& b) {
    EXPECT_EQ(pc::save_display(a), pc::save_display(b));
    EXPECT_EQ(pc::text_snapshot(a), pc::text_snapshot(b));
    EXPECT_EQ(pc::colour_snapshot(a), pc::colour_snapshot(b));
    const pc::Image ia = pc::render_display(a), ib = pc::render_display(b);
    EXPECT_EQ(ia.pixels, ib.pixels);
    EXPECT_EQ(a.mode(), b.mode());
    EXPECT_EQ(a.border(), b.border());
    EXPECT_EQ(a.cursor_row(), b.cursor_row());
    EXPECT_EQ(a.cursor_column(), b.cursor_column());
    EXPECT_EQ(a.visible_page(), b.visible_page());
    EXPECT_EQ(a.peek(0x1234), b.peek(0x1234));
    EXPECT_EQ(a.graphics().pen_x(), b.graphics().pen_x());
    EXPECT_EQ(a.graphics().pen_y(), b.graphics().pen_y());
    EXPECT_EQ(a.graphics().palette(), b.graphics().palette());
    for (int row = 1; row <= pc::GraphicsScreen::text_rows; ++row)
        for (int column = 1; column <= pc::GraphicsScreen::text_columns; ++column)
            ASSERT_EQ(a.graphics().text_cell(row, column).ch,
                      b.graphics().text_cell(row, column).ch)
                << row << "," << column;
}

TEST(DisplayImage, EveryScreenComesBackAsItWas) {
    for (auto make : {graphics_display, text_display}) {
        const auto saved = make();
        const std::vector<std::uint8_t> bytes = pc::save_display(*saved);
        EXPECT_EQ(bytes.size(),
                  pc::display_image_size(saved->mode() == pc::ScreenMode::graphics ? 2 : 0));
        auto restored = std::make_unique<pc::Display>();
        restored->set_mode(pc::ScreenMode::text40, false);
        restored->print("left over");
        const auto revision = restored->revision();
        pc::load_display(*restored, bytes);
        EXPECT_GT(restored->revision(), revision);  // front ends draw it again
        expect_same_display(*saved, *restored);
        // Going on from there writes as it would have: the pending wrap, the pen, the colour.
        saved->print("+");
        restored->print("+");
        saved->graphics().line(0, 199, 5, 5, 3);
        restored->graphics().line(0, 199, 5, 5, 3);
        expect_same_display(*saved, *restored);
    }
}

// Every cell of every text page (its character and both colours) comes back, wherever it
// stands among the cells that are turned into bytes together.
TEST(DisplayImage, EveryCellOfEveryPageComesBack) {
    pc::Display saved;
    unsigned seed = 5;
    auto next = [&](unsigned below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>((seed >> 16) % below);
    };
    for (int page = 0; page < pc::TextScreen::page_count; ++page)
        for (int row = 1; row <= pc::TextScreen::rows; ++row)
            for (int column = 1; column <= pc::TextScreen::max_columns; ++column)
                saved.text().cell(page, row, column) = pc::Cell{next(256), next(16), next(8)};
    pc::Display restored;
    pc::load_display(restored, pc::save_display(saved));
    const pc::TextScreen& a = std::as_const(saved).text();
    const pc::TextScreen& b = std::as_const(restored).text();
    for (int page = 0; page < pc::TextScreen::page_count; ++page)
        for (int row = 1; row <= pc::TextScreen::rows; ++row)
            for (int column = 1; column <= pc::TextScreen::max_columns; ++column)
                ASSERT_EQ(a.cell(page, row, column), b.cell(page, row, column))
                    << page << ":" << row << "," << column;
}

// Saved into a buffer that already holds bytes (a longer screen, a shorter one, the same
// length of other bytes), a display gives the same bytes as saved into a new one.
TEST(DisplayImage, SavedIntoAUsedBufferItGivesTheSameBytes) {
    auto longer = graphics_display();
    for (int address = 0; address < 50; ++address) longer->poke(address, 0xEE);
    const std::vector<std::vector<std::uint8_t>> before = {
        {},
        pc::save_display(*longer),
        std::vector<std::uint8_t>(pc::display_image_size(0), 0xA5),
        std::vector<std::uint8_t>(10, 1),
    };
    for (auto make : {graphics_display, text_display}) {
        const auto d = make();
        const std::vector<std::uint8_t> fresh = pc::save_display(*d);
        for (std::size_t i = 0; i < before.size(); ++i) {
            std::vector<std::uint8_t> used = before[i];
            pc::save_display(*d, used);
            EXPECT_EQ(used, fresh) << i;
        }
    }
}

TEST(DisplayImage, BytesNoDisplayGaveAreRefusedAndTheDisplayKept) {
    const std::vector<std::uint8_t> good = pc::save_display(*graphics_display());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    auto with = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const std::size_t settings = 5, text_colours = good.size() - 16000 - 2000 - 8000;
    const std::vector<Case> cases = {
        {"empty", {}, "does not start as a screen saved by `course` does"},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "bytes where"},
        {"longer",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "bytes where"},
        {"other tag", with(0, 'X'), "does not start as a screen saved by `course` does"},
        {"other layout", with(4, 9), "layout 9"},
        {"mode", with(settings, 3), "the screen mode out of range"},
        {"cursor row", with(settings + 7, 0), "the cursor out of range"},
        {"page", with(settings + 5, 4), "a text page out of range"},
        {"palette", with(settings + 15, 2), "a graphics colour out of range"},
        {"text colour", with(text_colours, 0x80), "a character's colour out of range"},
        {"graphics text colour", with(good.size() - 1, 4),
         "a graphics character's colour out of range"},
        {"huge memory count", with(settings + 18 + 8 + 3, 0x7F), "bytes where"},
    };
    for (const Case& c : cases) {
        auto d = text_display();
        const auto before = pc::save_display(*d);
        try {
            pc::load_display(*d, c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const pc::CourseDataError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("the saved screen ", 0), 0u) << error.what();
        }
        EXPECT_EQ(pc::save_display(*d), before) << c.name;
    }
}

}  // namespace
