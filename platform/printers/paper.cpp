/*
 * Turns a paper name, or the system's own setting, into a PaperSize in points. A chosen name is
 * matched against two constants, while the system's size is looked up through libpaper under one
 * lock. When libpaper does not recognise the name it was given, its default paper is used and the
 * result carries a note saying so.
 */
#include "platform/printers/paper.h"

#include <paper.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/pc/shown_text.h"

namespace printers {
namespace {

// 210 by 297 millimetres, and 8.5 by 11 inches, in points of 1/72 inch.
const PaperSize kA4{"A4", 210 / 25.4 * 72, 297 / 25.4 * 72, ""};
const PaperSize kLetter{"Letter", 612, 792, ""};

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: tolower is undefined for negative char values, which
    // bytes above 127 can be.
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// libpaper's "a4" as "A4", "letter" as "Letter": the names printed on a ream.
std::string display_name(std::string_view libpaper_name) {
    std::string name(libpaper_name);
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// libpaper keeps its state in globals: one caller at a time, between paperinit and paperdone.
std::mutex& libpaper_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

PaperSize paper_size(std::string_view name) {
    const std::string wanted = lower(name);
    if (wanted == "a4") return kA4;
    if (wanted == "letter") return kLetter;
    throw std::invalid_argument("the paper " + pc::quoted_utf8(name) +
                                " is not one the printouts know; choose a4 or letter");
}

PaperSize system_paper_size() {
    const std::lock_guard<std::mutex> hold(libpaper_lock());
    paperinit();
    // libpaper hands over a malloc'd string here, hence std::free as the deleter. With no name
    // set, the default paper's name is looked up instead and no note is written.
    const std::unique_ptr<char, decltype(&std::free)> named(systempapername(), &std::free);
    const struct paper* info = paperinfo(named ? named.get() : defaultpapername());
    // Letter remains only if libpaper does not know its own default either.
    PaperSize paper = kLetter;
    if (info) {
        paper =
            PaperSize{display_name(papername(info)), paperpswidth(info), paperpsheight(info), ""};
    } else {
        if (const struct paper* fallback = paperinfo(defaultpapername()))
            paper = PaperSize{display_name(papername(fallback)), paperpswidth(fallback),
                              paperpsheight(fallback), ""};
        // An empty PAPERSIZE counts as unset, so the note then names the configuration file
        // instead.
        const char* from_environment = std::getenv("PAPERSIZE");
        const std::string where = from_environment && from_environment[0] != '\0'
                                      ? std::string("$PAPERSIZE")
                                      : pc::shown_utf8(systempapersizefile());
        paper.note = "the paper size " + pc::quoted_utf8(named ? named.get() : "") + " set in " +
                     where + " is not known; printouts are on " + paper.name +
                     " paper (choose with --paper a4 or --paper letter)";
    }
    // Names and sizes have been copied into paper by now, so nothing returned points into
    // libpaper's data.
    paperdone();
    return paper;
}

}  // namespace printers
