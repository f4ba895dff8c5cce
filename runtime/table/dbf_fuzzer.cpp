// libFuzzer target: any bytes as a .DBF file must open cleanly or fail with an error, and every
// record of an opened table must be readable without touching memory outside its buffers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/table/dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zant;
    static plat::testing::Harness* harness = new plat::testing::Harness();
    (void)harness;
    table::engine_reset();
    if (plat::dos::write_file_safely("FUZZ.DBF", std::span<const uint8_t>(data, size)) !=
        plat::dos::kOk) {
        return 0;
    }
    if (table::dbf_open("fuzz") >= 0) {
        int fields = table::fld_count();
        int steps = 0;
        for (int r = table::dbf_top(); r == 0 && steps < 1000; r = table::dbf_skip(1), ++steps) {
            for (int i = 1; i <= fields; ++i) {
                table::FieldRef f = table::fld_by_number(i);
                (void)table::fld_str(f);
                (void)table::fld_num(f);
                (void)table::fld_bool(f);
            }
        }
        if (fields > 0) {
            table::FieldRef f = table::fld_by_number(1);
            (void)table::fld_put_number(f, -123.456);
            (void)table::fld_put_text(f, "19991231");
            (void)table::dbf_write(0);
        }
        (void)table::dbf_close();
    }
    table::engine_reset();
    return 0;
}
