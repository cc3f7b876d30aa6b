// What call_phases_menu needs: a variant, and for the interactive menu six pages of course
// text that fit the text panel beside the diagram.
#pragma once

#include "frame/program_description.h"

namespace modules::phases_menu {

// The text panel right of the diagram: its width and rows.
constexpr int kPanelWidth = 39;
constexpr int kPanelFirstRow = 2;
constexpr int kPanelLastRow = 24;
// The pages of the interactive menu: the introduction, the menu, then phases one to four.
constexpr int kIntroductionPage = 1;
constexpr int kMenuPage = 2;
constexpr int kFirstPhasePage = 3;
constexpr int kPageCount = 6;
// The menu page is shown from the panel's first row, every other page from this one.
constexpr int kPageRow = 6;
// Phase two's page has the case's substitutions put in and is re-wrapped to the panel.
constexpr int kRewrappedPhase = 2;

frame::ProgramDescription description();

}  // namespace modules::phases_menu
