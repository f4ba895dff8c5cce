/*
 * Tests the string built-ins by listing arguments in the language's order, handing them to a
 * handler through the support helpers, and checking the text or number it leaves. The helpers push
 * the first listed argument first, so each handler pops them last first. Exact comparison is
 * shared state that EXACT sets and FIND and compare_strings read, so the fixture clears it around
 * every test. The soundex header is also called directly, without the value stack.
 */
#include <string>

#include "runtime/builtins/library.h"
#include "runtime/builtins/soundex.h"
#include "runtime/core/evaluator.h"
#include "tests/support/builtins_test_support.h"

namespace zant::builtins {
namespace {

using testing::call;
using testing::N;
using testing::T;

// Clearing in both SetUp and TearDown keeps a test that leaves EXACT on from changing a later
// test's FIND results.
class StringFunctions : public ::testing::Test {
  protected:
    void SetUp() override { runtime::set_exact_compare(false); }
    void TearDown() override { runtime::set_exact_compare(false); }
};

// Positions are 0-based; the cases pin the edges: a count of 0, a count past the end, a position
// equal to or past the length, and a count of 65535 that must not wrap.
TEST_F(StringFunctions, Cutting) {
    testing::expect_text_cases({
        {"LEFT$", fn_left_str, {T("ABCDE"), N(2)}, "AB"},
        {"LEFT$ 0", fn_left_str, {T("ABC"), N(0)}, ""},
        {"LEFT$ past the end", fn_left_str, {T("ABC"), N(5)}, "ABC"},
        {"RIGHT$", fn_right_str, {T("ABCDE"), N(2)}, "DE"},
        {"RIGHT$ 0", fn_right_str, {T("ABC"), N(0)}, ""},
        {"RIGHT$ past the start", fn_right_str, {T("ABC"), N(9)}, "ABC"},
        {"MID$", fn_mid_str, {T("ABCDE"), N(1), N(2)}, "BC"},
        {"MID$ at the length", fn_mid_str, {T("ABC"), N(3), N(1)}, ""},
        {"MID$ past the length", fn_mid_str, {T("ABC"), N(4), N(1)}, ""},
        {"MID$ count cut", fn_mid_str, {T("ABC"), N(1), N(10)}, "BC"},
        // A 16-bit position plus count would wrap; the count is simply cut.
        {"MID$ huge count", fn_mid_str, {T("abc"), N(1), N(65535)}, "bc"},
        {"REPLACE$", fn_replace_str, {T("ABCDE"), N(1), N(2), T("xy")}, "AxyDE"},
        {"REPLACE$ inserts", fn_replace_str, {T("ABCDE"), N(1), N(0), T("xy")}, "AxyBCDE"},
        {"REPLACE$ outside", fn_replace_str, {T("ABC"), N(3), N(1), T("X")}, "ABC"},
        {"REPLACE$ count cut", fn_replace_str, {T("ABC"), N(1), N(5), T("X")}, "AX"},
        {"REPLACE$ huge count", fn_replace_str, {T("abc"), N(1), N(65535), T("x")}, "ax"},
        {"TRIM$ both", fn_trim_str, {T("  a b  "), N(0)}, "a b"},
        {"TRIM$ trailing", fn_trim_str, {T("  a b  "), N(1)}, "  a b"},
        {"TRIM$ leading", fn_trim_str, {T("  a b  "), N(2)}, "a b  "},
        {"TRIM$ other mode", fn_trim_str, {T("  a  "), N(5)}, "  a  "},
        {"TRIM$ only spaces", fn_trim_str, {T("\t a \t"), N(0)}, "\t a \t"},
        {"TRIM$ all blank", fn_trim_str, {T("    "), N(0)}, ""},
        {"UPPER$", fn_upper_str, {T("abz AZ 1\x82")}, "ABZ AZ 1\x82"},
        {"LOWER$", fn_lower_str, {T("ABZ az 1\x90")}, "abz az 1\x90"},
        {"CHAR$", fn_char_str, {N(65)}, "A"},
        {"CHAR$ low 8 bits", fn_char_str, {N(321)}, "A"},
        {"CHAR$ 0", fn_char_str, {N(0)}, ""},
        {"CHAR$ 256", fn_char_str, {N(256)}, ""},
    });
}

TEST_F(StringFunctions, ReplaceAndRepeatStopAt80And79) {
    std::string s50(50, 's');
    std::string r50(50, 'r');
    // 40 kept 's', 50 'r' and the 10 remaining 's' make 100 characters, cut to 80: 40 's' then 40
    // 'r'.
    testing::Outcome o = call(fn_replace_str, {T(s50), N(40), N(0), T(r50)});
    EXPECT_EQ(o.text, std::string(40, 's') + std::string(40, 'r'));

    // 79 / 10 gives 7 copies, 70 characters, though 10 were asked.
    EXPECT_EQ(call(fn_repeat_str, {T(std::string(10, 'x')), N(10)}).text.size(), 70u);
    EXPECT_EQ(call(fn_repeat_str, {T(std::string(30, 'x')), N(3)}).text.size(), 60u);
    EXPECT_EQ(call(fn_repeat_str, {T("ab"), N(3)}).text, "ababab");
    // A one-character text reaches the limit itself: 79 copies.
    EXPECT_EQ(call(fn_repeat_str, {T("a"), N(65535)}).text.size(), 79u);
    EXPECT_EQ(call(fn_repeat_str, {T(""), N(9)}).text, "");
}

// FIND's first argument is the text looked for, the second the text looked in.
TEST_F(StringFunctions, Inspecting) {
    testing::expect_number_cases({
        {"LENGTH", fn_length, {T("hello")}, 5.0},
        {"LENGTH empty", fn_length, {T("")}, 0.0},
        {"CODE", fn_code, {T("A")}, 65.0},
        {"CODE high", fn_code, {T("\xE9")}, 233.0},
        {"CODE empty", fn_code, {T("")}, 0.0},
        {"FIND", fn_find, {T("LO"), T("hello")}, 3.0},
        {"FIND absent", fn_find, {T("xyz"), T("hello")}, -1.0},
        {"FIND empty", fn_find, {T(""), T("hello")}, 0.0},
        {"VERSION", fn_version, {}, 2.11},
    });
}

// The steps run in order: on, off, then a fraction, checking both compare_strings and FIND after
// each switch.
TEST_F(StringFunctions, ExactSwitchesComparisonAndFind) {
    EXPECT_EQ(runtime::compare_strings("abc", "ABC"), 0);
    testing::Outcome o = call(fn_exact, {N(1)});
    EXPECT_EQ(o.number, 1.0);
    EXPECT_TRUE(runtime::exact_compare());
    EXPECT_NE(runtime::compare_strings("abc", "ABC"), 0);
    EXPECT_EQ(call(fn_find, {T("LO"), T("hello")}).number, -1.0);
    EXPECT_EQ(call(fn_find, {T("lo"), T("hello")}).number, 3.0);
    (void)call(fn_exact, {N(0)});
    EXPECT_EQ(runtime::compare_strings("abc", "ABC"), 0);
    EXPECT_EQ(call(fn_find, {T("LO"), T("hello")}).number, 3.0);
    // Any non-zero number, a fraction too, switches it on.
    (void)call(fn_exact, {N(0.25)});
    EXPECT_TRUE(runtime::exact_compare());
}

// Only a leading decimal number is read; a trailing sign or exponent letter without digits is
// ignored, overflow gives the largest double with its sign, underflow gives 0.
TEST_F(StringFunctions, Value) {
    testing::expect_number_cases({
        {"leading blanks and a unit", fn_value, {T("  12.5kg")}, 12.5},
        {"no number", fn_value, {T("abc")}, 0.0},
        {"sign and exponent", fn_value, {T("-1.5e3x")}, -1500.0},
        {"plus sign", fn_value, {T("+7")}, 7.0},
        {"point first", fn_value, {T(".5")}, 0.5},
        {"exponent without digits", fn_value, {T("2e")}, 2.0},
        {"exponent sign without digits", fn_value, {T("2e+")}, 2.0},
        {"lone point", fn_value, {T(".")}, 0.0},
        {"lone sign", fn_value, {T("-")}, 0.0},
        // Not numbers in the language, though the C library reads them.
        {"hexadecimal", fn_value, {T("0x1A")}, 0.0},
        {"infinity word", fn_value, {T("inf")}, 0.0},
        {"nan word", fn_value, {T("nan")}, 0.0},
        {"too large", fn_value, {T("1e999")}, 1.7976931348623157e308},
        {"too large negative", fn_value, {T("-1e999")}, -1.7976931348623157e308},
        {"too small", fn_value, {T("1e-999")}, 0.0},
    });
}

// Width 0 gives the general form with six significant digits; otherwise halves round away from
// zero, a negative width left-aligns and negative places give six.
TEST_F(StringFunctions, StringOfNumber) {
    testing::expect_text_cases({
        {"width and places", fn_string_str, {N(3.14159), N(8), N(2)}, "    3.14"},
        {"general", fn_string_str, {N(0.5), N(0), N(0)}, "0.5"},
        {"general six digits", fn_string_str, {N(3.14159265), N(0), N(4)}, "3.14159"},
        {"general large", fn_string_str, {N(1234567), N(0), N(0)}, "1.23457e+06"},
        {"general small", fn_string_str, {N(0.0000125), N(0), N(0)}, "1.25e-05"},
        {"general integer", fn_string_str, {N(100), N(0), N(0)}, "100"},
        {"general rounds into exponent form", fn_string_str, {N(999999.5), N(0), N(0)}, "1e+06"},
        {"general negative", fn_string_str, {N(-2.5), N(0), N(0)}, "-2.5"},
        {"general zero", fn_string_str, {N(0), N(0), N(0)}, "0"},
        {"left aligned", fn_string_str, {N(2.5), N(-6), N(1)}, "2.5   "},
        {"negative places give six", fn_string_str, {N(2.5), N(1), N(-1)}, "2.500000"},
        {"width too small", fn_string_str, {N(123.456), N(2), N(1)}, "123.5"},
        {"half away from zero", fn_string_str, {N(2.5), N(3), N(0)}, "  3"},
        {"negative half", fn_string_str, {N(-0.125), N(6), N(2)}, " -0.13"},
        {"a negative that rounds to zero keeps its sign",
         fn_string_str,
         {N(-0.001), N(6), N(2)},
         " -0.00"},
        {"halfway on the decimal typed", fn_string_str, {N(2.675), N(4), N(2)}, "2.68"},
        {"negative", fn_string_str, {N(-42), N(5), N(0)}, "  -42"},
    });
}

// 1e308 in a right-aligned 500-wide field has only padding in its first 80 characters, while
// left-aligned it starts with the digits.
TEST_F(StringFunctions, StringOfNumberNeverPassesEightyCharacters) {
    EXPECT_EQ(call(fn_string_str, {N(1e308), N(500), N(20)}).text, std::string(80, ' '));
    std::string wide = call(fn_string_str, {N(1e308), N(-500), N(20)}).text;
    EXPECT_EQ(wide.size(), 80u);
    EXPECT_EQ(wide.substr(0, 10), "1000000000");
    // 32767 places stop at 80: "1." and 78 zeros.
    EXPECT_EQ(call(fn_string_str, {N(1), N(1), N(32767)}).text, "1." + std::string(78, '0'));
    EXPECT_EQ(call(fn_string_str, {N(-1e308), N(0), N(0)}).text, "-1e+308");
}

// Cases 11 to 13 and 111 to 112 check the tens rule; the negatives and 5e9 check the unsigned
// reading of the 32-bit value.
TEST_F(StringFunctions, Suffix) {
    testing::expect_text_cases({
        {"1", fn_suffix_str, {N(1)}, "1st"},
        {"2", fn_suffix_str, {N(2)}, "2nd"},
        {"3", fn_suffix_str, {N(3)}, "3rd"},
        {"4", fn_suffix_str, {N(4)}, "4th"},
        {"11", fn_suffix_str, {N(11)}, "11th"},
        {"12", fn_suffix_str, {N(12)}, "12th"},
        {"13", fn_suffix_str, {N(13)}, "13th"},
        {"21", fn_suffix_str, {N(21)}, "21st"},
        {"22", fn_suffix_str, {N(22)}, "22nd"},
        {"101", fn_suffix_str, {N(101)}, "101st"},
        {"111", fn_suffix_str, {N(111)}, "111th"},
        {"112", fn_suffix_str, {N(112)}, "112th"},
        {"0", fn_suffix_str, {N(0)}, "0th"},
        // -1 is 4294967295 unsigned, which ends in 5.
        {"-1", fn_suffix_str, {N(-1)}, "-1th"},
        {"-9 ends in 7 unsigned", fn_suffix_str, {N(-9)}, "-9th"},
        {"above the limit", fn_suffix_str, {N(5e9)}, "-1th"},
    });
}

// Traced: Pfister's P gives 1, so f's 1 is dropped; in Ashcraft, h's 0 lets the second 2 count; in
// "Mc Donald" the space stops the code at M2; "1abc" keeps '1' and skips a's 0.
TEST_F(StringFunctions, Soundex) {
    testing::expect_text_cases({
        {"Robert", fn_soundex_str, {T("Robert")}, "R163"},
        {"Rupert", fn_soundex_str, {T("Rupert")}, "R163"},
        {"Tymczak", fn_soundex_str, {T("Tymczak")}, "T522"},
        {"Pfister: the first letter's digit counts", fn_soundex_str, {T("Pfister")}, "P236"},
        {"lower case first letter", fn_soundex_str, {T("lee")}, "L000"},
        {"vowels separate equal digits", fn_soundex_str, {T("Babab")}, "B110"},
        {"H separates as well", fn_soundex_str, {T("Ashcraft")}, "A226"},
        {"stops at a non-letter", fn_soundex_str, {T("Mc Donald")}, "M200"},
        {"non-letter first", fn_soundex_str, {T("1abc")}, "1120"},
        {"empty", fn_soundex_str, {T("")}, ""},
    });
    // W, then a 0, s 2, h 0, i 0, n 5, g 2; after three digits t is never read, giving W252.
    char out[5];
    soundex("Washington", out);
    EXPECT_STREQ(out, "W252");
}

}  // namespace
}  // namespace zant::builtins
