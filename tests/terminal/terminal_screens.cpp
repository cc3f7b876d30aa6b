// A small program for the terminal tests: the terminal front end showing a coloured text
// screen and then a graphics screen with text, each until a key is typed, in whatever
// terminal it is started in. The lesson programs do not draw these screens yet, so the test
// draws them itself through the same machine and front end that `course` uses.
#include <cstdio>

#include "platform/frontends/terminal/terminal_host.h"
#include "platform/pc/errors.h"
#include "platform/pc/machine.h"

namespace {

void text_screen(pc::Display& display) {
    display.set_mode(pc::ScreenMode::text80, true);
    display.set_foreground(14);
    display.set_background(1);
    display.locate(3, 5);
    display.print("Yellow on blue");
    display.set_foreground(4);
    display.set_background(3);
    display.locate(4, 5);
    display.print("Red on cyan \xDB\xB2");
}

void graphics_screen(pc::Display& display) {
    display.set_mode(pc::ScreenMode::graphics, true);
    display.graphics().set_background(1);
    display.graphics().set_palette(0);
    display.graphics().filled_box(0, 160, 319, 199, 3);  // brown below row 20
    display.poke(pc::kGraphicsTextColourAddress, 1);
    display.locate(3, 5);
    display.print("Graphics text");
}

}  // namespace

int main() {
    try {
        {
            frontends::TerminalHost host;
            pc::Machine machine(host);
            text_screen(machine.display);
            machine.wait_key();
            graphics_screen(machine.display);
            machine.wait_key();
        }
        std::puts("screens: done");
        return 0;
    } catch (const pc::SessionEnded& ended) {
        std::printf("screens: %s\n", ended.what());
        return 128 + ended.signal_number;
    } catch (const pc::CourseDataError& error) {
        std::fprintf(stderr, "screens: %s\n", error.what());
        return 1;
    }
}
