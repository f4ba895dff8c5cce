// Random text into every entry point of the compiler, in both modes. Whatever compiles must be a
// stream the loader's validation accepts and render_code can show.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/expr/compiler.h"
#include "common/expr/render.h"
#include "common/expr/validate.h"
#include "common/expr/variable_list.h"

using namespace zant::expr;

namespace {

// Scalars of both types and arrays of one, two and three dimensions give the subscript and
// whole-array checks shapes to compare against.
VariableList make_variables() {
    VariableList v;
    v.add_number("X");
    v.add_string("A$");
    v.add_array("B", kTypeNumber, 10);
    v.add_array("M", kTypeNumber, 3, 3);
    v.add_array("S$", kTypeString, 4);
    v.add_array("T$", kTypeString, 2, 2, 2);
    return v;
}

void check(const Compiler& c, int result, const VariableList& vars) {
    // A zero result is taken as a failed compilation, which needs no further check.
    if (result == 0) return;
    // A stream the compiler accepted but validation refuses stops the run with a trap.
    if (!validate_code_block(c.stream(), vars.shapes())) __builtin_trap();
    (void)render_code(c.stream(), &vars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Bit 0 picks the mode and (bits 1 up) modulo 3 picks the entry point. Bit 3 sets whether
    // compile_line shows errors, and the bits from 4 up choose the value mode or a field kind from
    // 1 to 7.
    const uint8_t selector = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Each input gets a fresh list, since editor-mode compilation may create variables in it.
    VariableList vars = make_variables();
    Compiler c(selector & 1 ? CompilerMode::Editor : CompilerMode::Runtime, vars);
    switch ((selector >> 1) % 3) {
        case 0: check(c, c.compile_line(text, (selector & 8) != 0), vars); break;
        case 1: check(c, c.compile_value(text, (selector >> 4) % 3), vars); break;
        default: {
            int kind = 1 + (selector >> 4) % 7;
            int result = c.compile_field(text, kind);
            // Menu fields are only scanned, so their stream is not held to validation.
            if (kind != kFieldMenu) check(c, result, vars);
            break;
        }
    }
    return 0;
}
