// The authoring commands of `course`: course text, pictures, the font and checking a course.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace driver {

// course text pack SOURCE.txt OUT.DAT (writes OUT.LBL beside it) / unpack FILE.DAT [OUT.txt]
int text_pack(const std::filesystem::path& source, const std::filesystem::path& out,
              std::ostream& msg, std::ostream& err);
int text_unpack(const std::filesystem::path& file, const std::optional<std::filesystem::path>& out,
                std::ostream& msg, std::ostream& err);

struct ShowOptions {
    std::filesystem::path file;
    std::string rule = "trimmed";  // trimmed, paired, marked, pages (call phases menu), report
    int from = 1;
    std::optional<int> last;  // default: the last record of the file
    int continuation = 0;     // re-wrap: continuation column (0: no re-wrap; report: not used)
    int width = 77;
    std::vector<std::string> substitutions;
};
// course text show: the lines that a reading rule gives, section by section. The rule
// "pages" reads the pages of the call phases menu (and says how many lines of each it shows),
// "report" the sections of the sales call report, re-wrapped as the report wraps them.
int text_show(const ShowOptions& options, std::ostream& out, std::ostream& err);

// course picture from-text ART.txt OUT.SCR / to-text FILE.SCR [OUT.txt]
int picture_from_text(const std::filesystem::path& art, const std::filesystem::path& out,
                      std::ostream& msg, std::ostream& err);
int picture_to_text(const std::filesystem::path& file,
                    const std::optional<std::filesystem::path>& out, std::ostream& msg,
                    std::ostream& err);

// course picture to-png FILE.SCR OUT.png [--palette P] [--background B] / from-png IN.png OUT.SCR
// [--palette P] [--background B] (what the colours of an RGB PNG stand for; found when left out)
int picture_to_png(const std::filesystem::path& file, const std::filesystem::path& out, int palette,
                   int background, std::ostream& msg, std::ostream& err);
int picture_from_png(const std::filesystem::path& png, const std::filesystem::path& out,
                     std::optional<int> palette, std::optional<int> background, std::ostream& msg,
                     std::ostream& err);

// course font build SOURCE.txt OUT.FNT / show FILE.FNT [OUT.txt]: the 64-column font and its
// glyph source.
int font_build(const std::filesystem::path& source, const std::filesystem::path& out,
               std::ostream& msg, std::ostream& err);
int font_show(const std::filesystem::path& file, const std::optional<std::filesystem::path>& out,
              std::ostream& msg, std::ostream& err);

// course check COURSE.toml: every problem on its own line; 1 when there is any.
int check_course(const std::filesystem::path& script, std::ostream& out, std::ostream& err);

}  // namespace driver
