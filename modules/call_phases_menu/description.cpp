/*
 * Declares the argument and its known values, and for variant "1" checks the six pages of course
 * text. The check reads them in order with the menu's own read_menu_page, so it splits the records
 * just as the menu does.
 */
#include "modules/call_phases_menu/description.h"

#include <array>

#include "modules/call_phases_menu/call_phases_menu.h"

namespace modules::phases_menu {

frame::ProgramDescription description() {
    frame::ProgramDescription d;
    d.arguments = {1};
    d.known_values = {
        frame::known_texts(1, "a variant", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})};
    // The interactive menu shows each page without its last line.
    d.text = [](frame::StepNeeds& step) {
        if (step.arg(1) != "1") return;
        auto text = step.text();
        if (!text) return;
        constexpr std::array<const char*, kPageCount> names = {
            "the introduction page", "the menu page",           "the page of phase one",
            "the page of phase two", "the page of phase three", "the page of phase four"};
        for (int page = 1; page <= kPageCount; ++page) {
            frame::Section section = text->read(read_menu_page);
            const char* name = names[static_cast<std::size_t>(page - 1)];
            // Page 4, phase two, is measured after the re-wrap, because that is the form the menu
            // shows.
            if (page == kFirstPhasePage + kRewrappedPhase - 1)
                section = text->rewrapped(section, 1, kPanelWidth);
            else
                text->as_written(section, name);
            // Taken after any re-wrap, since the count comes from the state as it then stands.
            const int shown = menu_page_shown_lines(text->state());
            if (shown == 0)
                step.problem_at(text->file_name(), section.first_record,
                                std::string(name) +
                                    " shows no line (a page shows its records but the last; "
                                    "the range may hold fewer than six pages)");
            // The menu page has rows 2 to 24, so 23 shown lines fit; the other pages start on row
            // 6 and have 19.
            text->fits({section.first_record, shown}, page == kMenuPage ? kPanelFirstRow : kPageRow,
                       kPanelLastRow, name);
        }
    };
    return d;
}

}  // namespace modules::phases_menu
