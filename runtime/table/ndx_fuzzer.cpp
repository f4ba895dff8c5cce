// libFuzzer target: any bytes as an .NDX file over a small table must open cleanly or fail with
// an error; searches, walks and inserts on an opened index must end without touching memory
// outside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/table/dbf.h"
#include "runtime/table/ndx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zant;
    static plat::testing::Harness* harness = new plat::testing::Harness();
    (void)harness;
    table::engine_reset();
    const table::FieldDef defs[] = {{"name", 'C', 10, 0}, {"age", 'N', 5, 0}};
    if (table::dbf_create("fuzz", defs, 2, false) != 0 || table::dbf_open("fuzz") < 0) return 0;
    if (plat::dos::write_file_safely("FUZZ.NDX", std::span<const uint8_t>(data, size)) !=
        plat::dos::kOk) {
        return 0;
    }
    int16_t s = table::ndx_open("fuzz");
    if (s >= 0) {
        int steps = 0;
        for (int r = table::ndx_top(s); r == 0 && steps < 2000; ++steps) {
            if (table::ndx_skip(s, 1) != 1) break;
        }
        (void)table::ndx_bottom(s);
        (void)table::ndx_skip(s, -50);
        const uint8_t key[] = "MMMM      ";
        table::NdxKey k;
        k.text = key;
        k.length = 10;
        k.number = 5;
        k.numeric = table::ndx_key_type(s) != 'C';
        (void)table::ndx_search(s, k);
        for (int32_t r = 1; r <= 60; ++r) (void)table::ndx_insert(s, k, r);
        (void)table::ndx_delete(s, k, 7);
    }
    (void)table::dbf_close_all();
    table::engine_reset();
    return 0;
}
