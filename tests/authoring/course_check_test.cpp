// `course check` with what each program needs: a small course that uses every program passes,
// each of a table of broken copies of it gives its problem with step, file and record, the
// picture slot sizes and places in the programs' descriptions are those that the programs load
// into and place at when they run, and the demo course passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "driver/authoring.h"
#include "driver/session.h"
#include "tests/support/lesson_fixture.h"
#include "tools/course_data/font_source.h"
#include "tools/course_data/picture_art.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// A picture file of `width` x `height` pixels of colour 1, its data padded to `data_bytes`.
Bytes picture(int width, int height, std::size_t data_bytes = 0) {
    // The pixel data is laid out by image_block(), so a test picture has the same block form as a
    // real one. Its size grows with width and height: a picture four pixels wide takes four bytes
    // and one more for each row, so the 4x4 bullet takes 8.
    course_data::PixelImage image{width, height,
                                  Bytes(static_cast<std::size_t>(width) * height, 1)};
    Bytes data = course_data::image_block(image);
    // The larger of the two sizes is taken, so padding can lengthen the data but never cut it. A
    // `data_bytes` below the picture's natural size has no effect, which matters to tests that
    // want an exact number of bytes.
    data.resize(std::max(data.size(), data_bytes), 0);
    // Seven header bytes come before the data. The ones not set below stay zero.
    Bytes file(7 + data.size(), 0);
    file[0] = 0xFD;
    // The data length is stored low byte first in two bytes: 103 bytes of data give 103 and 0, and
    // a file of 110 bytes. The padding is counted too, since the length is taken after the resize.
    // A length above 65535 would lose its high bits here.
    file[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
    file[6] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), file.begin() + 7);
    return file;
}

// Sections of one two-record pair each (the text, a blank record), each ended by ">".
Lines pair_sections(const Lines& texts) {
    Lines lines;
    // Three records for each text, so section n starts at record 3 * (n - 1) + 1. The sixth text
    // of a list starts at record 16, which is the record that the row CriterionWithoutParenthesis
    // expects in its report.
    for (const auto& text : texts) lines.insert(lines.end(), {text, "", ">"});
    return lines;
}

Lines numbered(const std::string& text, int count) {
    Lines lines;
    for (int i = 1; i <= count; ++i) lines.push_back(text + " " + std::to_string(i));
    return lines;
}

Lines joined(std::initializer_list<Lines> parts) {
    Lines lines;
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// The files of a small course in which every program has what it needs.
std::map<std::string, Bytes> good_files() {
    using test_support::records;
    // The record counts below are repeated as literal ranges in kGoodSteps, in the tables of
    // faulty courses and in picture_steps(). A record added or taken away here shifts the record
    // numbers that those expect.
    std::map<std::string, Bytes> files;
    Lines menu;
    for (int page = 1; page <= 6; ++page)
        menu.insert(menu.end(), {"Page " + std::to_string(page), "more", ">"});
    // Six pages of three records make 18, and this lone ">" is record 19, the last one that the
    // menu's steps name. Page n starts at record 3 * (n - 1) + 1, so the fourth page starts at
    // record 10.
    menu.push_back(">");
    files["MENU.DAT"] = records(menu);  // 19 records
    // Five boxes of one line and one ">" each make 10 records. The row StaircaseTextTooLong also
    // uses this file, as plain text of more than five records.
    files["BOX.DAT"] = records(
        joined({{"Box 1", ">"}, {"Box 2", ">"}, {"Box 3", ">"}, {"Box 4", ">"}, {"Box 5", ">"}}));
    files["STEPS.DAT"] = records({"  Three steps open a call.", "  Each one leads on."});
    // A ">" closes a block here at the end of a line, while in SCENE.DAT it is the first character
    // of a block's last record, and in most of the other files it stands in a record of its own.
    files["SEQ.DAT"] = records({"The engine is ready.", "It leaves >", "The second part."});
    // The first character of each record is a mark and not part of the speech: ">" stands on the
    // record that ends a block, and a block without one is a problem (see the row
    // ScriptRecordsNeverShown).
    files["SCENE.DAT"] = records({"TFirst meeting", " Good morning, Lena.", ">How are you today?",
                                  "<She smiles.", " Fine, thank you.", ">Shall we start?"});
    // Two sections of two records and two sections of one, each with its ">": 3 + 3 + 2 + 2 = 10
    // records.
    files["UN1B.DAT"] = records({"Write three general questions.", "", ">", "Is it open?", "", ">",
                                 " Good question.", ">", " Try it once more.", ">"});
    // No step names this file; question_exercise looks for it by itself as "help.dat". The row
    // WritingHelpMissing takes it away to show that.
    files["HELP.DAT"] = records({"Help", "", "", "Questions open the talk.", "", ">"});
    files["REPORT.DAT"] = records(
        {"<Your questions", "", ">", " Well done.", "", ">", " Record them.", "", ">", "end"});
    // The sections take 6 + 9 + 9 + 9 + 3 records, and "end" is the 37th. Each of the three
    // criteria has a question and two replies, and its question must contain a ")", which is why
    // "(Y/N)" is written out in each.
    files["UN1A.DAT"] = records(
        joined({pair_sections({"Write your introduction.", "Judge it now."}),
                pair_sections({"Did you give your name?  (Y/N)", "Good.", "Name yourself."}),
                pair_sections({"Did you name the company?  (Y/N)", "Good.", "Name it."}),
                pair_sections({"Did you say why you came?  (Y/N)", "Good.", "Say why."}),
                pair_sections({"Try once more."}),
                {"end"}}));  // 37 records
    files["FRAME.DAT"] = records({"* First point", "* Second point"});
    files["SHOW.DAT"] = records({"xClosing line one", "xClosing line two"});
    files["BLOCKS.DAT"] = records({"xOne", ">", "xTwo", ">", "xThree", "end"});
    files["AGREE.DAT"] = records({"The customer agrees.", "Close the call."});
    files["PAGE.DAT"] = records({"The last page.", "Thank you."});
    // Small pictures for the programs that load them by name. The letter case differs from name to
    // name, and a test that replaces or removes one must spell it as it is here, since the map's
    // keys are compared exactly.
    for (const char* name :
         {"odis.scr", "bj1.scr",  "tcus.scr", "otak.scr",  "trck.SCR", "cbpt.SCR", "engi.SCR",
          "engc.SCR", "cab1.SCR", "CNKO.SCR", "CNK1.SCR",  "Cnb2.SCR", "CNb3.SCR", "csit.scr",
          "GRP3.SCR", "GRP4.SCR", "LEFT.scr", "RIGHT.scr", "SILM.scr", "STORE.SCR"})
        files[name] = picture(8, 4);
    // The bullet picture of framed_text. It is only four rows high, so that it still fits when it
    // is placed low on the screen: from y = 193 it ends at 196, while the eight rows of
    // BulletOffTheScreen would end at 200, one past the last row.
    files["ALPO.scr"] = picture(4, 4);
    // agreement_screen asks for this font on drive A, which the script maps to the data directory.
    // The row FontMissing removes it and expects the name with its drive in the report.
    files["CHAR64.FNT"] = course_data::font_file(
        course_data::parse_font_source("code 32\n....\nchar A\n.##.\n", "font"));
    return files;
}

// A step for each way the programs are used, 17 in all, which is the number that the first test
// expects. The ranges cover the whole of the files from good_files(). The order matters at the
// end: text_page places the picture store, and the framed_text step with `frame_picture` is the
// one that names a picture for it. Without such a picture the check reports an empty store.
const char* const kGoodSteps = R"(
[[step]]
program = "pronoun_setup"
[[step]]
program = "call_phases_menu"
args = ["1"]
text = "MENU.DAT"
records = [1, 19]
[[step]]
program = "call_phases_menu"
args = ["6"]
[[step]]
program = "box_text"
args = ["2"]
text = "BOX.DAT"
records = [1, 10]
[[step]]
program = "steps_diagram"
args = ["A", "1"]
text = "STEPS.DAT"
records = [1, 2]
[[step]]
program = "steps_diagram"
args = ["B"]
[[step]]
program = "picture_sequence"
args = ["2"]
text = "SEQ.DAT"
records = [1, 3]
[[step]]
program = "statement_exercise"
args = ["2", "LEFT", "RIGHT", "01"]
text = "SCENE.DAT"
records = [1, 6]
[[step]]
program = "question_exercise"
args = ["", "14", "", "2"]
text = "UN1B.DAT"
records = [1, 10]
[[step]]
program = "sales_call_report"
args = ["2"]
text = "REPORT.DAT"
records = [1, 10]
[[step]]
program = "introduction_exercise"
args = ["1"]
text = "UN1A.DAT"
records = [1, 37]
[[step]]
program = "framed_text"
args = ["2", "3", "3", ""]
text = "FRAME.DAT"
records = [1, 2]
[[step]]
program = "framed_text"
args = ["1", "5", "3", "NOPROMPT"]
state = { frame_picture = "STORE.SCR" }
[[step]]
program = "picture_show_cnk"
text = "SHOW.DAT"
records = [1, 2]
[[step]]
program = "picture_show_grp"
text = "BLOCKS.DAT"
records = [1, 6]
[[step]]
program = "agreement_screen"
args = ["1"]
text = "AGREE.DAT"
records = [1, 2]
[[step]]
program = "text_page"
args = ["S"]
text = "PAGE.DAT"
records = [1, 2]
)";

// Each object has a directory of its own, so courses written by different objects cannot see each
// other's files. The path that write() returns lies in that directory, and the tests keep the
// object in scope for as long as they use the path.
struct CourseFiles {
    test_support::TempDir dir;

    // Writes the data files (a file given as nothing is left out) and the script.
    std::filesystem::path write(const std::string& steps,
                                const std::map<std::string, std::optional<Bytes>>& changes = {},
                                const std::string& state = "") {
        auto files = good_files();
        // The files are copied into a map of optionals because a plain one could not say that a
        // file is to be missing.
        std::map<std::string, std::optional<Bytes>> all(files.begin(), files.end());
        // A change replaces the file of the same name, takes it away when it holds nothing, or
        // adds a new one, such as MENU.LBL. The name must match the spelling in good_files():
        // "alpo.scr" would be added beside "ALPO.scr" instead of replacing it.
        for (const auto& [name, content] : changes) all[name] = content;
        for (const auto& [name, content] : all)
            if (content) dir.write("data/" + name, *content);
        // The order of the pieces is fixed by TOML. `state` is put directly after the [state]
        // table's own lines, so it must hold lines of that table, and the steps come last because
        // each [[step]] opens a new table. MENU.DAT is the course's own text file, the one open
        // when a step comes first and names no other; two rows of bad_courses() depend on that.
        return dir.write(
            "course.toml",
            "[course]\ndata = \"data\"\ntext = \"MENU.DAT\"\ndrives = { A = \"data\" }\n"
            "[state]\nprogram_drive = \"A\"\ncase_text_4 = \"Lena\"\ncase_text_5 = \"Ortiz\"\n" +
                state + steps);
    }
};

// Output and errors are kept as one text, so a test need not know which of the two streams a
// message goes to.
struct CheckResult {
    int status;
    std::string report;
};

CheckResult check(const std::filesystem::path& script) {
    std::ostringstream out, err;
    const int status = driver::check_course(script, out, err);
    // The errors are put after the output, whatever order they were written in. A test on the end
    // of the report therefore sees the end of the error stream, unless that stream is empty.
    return {status, out.str() + err.str()};
}

TEST(CourseCheck, ACourseUsingEveryProgramPasses) {
    CourseFiles course;
    // No changes are given, so this checks good_files() and kGoodSteps as they stand. The other
    // tests change parts of the same files, so when this one fails, look here first.
    const CheckResult result = check(course.write(kGoodSteps));
    EXPECT_EQ(result.status, 0) << result.report;
    EXPECT_THAT(result.report, HasSubstr("is ready: 17 steps checked"));
}

TEST(CourseCheck, EveryLessonProgramHasItsChecks) {
    // The programs come from the registry and not from a list in this test, so a program added
    // later is covered without a change here.
    const frame::ProgramRegistry programs = driver::lesson_programs();
    for (const auto* program : programs.all()) {
        // The driver is in the registry too, but it is left out here because it is not one of the
        // lesson programs.
        if (program->name == "course_driver") continue;
        const frame::ProgramDescription& d = program->description;
        // One filled part of the description is enough. A program whose description is empty would
        // give the check nothing to compare a step with, and faulty steps for it would pass
        // unnoticed.
        EXPECT_TRUE(!d.arguments.empty() || !d.files.empty() || d.own_text || d.pictures ||
                    d.text || d.runs_in_check)
            << program->name << " describes nothing that a step must give";
    }
}

// One faulty course: the steps of its script and what differs from good_files(). Everything not
// named in `changes` stays good, so the report can be traced to the one fault.
struct BadCourse {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    std::string name;
    std::string steps;
    // Files by name; one given as nothing is left out of the course.
    std::map<std::string, std::optional<Bytes>> changes;
    std::string expected;  // a part of the report
};

// `rest` is further TOML lines of the step. Each must end with a newline, so that the results can
// be joined with "+" into a script of several steps.
std::string step(const std::string& program, const std::string& rest = "") {
    return "[[step]]\nprogram = \"" + program + "\"\n" + rest;
}

// Each row holds a fault and the words that must appear in the report. Limits are mostly missed by
// just one, so that a limit that is off by one in the check is found. The matching cases that just
// fit are in WhatJustFitsPasses, and a limit that changes must be changed in both.
std::vector<BadCourse> bad_courses() {
    using test_support::records;
    // Stands after the `args` line of a box_text step. In BlockLongerThanItsBox the first box gets
    // 7 lines, while rows 5 to 10 hold 6.
    const std::string box = "text = \"BOX.DAT\"\nrecords = [1, 10]\n";
    // The second argument sets the row that the exercise's checks start from: the row
    // ChecklistRowsOffTheScreen gives "30" and gets rows 32 to 34, past the limit of 24. With the
    // "14" used here the same rows would be 16 to 18.
    const std::string questions =
        "args = [\"\", \"14\", \"\", \"2\"]\ntext = \"UN1B.DAT\"\nrecords = [1, 10]\n";
    // The last argument names the speaker of each statement in turn: "01" is the left one and then
    // the right one. This is how BalloonTooWide reaches the right balloon: its first record,
    // ">Short.", ends the left speaker's statement, so the 32 characters in record 2 are the right
    // speaker's, whose balloon holds 31.
    const std::string scene = "args = [\"2\", \"LEFT\", \"RIGHT\", \"01\"]\ntext = \"SCENE.DAT\"\n";
    // How some expected numbers come about. A picture's last pixel is its place plus its size less
    // one: 85 + 240 - 1 = 324 and 60 + 10 - 1 = 69. The exercise's sections put two records on a
    // line, so 26 records are 13 lines, and 200 are 100, over the 85 allowed. A menu page's first
    // record is not counted as a line, so 21 records are reported as 20. The page text has rows 12
    // to 25, which is 14, so 15 records are one too many.
    return {
        {"UnknownProgram",
         step("no_such"),
         {},
         "(step 1, no_such): there is no program called \"no_such\""},
        {"UnknownVariant",
         step("box_text", "args = [\"7\"]\n" + box),
         {},
         "(step 1, box_text): module_arg1 is \"7\", which is not a box layout that box_text knows "
         "(1, 2, 3)"},
        {"MenuVariantIsExact",
         step("call_phases_menu", "args = [\"01\"]\n"),
         {},
         "is not a variant that call_phases_menu knows"},
        {"ArgumentNotRead",
         step("pronoun_setup", "args = [\"1\"]\n"),
         {},
         "module_arg1 is \"1\", but pronoun_setup does not read it"},
        {"BlockLongerThanItsBox",
         step("box_text", "args = [\"2\"]\n" + box),
         {{"BOX.DAT", records(joined({numbered("line", 7), {">"}, {"Box 2", ">", "Box 3", ">"}}))}},
         "(step 1, box_text): BOX.DAT, record 1: the text of box 1 has 7 lines, but only rows 5 to "
         "10 hold it"},
        {"MenuWithTooFewPages",
         step("call_phases_menu", "args = [\"1\"]\ntext = \"MENU.DAT\"\nrecords = [1, 10]\n"),
         {},
         "MENU.DAT, record 10: the page of phase two shows no line"},
        {"MenuPageTooLong",
         step("call_phases_menu", "args = [\"1\"]\ntext = \"MENU.DAT\"\nrecords = [1, 39]\n"),
         {{"MENU.DAT",
           records(joined({numbered("intro", 21), {">"}, numbered("page", 17), {">"}}))}},
         "MENU.DAT, record 1: the introduction page has 20 lines, but only rows 6 to 24 hold it"},
        {"PictureMissing",
         step("picture_show_grp", "text = \"BLOCKS.DAT\"\nrecords = [1, 6]\n"),
         {{"GRP4.SCR", std::nullopt}},
         "(step 1, picture_show_grp): course file \"GRP4.SCR\" not found"},
        {"PictureLargerThanItsSlot",
         step("framed_text",
              "args = [\"2\", \"3\", \"3\"]\ntext = \"FRAME.DAT\"\nrecords = [1, 2]\n"),
         {{"ALPO.scr", picture(4, 4, 103)}},
         "ALPO.scr holds 103 bytes of data, more than the 102 bytes"},
        {"PictureOffTheScreen",
         step("picture_show_cnk", "text = \"SHOW.DAT\"\nrecords = [1, 2]\n"),
         {{"CNKO.SCR", picture(240, 10)}},
         "CNKO.SCR: the picture of 240x10 pixels placed at (85, 60) reaches past the edge of the "
         "320x200 screen, to (324, 69)"},
        {"BulletOffTheScreen",
         step("framed_text",
              "args = [\"2\", \"25\", \"3\"]\ntext = \"FRAME.DAT\"\nrecords = [1, 1]\n"),
         {{"ALPO.scr", picture(4, 8)}},
         "ALPO.scr: the picture of 4x8 pixels placed at (14, 193) reaches past the edge"},
        {"PictureStoreEmpty",
         step("text_page", "args = [\"S\"]\ntext = \"PAGE.DAT\"\nrecords = [1, 2]\n"),
         {},
         "text_page places the picture store, which is empty"},
        {"FontMissing",
         step("agreement_screen", "args = [\"1\"]\ntext = \"AGREE.DAT\"\nrecords = [1, 2]\n"),
         {{"CHAR64.FNT", std::nullopt}},
         "\"A:CHAR64.FNT\" not found"},
        {"RangePastTheEnd",
         step("agreement_screen", "args = [\"1\"]\ntext = \"AGREE.DAT\"\nrecords = [1, 9]\n"),
         {},
         "the records 1-9 reach past the end of AGREE.DAT, which has 2 records"},
        {"PageTextBelowRow25",
         step("text_page", "args = [\"S\"]\ntext = \"BOX.DAT\"\nrecords = [1, 15]\n"),
         {{"BOX.DAT", records(numbered("line", 15))}},
         "BOX.DAT, record 1: the text of the page is 15 records, one a row from row 12, but only "
         "rows 12 to 25 hold it"},
        {"ExerciseStartsInAnotherFile",
         step("question_exercise", "args = [\"\", \"14\", \"\", \"2\"]\nrecords = [1, 10]\n"),
         {{"MENU.DAT", records(numbered("line", 19))}},
         "question_exercise starts in the open course text file MENU.DAT but reads on in un1b.dat "
         "after opening it again; "
         "give the step text = \"un1b.dat\""},
        {"LabelInAFileThatIsNotOpen",
         step("question_exercise", "args = [\"\", \"14\", \"\", \"2\"]\nrecords = [1, 10]\n") +
             step("agreement_screen", "args = [\"1\"]\nlabel = \"close\"\n"),
         {{"MENU.LBL", Bytes{'c', 'l', 'o', 's', 'e', ' ', '1', ' ', '2', '\n'}}},
         "(step 2, agreement_screen): the label \"close\" names records of MENU.DAT, but the open "
         "course text file is un1b.dat "
         "(left open by an earlier step)"},
        {"FirstSectionTooLong",
         step("question_exercise",
              "args = [\"\", \"14\", \"\", \"2\"]\ntext = \"UN1B.DAT\"\nrecords = [1, 34]\n"),
         {{"UN1B.DAT",
           records(joined({numbered("question", 26),
                           {">", "Is it open?", "", ">", " Good.", ">", " Again.", ">"}}))}},
         "UN1B.DAT, record 1: the exercise's first section has 13 lines, but only rows 1 to 12 "
         "hold it"},
        {"SectionOver85Lines",
         step("question_exercise",
              "args = [\"\", \"14\", \"\", \"2\"]\ntext = \"UN1B.DAT\"\nrecords = [1, 200]\n"),
         {{"UN1B.DAT", records(numbered("question", 200))}},
         "the section that starts at record 1 needs more than 85 lines"},
        {"ChecklistRowsOffTheScreen",
         step("question_exercise",
              "args = [\"\", \"30\", \"\", \"2\"]\ntext = \"UN1B.DAT\"\nrecords = [1, 10]\n"),
         {},
         "the question under check, on rows 32 to 34, must end by row 24"},
        {"WritingHelpMissing",
         step("question_exercise", questions),
         {{"HELP.DAT", std::nullopt}},
         "\"help.dat\" not found"},
        {"WritingHelpCutByTheRange",
         step("question_exercise",
              "args = [\"\", \"5\", \"\", \"2\"]\ntext = \"UN1B.DAT\"\nrecords = [1, 6]\n"),
         {{"HELP.DAT", records(joined({{"Help", "", ""}, numbered("help", 6), {">"}}))}},
         "help.dat, record 4: the writing help page is cut at record 6, the step's last record"},
        {"BalloonTooTall",
         step("statement_exercise", scene + "records = [1, 8]\n"),
         {{"SCENE.DAT", records(joined({numbered(" line", 7), {">last line"}}))}},
         "SCENE.DAT, record 1: the statement has 8 lines; its balloon holds 7"},
        {"BalloonTooWide",
         step("statement_exercise", scene + "records = [1, 3]\n"),
         {{"SCENE.DAT", records({">Short.", " " + std::string(32, 'w'), ">x"})}},
         "SCENE.DAT, record 2: the statement has a line of 32 characters; the right speaker's "
         "balloon holds 31"},
        {"ScriptRecordsNeverShown",
         step("statement_exercise", scene + "records = [1, 3]\n"),
         {{"SCENE.DAT", records({">Hello.", " and then", " nothing"})}},
         "SCENE.DAT, record 2: records 2 to 3 end no block"},
        {"StatementLayoutUnknown",
         step("statement_exercise", "args = [\"7\"]\ntext = \"SCENE.DAT\"\nrecords = [1, 6]\n"),
         {},
         "module_arg1 is \"7\", which is not a layout that statement_exercise knows (1, 2, 3, 4, "
         "5, 6)"},
        {"SpeakerNotADigit",
         step("statement_exercise",
              "args = [\"2\", \"LEFT\", \"RIGHT\", \"0R\"]\ntext = \"SCENE.DAT\"\nrecords = [1, "
              "6]\n"),
         {},
         "module_arg4 is \"0R\": each character names a speaker"},
        {"StaircaseTextTooLong",
         step("steps_diagram", "args = [\"A\", \"1\"]\ntext = \"BOX.DAT\"\nrecords = [1, 6]\n"),
         {},
         "the text above the staircase, 6 records of 38 characters from row 2, column 4, reaches "
         "row 7; it must end by row 6"},
        {"FramedTextColumn",
         step("framed_text",
              "args = [\"2\", \"3\", \"40\"]\ntext = \"FRAME.DAT\"\nrecords = [1, 2]\n"),
         {},
         "module_arg3 is \"40\": the start column must be 1 to 39"},
        {"ReportKindUnknown",
         step("sales_call_report", "args = [\"4\"]\ntext = \"REPORT.DAT\"\nrecords = [1, 7]\n"),
         {},
         "module_arg1 is \"4\", which is not a report kind that sales_call_report knows (1, 2, 3)"},
        {"CriterionWithoutParenthesis",
         step("introduction_exercise", "args = [\"1\"]\ntext = \"UN1A.DAT\"\nrecords = [1, 37]\n"),
         {{"UN1A.DAT",
           records(joined({pair_sections({"Write it.", "Judge it.", "Name?  (Y/N)", "Good.",
                                          "Name it.", "Company? Y or N", "Good.", "Name it.",
                                          "Why?  (Y/N)", "Good.", "Say why.", "Try again."}),
                           {"end"}}))}},
         "un1a.dat, record 16: the criterion 2 has no \")\""},
        {"NoRecordRange",
         step("picture_show_grp"),
         {},
         "picture_show_grp shows course text, but the step has no record range"},
    };
}

// GoogleTest finds this function by the type of its argument and uses it when it describes a
// failing parameter. Without it the struct would be printed as raw bytes.
void PrintTo(const BadCourse& course, std::ostream* out) { *out << course.name; }

class CourseCheckProblems : public testing::TestWithParam<BadCourse> {};

TEST_P(CourseCheckProblems, AreReportedWithStepFileAndRecord) {
    CourseFiles course;
    // The changes are laid over the good files, so the course has the row's fault and nothing else
    // to report.
    const CheckResult result = check(course.write(GetParam().steps, GetParam().changes));
    EXPECT_EQ(result.status, 1) << result.report;
    // Only a part of the report is compared, so a row may leave out the text before and after it.
    // The step number, file and record are tested where the row's expected text spells them out.
    EXPECT_THAT(result.report, HasSubstr(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, CourseCheckProblems, testing::ValuesIn(bad_courses()),
                         [](const testing::TestParamInfo<BadCourse>& info) {
                             // The row's name is used in place of a running number, so a failure
                             // names the fault, and adding a row does not rename the others.
                             return info.param.name;
                         });

// Texts and pictures that just fit pass.
TEST(CourseCheck, WhatJustFitsPasses) {
    using test_support::records;
    const std::string scene = "args = [\"2\", \"LEFT\", \"RIGHT\", \"01\"]\ntext = \"SCENE.DAT\"\n";
    // The rows reuse BadCourse, with `expected` left empty since the check must find nothing
    // wrong. Each fills its limit exactly: 14 records on rows 12 to 25, 6 lines on rows 5 to 10, a
    // balloon of 7 lines with one of 33 characters, 5 records on rows 2 to 6, and a picture of
    // 235x140 at (85, 60), whose last pixel is (319, 199), the corner of the screen.
    const std::vector<BadCourse> fitting{
        {"PageOf14Records",
         step("text_page",
              "args = [\"S\"]\ntext = \"BOX.DAT\"\nrecords = [1, 14]\nstate = { frame_picture = "
              "\"STORE.SCR\" }\n"),
         {{"BOX.DAT", records(numbered("line", 14))}},
         ""},
        {"BoxOf6Lines",
         step("box_text", "args = [\"2\"]\ntext = \"BOX.DAT\"\nrecords = [1, 11]\n"),
         {{"BOX.DAT", records(joined({numbered("line", 6), {">", "b", ">", "c", ">", "d", ">"}}))}},
         ""},
        {"BalloonOf7LinesOf33",
         step("statement_exercise", scene + "records = [1, 7]\n"),
         {{"SCENE.DAT", records(joined({numbered(" line", 6), {">" + std::string(33, 'w')}}))}},
         ""},
        {"PictureToTheScreenEdge",
         step("picture_show_cnk", "text = \"SHOW.DAT\"\nrecords = [1, 2]\n"),
         {{"CNKO.SCR", picture(235, 140)}},
         ""},
        {"StaircaseTextOf5Records",
         step("steps_diagram", "args = [\"A\", \"1\"]\ntext = \"BOX.DAT\"\nrecords = [1, 5]\n"),
         {},
         ""},
    };
    for (const auto& course : fitting) {
        // A new directory for each course, so that the files changed for one row do not reach the
        // next.
        CourseFiles files;
        const CheckResult result = check(files.write(course.steps, course.changes));
        // The rows share one test, so the name is put in the message. A failed EXPECT lets the
        // loop go on to the remaining rows.
        EXPECT_EQ(result.status, 0) << course.name << "\n" << result.report;
    }
}

// A course that shows a fault the learner would see, though it runs, and the same course
// without it (one record short, or the text where the program puts substitutions in).
struct WarnedCourse {
    // Used as the test's name, under the same rules as the name of a BadCourse.
    std::string name;
    std::string steps;
    std::map<std::string, std::optional<Bytes>> changes;
    // The counterpart without the fault. It is as close to the faulty course as can be, so that a
    // warning which is given for both, and so for the wrong reason, makes the test fail.
    std::string fine_steps;
    std::map<std::string, std::optional<Bytes>> fine_changes;
    std::string expected;  // a part of the faulty course's report
};

void PrintTo(const WarnedCourse& course, std::ostream* out) { *out << course.name; }

// A picture of colour 1 whose file says it was painted in `palette`.
Bytes painted(int palette) {
    // The 32 pixels are 8 * 4. Unlike picture(), this writes the file with picture_file(), which
    // records the palette, so the check can compare it with the palette that the program shows the
    // picture in.
    course_data::PixelImage image{8, 4, Bytes(32, 1), palette};
    return course_data::picture_file(image);
}

std::vector<WarnedCourse> warned_courses() {
    using test_support::records;
    // The text lines of a step whose range runs from record 1 to `last`. The builders below pass
    // the same count to this and to the file they write, so the range neither stops short of the
    // text nor reaches past its end.
    const auto range = [](const std::string& file, int last) {
        return "text = \"" + file + "\"\nrecords = [1, " + std::to_string(last) + "]\n";
    };
    // The text starts on row 20, so 5 records end on row 24, where the last one runs on and
    // scrolls the screen. With 4 the last is on row 23, and nothing is lost.
    const auto closing = [&](int count) {
        return std::pair{step("picture_show_cnk", range("SHOW.DAT", count)),
                         std::map<std::string, std::optional<Bytes>>{
                             {"SHOW.DAT", records(numbered("xClosing line", count))}}};
    };
    // `count` is the length of the second block only. The other records are "xOne" and ">" before
    // it, and ">", "xThree" and "end" after it, which is the 5 added to the range. The block
    // therefore starts at record 3, and from row 16 its 9 records end on row 24, while 8 end on
    // row 23.
    const auto blocks = [&](int count) {
        return std::pair{
            step("picture_show_grp", range("BLOCKS.DAT", count + 5)),
            std::map<std::string, std::optional<Bytes>>{
                {"BLOCKS.DAT",
                 records(
                     joined({{"xOne", ">"}, numbered("xline", count), {">", "xThree", "end"}}))}}};
    };
    // The same limit for a text that starts on row 11: 14 records end on row 24 and are warned of,
    // 13 end on row 23.
    const auto sequence = [&](int count) {
        return std::pair{step("picture_sequence", "args = [\"1\"]\n" + range("SEQ.DAT", count)),
                         std::map<std::string, std::optional<Bytes>>{
                             {"SEQ.DAT", records(numbered("The engine", count))}}};
    };
    // The menu with a placeholder on the page of phase `phase` (phase two's is put in).
    const auto menu = [&](int phase) {
        // The page of phase n is page n + 2. Phase one is page 3, whose first record is 3 * 2 + 1
        // = 7, the record in the expected warning. Phase two is page 4, where the program does put
        // substitutions in, so the same "&0" there is fine.
        Lines pages;
        for (int page = 1; page <= 6; ++page)
            pages.insert(pages.end(),
                         {"Page " + std::to_string(page) + (page == phase + 2 ? " for &0" : ""),
                          "more", ">"});
        pages.push_back(">");
        // pronoun_setup runs first so that "&0" has a value. Otherwise the course with the
        // placeholder in the right place could be warned of as well, for an empty substitution.
        return std::pair{step("pronoun_setup") +
                             step("call_phases_menu", "args = [\"1\"]\n" + range("MENU.DAT", 19)),
                         std::map<std::string, std::optional<Bytes>>{{"MENU.DAT", records(pages)}}};
    };
    // The two courses differ only in the placeholder. After pronoun_setup "&0" has a value and
    // "&1" is still empty. The file keeps the 10 records of the good report, so its sections stay
    // where the program expects them.
    const auto report = [&](const std::string& placeholder) {
        return std::pair{step("pronoun_setup") + step("sales_call_report",
                                                      "args = [\"2\"]\n" + range("REPORT.DAT", 10)),
                         std::map<std::string, std::optional<Bytes>>{
                             {"REPORT.DAT",
                              records({"<Your questions for " + placeholder, "", ">", " Well done.",
                                       "", ">", " Record them.", "", ">", "end"})}}};
    };
    // The same comparison for a section that question_exercise wraps anew, with "&9" as the empty
    // substitution.
    const auto questions = [&](const std::string& placeholder) {
        return std::pair{
            step("pronoun_setup") +
                step("question_exercise",
                     "args = [\"\", \"14\", \"\", \"2\"]\n" + range("UN1B.DAT", 10)),
            std::map<std::string, std::optional<Bytes>>{
                {"UN1B.DAT",
                 records({"Write three questions for " + placeholder + ".", "", ">", "Is it open?",
                          "", ">", " Good question.", ">", " Try it once more.", ">"})}}};
    };
    // steps_diagram leaves palette 0 set, and picture_show_cnk shows its picture in whatever is
    // set. The step before it thus decides the outcome: a picture painted in palette 1 is warned
    // of, and one painted in palette 0 is not.
    const auto after_staircase = [&](int palette) {
        return std::pair{
            step("steps_diagram", "args = [\"A\", \"1\"]\n" + range("STEPS.DAT", 2)) +
                step("picture_show_cnk", range("SHOW.DAT", 2)),
            std::map<std::string, std::optional<Bytes>>{{"CNKO.SCR", painted(palette)}}};
    };
    // Here the picture stays the same, painted in palette 1, and the state changes: text_page
    // takes the palette from `colour_01`, and it still holds when framed_text shows its bullets.
    // STORE.SCR is given because text_page would otherwise be reported for an empty picture store.
    const auto on_page = [&](int colour) {
        return std::pair{
            step("text_page", "args = [\"S\"]\n" + range("PAGE.DAT", 2) +
                                  "state = { frame_picture = \"STORE.SCR\", colour_01 = " +
                                  std::to_string(colour) + " }\n") +
                step("framed_text", "args = [\"2\", \"3\", \"3\", \"\"]\n" + range("FRAME.DAT", 2)),
            std::map<std::string, std::optional<Bytes>>{{"ALPO.scr", painted(1)}}};
    };
    std::vector<WarnedCourse> courses;
    // `fault` and `fine` are pairs of steps and changes from one builder, called with two
    // different values. They are taken apart here in the order of WarnedCourse's fields, so a
    // field moved there must be moved here too.
    const auto add = [&](std::string name, auto fault, auto fine, std::string expected) {
        courses.push_back({std::move(name), fault.first, fault.second, fine.first, fine.second,
                           std::move(expected)});
    };
    add("ClosingTextOf5Records", closing(5), closing(4),
        "(step 1, picture_show_cnk): warning: SHOW.DAT, record 1: the text under the closing "
        "picture shows 5 records, one a row from row 20; each runs on into the next row, so the "
        "one on row 24 runs on past it and scrolls the whole screen up");
    add("SecondBlockOf9Records", blocks(9), blocks(8),
        "(step 1, picture_show_grp): warning: BLOCKS.DAT, record 3: the second text block shows "
        "9 records, one a row from row 16");
    add("SequenceTextOf14Records", sequence(14), sequence(13),
        "(step 1, picture_sequence): warning: SEQ.DAT, record 1: the text shows 14 records, one a "
        "row from row 11");
    add("PlaceholderOnAPageShownAsWritten", menu(1), menu(2),
        "(step 2, call_phases_menu): warning: MENU.DAT, record 7: the page of phase one holds "
        "\"&0\", which call_phases_menu shows as written (it puts no substitutions in here)");
    add("EmptySubstitutionInTheReport", report("&1"), report("&0"),
        "(step 2, sales_call_report): warning: REPORT.DAT, record 1: section 1 of the report uses "
        "&1, which is empty at this step and shows as nothing");
    add("EmptySubstitutionInARewrappedSection", questions("&9"), questions("&0"),
        "(step 2, question_exercise): warning: UN1B.DAT, record 1: the section uses &9, which is "
        "empty at this step");
    add("PicturePaintedInTheOtherPalette", after_staircase(1), after_staircase(0),
        "(step 2, picture_show_cnk): warning: CNKO.SCR was painted in palette 1 (cyan, magenta, "
        "light grey), but picture_show_cnk shows it in palette 0 (green, red, brown) (set by "
        "course.toml:");
    add("PaletteSetByTheTextPage", on_page(0), on_page(1),
        "(step 2, framed_text): warning: ALPO.scr was painted in palette 1 (cyan, magenta, light "
        "grey), but framed_text shows it in palette 0 (green, red, brown) (set by course.toml:");
    return courses;
}

class CourseCheckWarnings : public testing::TestWithParam<WarnedCourse> {};

TEST_P(CourseCheckWarnings, AreGivenForTheFaultAndNotWithoutIt) {
    // Two objects, and so two directories: the files of the faulty course cannot be found by the
    // check of the fine one.
    CourseFiles faulty, fine;
    const CheckResult warned = check(faulty.write(GetParam().steps, GetParam().changes));
    // A warning alone leaves the status at 0, because the course still runs. The report must name
    // exactly one warning, so a builder that brings in a second fault by accident is noticed.
    EXPECT_EQ(warned.status, 0) << warned.report;
    EXPECT_THAT(warned.report, HasSubstr(GetParam().expected));
    EXPECT_THAT(warned.report, HasSubstr("is ready, with 1 warning: "));
    const CheckResult passed = check(fine.write(GetParam().fine_steps, GetParam().fine_changes));
    EXPECT_EQ(passed.status, 0) << passed.report;
    // The colons on both sides make this match a message of the check, and not the word "warning"
    // in some other text. The next line tells the plain "is ready: " from the "is ready, with" of
    // a course with warnings.
    EXPECT_THAT(passed.report, Not(HasSubstr(": warning: ")));
    EXPECT_THAT(passed.report, HasSubstr("is ready: "));
}

INSTANTIATE_TEST_SUITE_P(Table, CourseCheckWarnings, testing::ValuesIn(warned_courses()),
                         [](const testing::TestParamInfo<WarnedCourse>& info) {
                             return info.param.name;
                         });

// Warnings come after the problems; the problems decide the exit status and the last line.
TEST(CourseCheck, WarningsDoNotHideProblems) {
    using test_support::records;
    // The first step gives a warning, with 5 records from row 20 to row 24, and the second a
    // problem, with a box layout that does not exist. Each is known from its own table, so only
    // their combination is tested here.
    CourseFiles course;
    const CheckResult result =
        check(course.write(step("picture_show_cnk", "text = \"SHOW.DAT\"\nrecords = [1, 5]\n") +
                               step("box_text", "args = [\"7\"]\n"),
                           {{"SHOW.DAT", records(numbered("xClosing line", 5))}}));
    EXPECT_EQ(result.status, 1) << result.report;
    EXPECT_THAT(result.report, HasSubstr("warning: SHOW.DAT, record 1"));
    // The last line counts problems only: it says 1, although the report also holds a warning.
    EXPECT_THAT(result.report,
                testing::EndsWith("course: 1 problem in " +
                                  (course.dir.path() / "course.toml").string() + "\n"));
}

// The picture slots and places in the programs' descriptions are the programs' own: the
// pictures that a step of each program loads (as its description gives them for the step's
// arguments and course text) are checked and run with pictures just inside and just outside
// each slot and each place, and a run finds the same as the check.

// A step of a program that loads pictures, with course text from good_files().
struct PictureStep {
    // Names the test in both PictureSlots and PicturePlaces.
    std::string name;
    std::string program;
    // Arguments that a step does not give are empty strings, since an array always has four
    // elements.
    std::array<std::string, 4> args;
    std::string text;
    // The range starts at record 1. The end must lie within the text file as good_files() writes
    // it.
    int last_record;

    std::string toml() const {
        std::string list;
        // The comma depends on whether the list is still empty, and it is not after the first
        // argument, even an empty one, because of the quotes. {"1"} becomes "1", "", "", "". The
        // state with STORE.SCR is given to every step, so the ones that place the picture store
        // find it filled.
        for (const auto& arg : args) list += (list.empty() ? "\"" : ", \"") + arg + "\"";
        return "[[step]]\nprogram = \"" + program + "\"\nargs = [" + list + "]\ntext = \"" + text +
               "\"\nrecords = [1, " + std::to_string(last_record) +
               "]\nstate = { frame_picture = "
               "\"STORE.SCR\" }\n";
    }

    // The pictures the step loads, by its program's description.
    std::vector<frame::PictureUse> pictures() const {
        // This state repeats by hand what toml() writes into the script. The two must agree, or
        // the slots and places asked for here would belong to a different step from the one that
        // is checked and run.
        frame::CourseState state;
        state.module_arg1 = args[0];
        state.module_arg2 = args[1];
        state.module_arg3 = args[2];
        state.module_arg4 = args[3];
        state.text_first_record = 1;
        state.text_last_record = static_cast<frame::Number>(last_record);
        const Bytes bytes = good_files().at(text);
        // Reads records as a program's description asks for them: numbered from 1, 40 bytes each,
        // so record 3 is bytes 80 to 119. A number outside the file gives a blank record. The test
        // `n >= 1` comes first because for n = 0 the offset has wrapped round to a huge unsigned
        // number.
        const frame::RecordAt record_at = [&](int n) {
            const std::size_t at = static_cast<std::size_t>(n - 1) * 40;
            return n >= 1 && at + 40 <= bytes.size()
                       ? std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 40))
                       : std::string(40, ' ');
        };
        // Kept in a variable for the whole loop, since the program that find() points to belongs
        // to the registry. The program must be known and must describe its pictures: neither the
        // pointer nor the function is tested before use.
        const frame::ProgramRegistry programs = driver::lesson_programs();
        std::vector<frame::PictureUse> uses;
        for (auto& use : programs.find(program)->description.pictures(state, record_at))
            if (!use.picture_store) uses.push_back(std::move(use));
        return uses;
    }
};

// For failure messages, as with the other parameter structs.
void PrintTo(const PictureStep& step, std::ostream* out) { *out << step.name; }

const std::vector<PictureStep>& picture_steps() {
    // Built on the first call and then kept, so the returned reference stays valid. An empty {}
    // for the arguments means four empty strings. Programs that load other pictures for other
    // arguments have a row for each such case.
    static const std::vector<PictureStep> steps{
        {"AgreementScreen", "agreement_screen", {"1"}, "AGREE.DAT", 2},
        {"PictureSequence1", "picture_sequence", {"1"}, "SEQ.DAT", 3},
        {"PictureSequence2", "picture_sequence", {"2"}, "SEQ.DAT", 3},
        {"PictureShowCnk", "picture_show_cnk", {}, "SHOW.DAT", 2},
        {"PictureShowGrp", "picture_show_grp", {}, "BLOCKS.DAT", 6},
        {"FramedTextBullets", "framed_text", {"2", "3", "3"}, "FRAME.DAT", 2},
        {"FramedTextWithStore", "framed_text", {"1", "5", "3", "NOPROMPT"}, "FRAME.DAT", 2},
        {"StatementScene", "statement_exercise", {"2", "LEFT", "RIGHT", "01"}, "SCENE.DAT", 6},
        {"StatementLowSpeaker", "statement_exercise", {"3", "SILM", "RIGHT", "01"}, "SCENE.DAT", 6},
        {"TextPage", "text_page", {"S"}, "PAGE.DAT", 2},
    };
    return steps;
}

// The steps whose programs load pictures from files.
std::vector<PictureStep> file_picture_steps() {
    std::vector<PictureStep> steps;
    // A step whose pictures all come from the picture store is left out. It would give the tests
    // below no file to vary, and PictureSlots asserts that there is at least one.
    std::ranges::copy_if(picture_steps(), std::back_inserter(steps),
                         [](const PictureStep& step) { return !step.pictures().empty(); });
    return steps;
}

TEST(PictureSteps, CoverEveryProgramThatLoadsPictures) {
    const frame::ProgramRegistry programs = driver::lesson_programs();
    // Makes the table above keep up with the registry: a new program that describes pictures fails
    // here until it has a row. It looks at picture_steps() and not at the filtered list, so a
    // program that uses just the picture store counts as covered.
    for (const auto* program : programs.all()) {
        if (!program->description.pictures) continue;
        const auto& steps = picture_steps();
        EXPECT_TRUE(std::ranges::any_of(steps, [&](const PictureStep& step) {
            return step.program == program->name;
        })) << program->name;
    }
}

class PictureSlots : public testing::TestWithParam<PictureStep> {};

std::string run_headless(const std::filesystem::path& script, const test_support::TempDir& dir) {
    // The learner's key presses for the whole run, 200 spaces, read from a file because nobody is
    // at the keyboard.
    const auto keys = dir.write("keys.txt", std::string(200, ' '));
    driver::RunOptions options;
    options.script = script;
    options.frontend = "headless";
    options.keys = keys;
    // The run starts afresh and keeps its progress file in the test's own directory, so neither
    // earlier runs nor a learner's progress can change what it does.
    options.fresh = true;
    options.progress = dir.path() / "progress.toml";
    options.printer = "none";
    std::ostringstream out, err;
    // The exit status is not kept. Some of these runs are meant to end in an error, and the tests
    // judge them by the text alone.
    driver::run_course(options, out, err);
    return out.str() + err.str();
}

// A picture whose data fills the smallest slot it is loaded into exactly loads both in the
// check and in a real run of the program; one byte more fails both.
TEST_P(PictureSlots, AreThoseTheProgramsLoadInto) {
    // One file can be loaded into several slots. The smallest of them is the one that decides,
    // because a picture must fit them all.
    std::map<std::string, std::size_t> smallest;
    for (const auto& use : GetParam().pictures()) {
        // try_emplace() leaves an entry that is already there as it is and says so in `added`;
        // only then is the smaller size worked out.
        auto [entry, added] = smallest.try_emplace(use.file, use.slot_bytes);
        if (!added) entry->second = std::min(entry->second, use.slot_bytes);
    }
    // With no files the loop below would not run once, and the test would pass without having
    // tested anything.
    ASSERT_FALSE(smallest.empty());
    for (const auto& [file, slot_bytes] : smallest)
        for (const std::size_t bytes : {slot_bytes, slot_bytes + 1}) {
            SCOPED_TRACE(file + " with " + std::to_string(bytes) + " bytes");
            CourseFiles course;
            // picture() pads the data up to `bytes` but cannot make it shorter than an 8x4 picture
            // needs. The sizes are therefore exact only for slots that hold at least such a
            // picture.
            const auto script = course.write(GetParam().toml(), {{file, picture(8, 4, bytes)}});
            const std::string slot_full =
                file + " holds " + std::to_string(bytes) + " bytes of data, more than the " +
                std::to_string(slot_bytes) + " bytes that its picture slot holds";
            // At exactly the slot's size no message about a picture slot may appear, for this file
            // or another. One byte more must give the full message with both numbers, for example
            // 103 bytes against a slot of 102.
            const testing::Matcher<std::string> expected =
                bytes == slot_bytes ? testing::Matcher<std::string>(Not(HasSubstr("picture slot")))
                                    : testing::Matcher<std::string>(HasSubstr(slot_full));
            EXPECT_THAT(check(script).report, expected);
            // The same matcher is used for the check and for the run. The description's number is
            // thereby compared with what the program really loads into, and not just with itself.
            EXPECT_THAT(run_headless(script, course.dir), expected);
        }
}

INSTANTIATE_TEST_SUITE_P(Programs, PictureSlots, testing::ValuesIn(file_picture_steps()),
                         [](const testing::TestParamInfo<PictureStep>& info) {
                             return info.param.name;
                         });

// A picture that reaches exactly to the right or bottom edge from the place farthest right or
// down where the program puts it passes both the check and a real run; one pixel more is the
// same problem in both (a run draws it clipped and notes it).
class PicturePlaces : public testing::TestWithParam<PictureStep> {};

// Puts the uses of each file together, finds its outermost places, and probes the right and bottom
// edges separately, each with a picture that just fits and one that is a pixel too large.
TEST_P(PicturePlaces, AreThoseWhereTheProgramsPutThem) {
    struct Placed {
        // Zero means that no use of the file has been seen yet; the first use then sets the size
        // and later ones can only lower it.
        std::size_t slot_bytes = 0;
        std::vector<frame::ScreenPlace> places;
    };
    std::map<std::string, Placed> files;
    for (const auto& use : GetParam().pictures()) {
        Placed& placed = files[use.file];
        placed.slot_bytes =
            placed.slot_bytes == 0 ? use.slot_bytes : std::min(placed.slot_bytes, use.slot_bytes);
        // The places of all uses are gathered, since one file may be put in different places by
        // different uses.
        placed.places.insert(placed.places.end(), use.places.begin(), use.places.end());
    }
    for (const auto& [file, placed] : files) {
        // A picture that is loaded but has no place in the description has no edge to reach.
        if (placed.places.empty()) continue;
        // The place and not just its x is kept, because the message names both coordinates. Of
        // several places equally far right, max_element() gives the first, so that is the one the
        // report is expected to name.
        const auto rightmost = *std::ranges::max_element(placed.places, {}, &frame::ScreenPlace::x);
        const auto lowest = *std::ranges::max_element(placed.places, {}, &frame::ScreenPlace::y);
        struct Probe {
            int width, height;
            frame::ScreenPlace past;  // where it reaches past the edge; nowhere when x < 0
        };
        // From x = 85 the widths are 235, which ends in column 319, and 236, which ends one past
        // it. These pictures are one row high so that they cannot reach past the bottom as well.
        // In the other direction, from y = 60, the heights are 140 and 141; the larger needs 4 +
        // 141 = 145 bytes, and both are left out when the slot is smaller than that.
        std::vector<Probe> probes = {{320 - rightmost.x, 1, {-1, 0}},
                                     {321 - rightmost.x, 1, rightmost}};
        // A picture four pixels wide takes a byte a row; tall ones must still fit the slot.
        if (4 + static_cast<std::size_t>(201 - lowest.y) <= placed.slot_bytes)
            probes.insert(probes.end(),
                          {{4, 200 - lowest.y, {-1, 0}}, {4, 201 - lowest.y, lowest}});
        for (const Probe& probe : probes) {
            SCOPED_TRACE(file + " of " + std::to_string(probe.width) + "x" +
                         std::to_string(probe.height));
            // Written anew for each probe, so the picture under test is the only thing that
            // differs from one probe to the next.
            CourseFiles course;
            const auto script =
                course.write(GetParam().toml(), {{file, picture(probe.width, probe.height)}});
            // For a probe that fits, this text holds the place (-1, 0) and is not used; the
            // matcher below then asks that no picture at all is reported past the edge.
            const std::string problem = file + ": the picture of " + std::to_string(probe.width) +
                                        "x" + std::to_string(probe.height) + " pixels placed at (" +
                                        std::to_string(probe.past.x) + ", " +
                                        std::to_string(probe.past.y) +
                                        ") reaches past the edge of the 320x200 screen";
            const testing::Matcher<std::string> expected =
                probe.past.x >= 0
                    ? testing::Matcher<std::string>(HasSubstr(problem))
                    : testing::Matcher<std::string>(Not(HasSubstr("reaches past the edge")));
            // As with the slots, one expectation serves the check and the run, so a place in the
            // description that differs from the program's own shows up as a disagreement.
            EXPECT_THAT(check(script).report, expected);
            EXPECT_THAT(run_headless(script, course.dir), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PicturePlaces, testing::ValuesIn(file_picture_steps()),
                         [](const testing::TestParamInfo<PictureStep>& info) {
                             // These tests bear the same names as those of PictureSlots; the
                             // fixture's name keeps them apart.
                             return info.param.name;
                         });

TEST(CourseCheck, TheDemoCoursePasses) {
    // The demo course is read from the build directory and not from the sources, so it is there
    // only once it has been built. The test is skipped, and does not fail, when it is not.
    const std::filesystem::path demo =
        std::filesystem::path(COURSE_BINARY_DIR) / "courses/demo/course.toml";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << demo << " is not built";
    const CheckResult result = check(demo);
    EXPECT_EQ(result.status, 0) << result.report;
    // Status 0 alone would let warnings through, so the demo is also required to have none.
    EXPECT_THAT(result.report, Not(HasSubstr(": warning: "))) << result.report;
}

}  // namespace
