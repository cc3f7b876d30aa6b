// The `course` command: runs a course, lists the programs.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "driver/authoring.h"
#include "driver/session.h"
#include "platform/pc/shown_text.h"
#include "platform/printers/printer_option.h"
#include "server/commands.h"

#ifndef COURSE_DEMO_SCRIPT
// The fallback when the build sets no path. It is relative, so it is found only from the directory
// that holds courses/.
#define COURSE_DEMO_SCRIPT "courses/demo/course.toml"
#endif
#ifndef COURSE_DEMO_SOURCE
#define COURSE_DEMO_SOURCE ""
#endif
#ifndef COURSE_VERSION
#define COURSE_VERSION "unknown"
#endif

namespace {

// The demo course: installed beside the program (<prefix>/share/course/demo), else the one
// in the build tree.
std::filesystem::path demo_script() {
    std::error_code ec;
    // On Linux this link leads to the running executable, whatever the current directory or PATH.
    // If it cannot be read, the path set at build time is used.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two steps up from the program: /usr/local/bin/course gives /usr/local, and from there
        // share/course/demo/course.toml.
        const auto installed =
            program.parent_path().parent_path() / "share" / "course" / "demo" / "course.toml";
        if (std::filesystem::exists(installed, ec)) return installed;
    }
    return COURSE_DEMO_SCRIPT;
}

// The demo course's script in the source tree: its data directory is made at build time, in
// the build tree, so a check of it checks the built demo instead and says so.
std::filesystem::path script_to_check(const std::filesystem::path& script) {
    std::error_code ec;
    const std::filesystem::path source = COURSE_DEMO_SOURCE;
    // equivalent() compares the files themselves, so another spelling of the path or a symbolic
    // link still matches. When the script does not exist it sets `ec`, and the path is returned
    // unchanged for the check to report.
    if (source.empty() || !std::filesystem::equivalent(script, source, ec) || ec) return script;
    const std::filesystem::path built = demo_script();
    // Without a built demo, or when demo_script() leads back to the source itself, there is
    // nothing better to check than the script that was given.
    if (std::filesystem::equivalent(built, source, ec) || !std::filesystem::exists(built, ec))
        return script;
    std::cout << "course: " << script.string()
              << " is the demo course's source, whose data files are made when the course is "
                 "built; checking the built demo, "
              << built.string() << "\n";
    return built;
}

// The programs with their summaries, the names in one column.
void list_programs(std::ostream& out) {
    const frame::ProgramRegistry programs = driver::lesson_programs();
    // Two passes: the longest name sets the column, then each name is padded to two blanks beyond
    // it. With a longest name of 8, a name of 5 gets 8 + 2 - 5 = 5 blanks.
    std::size_t width = 0;
    for (const auto* program : programs.all()) width = std::max(width, program->name.size());
    for (const auto* program : programs.all())
        out << program->name << std::string(width + 2 - program->name.size(), ' ')
            << program->summary << "\n";
}

// The footer of the help for both `course` and `course run`.
constexpr const char* kKeysHelp =
    "Keys while a course runs, besides the course's own:\n"
    "  F12        window: write a screenshot (the window's title says where it went)\n"
    "  Alt+Enter  window: full screen and back\n"
    "  Ctrl-C     end the run (progress is kept; the next run goes on from it)";

// For CLI11 an empty string means that the value is good, and other text is the error to show. The
// sink is parsed just to see whether it throws; the result is dropped and the option keeps its
// text.
CLI::Validator printer_check() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            try {
                printers::parse_printer_sink(value);
                return {};
            } catch (const std::invalid_argument& error) {
                return error.what();
            }
        },
        "SINK");
}

// A learner's name for the printouts: printable UTF-8 of at most 60 characters.
CLI::Validator learner_check() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (value.empty()) return "give the learner's name, such as --learner \"Ann Lee\"";
            // shown_utf8 gives the text in a form fit for showing, so any difference from the
            // input means that something in it had to be changed. This comes before the count,
            // which relies on well-formed UTF-8.
            if (pc::shown_utf8(value) != value)
                return "the learner's name holds a control character or a byte that is not "
                       "UTF-8; give it as plain text";
            std::size_t characters = 0;
            // Counts the bytes that start a character and skips continuation bytes, which have the
            // form 10xxxxxx. For é, the bytes C3 A9, C3 counts and A9 does not. The limit is thus
            // in code points: 60 letters é pass although they take 120 bytes.
            for (const char ch : value)
                if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++characters;
            if (characters > 60) return "the learner's name is longer than 60 characters";
            return {};
        },
        "NAME");
}

// Called once for the bare `course` command and once for `course run`, each with its own
// RunOptions. CLI11 keeps references to the members and writes to them during the parse, so
// `options` must outlive it.
void add_run_options(CLI::App& command, driver::RunOptions& options) {
    command
        .add_option("--frontend", options.frontend,
                    "where the course is shown: headless, terminal or sdl")
        ->check(CLI::IsMember({"auto", "headless", "terminal", "sdl"}));
    // The file is looked for during the parse, so a wrong path ends with status 2 before a course
    // starts.
    command
        .add_option("--keys", options.keys,
                    "key script of a scripted learner (drives any front end)")
        ->check(CLI::ExistingFile);
    // Zero is accepted as well.
    command
        .add_option("--pace", options.pace_ms,
                    "length of one counting step in milliseconds (default 1)")
        ->check(CLI::NonNegativeNumber);
    command.add_flag("--fresh", options.fresh,
                     "start the course from the beginning, ignoring saved progress");
    command.add_option("--progress", options.progress,
                       "the learner's progress file (default: in $XDG_STATE_HOME/course/)");
    command.add_option("--snapshot-dir", options.snapshot_dir,
                       "write the screen at every key wait and at the end here");
    command.add_option("--state-out", options.state_out,
                       "write the course state at the end here, as JSON");
    command
        .add_option(
            "--printer", options.printer,
            "where printouts go: pdf[:PATH] (default: PDFs in the printout directory), file:PATH, "
            "lp[:QUEUE], device:PATH, none, or fail:KIND[@BYTES] for tests")
        ->check(printer_check());
    // Case is ignored in the check, so `A4` passes like `a4`.
    command
        .add_option("--paper", options.paper,
                    "paper of PDF printouts: a4 or letter (default: the system's, /etc/papersize)")
        ->check(CLI::IsMember({"a4", "letter"}, CLI::ignore_case));
    command
        .add_option("--learner", options.learner,
                    "the learner's name, printed on PDF printouts with the course and the date")
        ->check(learner_check());
    // Both ends are allowed.
    command
        .add_option("--scale", options.host.scale, "window front end: integer scale (default 2)")
        ->check(CLI::Range(1, 8));
    command.add_flag("--aspect", options.host.aspect, "window front end: show the screen at 4:3");
    command
        .add_option("--terminal-graphics", options.host.terminal_graphics,
                    "terminal front end: how graphics screens are shown: auto (as the terminal "
                    "is known to show them), sixels, kitty, iterm (pixels) or symbols")
        ->check(CLI::IsMember({"auto", "sixels", "kitty", "iterm", "symbols"}));
    command.add_flag("--spaced-letters", options.host.spaced_letters,
                     "terminal front end: 40-column letters as narrow letters with a blank "
                     "between, for a terminal font without fullwidth letters (empty boxes)");
    command.add_flag("--notices", options.notices,
                     "show the course's own screens and notices (welcome back, printout ready, "
                     "the closing screen) in a headless run or one driven by --keys too");
}

// Declares every command, parses once, then runs the one command whose parsed() is true and
// returns its exit status. The variables bound to options are locals of this function, so they
// live through both the parse and the command that uses them.
int run_command(int argc, char** argv) {
    CLI::App app{
        "course: runs the lesson programs of a self-paced sales-training course on an emulated "
        "PC.\n"
        "With no command it runs the demo course."};
    // At most one command. None at all is allowed and leads to the demo course at the end of this
    // function.
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("course ") + COURSE_VERSION);

    driver::RunOptions demo_options;
    // Without a command there is no argument that names a script, so this value stays. `course
    // run` fills in its default only after the parse.
    demo_options.script = demo_script();
    add_run_options(app, demo_options);

    driver::RunOptions run_options;
    CLI::App* run = app.add_subcommand("run", "run a course");
    run->add_option("course", run_options.script,
                    "the course script (.toml); the demo course when left out");
    add_run_options(*run, run_options);
    run->footer(kKeysHelp);

    CLI::App* list = app.add_subcommand("list", "list the programs that a course can start");

    std::filesystem::path check_script;
    CLI::App* check = app.add_subcommand(
        "check", "check a course: files, record ranges, labels, pictures, programs");
    // No existence check here: a missing script gets the same words as from `course run`.
    check->add_option("course", check_script, "the course script (.toml)")->required();

    CLI::App* text = app.add_subcommand(
        "text", "course text files: pack a source, unpack a file, show a section");
    // Exactly one of the commands under `text` must be given. That is why pack and unpack can
    // share `text_file`, which the first writes and the second reads.
    text->require_subcommand(1);
    std::filesystem::path text_source, text_file;
    // Stays empty when no output path is given, and is handed on that way.
    std::optional<std::filesystem::path> text_out;
    CLI::App* pack = text->add_subcommand(
        "pack", "make a 40-byte-record file (and its label table) from a UTF-8 source");
    pack->add_option("source", text_source, "the source (.txt)")
        ->required()
        ->check(CLI::ExistingFile);
    pack->add_option("out", text_file, "the record file to write (.DAT)")->required();
    CLI::App* unpack = text->add_subcommand("unpack", "write the UTF-8 source of a record file");
    unpack->add_option("file", text_file, "the record file (.DAT)")
        ->required()
        ->check(CLI::ExistingFile);
    unpack->add_option("out", text_out, "the source to write (default: standard output)");
    driver::ShowOptions show_options;
    // Kept as text here; the two numbers are taken out of it after the parse, where a mistake gets
    // its own message.
    std::string wrap;
    CLI::App* show =
        text->add_subcommand("show", "print the lines a reading rule gives, section by section");
    show->add_option("file", show_options.file, "the record file (.DAT)")
        ->required()
        ->check(CLI::ExistingFile);
    show->add_option("--rule", show_options.rule,
                     "trimmed, paired, marked, pages (the call phases menu) or report (the sales "
                     "call report)")
        ->check(CLI::IsMember({"trimmed", "paired", "marked", "pages", "report"}));
    show->add_option("--from", show_options.from, "first record (default 1)")
        ->check(CLI::PositiveNumber);
    show->add_option("--last", show_options.last, "last record (default: the end of the file)")
        ->check(CLI::PositiveNumber);
    show->add_option("--wrap", wrap, "re-wrap as C,W: continuation column and width (e.g. 1,77)");
    // The value is split at commas, so `Ann,Lee` gives two texts.
    show->add_option("--substitutions", show_options.substitutions, "texts for &0, &1, ...")
        ->delimiter(',');

    CLI::App* picture =
        app.add_subcommand("picture", "picture files: to and from text art and PNG");
    // One picture command per run, so the four share `picture_in` and three of them
    // `picture_out_file`.
    picture->require_subcommand(1);
    std::filesystem::path picture_in, picture_out_file;
    std::optional<std::filesystem::path> picture_out;
    CLI::App* from_text =
        picture->add_subcommand("from-text", "make a memory-image picture (.SCR) from text art");
    from_text->add_option("art", picture_in, "text art: . 1 2 3 per pixel, one line per row")
        ->required()
        ->check(CLI::ExistingFile);
    from_text->add_option("out", picture_out_file, "the picture file to write")->required();
    CLI::App* to_text = picture->add_subcommand("to-text", "write a picture file as text art");
    to_text->add_option("file", picture_in, "the picture file (.SCR)")
        ->required()
        ->check(CLI::ExistingFile);
    to_text->add_option("out", picture_out, "the text art to write (default: standard output)");
    // Writing a PNG needs a palette and a background, so these have defaults. Reading one can find
    // them in the image, so the pair below is optional: empty means not given, which a default of
    // 0 could not express.
    int png_palette = 1, png_background = 0;
    std::optional<int> rgb_palette, rgb_background;
    CLI::App* to_png =
        picture->add_subcommand("to-png", "write a picture file as a four-colour indexed PNG");
    to_png->add_option("file", picture_in, "the picture file (.SCR)")
        ->required()
        ->check(CLI::ExistingFile);
    to_png->add_option("out", picture_out_file, "the PNG to write")->required();
    to_png
        ->add_option("--palette", png_palette,
                     "graphics palette of the PNG's colours: 0 or 1 (default 1)")
        ->check(CLI::Range(0, 1));
    to_png
        ->add_option("--background", png_background, "PC colour 0-15 of pixel value 0 (default 0)")
        ->check(CLI::Range(0, 15));
    CLI::App* from_png = picture->add_subcommand("from-png",
                                                 "make a picture file from a PNG: indexed (index = "
                                                 "pixel value 0-3) or in the colours of a palette");
    from_png->add_option("png", picture_in, "the PNG file")->required()->check(CLI::ExistingFile);
    from_png->add_option("out", picture_out_file, "the picture file to write (.SCR)")->required();
    from_png
        ->add_option("--palette", rgb_palette,
                     "for an RGB PNG: the palette its colours are in (default: found)")
        ->check(CLI::Range(0, 1));
    from_png
        ->add_option("--background", rgb_background,
                     "for an RGB PNG: the PC colour of pixel value 0 (default: found)")
        ->check(CLI::Range(0, 15));

    CLI::App* font = app.add_subcommand(
        "font", "the 64-column font CHAR64.FNT: build it from a glyph source, show one");
    // As with the other groups, exactly one command, so build and show share `font_in`.
    font->require_subcommand(1);
    std::filesystem::path font_in, font_out_file;
    std::optional<std::filesystem::path> font_out;
    CLI::App* font_build = font->add_subcommand(
        "build", "make CHAR64.FNT from a glyph source (\"char A\" and rows of . and #)");
    font_build->add_option("source", font_in, "the glyph source (.txt)")
        ->required()
        ->check(CLI::ExistingFile);
    font_build->add_option("out", font_out_file, "the font file to write (CHAR64.FNT)")->required();
    CLI::App* font_show =
        font->add_subcommand("show", "write the glyphs of a font file as a glyph source");
    font_show->add_option("file", font_in, "the font file (CHAR64.FNT)")
        ->required()
        ->check(CLI::ExistingFile);
    font_show->add_option("out", font_out, "the glyph source to write (default: standard output)");

    // Must be constructed before the parse, since it is given `app`, and is asked after it whether
    // one of its commands was chosen.
    server::Commands server_commands(app, demo_script());
    // Only after the subcommands, which would take it over: the keys are for running a course
    // in a window or a terminal, which `course` and `course run` do.
    app.footer(kKeysHelp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // exit() prints the help, the version or the error. --help and --version also arrive as a
        // ParseError, with code 0, and stay a success; CLI11's various error codes all become 2.
        return app.exit(error) == 0 ? 0 : 2;
    }

    // An empty result means that no server command was given, and the tests below go on.
    if (const auto status = server_commands.run(std::cout, std::cerr)) return *status;
    // Since only one command can have been parsed, the order of these tests does not affect which
    // one runs.
    if (list->parsed()) {
        list_programs(std::cout);
        return 0;
    }
    // The script may be exchanged for the built demo first, which is then said on standard output.
    if (check->parsed())
        return driver::check_course(script_to_check(check_script), std::cout, std::cerr);
    if (pack->parsed()) return driver::text_pack(text_source, text_file, std::cout, std::cerr);
    if (unpack->parsed()) return driver::text_unpack(text_file, text_out, std::cout, std::cerr);
    if (show->parsed()) {
        int read = 0;
        // %n stores how many characters were read and is not counted in the result, so 2 means
        // that both numbers were found. Comparing `read` with the length refuses anything left
        // over: `1,77` reads 4 of 4 characters, `1,77x` only 4 of 5. Both numbers must also be at
        // least 1.
        if (!wrap.empty() && (std::sscanf(wrap.c_str(), "%d,%d%n", &show_options.continuation,
                                          &show_options.width, &read) != 2 ||
                              read != static_cast<int>(wrap.size()) ||
                              show_options.continuation < 1 || show_options.width < 1)) {
            std::cerr << "course: --wrap takes C,W, two whole numbers from 1, such as 1,77\n";
            return 2;
        }
        // This depends on two options together, so no single option's check could do it. It comes
        // after the format test, so a malformed --wrap is reported as such even with this rule.
        if (!wrap.empty() && show_options.rule == "report") {
            std::cerr
                << "course: --rule report re-wraps as the report does (13,75); leave out --wrap\n";
            return 2;
        }
        return driver::text_show(show_options, std::cout, std::cerr);
    }
    if (from_text->parsed())
        return driver::picture_from_text(picture_in, picture_out_file, std::cout, std::cerr);
    if (to_text->parsed())
        return driver::picture_to_text(picture_in, picture_out, std::cout, std::cerr);
    if (to_png->parsed())
        return driver::picture_to_png(picture_in, picture_out_file, png_palette, png_background,
                                      std::cout, std::cerr);
    // The two optionals are passed on as they are, so the reader can tell a palette that was asked
    // for from one it has to find.
    if (from_png->parsed())
        return driver::picture_from_png(picture_in, picture_out_file, rgb_palette, rgb_background,
                                        std::cout, std::cerr);
    if (font_build->parsed())
        return driver::font_build(font_in, font_out_file, std::cout, std::cerr);
    if (font_show->parsed()) return driver::font_show(font_in, font_out, std::cout, std::cerr);
    if (run->parsed()) {
        // Filled in after the parse, so a script named on the command line wins.
        if (run_options.script.empty()) run_options.script = demo_script();
        return driver::run_course(run_options, std::cout, std::cerr);
    }
    // No command was given: the options set on `course` itself apply, with the demo's script.
    return driver::run_course(demo_options, std::cout, std::cerr);
}

}  // namespace

// Every command reports its own errors; what reaches here is a fault that names no file or
// setting, still said in one line and with status 1 instead of an abort.
int main(int argc, char** argv) {
    try {
        return run_command(argc, argv);
    } catch (const std::exception& error) {
        // Flushed first, so that what was already printed comes before the error when both streams
        // go to the same place.
        std::cout.flush();
        std::cerr << "course: stopped by an unexpected error: " << error.what() << "\n";
    } catch (...) {
        std::cout.flush();
        std::cerr << "course: stopped by an unexpected error\n";
    }
    // Reached only from the handlers above, as the normal path returns inside the try block.
    return 1;
}
