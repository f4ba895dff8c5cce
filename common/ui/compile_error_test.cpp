/*
 * Checks show_compile_error against a compiler that knows no variables. A failed compile that asks
 * to be shown marks the cell at the error column and posts the message. A failed silent compile
 * shows nothing.
 */
#include "common/ui/compile_error.h"

#include <optional>

#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"

namespace zant::ui {
namespace {

// find_variable never finds a name, so any name in the line compiles as an unknown symbol.
struct NoVariables : expr::VariableScope {
    std::optional<uint16_t> find_variable(std::string_view) const override { return std::nullopt; }
    expr::VariableShape variable_shape(uint16_t) const override { return {}; }
    std::string_view variable_name(uint16_t) const override { return {}; }
};

using CompileErrorTest = UiTest;

TEST_F(CompileErrorTest, TheErrorCellIsMarkedAndTheMessageShown) {
    start("{Enter}");
    NoVariables vars;
    expr::Compiler compiler(expr::CompilerMode::Runtime, vars);
    put_text(10, 5, 0x1E, "1 + ABC");
    set_error_field(10, 5);
    EXPECT_EQ(compiler.compile_line("1 + ABC", true), 0);
    EXPECT_TRUE(show_compile_error(compiler));
    // The field starts at column 10 and "A" is at offset 4, so cell 14, the middle of the three
    // cells read from column 13, carries 4Eh.
    EXPECT_EQ(attrs(13, 5, 3), "1E 4E 1E");  // "A", where the unknown name starts
    EXPECT_EQ(state().last_error, "Unknown symbol : ABC");

    // A silent attempt shows nothing.
    EXPECT_EQ(compiler.compile_line("1 +", false), 0);
    EXPECT_FALSE(show_compile_error(compiler));
}

}  // namespace
}  // namespace zant::ui
