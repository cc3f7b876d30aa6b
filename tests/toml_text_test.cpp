// Reading TOML texts: whatever the text holds, the parser sees only ASCII, strings keep their
// exact content, and problems name their line.
#include "driver/toml_text.h"

#include <gtest/gtest.h>

#include "platform/pc/errors.h"

namespace {

using namespace std::string_literals;

// Parses the text and returns the string under key. A missing key or a value of another type gives
// a text in angle brackets, so a failing comparison tells which of the two happened. The result is
// copied into a std::string because the view points into the table, which ends with this function.
std::string value_of(const std::string& text, const std::string& key = "a") {
    const toml::table table = driver::parse_toml_text(text, "t.toml", "test file");
    const auto* value = table.get(key);
    if (value == nullptr) return "<no " + key + ">";
    return std::string(value->value_or<std::string_view>("<not a string>"));
}

// Returns the message of the CourseDataError, or "<no error>" when the text parses. Another
// exception type is not caught here and fails the test.
std::string error_of(const std::string& text) {
    try {
        driver::parse_toml_text(text, "t.toml", "test file");
    } catch (const pc::CourseDataError& error) {
        return error.what();
    }
    return "<no error>";
}

// A text that must parse, and the exact string expected under key. The name becomes part of the
// test name, so it keeps to letters, digits and underscores and must be unique in the table.
struct Meaning {
    const char* name;
    std::string text;
    std::string key;
    std::string value;
};

class TomlMeaning : public testing::TestWithParam<Meaning> {};

TEST_P(TomlMeaning, KeepsTheStringExactly) {
    EXPECT_EQ(value_of(GetParam().text, GetParam().key), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, TomlMeaning,
    testing::Values(
        Meaning{"basic_non_ascii", "a = \"Señora Müller — 3€ 𝄞\"", "a", "Señora Müller — 3€ 𝄞"},
        Meaning{"basic_escapes_kept", "a = \"tab\\there \\\"q\\\" \\u00e9 \\\\\"", "a",
                "tab\there \"q\" é \\"},
        Meaning{"literal_backslash_and_quotes", "a = 'C:\\DATA\\\"x\" é'", "a",
                "C:\\DATA\\\"x\" é"},
        Meaning{"literal_empty", "a = ''", "a", ""},
        Meaning{"multi_literal", "a = '''\nline \\n one\n\"two\" ü'''", "a",
                "line \\n one\n\"two\" ü"},
        Meaning{"multi_literal_closing_quotes", "a = '''it''''' # ok", "a", "it''"},
        Meaning{"multi_basic_closing_quotes", "a = \"\"\"say \"hi\"\"\"\"\"", "a", "say \"hi\"\""},
        Meaning{"multi_basic_backslash_then_non_ascii", "a = \"\"\"one \\\n   ü two\"\"\"", "a",
                "one ü two"},
        Meaning{"comment_non_ascii", "# Überschrift — ñ\na = \"x\" # ça va", "a", "x"},
        Meaning{"quoted_key_non_ascii", "\"ключ\" = \"v\"\n'clé' = 'w'", "clé", "w"},
        Meaning{"byte_order_mark",
                "\xEF\xBB\xBF"
                "a = \"x\"",
                "a", "x"},
        Meaning{"hash_inside_strings", "a = \"# not a comment é\"", "a", "# not a comment é"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    std::string text;
    // A part of the error text, looked for anywhere after the fixed start.
    std::string message;
};

class TomlRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(TomlRefusal, NamesTheLine) {
    const std::string error = error_of(GetParam().text);
    // With start position 0, rfind can match at the beginning alone, which makes this a "starts
    // with" check.
    EXPECT_EQ(error.rfind("test file, ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Problems, TomlRefusal,
    testing::Values(
        Refusal{"non_ascii_outside_strings", "a = 1\nb = 2 é",
                "line 2: a character outside the ASCII set stands outside a string"},
        Refusal{"non_ascii_bare_key", "\nclé = 1", "line 2: a character outside the ASCII set"},
        Refusal{"backslash_before_non_ascii", "a = \"x\\é\"",
                "line 1: a backslash before a character outside the ASCII set"},
        Refusal{"invalid_utf8_in_string", "a = 1\na = \"\xC3\x28\"",
                "line 2: the text is not valid UTF-8"},
        Refusal{"overlong_utf8", "a = \"\xC0\xAF\"", "line 1: the text is not valid UTF-8"},
        Refusal{"surrogate_utf8", "a = \"\xED\xA0\x80\"", "line 1: the text is not valid UTF-8"},
        Refusal{"cut_utf8_at_end", "a = \"\xE2\x82", "line 1: the text is not valid UTF-8"},
        Refusal{"invalid_utf8_in_comment", "# \xFF\na = 1", "line 1: the text is not valid UTF-8"},
        // The parser reads "1P'..." as one bare value, not as a number and a string; this
        // text once led the parser into undefined behaviour.
        Refusal{"bare_value_running_into_quotes",
                "[proercss]\nformat = 1P'\0\0\0\0\0rma\xD1\x93"
                "cose\nu"s,
                "line 2:"},
        Refusal{"parser_error_keeps_line", "a = 1\n\n'b' = 'é'\nc = = 2", "line 4:"},
        Refusal{"unterminated_literal", "a = 'é\nb = 1", "line 1:"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
