// What statement_exercise needs: a layout, the two speakers' pictures, the speaker of each
// statement, and a script whose blocks fit their balloons, titles and captions.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "frame/program_description.h"

namespace modules::statement {

// Where a layout puts the speakers' pictures and the balloons (pixels). The tail tip is the
// point at a speaker's mouth to which a balloon's tail points.
struct Layout {
    int first_x = 0, first_y = 0;    // top-left of the first (left) picture
    int second_x = 0, second_y = 0;  // top-left of the second (right) picture
    int balloon_bottom_y = 0;
    int tail_tip_y = 0;
    int left_tail_tip_x = 0, right_tail_tip_x = 0;
};

struct NumberedLayout {
    int number;
    Layout layout;
};

// The layouts by module_arg1 (pixels): first picture, second picture, balloon bottom y, tail
// tip y, tail tip x of the left and of the right speaker.
constexpr std::array<NumberedLayout, 5> kLayouts{{
    {1, {10, 80, 230, 80, 70, 125, 80, 210}},
    {2, {10, 80, 200, 80, 70, 115, 80, 210}},
    {3, {20, 75, 180, 75, 70, 100, 95, 210}},
    {5, {60, 75, 180, 75, 70, 100, 110, 180}},
    {6, {1, 70, 230, 53, 65, 90, 130, 230}},
}};

// The first picture "SILM" of layout 3 stands further left and speaks from lower down.
inline constexpr const char* kLowSpeakerPicture = "SILM";

// The layout of the step (module_arg1, and module_arg2 for the low speaker), or nothing: a
// layout it does not know draws nothing.
std::optional<Layout> layout_for(const frame::CourseState& state);

// Picture slot sizes in bytes: the course's speaker pictures fit these. A picture's file is
// its name from module_arg2 or module_arg3 with ".scr".
constexpr std::size_t kFirstPictureBytes = 10002;
constexpr std::size_t kSecondPictureBytes = 4002;
inline constexpr const char* kPictureExtension = ".scr";

enum class Speaker { left, right };

// The speaker of the k-th statement: its character of module_arg4, a digit other than 0
// for the right speaker; 0, any other character or none for the left one.
Speaker speaker_of(const std::string& speakers, int k);

// Balloons start this far from the left edge (left speaker) or end here (right speaker).
constexpr int kLeftSpeakerBalloonX = 40;
constexpr int kRightSpeakerBalloonX = 260;
// A balloon is 8 pixels wider than its widest line of 8-pixel characters and must stay on
// the screen: the most characters a line of the speaker's balloon holds.
constexpr int balloon_most_width(Speaker speaker) {
    return speaker == Speaker::left ? (319 - kLeftSpeakerBalloonX - 8) / 8
                                    : (kRightSpeakerBalloonX - 1 - 8) / 8;
}
// A balloon's top lies 8 pixels a line and 8 more above the layout's balloon bottom, on the
// screen: the most lines a balloon holds.
constexpr int balloon_most_lines(int balloon_bottom_y) { return (balloon_bottom_y - 8) / 8; }
// A title or caption shows at most two lines.
constexpr int kMostHeadingLines = 2;

// Characters 2 to 40 of a script record without the blanks at either end.
std::string script_line(const std::string& record);

frame::ProgramDescription description();

}  // namespace modules::statement
