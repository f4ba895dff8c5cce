/*
 * Runs the Compiler over a ListingScope on a real Listing. In editor mode, unknown names become
 * listing variables numbered after the existing ones and marked as created since the load. A
 * compilation that fails takes back every variable it created. In runtime mode, an unknown name is
 * an error and nothing is created.
 */
#include "common/expr/listing_scope.h"

#include <gtest/gtest.h>

#include "common/expr/compiler.h"
#include "common/expr/render.h"
#include "common/expr/validate.h"

namespace zant::expr {
namespace {

TEST(ListingScope, EditorCompilesAgainstARealListing) {
    listing::Listing l;
    ASSERT_EQ(l.create_variable("AGE", listing::kVarNumber).message, 0);
    ListingScope scope(l);
    Compiler editor(CompilerMode::Editor, scope);

    ASSERT_EQ(editor.compile_line("name$ := LEFT$(Title$, AGE) + \"!\"", true), kLineAssign)
        << editor.error().text;
    // AGE keeps number 0, and name$ and Title$ get 1 and 2 in order of first mention; LEFT$ is a
    // function and adds no variable.
    ASSERT_EQ(l.variable_count(), 3u);
    EXPECT_EQ(l.variable_name(1), "name$");
    EXPECT_EQ(l.variable_name(2), "Title$");
    EXPECT_TRUE(l.variables[1].created_since_load());
    EXPECT_EQ(render_code(editor.stream(), &scope), "name$ := LEFT$(Title$, AGE) + \"!\"");

    listing::CodeValidator validator = &validate_code_block;
    EXPECT_TRUE(validator(l, editor.stream()));

    // Case-insensitive names: the existing variables are found, nothing new is made.
    ASSERT_EQ(editor.compile_line("NAME$ = title$", true), kLineCondition);
    EXPECT_EQ(l.variable_count(), 3u);
}

TEST(ListingScope, AFailedCompilationTakesItsVariablesBack) {
    listing::Listing l;
    ListingScope scope(l);
    Compiler editor(CompilerMode::Editor, scope);
    // The two mentions of Q disagree: nothing is created.
    ASSERT_EQ(editor.compile_line("P + Q > Q[1]", true), 0);
    EXPECT_EQ(editor.error().number, kErrIllegalDimensions);
    EXPECT_EQ(l.variable_count(), 0u);

    uint16_t a = 0, b = 0;
    ASSERT_EQ(scope.create_variable("P", {kTypeNumber}, a), CreateStatus::Ok);
    ASSERT_EQ(scope.create_variable("Q", {kTypeNumber}, b), CreateStatus::Ok);
    scope.remove_created_variable(b);
    EXPECT_FALSE(scope.find_variable("Q"));
    EXPECT_EQ(scope.find_variable("P"), a);
    // Variable number 1 no longer exists, so a numeric-variable token naming it renders as "_".
    EXPECT_EQ(render_code(std::vector<uint8_t>{TK_NUMVAR, 1, 0, TK_END}, &scope), "_");
    // The name can be created again and gets the freed number.
    ASSERT_EQ(scope.create_variable("q", {kTypeNumber}, b), CreateStatus::Ok);
    // Removing popped the table, so numbering resumes at 1. The old Q node is only marked deleted
    // and does not block the new name.
    EXPECT_EQ(b, 1);
    EXPECT_EQ(scope.variable_name(1), "q");
}

TEST(ListingScope, RuntimeReportsNamesTheListingLacks) {
    listing::Listing l;
    ListingScope scope(l);
    Compiler runtime(CompilerMode::Runtime, scope);
    EXPECT_EQ(runtime.compile_value("MISSING + 1", kValueAny), 0);
    EXPECT_EQ(runtime.error().text, "Unknown symbol : MISSING");
    EXPECT_EQ(l.variable_count(), 0u);
}

}  // namespace
}  // namespace zant::expr
