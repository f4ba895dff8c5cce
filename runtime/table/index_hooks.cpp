// Tables without indexes: every hand-over point succeeds without doing anything.
#include "runtime/table/index_hooks.h"

namespace zant::table {

int ndx_close_table(int16_t) {
    return 0;
}
int ndx_check_unique(int16_t, int32_t) {
    return 0;
}
int ndx_update_keys(int16_t, int32_t, bool) {
    return 0;
}
int ndx_rebuild_table(int16_t) {
    return 0;
}
int ndx_release_table(int16_t) {
    return 0;
}
int ndx_position_end(int16_t, bool, int32_t& rec_no) {
    rec_no = 0;
    return 3;
}
int ndx_skip_from(int16_t, int32_t, int32_t& moved, int32_t& rec_no) {
    moved = 0;
    rec_no = 0;
    return 0;
}
int ndx_seek(int16_t, const SeekKey&, int32_t& rec_no) {
    rec_no = 0;
    return 3;
}

}  // namespace zant::table
