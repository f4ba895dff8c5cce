/*
 * Tests the key expression compiler and evaluator against a four-field table whose record buffer
 * SetUp fills with one record. Each case compiles a text with expr_compile, evaluates it with
 * expr_eval, and checks either the value rendered as text with its type, or the error numbers the
 * reporter collected. A key is compiled for the table current at that moment, so SetUp creates and
 * opens the table before any compile. TearDown closes every table and clears the reporter.
 */
#include "runtime/table/key_expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "runtime/table/dbf.h"
#include "runtime/table/engine.h"

namespace zant::table {
namespace {

// Receives every error number from the reporter; tests clear it before the case whose errors they
// count.
std::vector<int> g_errors;

class KeyExprTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_reset();
        g_errors.clear();
        set_error_reporter([](int n, const std::string&) { g_errors.push_back(n); });
        const FieldDef defs[] = {
            {"name", 'C', 10, 0}, {"age", 'N', 3, 0}, {"born", 'D', 8, 0}, {"member", 'L', 1, 0}};
        ASSERT_EQ(dbf_create("people", defs, 4, false), 0);
        ASSERT_GE(dbf_open("people"), 0);
        // Blanking the whole buffer first makes unset bytes read as spaces, so SUBSTR(NAME,8,10)
        // over "Smith" in a 10-character field gives three blanks.
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(fld_put_text(fld_by_name("NAME"), "Smith"), 0);
        ASSERT_EQ(fld_put_number(fld_by_name("AGE"), 42), 0);
        ASSERT_EQ(fld_put_text(fld_by_name("BORN"), "19840229"), 0);
        ASSERT_EQ(fld_put_logical(fld_by_name("MEMBER"), 1), 0);
    }
    void TearDown() override {
        (void)dbf_close_all();
        engine_reset();
        set_error_reporter(nullptr);
    }
    // The value as text: characters as they are, numbers with %g, logicals T/F.
    std::string eval(const char* text, char* type = nullptr) {
        CompiledKey key;
        // Failures return markers beginning with '<', which the tests tell apart from real values
        // by the first character alone.
        if (!expr_compile(text, key)) return "<compile>";
        KeyValue v;
        if (!expr_eval(key, v)) return "<eval>";
        if (type) *type = v.type;
        if (v.type == 'N') {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", v.number());
            return buf;
        }
        if (v.type == 'L') {
            int16_t b;
            // A logical result is read as a two-byte integer at data, and any nonzero value counts
            // as true.
            std::memcpy(&b, v.data, 2);
            return b ? "T" : "F";
        }
        // Character and date values are copied with their length, so trailing blanks such as those
        // in "1999    " stay in the compared text.
        return std::string(reinterpret_cast<const char*>(v.data), v.length);
    }
    plat::testing::Harness harness_;
};

TEST_F(KeyExprTest, Values) {
    struct Case {
        const char* expr;
        const char* value;
        char type;
    } cases[] = {
        {"UPPER(NAME)+STR(AGE,3,0)", "SMITH      42", 'C'},
        {"STR(5)", "      5.00", 'C'},
        {"STR(AGE,3)", "***", 'C'},
        {"SUBSTR(NAME,8,10)", "   ", 'C'},
        {"SUBSTR(NAME,2,3)", "mit", 'C'},
        {"SUBSTR(NAME,3,0)", "", 'C'},
        {"IIF(AGE>30,'OLD','YOUNG')", "OLD", 'C'},
        {"IIF(AGE<30,'OLD','YOUNG')", "YOUNG", 'C'},
        {"'ab'$'xaby'", "T", 'L'},
        {"''$'xy'", "T", 'L'},
        {"'ba'$'xaby'", "F", 'L'},
        {".NOT. MEMBER = .F.", "<eval>", 'L'},
        {"2^3^2", "64", 'N'},
        {"2**3", "8", 'N'},
        {"7/0", "0", 'N'},
        {"1+2*3", "7", 'N'},
        {"(1+2)*3", "9", 'N'},
        {"1.AND.X", "<compile>", 'L'},
        {"NAME.AND.X", "<compile>", 'L'},
        {"'AB' = 'ABC'", "T", 'L'},
        {"'ab  '-'cd'", "abcd  ", 'C'},
        {"DTOS(BORN)", "19840229", 'C'},
        {"CTOD('1999')", "1999    ", 'D'},
        {"VAL('12.5xyz')+1", "13.5", 'N'},
        {"SOUNDEX('Robert')", "R163", 'C'},
        {"RECNO()", "0", 'N'},
        {"DELETED()", "F", 'L'},
        {"MEMBER .AND. AGE > 40", "T", 'L'},
        {"people->age + 1", "43", 'N'},
        {"AGE > 40 .OR. .F.", "T", 'L'},
        {".NOT. .F.", "T", 'L'},
    };
    for (const Case& c : cases) {
        char type = '?';
        std::string got = eval(c.expr, &type);
        EXPECT_EQ(got, c.value) << c.expr;
        // The type is compared only for real values, because after a failure `type` keeps its
        // initial '?'.
        if (got[0] != '<') {
            EXPECT_EQ(type, c.type) << c.expr;
        }
    }
}

TEST_F(KeyExprTest, ErrorsCarryTheirNumbers) {
    struct Case {
        const char* expr;
        int error;
    } cases[] = {
        {"NOSUCH", 731},
        {"'open", 732},
        {"FOO(1)", 729},
        {"(1+2", 728},
        {"STR(1;2)", 724},
        {"1 ? 2", 730},
        {"NAME + 1", 727},
        {"", 725},
        {"1 +", 725},
        {"nobase->name", 721},
        {"SUBSTR(NAME,1)", 727},
        {"+", 731},
        // After a function argument only "," or ")" may follow; inside parentheses and at the
        // top level a missing operator stays 730.
        {"STR(AGE 3)", 724},
        {"STR(1+2 'x')", 724},
        {"STR(1", 728},
        {"STR(1,", 725},
        {"(1 2)", 730},
        {"STR((1 2))", 730},
        {"1 2", 730},
    };
    for (const Case& c : cases) {
        g_errors.clear();
        EXPECT_EQ(eval(c.expr)[0], '<') << c.expr;
        // Exactly one error must be reported per failing text; ASSERT stops at the first case that
        // reports none or several.
        ASSERT_EQ(g_errors.size(), 1u) << c.expr;
        EXPECT_EQ(g_errors[0], c.error) << c.expr;
    }
}

TEST_F(KeyExprTest, WorkAreaLimitsAreReported) {
    // Values that do not fit in the 1000-byte work area, and code too long for it.
    g_errors.clear();
    std::string long_join = "NAME";
    // Thirty-one joined copies of NAME must compile and then fail only at evaluation with 726.
    for (int i = 0; i < 30; ++i) long_join += "+NAME";
    EXPECT_EQ(eval(long_join.c_str()), "<eval>");
    EXPECT_EQ(g_errors.back(), 726);
    std::string deep;
    // Two hundred chained additions must fail at compile time with 726, as must forty levels of
    // nested parentheses.
    for (int i = 0; i < 200; ++i) deep += "1+";
    deep += "1";
    EXPECT_EQ(eval(deep.c_str()), "<compile>");
    EXPECT_EQ(g_errors.back(), 726);
    std::string nested(40, '(');
    nested += "1" + std::string(40, ')');
    EXPECT_EQ(eval(nested.c_str()), "<compile>");
    EXPECT_EQ(g_errors.back(), 726);
}

TEST_F(KeyExprTest, FieldOfAClosedTableIsReported) {
    const FieldDef defs[] = {{"code", 'C', 4, 0}};
    ASSERT_EQ(dbf_create("other", defs, 1, false), 0);
    // Opening "other" makes it the current table, so CODE is compiled against its field.
    int16_t other = dbf_open("other");
    ASSERT_GE(other, 0);
    CompiledKey key;
    ASSERT_TRUE(expr_compile("CODE", key));
    // Closing the current table after compiling leaves the key naming a slot that is no longer
    // open, and evaluation must then report 721 and nothing else.
    ASSERT_EQ(dbf_close(), 0);
    g_errors.clear();
    KeyValue v;
    EXPECT_FALSE(expr_eval(key, v));
    EXPECT_EQ(g_errors, std::vector<int>{721});
}

}  // namespace
}  // namespace zant::table
