// Names for the cases of parameterised suites, so that test names read as words and stay the
// same from run to run: `ctest -R` finds a case by name and a case can be followed across runs.
// Without a name generator GoogleTest numbers the cases, and the names ctest shows carry the
// printed bytes of each case's value.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

namespace test_support {

// A test name made of a text: its runs of letters and digits joined by "_"; a minus sign
// before a digit reads "minus", a blank at either end "blank", and an empty text "empty"
// ("-1" minus_1, "S " S_blank, "{Enter}" Enter, "odis.scr at (25, 76)" odis_scr_at_25_76).
std::string case_name(std::string_view text);
inline std::string case_name(const char* text) { return case_name(std::string_view(text)); }
inline std::string case_name(const std::string& text) { return case_name(std::string_view(text)); }
inline std::string case_name(char ch) { return case_name(std::string_view(&ch, 1)); }
template <std::integral Number>
requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) std::string
    case_name(Number number) {
    return case_name(std::to_string(number));
}

// The name generator for INSTANTIATE_TEST_SUITE_P: the case's `name` when it has one, the
// case itself when it is a text, else the case as GoogleTest prints it (its PrintTo).
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        if constexpr (requires { info.param.name; })
            return case_name(info.param.name);
        else if constexpr (std::is_convertible_v<const Case&, std::string_view>)
            return case_name(std::string_view(info.param));
        else
            return case_name(testing::PrintToString(info.param));
    }
};

// A name generator that names each case by one of its fields: CaseNameBy(&Case::arg).
template <class Case, class Field>
auto CaseNameBy(Field Case::*field) {
    return
        [field](const testing::TestParamInfo<Case>& info) { return case_name(info.param.*field); };
}

}  // namespace test_support
