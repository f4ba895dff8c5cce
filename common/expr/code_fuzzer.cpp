// Random bytes as a stored token stream: render_code and validate_code_block must stay inside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/expr/render.h"
#include "common/expr/validate.h"
#include "common/expr/variable_list.h"

using namespace zant::expr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once per process. It holds a scalar of each type, a one-dimensional number array and a
    // 3 by 3 string array, so array operands find shapes.
    static const VariableList vars = [] {
        VariableList v;
        v.add_number("X");
        v.add_string("A$");
        v.add_array("B", kTypeNumber, 10);
        v.add_array("M$", kTypeString, 3, 3);
        return v;
    }();
    static const auto shapes = vars.shapes();
    // The fuzzer's bytes are used directly as the stream; the results are discarded, and only how
    // the calls touch memory matters.
    std::span<const uint8_t> stream(data, size);
    (void)validate_code_block(stream, shapes);
    (void)render_code(stream, &vars);
    (void)render_code_for_display(stream, nullptr);
    return 0;
}
