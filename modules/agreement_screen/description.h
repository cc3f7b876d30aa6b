// What agreement_screen needs: a screen number, the 64-column font, a picture in each of its
// four phase panels and the course text under them.
#pragma once

#include <array>
#include <cstddef>

#include "frame/program_description.h"

namespace modules::agreement {

// Every panel picture is loaded into a slot of this size.
constexpr std::size_t kPanelPictureBytes = 550;

struct PanelPicture {
    const char* file;  // after file_prefix
    frame::ScreenPlace place;
};
// The pictures of phases one to four, each where it stands in its panel.
constexpr std::array<PanelPicture, 4> kPanelPictures{{
    {"odis.scr", {25, 76}},
    {"bj1.scr", {97, 76}},
    {"tcus.scr", {165, 76}},
    {"otak.scr", {247, 64}},
}};

// Screen 1 shows the course text one record a row from this row down to the last.
constexpr int kFirstTextRow = 16;
constexpr int kLastTextRow = 25;

frame::ProgramDescription description();

}  // namespace modules::agreement
