// `course check` with what each program needs: a small course that uses every program passes,
// each of a table of broken copies of it gives its problem with step, file and record, the
// picture slot sizes that the check knows are those that the programs load into, and the
// demo course passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    course_data::PixelImage image{width, height,
                                  Bytes(static_cast<std::size_t>(width) * height, 1)};
    Bytes data = course_data::image_block(image);
    data.resize(std::max(data.size(), data_bytes), 0);
    Bytes file(7 + data.size(), 0);
    file[0] = 0xFD;
    file[5] = static_cast<std::uint8_t>(data.size() & 0xFF);
    file[6] = static_cast<std::uint8_t>(data.size() >> 8);
    std::copy(data.begin(), data.end(), file.begin() + 7);
    return file;
}

// Sections of one two-record pair each (the text, a blank record), each ended by ">".
Lines pair_sections(const Lines& texts) {
    Lines lines;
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
    std::map<std::string, Bytes> files;
    Lines menu;
    for (int page = 1; page <= 6; ++page)
        menu.insert(menu.end(), {"Page " + std::to_string(page), "more", ">"});
    menu.push_back(">");
    files["MENU.DAT"] = records(menu);  // 19 records
    files["BOX.DAT"] = records(
        joined({{"Box 1", ">"}, {"Box 2", ">"}, {"Box 3", ">"}, {"Box 4", ">"}, {"Box 5", ">"}}));
    files["STEPS.DAT"] = records({"  Three steps open a call.", "  Each one leads on."});
    files["SEQ.DAT"] = records({"The engine is ready.", "It leaves >", "The second part."});
    files["SCENE.DAT"] = records({"TFirst meeting", " Good morning, Lena.", ">How are you today?",
                                  "<She smiles.", " Fine, thank you.", ">Shall we start?"});
    files["UN1B.DAT"] = records({"Write three general questions.", "", ">", "Is it open?", "", ">",
                                 " Good question.", ">", " Try it once more.", ">"});
    files["HELP.DAT"] = records({"Help", "", "", "Questions open the talk.", "", ">"});
    files["REPORT.DAT"] = records(
        {"<Your questions", "", ">", " Well done.", "", ">", " Record them.", "", ">", "end"});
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
    for (const char* name :
         {"odis.scr", "bj1.scr", "tcus.scr", "otak.scr", "trck.SCR", "cbpt.SCR", "engi.SCR",
          "engc.SCR", "cab1.SCR", "CNKO.SCR", "CNK1.SCR", "Cnb2.SCR", "CNb3.SCR", "csit.scr",
          "GRP3.SCR", "GRP4.SCR", "LEFT.scr", "RIGHT.scr", "STORE.SCR"})
        files[name] = picture(8, 4);
    files["ALPO.scr"] = picture(4, 4);
    files["CHAR64.FNT"] = course_data::font_file(
        course_data::parse_font_source("code 32\n....\nchar A\n.##.\n", "font"));
    return files;
}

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

struct CourseFiles {
    test_support::TempDir dir;

    // Writes the data files (a file given as nothing is left out) and the script.
    std::filesystem::path write(const std::string& steps,
                                const std::map<std::string, std::optional<Bytes>>& changes = {},
                                const std::string& state = "") {
        auto files = good_files();
        std::map<std::string, std::optional<Bytes>> all(files.begin(), files.end());
        for (const auto& [name, content] : changes) all[name] = content;
        for (const auto& [name, content] : all)
            if (content) dir.write("data/" + name, *content);
        return dir.write(
            "course.toml",
            "[course]\ndata = \"data\"\ntext = \"MENU.DAT\"\ndrives = { A = \"data\" }\n"
            "[state]\nprogram_drive = \"A\"\ncase_text_4 = \"Lena\"\ncase_text_5 = \"Ortiz\"\n" +
                state + steps);
    }
};

struct CheckResult {
    int status;
    std::string report;
};

CheckResult check(const std::filesystem::path& script) {
    std::ostringstream out, err;
    const int status = driver::check_course(script, out, err);
    return {status, out.str() + err.str()};
}

TEST(CourseCheck, ACourseUsingEveryProgramPasses) {
    CourseFiles course;
    const CheckResult result = check(course.write(kGoodSteps));
    EXPECT_EQ(result.status, 0) << result.report;
    EXPECT_THAT(result.report, HasSubstr("is ready: 17 steps checked"));
}

TEST(CourseCheck, EveryLessonProgramHasItsChecks) {
    const auto checked = driver::checked_programs();
    const frame::ProgramRegistry programs = driver::lesson_programs();
    for (const auto* program : programs.all()) {
        if (program->name == "course_driver") continue;
        EXPECT_TRUE(std::find(checked.begin(), checked.end(), program->name) != checked.end())
            << program->name;
    }
}

struct BadCourse {
    std::string name;
    std::string steps;
    std::map<std::string, std::optional<Bytes>> changes;
    std::string expected;  // a part of the report
};

std::string step(const std::string& program, const std::string& rest = "") {
    return "[[step]]\nprogram = \"" + program + "\"\n" + rest;
}

std::vector<BadCourse> bad_courses() {
    using test_support::records;
    const std::string box = "text = \"BOX.DAT\"\nrecords = [1, 10]\n";
    const std::string questions =
        "args = [\"\", \"14\", \"\", \"2\"]\ntext = \"UN1B.DAT\"\nrecords = [1, 10]\n";
    const std::string scene = "args = [\"2\", \"LEFT\", \"RIGHT\", \"01\"]\ntext = \"SCENE.DAT\"\n";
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

void PrintTo(const BadCourse& course, std::ostream* out) { *out << course.name; }

class CourseCheckProblems : public testing::TestWithParam<BadCourse> {};

TEST_P(CourseCheckProblems, AreReportedWithStepFileAndRecord) {
    CourseFiles course;
    const CheckResult result = check(course.write(GetParam().steps, GetParam().changes));
    EXPECT_EQ(result.status, 1) << result.report;
    EXPECT_THAT(result.report, HasSubstr(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, CourseCheckProblems, testing::ValuesIn(bad_courses()),
                         [](const testing::TestParamInfo<BadCourse>& info) {
                             return info.param.name;
                         });

// Texts and pictures that just fit pass.
TEST(CourseCheck, WhatJustFitsPasses) {
    using test_support::records;
    const std::string scene = "args = [\"2\", \"LEFT\", \"RIGHT\", \"01\"]\ntext = \"SCENE.DAT\"\n";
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
        CourseFiles files;
        const CheckResult result = check(files.write(course.steps, course.changes));
        EXPECT_EQ(result.status, 0) << course.name << "\n" << result.report;
    }
}

// The slot sizes that the check knows are the programs' own: a picture whose data fills its
// slot exactly loads both in the check and in a real run of the program, one byte more fails
// both.
struct SlotCase {
    std::string steps;
    std::string picture;
    std::size_t slot_bytes;
};

void PrintTo(const SlotCase& slot, std::ostream* out) {
    *out << slot.picture << " in " << slot.slot_bytes << " bytes";
}

class PictureSlots : public testing::TestWithParam<SlotCase> {};

std::string run_headless(const std::filesystem::path& script, const test_support::TempDir& dir) {
    const auto keys = dir.write("keys.txt", std::string(200, ' '));
    driver::RunOptions options;
    options.script = script;
    options.frontend = "headless";
    options.keys = keys;
    options.fresh = true;
    options.progress = dir.path() / "progress.toml";
    options.printer = "none";
    std::ostringstream out, err;
    driver::run_course(options, out, err);
    return out.str() + err.str();
}

TEST_P(PictureSlots, AreThoseTheProgramsLoadInto) {
    const SlotCase& c = GetParam();
    for (const std::size_t bytes : {c.slot_bytes, c.slot_bytes + 1}) {
        CourseFiles course;
        const auto script = course.write(c.steps, {{c.picture, picture(8, 4, bytes)}});
        const std::string slot_full =
            c.picture + " holds " + std::to_string(bytes) + " bytes of data, more than the " +
            std::to_string(c.slot_bytes) + " bytes that its picture slot holds";
        const testing::Matcher<std::string> expected =
            bytes == c.slot_bytes ? testing::Matcher<std::string>(Not(HasSubstr("picture slot")))
                                  : testing::Matcher<std::string>(HasSubstr(slot_full));
        EXPECT_THAT(check(script).report, expected) << bytes << " bytes";
        EXPECT_THAT(run_headless(script, course.dir), expected) << bytes << " bytes";
    }
}

const char* const kSequence1 =
    "[[step]]\nprogram = \"picture_sequence\"\nargs = [\"1\"]\ntext = \"SEQ.DAT\"\nrecords = [1, "
    "3]\n";
const char* const kSequence2 =
    "[[step]]\nprogram = \"picture_sequence\"\nargs = [\"2\"]\ntext = \"SEQ.DAT\"\nrecords = [1, "
    "3]\n";
const char* const kShowCnk =
    "[[step]]\nprogram = \"picture_show_cnk\"\ntext = \"SHOW.DAT\"\nrecords = [1, 2]\n";
const char* const kShowGrp =
    "[[step]]\nprogram = \"picture_show_grp\"\ntext = \"BLOCKS.DAT\"\nrecords = [1, 6]\n";
const char* const kAgreement =
    "[[step]]\nprogram = \"agreement_screen\"\nargs = [\"1\"]\ntext = \"AGREE.DAT\"\nrecords = [1, "
    "2]\n";
const char* const kFramed =
    "[[step]]\nprogram = \"framed_text\"\nargs = [\"2\", \"3\", \"3\"]\ntext = "
    "\"FRAME.DAT\"\nrecords = [1, 2]\n";
const char* const kScene =
    "[[step]]\nprogram = \"statement_exercise\"\nargs = [\"2\", \"LEFT\", \"RIGHT\", \"01\"]\ntext "
    "= \"SCENE.DAT\"\nrecords = [1, 6]\n";

INSTANTIATE_TEST_SUITE_P(
    Programs, PictureSlots,
    testing::Values(SlotCase{kAgreement, "otak.scr", 550}, SlotCase{kSequence1, "trck.SCR", 6328},
                    SlotCase{kSequence1, "cbpt.SCR", 2150}, SlotCase{kSequence1, "engi.SCR", 2918},
                    SlotCase{kSequence1, "engc.SCR", 6328}, SlotCase{kSequence2, "cab1.SCR", 2150},
                    SlotCase{kShowCnk, "CNKO.SCR", 9102}, SlotCase{kShowCnk, "CNK1.SCR", 2550},
                    SlotCase{kShowCnk, "Cnb2.SCR", 9102}, SlotCase{kShowCnk, "CNb3.SCR", 2550},
                    SlotCase{kShowCnk, "csit.scr", 9102}, SlotCase{kShowGrp, "GRP3.SCR", 6224},
                    SlotCase{kShowGrp, "GRP4.SCR", 6224}, SlotCase{kFramed, "ALPO.scr", 102},
                    SlotCase{kScene, "LEFT.scr", 10002}, SlotCase{kScene, "RIGHT.scr", 4002}));

// The places that the check knows are the programs' own: a picture that reaches exactly to
// the right or bottom edge from its place passes both the check and a real run, one pixel
// more is the same problem in both (a run draws it clipped and notes it).
struct PlaceCase {
    std::string steps;
    std::string picture;
    std::size_t slot_bytes;
    int x, y;  // the place farthest right and down where the program puts it
};

void PrintTo(const PlaceCase& place, std::ostream* out) {
    *out << place.picture << " at (" << place.x << ", " << place.y << ")";
}

class PicturePlaces : public testing::TestWithParam<PlaceCase> {};

TEST_P(PicturePlaces, AreThoseWhereTheProgramsPutThem) {
    const PlaceCase& c = GetParam();
    struct Probe {
        int width, height;
        bool past_edge;
    };
    std::vector<Probe> probes = {{320 - c.x, 1, false}, {321 - c.x, 1, true}};
    // A picture four pixels wide takes a byte a row; tall ones must still fit the slot.
    if (4 + static_cast<std::size_t>(201 - c.y) <= c.slot_bytes)
        probes.insert(probes.end(), {{4, 200 - c.y, false}, {4, 201 - c.y, true}});
    for (const Probe& probe : probes) {
        SCOPED_TRACE(std::to_string(probe.width) + "x" + std::to_string(probe.height));
        CourseFiles course;
        const auto script =
            course.write(c.steps, {{c.picture, picture(probe.width, probe.height)}});
        const std::string problem = c.picture + ": the picture of " + std::to_string(probe.width) +
                                    "x" + std::to_string(probe.height) + " pixels placed at (" +
                                    std::to_string(c.x) + ", " + std::to_string(c.y) +
                                    ") reaches past the edge of the 320x200 screen";
        const testing::Matcher<std::string> expected =
            probe.past_edge
                ? testing::Matcher<std::string>(HasSubstr(problem))
                : testing::Matcher<std::string>(Not(HasSubstr("reaches past the edge")));
        EXPECT_THAT(check(script).report, expected);
        EXPECT_THAT(run_headless(script, course.dir), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PicturePlaces,
                         testing::Values(PlaceCase{kAgreement, "odis.scr", 550, 25, 76},
                                         PlaceCase{kAgreement, "bj1.scr", 550, 97, 76},
                                         PlaceCase{kAgreement, "tcus.scr", 550, 165, 76},
                                         PlaceCase{kAgreement, "otak.scr", 550, 247, 64},
                                         PlaceCase{kSequence1, "trck.SCR", 6328, 0, 71},
                                         PlaceCase{kSequence1, "cbpt.SCR", 2150, 270, 8},
                                         PlaceCase{kSequence1, "engi.SCR", 2918, 110, 0},
                                         PlaceCase{kSequence1, "engc.SCR", 6328, 0, 0},
                                         PlaceCase{kSequence2, "cab1.SCR", 2150, 187, 8},
                                         PlaceCase{kSequence2, "cbpt.SCR", 2150, 270, 8},
                                         PlaceCase{kShowCnk, "CNKO.SCR", 9102, 85, 60},
                                         PlaceCase{kShowCnk, "CNK1.SCR", 2550, 85, 60},
                                         PlaceCase{kShowCnk, "Cnb2.SCR", 9102, 85, 60},
                                         PlaceCase{kShowCnk, "CNb3.SCR", 2550, 85, 60},
                                         PlaceCase{kShowCnk, "csit.scr", 9102, 0, 30},
                                         PlaceCase{kShowGrp, "GRP3.SCR", 6224, 50, 23},
                                         PlaceCase{kShowGrp, "GRP4.SCR", 6224, 50, 23},
                                         PlaceCase{kScene, "LEFT.scr", 10002, 10, 80},
                                         PlaceCase{kScene, "RIGHT.scr", 4002, 200, 80}));

TEST(CourseCheck, TheDemoCoursePasses) {
    const std::filesystem::path demo =
        std::filesystem::path(COURSE_BINARY_DIR) / "courses/demo/course.toml";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << demo << " is not built";
    const CheckResult result = check(demo);
    EXPECT_EQ(result.status, 0) << result.report;
}

}  // namespace
