// The sales call report: prints the learner's introduction (report kind 1) or questions
// (kinds 2 and 3) from `answer_text` between two sections of course text, after a cover page
// with the course title and the names from the case texts. When the printer fails it says so
// and shows the same report on the screen instead.
//
// Course text: sections from `text_first_record`, each ended by a record that starts with ">"
// or ":"; a record of 40 blanks is an empty line, any other record starts an entry of two
// records whose first character "<" makes it a numbered entry. The printed report uses two
// sections, the screen version a third when `module_arg2` reads as 0.
//
// Errors other than the four printer failures (24 time-out, 25 device fault, 27 out of
// paper, 68 not available) show "error #N" and "line  #L" at the cursor and hand back at
// once. N is the PC BASIC number of the same kind of failure:
//    9  the course text or the items need more lines than `text_lines` holds (85), or an
//       index into a course-state list is out of range (`pause_code` in `prompt_texts`)
//   52  no course text file is open
//   62  a record of the section range lies past the end of the course text file
//   63  a record number below 1
//    7  out of memory
//   51  anything else
// L says where the report was: 10 cover page and title line, 20 first section, 30 the
// learner's items, 40 second section, 50 final form feed, 60 failure message and first
// screen, 70 second screen, 80 third screen.
#pragma once

#include <string>

#include "frame/lesson.h"
#include "platform/pc/errors.h"

namespace modules {

void sales_call_report(frame::Lesson& lesson);

// An error of the report other than the printer's; `number` is the one shown after "error #".
struct ReportError : pc::CourseDataError {
    ReportError(int error_number, const std::string& what)
        : pc::CourseDataError(what), number(error_number) {}
    int number;
};

// The report's sections, for the report and for `course text show --rule report`.
//
// Reads the section that starts at record `pointer` into `text_lines`, up to a record that
// starts with ">" or ":" or until the pointer reaches `text_last_record` (that record never
// becomes part of a section), and leaves the pointer one record past where the section ended.
// A record of 40 blanks is an empty line of 80 blanks; any other record and the one after it
// are one entry: 8 blanks, then " k.  " (k counting the section's entries from 1) when the
// first record starts with "<", else 5 blanks, then the first record's characters 2 to 40
// without trailing blanks, then the whole second record. Last, the placeholders are put in
// place and the lines re-wrapped to 75 characters with carried text from column 13.
// A record that the section needs but the file lacks (number 62), a record number below 1
// (63) and a section of more than 85 lines (9) are a ReportError.
void read_report_section(frame::Lesson& lesson, int& pointer);

}  // namespace modules
