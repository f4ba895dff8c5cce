#include "common/expr/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zant::expr {
namespace {

TEST(FormatNumber, ShortestReadableForm) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {3.5, "3.5"},
        {100, "100"},
        {123.25, "123.25"},
        {1.0 / 3.0, "0.333333333333333"},
        {2e20, "2e+20"},
        {0, "0"},
        {-3.5, "-3.5"},
        {1e15, "1000000000000000"},
        {1e-9, "1e-09"},
        // The boundaries of the fixed form: 1E-8 and 1E15 themselves are fixed.
        {1e-8, "0.00000001"},
        {-1e-8, "-0.00000001"},
        {1.5e15, "1.5e+15"},
        {-2.5e-10, "-2.5e-10"},
        {0.00012345, "0.00012345"},
        {123456789.125, "123456789.125"},
        {99999999999999.9, "99999999999999.9"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_number(c.x), c.text);
    }
    EXPECT_EQ(format_number(std::nan("")).find("nan") != std::string::npos, true);
}

// The "%*.*f" form, rounding halfway values away from zero on the decimal the author typed.
TEST(FormatFixed, CFormWithDecimalRounding) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        int width, decimals;
        const char* text;
    } cases[] = {
        {3.14159, 8, 2, "    3.14"},
        {2.5, -6, 1, "2.5   "},
        {2.5, 1, -1, "2.500000"},  // negative places: six
        {123.456, 2, 1, "123.5"},  // never cut
        {2.675, 0, 2, "2.68"},     // the C library gives 2.67 (the double is below 2.675)
        {-2.675, 7, 2, "  -2.68"},
        {0.5, 0, 0, "1"},
        {-0.001, 6, 2, " -0.00"},  // a negative that rounds to zero keeps its sign
        {-0.001, -6, 0, "-0    "},
        {-0.0, 5, 1, " -0.0"},  // as the C form writes it
        {0.001, 5, 2, " 0.00"},
        {999.995, 0, 2, "1000.00"},  // the carry runs into a new digit
        {1e20, 0, 0, "100000000000000000000"},
        {inf, 5, 2, "  inf"},
        {-inf, -5, 2, "-inf "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_fixed(c.x, c.width, c.decimals), c.text);
    }
    EXPECT_EQ(format_fixed(std::nan(""), 0, 2), "nan");
}

TEST(Dbl2fld, FixedWidthForm) {
    struct Case {
        double x;
        int16_t w, d;
        const char* text;
    } cases[] = {
        {3.14159, 8, 2, "    3.14"},
        {-0.5, 5, 2, "-0.50"},
        {0.5, 3, 2, ".50"},
        {-0.5, 3, 1, "-.5"},
        {-0.5, 3, 2, "***"},
        {-5, 3, 0, " -5"},
        {1234, 3, 0, "***"},
        {99.96, 5, 1, "100.0"},
        {12, -4, 0, "  12"},
        {0, 4, 0, "   0"},
        {0.4, 1, 0, "0"},
        {2.675, 6, 2, "  2.68"},  // halves away from zero, in decimal
        {-2.5, 4, 0, "  -3"},
        {0.125, 5, 2, " 0.13"},
        {9.995, 5, 2, "10.00"},
        {1.5, 0, 2, ""},
        {1.5, 1, 2, "2"},  // too narrow for decimals: none
        {std::nan(""), 5, 2, "*****"},
        {-std::numeric_limits<double>::infinity(), 4, 0, "****"},
        {1e300, 10, 2, "**********"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dbl2fld(c.x, c.w, c.d), c.text);
    }
    // A request for 16 decimals gives 15; d beyond the width puts the point first.
    EXPECT_EQ(dbl2fld(1, 20, 16), "   1.000000000000000");
    EXPECT_EQ(dbl2fld(0.25, 4, 9), ".250");
    EXPECT_EQ(dbl2fld(7, 300, 0).size(), 128u);
    EXPECT_EQ(dbl2fld(7, -32768, 0).size(), 128u);
}

}  // namespace
}  // namespace zant::expr
