/*
 * Builds the descriptions' values and carries out the checks on a step that need only its course
 * state. The checks in StepNeeds read module arguments and the record range from state(), and hand
 * finished messages to the virtual problem() and warning(), so a derived class decides what
 * becomes of them. Numbers in arguments pass through numeric_value and round_whole, which means
 * that text without a number is checked as 0.
 */
#include "frame/program_description.h"

#include <algorithm>

#include "frame/course_text.h"
#include "platform/pc/shown_text.h"

namespace frame {
namespace {

std::string listing(const KnownValues& values) {
    std::string text;
    auto add = [&](const std::string& value) { text += (text.empty() ? "" : ", ") + value; };
    // An empty text is written as the word empty, so that it shows in the list and the comma test
    // above still works after it.
    for (const std::string& value : values.texts) add(value.empty() ? "empty" : in_quotes(value));
    for (const long value : values.numbers) add(std::to_string(value));
    return text;
}

}  // namespace

std::string in_quotes(const std::string& text) { return pc::quoted_text(text); }

// Leaves `texts` empty, which is how StepNeeds::known tells that the argument is to be compared as
// a number.
KnownValues known_numbers(int argument, std::string meaning, std::vector<long> numbers) {
    return {argument, std::move(meaning), {}, std::move(numbers)};
}

KnownValues known_texts(int argument, std::string meaning, std::vector<std::string> texts) {
    return {argument, std::move(meaning), std::move(texts), {}};
}

// The picture store has no file name and no slot size; the flag at the end marks it.
PictureUse stored_picture(ScreenPlace place) { return {"", 0, {place}, true}; }

Section TextWalk::trimmed() { return read(read_section_trimmed); }
Section TextWalk::paired() { return read(read_section_paired); }
Section TextWalk::marked() { return read(read_section_marked); }

std::string first_placeholder(const std::string& text) {
    const std::vector<int> digits = placeholder_digits(text);
    return digits.empty() ? "" : "&" + std::to_string(digits.front());
}

std::vector<int> placeholder_digits(const std::string& text) {
    std::vector<int> digits;
    // Stopping one short of the end keeps text[i + 1] inside the text. Only one digit belongs to a
    // placeholder: "&12" gives 1.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&' && text[i + 1] >= '0' && text[i + 1] <= '9')
            digits.push_back(text[i + 1] - '0');
    return digits;
}

// `most` is printed as given, not worked out here, so the caller must make it agree with the rows:
// from row 5 to row 23 it is 19.
std::string scroll_warning(const std::string& what, int count, int first_row, int most) {
    return what + " shows " + std::to_string(count) + " records, one a row from row " +
           std::to_string(first_row) +
           "; each runs on into the next row, so the one on row 24 runs on past it and scrolls "
           "the whole screen up, pictures and lines with it: keep it to " +
           std::to_string(most) + " records (rows " + std::to_string(first_row) + " to 23)";
}

void StepNeeds::warning_at(const std::string& file, int record, const std::string& what) {
    warning(pc::shown(file) + ", record " + std::to_string(record) + ": " + what);
}

int StepNeeds::range_records() const {
    const long first = round_whole(state().text_first_record),
               last = round_whole(state().text_last_record);
    // Both ends count, so records 3 to 7 make 5. A start below 1 or an end before the start means
    // no range.
    return first >= 1 && last >= first ? static_cast<int>(last - first + 1) : 0;
}

void StepNeeds::problem_at(const std::string& file, int record, const std::string& what) {
    problem(pc::shown(file) + ", record " + std::to_string(record) + ": " + what);
}

const std::string& StepNeeds::arg(int n) const {
    const CourseState& s = state();
    // Any n other than 1, 2 or 3 gives module_arg4, so callers must keep to 1 to 4.
    return n == 1 ? s.module_arg1 : n == 2 ? s.module_arg2 : n == 3 ? s.module_arg3 : s.module_arg4;
}

long StepNeeds::number_arg(int n) const { return round_whole(numeric_value(arg(n))); }

// Texts must match exactly, but numbers are compared after rounding, so "2.0" matches 2. When
// `texts` has entries, `numbers` is not consulted.
void StepNeeds::known(const KnownValues& values) {
    const std::string& value = arg(values.argument);
    const bool known =
        values.texts.empty()
            ? std::ranges::find(values.numbers, number_arg(values.argument)) != values.numbers.end()
            : std::ranges::find(values.texts, value) != values.texts.end();
    if (!known)
        problem("module_arg" + std::to_string(values.argument) + " is " + in_quotes(value) +
                ", which is not " + values.meaning + " that " + program() + " knows (" +
                listing(values) + ")");
}

void StepNeeds::within(const ArgumentLimits& limits) {
    const long value = number_arg(limits.argument);
    // Both limits are allowed values. The message quotes the argument as written, not the rounded
    // number that was compared.
    if (value < limits.least || value > limits.most)
        problem("module_arg" + std::to_string(limits.argument) + " is " +
                in_quotes(arg(limits.argument)) + ": " + limits.meaning + " must be " +
                std::to_string(limits.least) + " to " + std::to_string(limits.most));
}

}  // namespace frame
