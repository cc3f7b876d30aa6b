/*
 * Checks a step's script and names its pictures, using the limits and positions of the layout that
 * its arguments select. description() supplies two callbacks, and both begin with layout_for and
 * do nothing when it finds no layout. The text callback walks the script record by record,
 * collecting lines into blocks and reporting each block that does not fit through the step.
 * Speaker and line width come from speaker_of and script_line.
 */
#include "modules/statement_exercise/description.h"

#include <algorithm>

namespace modules::statement {
namespace {

static_assert(kMostHeadingLines == 2, "the message below says how many heading lines show");

int whole(frame::Number value) { return static_cast<int>(frame::round_whole(value)); }

// The blocks of the script: each ends at a record whose first character is ">" (a statement
// in the next speaker's balloon), "<" (narration), "T" (a title), "B" (a caption) or "I" (an
// answer block).
void check_script(frame::StepNeeds& step, frame::TextWalk& text, const Layout& layout) {
    const std::string& speakers = step.arg(4);
    const int first = text.pointer(), last = whole(step.state().text_last_record);
    const int most_pending = static_cast<int>(step.state().work_text_1.size());
    int pending = 0, widest = 0, statements = 0, block_start = first;
    for (int n = first; n <= last; ++n) {
        const std::string record = text.record(n);
        ++pending;
        widest = std::max(widest, static_cast<int>(script_line(record).size()));
        // Lines are stored in work_text_1 from index 1, so an array of 21 entries holds 20 lines
        // and the 21st is reported. The return also skips the later blocks and the module_arg4
        // check.
        if (pending >= most_pending) {
            step.problem_at(text.file_name(), block_start,
                            "the block collects more lines than work_text_1 holds; end it sooner");
            return;
        }
        const char code = record[0];
        if (code == '>') {
            // Only ">" records advance the count, so narration, titles, captions and answer blocks
            // use up no character of module_arg4.
            const Speaker speaker = speaker_of(speakers, ++statements);
            // With the balloon bottom at 70, (70 - 8) / 8 gives 7 lines and a top at y 6; an
            // eighth line would put it at -2. The width limit is 33 characters for the left
            // speaker and 31 for the right.
            const int most_lines = balloon_most_lines(layout.balloon_bottom_y),
                      most_width = balloon_most_width(speaker);
            if (pending > most_lines)
                step.problem_at(text.file_name(), block_start,
                                "the statement has " + std::to_string(pending) +
                                    " lines; its balloon holds " + std::to_string(most_lines));
            if (widest > most_width)
                step.problem_at(text.file_name(), block_start,
                                "the statement has a line of " + std::to_string(widest) +
                                    " characters; the " +
                                    (speaker == Speaker::right ? "right" : "left") +
                                    " speaker's balloon holds " + std::to_string(most_width));
        }
        if ((code == 'T' || code == 'B') && pending > kMostHeadingLines)
            step.problem_at(text.file_name(), block_start,
                            std::string(code == 'T' ? "the title" : "the caption") + " has " +
                                std::to_string(pending) + " lines; only the first two are shown");
        if (code == '>' || code == '<' || code == 'T' || code == 'B' || code == 'I') {
            pending = 0;
            widest = 0;
            block_start = n + 1;
        }
    }
    // Lines left over here come after the last closing record: if record 12 closes a block and the
    // range ends at 14, records 13 to 14 are reported. An empty range reports nothing.
    if (pending > 0)
        step.problem_at(text.file_name(), block_start,
                        "records " + std::to_string(block_start) + " to " + std::to_string(last) +
                            " end no block (no \">\", \"<\", \"T\", \"B\" or \"I\" record after "
                            "them) and are never shown");
    // speaker_of takes a stray character as the left speaker without complaint, so it is reported
    // here.
    if (std::ranges::any_of(speakers, [](char c) { return c < '0' || c > '9'; }))
        step.problem("module_arg4 is " + frame::in_quotes(speakers) +
                     ": each character names a speaker, 0 for the left one and 1 to 9 for the "
                     "right one");
}

}  // namespace

std::optional<Layout> layout_for(const frame::CourseState& s) {
    const long number = frame::round_whole(frame::numeric_value(s.module_arg1));
    const auto* found = std::ranges::find(kLayouts, number, &NumberedLayout::number);
    if (found == kLayouts.end()) return std::nullopt;
    Layout layout = found->layout;
    // The tail tip height is shared by both speakers, so moving it from 100 to 110 lowers the
    // right speaker's tail as well.
    if (number == 3 && s.module_arg2 == kLowSpeakerPicture) {
        layout.first_x = 1;
        layout.tail_tip_y = 110;
    }
    return layout;
}

Speaker speaker_of(const std::string& speakers, int k) {
    if (k < 1 || k > static_cast<int>(speakers.size())) return Speaker::left;
    const char c = speakers[static_cast<std::size_t>(k - 1)];
    return c >= '1' && c <= '9' ? Speaker::right : Speaker::left;
}

// The record needs at least one character, since substr(1) throws on an empty string. "<  Hello "
// gives "Hello"; a line of blanks gives the empty text.
std::string script_line(const std::string& record) {
    std::string line = record.substr(1);
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1, 2, 3, 4};
    // 4 has no entry in kLayouts, so with it neither pictures nor script are looked at.
    d.known_values = {frame::known_numbers(1, "a layout", {1, 2, 3, 4, 5, 6})};
    // With a picture named the scene is set up with it; a layout it does not know draws
    // nothing.
    d.pictures = [](const frame::CourseState& s, const frame::RecordAt&) {
        std::vector<frame::PictureUse> uses;
        const std::optional<Layout> layout = layout_for(s);
        if (!layout) return uses;
        if (!s.module_arg2.empty())
            uses.push_back({s.module_arg2 + kPictureExtension,
                            kFirstPictureBytes,
                            {{layout->first_x, layout->first_y}}});
        if (!s.module_arg3.empty())
            uses.push_back({s.module_arg3 + kPictureExtension,
                            kSecondPictureBytes,
                            {{layout->second_x, layout->second_y}}});
        return uses;
    };
    d.text = [](frame::StepNeeds& step) {
        const std::optional<Layout> layout = layout_for(step.state());
        if (!layout) return;
        if (auto text = step.text()) check_script(step, *text, *layout);
        step.range_as_written("the script");
    };
    return d;
}

}  // namespace modules::statement
