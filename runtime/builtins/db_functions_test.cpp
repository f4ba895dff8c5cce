// The DB built-ins as a knowledge base uses them: lines compiled by the expression compiler and
// run by the evaluator, with @field references read and assigned.
#include "runtime/builtins/db_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/listing/listing.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/builtins/library.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/core/variables.h"
#include "runtime/table/dbf.h"
#include "runtime/table/engine.h"
#include "runtime/table/ndx.h"
#include "tests/support/builtins_test_support.h"

namespace zant::table {
namespace {

// A line and what it should give: a number, or a text when `text` is set.
struct Step {
    std::string line;
    double number = 0;
    const char* text = nullptr;
    int error = 0;  // the last error after the line, when not 0
};

class DbFunctions : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_reset();
        runtime::clear_builtin_handlers();
        runtime::install_core_handlers();
        builtins::install_library_handlers();
        install_table_handlers();
        runtime::reset_runtime_errors();
        // Errors are recorded as the last error without waiting on the message line.
        runtime::set_error_display(false);
    }
    void TearDown() override {
        (void)dbf_close_all();
        engine_reset();
        runtime::release_variable_storage();
        runtime::clear_builtin_handlers();
        set_error_reporter(nullptr);
    }

    // Compiles every line first (creating the variables), then runs them in order.
    void run(const std::vector<Step>& steps) {
        listing::Listing l;
        expr::ListingScope scope(l);
        expr::Compiler compiler(expr::CompilerMode::Editor, scope);
        builtins::testing::declare_table_arrays(l);
        std::vector<std::vector<uint8_t>> code;
        std::vector<int> kinds;
        for (const Step& s : steps) {
            int kind = compiler.compile_line(s.line, false);
            ASSERT_NE(kind, 0) << s.line << ": " << compiler.error().text;
            code.emplace_back(compiler.stream().begin(), compiler.stream().end());
            kinds.push_back(kind);
        }
        ASSERT_TRUE(runtime::allocate_variable_storage(l.variables));
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            runtime::clear_last_error();
            if (kinds[i] == listing::kLineAssign) {
                runtime::execute_assignment(code[i]);
            } else {
                runtime::Value v = runtime::evaluate_value(code[i]);
                if (s.text) {
                    EXPECT_STREQ(v.text, s.text) << s.line;
                } else {
                    EXPECT_DOUBLE_EQ(v.number, s.number) << s.line;
                }
            }
            if (s.error != 0) {
                EXPECT_EQ(runtime::last_error().number, s.error) << s.line;
            }
        }
        runtime::release_variable_storage();
    }
    plat::testing::Harness harness_;
};

TEST_F(DbFunctions, TablesIndexesAndFieldReferences) {
    run({
        {"N$[0] := \"NAME\""},
        {"T$[0] := \"C\""},
        {"L[0] := 10"},
        {"D[0] := 0"},
        {"N$[1] := \"AGE\""},
        {"T$[1] := \"n\""},
        {"L[1] := 5"},
        {"D[1] := 1"},
        {"DBmkdbf(\"people\", 2, N$[#], T$[#], L[#], D[#])", 1},
        {"DBusedbf(\"people\")", 1},
        {"DBusedbf(\"people\")", 1},
        {"DBcountflds()", 2},
        {"DBappend()", 1},
        {"DBreplace(\"name\", \"smith\")", 1},
        {"DBreplace(\"age\", \"42.5\")", 1},
        {"DBappend()", 1},
        {"@$NAME := \"JONES\""},
        {"@AGE := 30"},
        {"DBappend()", 1},
        {"DBreplace(\"NAME\", 123456)", 1},
        {"DBrstr$(\"name\") = \"    123456\"", 1},
        {"DBreccount()", 3},
        {"DBsum(\"AGE\", 1, 3)", 72.5},
        {"DBsum(\"AGE\", 1, 4000000000)", 72.5},
        {"DBavg(\"AGE\", 1, 4)", 72.5 / 4},
        {"DBmax(\"AGE\", 1, 3)", 42.5},
        {"DBcount(\"NAME\", 1, 10)", 3},
        {"DBrnum(\"NOSUCH\")", 0, nullptr, 736},
        {"DBlocate(\"NAME\", \"JONES\", 1, 1)", 1},
        {"DBrecno()", 2},
        {"DBskip(-1)", 1},
        {"DBrecno()", 1},
        {"DBlocate(\"AGE\", 30, 3, -1)", 1},
        {"DBrecno()", 2},
        {"DBmkndx(\"byname\", \"UPPER(NAME)\")", 1},
        {"DBseek(\"SMI\")", 2},
        {"DBseek(\"SMITH\")", 1},
        {"@AGE", 42.5},
        {"DBrecno()", 1},
        {"DBseek(\"NOBODY\")", 0},
        {"DBstruct(N$[#], T$[#], L[#], D[#])", 2},
        {"T$[1] = \"N\"", 1},
        {"L[0] + D[1]", 11},
        {"DBtop()", 1},
        {"@$NAME = \"    123456\"", 1},
        {"DBnext()", 1},
        {"@$NAME = \"JONES\"", 1},
        {"DBskip(-1)", 1},
        {"DBrecno()", 3},
        {"DBclosendx(99)", 0},
        {"DBselndx(1)", 1},
        {"DBreindex(0)", 1},
        {"DBseldbf(7)", 0, nullptr, 513},
        {"DBrseek(1, \"JONES\")", 1},
        {"DBexact(0)", 1},
        {"DBseek(\"jones\")", 1},
        {"DBclosedbf()", 1},
        {"DBrecno()", 0},
        {"DBcloseall()", 1},
    });
}

TEST_F(DbFunctions, UniqueRefusalIsNoSuccess) {
    const FieldDef defs[] = {{"code", 'C', 4, 0}};
    ASSERT_EQ(engine_start(), 0);
    ASSERT_EQ(dbf_create("codes", defs, 1, false), 0);
    ASSERT_GE(dbf_open("codes"), 0);
    ASSERT_GE(ndx_create("codes", "CODE", true, false), 0);
    run({
        {"DBappend()", 1},
        {"DBreplace(\"CODE\", \"A\")", 1},
        {"DBappend()", 1},
        {"DBreplace(\"CODE\", \"A\")", 0, nullptr, 714},
        {"DBreccount()", 2},
    });
}

// A table marked 1252 by another program: names are stored in 1252 and read, replaced and
// located in 437, and a letter 1252 lacks, stored as "?", is not found as itself.
TEST_F(DbFunctions, ATableInAnotherCodePageIsUsedIn437) {
    const FieldDef defs[] = {{"name", 'C', 8, 0}};
    ASSERT_EQ(engine_start(), 0);
    ASSERT_EQ(dbf_create("ansi", defs, 1, false), 0);
    std::vector<uint8_t> bytes = plat::dos::read_file("ANSI.DBF").value;
    bytes[29] = 0x03;
    ASSERT_EQ(plat::dos::write_file_safely("ANSI.DBF", bytes), plat::dos::kOk);
    run({
        {"DBusedbf(\"ansi\")", 1},
        {"DBappend()", 1},
        {"DBreplace(\"NAME\", \"M\x81ller\")", 1},
        {"DBappend()", 1},
        {"DBreplace(\"NAME\", \"Caf\x82\")", 1},
        {"DBappend()", 1},
        {"DBreplace(\"NAME\", \"\xb0\")", 1},
        {"DBrstr$(\"NAME\") = \"?\"", 1},
        {"DBlocate(\"NAME\", \"Caf\x82\", 1, 1)", 1},
        {"DBrecno()", 2},
        {"DBrstr$(\"NAME\") = \"Caf\x82\"", 1},
        {"DBlocate(\"NAME\", \"\xb0\", 1, 1)", 0},
        {"DBlocate(\"NAME\", \"?\", 1, 1)", 1},
        {"DBrecno()", 3},
        {"DBclosedbf()", 1},
    });
    bytes = plat::dos::read_file("ANSI.DBF").value;
    // Three records of a flag and eight bytes, then the end byte.
    const std::string records = " M\xfcller   Caf\xe9     ?       \x1a";
    EXPECT_EQ(std::string(bytes.begin() + 32 + 32 + 1, bytes.end()), records);
}

// Every operation on the current table reports 706 without one, whatever its result says: before
// the engine is started, and after the current table was closed.
TEST_F(DbFunctions, WithoutACurrentTableEveryOperationReports706) {
    const std::vector<Step> without = {
        {"DBreccount()", -1, nullptr, 706},    {"DBrecno()", 0, nullptr, 706},
        {"DBcountflds()", 0, nullptr, 706},    {"DBdeleted()", 0, nullptr, 706},
        {"DBclosedbf()", 0, nullptr, 706},     {"DBreindex(0)", 0, nullptr, 706},
        {"DBselndx(1)", 0, nullptr, 706},      {"DBtop()", 0, nullptr, 706},
        {"DBappend()", 0, nullptr, 706},       {"DBseek(\"A\")", 0, nullptr, 706},
        {"DBrnum(\"CODE\")", 0, nullptr, 706},
    };
    std::vector<Step> steps = without;
    const std::vector<Step> open_and_close = {
        {"N$[0] := \"CODE\""},
        {"T$[0] := \"C\""},
        {"L[0] := 4"},
        {"D[0] := 0"},
        {"DBmkdbf(\"codes\", 1, N$[#], T$[#], L[#], D[#])", 1},
        {"DBusedbf(\"codes\")", 1},
        {"DBmkndx(\"codes\", \"CODE\")", 1},
        {"DBclosedbf()", 1},
    };
    steps.insert(steps.end(), open_and_close.begin(), open_and_close.end());
    steps.insert(steps.end(), without.begin(), without.end());
    run(steps);
}

TEST_F(DbFunctions, StructAndMkdbfCheckTheirArrays) {
    run({
        {"N$[0] := \"A\""},
        {"DBmkdbf(\"bad\", 3, N$[#], N$[#], L[#], L[#])", 0, nullptr, 500},
    });
    EXPECT_FALSE(plat::dos::exists("BAD.DBF"));
}

TEST_F(DbFunctions, EveryRunStartsWithAnEmptyWorkAreaSaveStack) {
    const FieldDef defs[] = {{"code", 'C', 4, 0}};
    ASSERT_EQ(engine_start(), 0);
    ASSERT_EQ(dbf_create("codes", defs, 1, false), 0);
    ASSERT_GE(dbf_open("codes"), 0);
    ASSERT_GE(ndx_create("codes", "CODE", false, false), 0);
    // What a run that ended between saves and their restores would leave: a full stack.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(save_work_area());
    EXPECT_FALSE(save_work_area());
    EXPECT_EQ(runtime::last_error().number, runtime::kErrStackOverflow);

    // The next run seeks in another work area without running out of entries.
    listing::Listing l;
    expr::ListingScope scope(l);
    expr::Compiler compiler(expr::CompilerMode::Editor, scope);
    listing::RuleNode* main = l.insert_rule(listing::kMainRuleName);
    l.main_rule = main;
    listing::Line* last = nullptr;
    // The error left by the overflow above goes only when the run's lines are executed.
    for (const char* text : {"E := ERclear()", "X := DBrseek(1, \"A\")"}) {
        const int kind = compiler.compile_line(text, false);
        ASSERT_NE(kind, 0) << text << ": " << compiler.error().text;
        listing::Line* line = l.new_line(main);
        line->word = listing::make_line_word(listing::kPayloadCode, static_cast<uint8_t>(kind));
        line->code = l.make_code(compiler.stream());
        l.link_line(line, last);
        last = line;
    }
    l.link_line(l.new_line(main), last);
    listing::recompute_connectives(*main);
    EXPECT_EQ(runtime::run_knowledge_base(l, runtime::RunOptions{}), runtime::RunOutcome::Finished);
    EXPECT_EQ(runtime::last_error().number, 0);
}

}  // namespace
}  // namespace zant::table
