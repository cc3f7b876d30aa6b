// The paper that PDF printouts are laid out on: the size the system is set to (libpaper reads
// $PAPERSIZE, the file named by $PAPERCONF, or /etc/papersize), or one the learner chooses.
#pragma once

#include <string>
#include <string_view>

namespace printers {

struct PaperSize {
    std::string name;  // as the learner knows it: "A4", "Letter", ...
    double width_pt = 612;
    double height_pt = 792;
    // Set when the system's setting names a paper that is not known and this one stands in:
    // what the learner should be told.
    std::string note;
};

// A4 or Letter, from `a4` or `letter` in any letter case; throws std::invalid_argument
// naming the choices for anything else.
PaperSize paper_size(std::string_view name);

// The system's paper size, as libpaper gives it: any size libpaper knows; when it names one
// that libpaper does not know, or names none, libpaper's default paper.
PaperSize system_paper_size();

}  // namespace printers
