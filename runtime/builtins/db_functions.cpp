// The DB built-ins: thin handlers that convert their arguments, call the table and index
// operations and turn their status into a truth value or a number.
#include "runtime/builtins/db_functions.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/expr/functions.h"
#include "common/ui/keyboard.h"
#include "platform/mem.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/core/variables.h"
#include "runtime/program/startup.h"
#include "runtime/screens/screen_runtime.h"
#include "runtime/table/calendar.h"
#include "runtime/table/dbf.h"
#include "runtime/table/engine.h"
#include "runtime/table/ndx.h"

namespace zant::table {

namespace rt = zant::runtime;

namespace {

void push_truth(bool b) { rt::push_number(b ? 1.0 : 0.0); }

std::string pop_text() { return rt::pop_string(); }

// A number or a text argument.
struct AnyValue {
    bool is_text = false;
    std::string text;
    double number = 0;
};
AnyValue pop_any() {
    AnyValue v;
    if (rt::top_tag() == rt::TAG_STRING) {
        v.is_text = true;
        v.text = rt::pop_string();
    } else {
        v.number = rt::pop_number();
    }
    return v;
}

bool has_table() {
    EngineState& e = engine();
    return e.started && dbf_is_open(e.current);
}

// has_table(), reporting 706 when there is none: an operation on the current table without one is
// an error even where the result alone (0, -1, false) would tell it.
bool need_table() {
    if (has_table()) return true;
    db_error(kErrNoDatabase);
    return false;
}

// The field of the current table, reporting 736 with the quoted name when unknown.
FieldRef field_named(const std::string& name) {
    if (!has_table()) {
        db_error(kErrNoDatabase);
        return kNoField;
    }
    FieldRef f = fld_by_name(name);
    if (f == kNoField) {
        std::string upper = name;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
        db_error(kErrUnknownField, {"\"", upper, "\""});
    }
    return f;
}

// Calls a library built-in by name with one argument already pushed.
void call_builtin(std::string_view name) {
    std::optional<uint16_t> i = expr::find_function(name);
    if (i) rt::call_function(*i);
}

double text_to_day(const std::string& text) {
    rt::push_string(text);
    call_builtin("DTdatevalue");
    return rt::pop_number();
}

// The longest numeric prefix of a text; false when there is none.
bool text_number(const std::string& text, double& out) {
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    if (!((*q >= '0' && *q <= '9') || (*q == '.' && q[1] >= '0' && q[1] <= '9'))) {
        out = 0;
        return false;
    }
    out = fld2dbl(text.c_str(), text.size());
    return true;
}

// The work-area save stack (save_work_area, restore_work_area).
constexpr int kSaveDepth = 50;
std::array<int16_t, kSaveDepth> g_saved{};
int g_saved_count = 0;

int seek_value(const AnyValue& v) {
    SeekKey k;
    k.is_text = v.is_text;
    k.text = v.text;
    k.number = v.number;
    switch (dbf_seek(k)) {
        case kSeekExact: return 1;
        case kSeekPartial: return 2;
        default: return 0;
    }
}

// Aggregates over a record range.
enum class Aggregate { Sum, Avg, Min, Max, Count, Var, Std };

double aggregate(Aggregate kind) {
    uint32_t last = rt::pop_uint32();
    uint32_t first = rt::pop_uint32();
    std::string name = pop_text();
    FieldRef f = field_named(name);
    if (f == kNoField || last < first) return 0;
    if (first == 0) first = 1;
    if (last == 0) last = 1;
    double n = static_cast<double>(last - first) + 1.0;
    char type = fld_type(f);
    auto value = [&]() -> double {
        if (kind == Aggregate::Count) {
            if (type == 'C') {
                std::string s = fld_str(f);
                return s.find_first_not_of(' ') != std::string::npos ? 1 : 0;
            }
            if (type == 'N' || type == 'F') return fld_num(f) != 0 ? 1 : 0;
            return 0;
        }
        return fld_num(f);
    };
    // One pass over the records the range reaches; once the table has run past its end every
    // further value is blank (0) and is added arithmetically instead of skipping on and on.
    auto pass = [&](auto&& take) {
        double taken = 0;
        int r = dbf_go(static_cast<int32_t>(std::min<uint32_t>(first, INT32_MAX)));
        bool past = r != 0;
        if (past) std::memset(rec_buffer(), ' ', static_cast<size_t>(std::max(rec_len(), 0)));
        while (taken < n && !past) {
            take(value(), 1.0);
            taken += 1;
            if (taken < n && dbf_skip(1) != 0) past = true;
        }
        if (taken < n) take(kind == Aggregate::Count ? 0.0 : 0.0, n - taken);
    };
    double sum = 0, count = 0;
    double low = 1.797693e308, high = -1.797693e308;
    pass([&](double v, double times) {
        sum += v * times;
        count += v != 0 ? times : 0;
        low = std::min(low, v);
        high = std::max(high, v);
    });
    switch (kind) {
        case Aggregate::Sum: return sum;
        case Aggregate::Avg: return sum / n;
        case Aggregate::Min: return low;
        case Aggregate::Max: return high;
        case Aggregate::Count: return sum;
        default: break;
    }
    double mean = sum / n, squares = 0;
    pass([&](double v, double times) { squares += (v - mean) * (v - mean) * times; });
    double var = squares / n;
    return kind == Aggregate::Var ? var : std::sqrt(var);
}

// A one-dimensional array of the given kind with at least `count` elements.
bool array_fits(listing::Variable* v, bool string, size_t count) {
    return v != nullptr && v->is_array() && rt::dimension_count(*v) == 1 &&
           v->is_string() == string && v->element_count() >= count;
}

}  // namespace

void fn_dbusedbf() {
    std::string name = pop_text();
    int16_t s = dbf_open(name);
    if (s < 0) {
        rt::push_number(0);
        return;
    }
    (void)dbf_top();
    rt::push_number(s + 1);
}

void fn_dbclosedbf() { push_truth(need_table() && dbf_close() == 0); }

void fn_dbcloseall() {
    // A failed close is not success.
    push_truth(dbf_close_all() == 0);
}

void fn_dbseldbf() {
    int slot = static_cast<int>(rt::pop_uint16()) - 1;
    if (!dbf_is_open(static_cast<int16_t>(slot))) {
        rt::raise_runtime_error(rt::kErrBadDbHandle);
        rt::push_number(0);
        return;
    }
    (void)dbf_select(static_cast<int16_t>(slot));
    rt::push_number(1);
}

void fn_dbmkdbf() {
    listing::Variable* decimals = rt::pop_array();
    listing::Variable* lengths = rt::pop_array();
    listing::Variable* types = rt::pop_array();
    listing::Variable* names = rt::pop_array();
    uint16_t count = rt::pop_uint16();
    std::string file = pop_text();
    size_t n = count;
    if (!array_fits(names, true, n) || !array_fits(types, true, n) ||
        !array_fits(lengths, false, n) || !array_fits(decimals, false, n)) {
        rt::raise_runtime_error(rt::kErrArrayBounds);
        rt::push_number(0);
        return;
    }
    std::vector<FieldDef> defs(n);
    for (size_t i = 0; i < n; ++i) {
        std::string name = rt::peek_string_element(*names, i);
        defs[i].name = name.substr(0, 10);
        const char* t = rt::peek_string_element(*types, i);
        char c = t[0];
        defs[i].type = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        defs[i].length = static_cast<int>(rt::to_int64(*rt::numeric_element(*lengths, i)));
        defs[i].decimals = static_cast<int>(rt::to_int64(*rt::numeric_element(*decimals, i)));
    }
    if (engine_start() != 0 && !engine().started) {
        rt::push_number(0);
        return;
    }
    push_truth(dbf_create(file, defs.data(), static_cast<int>(n), false) == 0);
}

void fn_dbstruct() {
    listing::Variable* decimals = rt::pop_array();
    listing::Variable* lengths = rt::pop_array();
    listing::Variable* types = rt::pop_array();
    listing::Variable* names = rt::pop_array();
    if (!has_table()) {
        db_error(kErrNoDatabase);
        rt::push_number(0);
        return;
    }
    size_t n = static_cast<size_t>(fld_count());
    if (!array_fits(names, true, n) || !array_fits(types, true, n) ||
        !array_fits(lengths, false, n) || !array_fits(decimals, false, n)) {
        rt::raise_runtime_error(rt::kErrArrayBounds);
        rt::push_number(0);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        FieldRef f = fld_by_number(static_cast<int>(i) + 1);
        const FieldDesc* d = fld_desc(f);
        char* name = rt::string_element(*names, i);
        char* type = rt::string_element(*types, i);
        if (name == nullptr || type == nullptr) {
            rt::push_number(0);
            return;
        }
        std::snprintf(name, 81, "%s", d->name.data());
        type[0] = d->type;
        type[1] = '\0';
        *rt::numeric_element(*lengths, i) = d->length;
        *rt::numeric_element(*decimals, i) = d->decimals;
    }
    rt::push_number(static_cast<double>(n));
}

void fn_dbcountflds() { rt::push_number(need_table() ? fld_count() : 0); }

void fn_dbusendx() {
    std::string name = pop_text();
    if (!has_table()) {
        db_error(kErrNoDatabase);
        rt::push_number(0);
        return;
    }
    int16_t s = ndx_open(name);
    rt::push_number(s >= 0 ? s + 1 : 0);
}

void fn_dbmkndx() {
    std::string expression = pop_text();
    std::string name = pop_text();
    if (!has_table()) {
        db_error(kErrCreating, {db_file_name(name, ".NDX")});
        rt::push_number(0);
        return;
    }
    int16_t s = ndx_create(name, expression, false, false);
    rt::push_number(s >= 0 ? s + 1 : 0);
}

namespace {
// An index number from the language: it must name an open index.
int16_t index_arg() {
    int n = static_cast<int>(rt::pop_uint16()) - 1;
    return ndx_is_open(static_cast<int16_t>(n)) ? static_cast<int16_t>(n) : int16_t{-1};
}
}  // namespace

void fn_dbclosendx() {
    int16_t s = index_arg();
    push_truth(s >= 0 && ndx_close(s) == 0);
}

void fn_dbselndx() {
    int16_t s = index_arg();
    if (!need_table() || s < 0 || engine().indexes[s].owner != engine().current) {
        rt::push_number(0);
        return;
    }
    push_truth(ndx_select(s) == 0);
}

void fn_dbreindex() {
    uint16_t n = rt::pop_uint16();
    if (n == 0) {
        push_truth(need_table() && ndx_rebuild(-1) == 0);
        return;
    }
    int16_t s =
        ndx_is_open(static_cast<int16_t>(n - 1)) ? static_cast<int16_t>(n - 1) : int16_t{-1};
    push_truth(s >= 0 && ndx_rebuild(s) == 0);
}

void fn_dbtop() { push_truth(has_table() ? dbf_top() == 0 : (db_error(kErrNoDatabase), false)); }
void fn_dbbottom() {
    push_truth(has_table() ? dbf_bottom() == 0 : (db_error(kErrNoDatabase), false));
}
void fn_dbnext() { push_truth(has_table() ? dbf_skip(1) == 0 : (db_error(kErrNoDatabase), false)); }
void fn_dbprev() {
    push_truth(has_table() ? dbf_skip(-1) == 0 : (db_error(kErrNoDatabase), false));
}
void fn_dbskip() {
    // The count is read as 32 bits and taken as signed: DBskip(-3) moves back three records.
    auto n = static_cast<int32_t>(rt::pop_uint32());
    push_truth(has_table() ? dbf_skip(n) == 0 : (db_error(kErrNoDatabase), false));
}
void fn_dbgo() {
    uint32_t r = rt::pop_uint32();
    if (!has_table()) {
        db_error(kErrNoDatabase);
        rt::push_number(0);
        return;
    }
    push_truth(r != 0 && r <= INT32_MAX && dbf_go(static_cast<int32_t>(r)) == 0);
}
void fn_dbrecno() { rt::push_number(need_table() ? dbf_recno() : 0); }
void fn_dbreccount() { rt::push_number(need_table() ? dbf_reccount() : -1); }

void fn_dbseek() {
    AnyValue v = pop_any();
    if (!has_table()) {
        db_error(kErrNoDatabase);
        rt::push_number(0);
        return;
    }
    rt::push_number(seek_value(v));
}

void fn_dbrseek() {
    AnyValue v = pop_any();
    int slot = static_cast<int>(rt::pop_uint16()) - 1;
    if (!dbf_is_open(static_cast<int16_t>(slot))) {
        rt::push_number(0);
        return;
    }
    if (!save_work_area()) {
        rt::push_number(0);
        return;
    }
    (void)dbf_select(static_cast<int16_t>(slot));
    int r = seek_value(v);
    restore_work_area();
    rt::push_number(r);
}

void fn_dbappend() {
    if (!has_table()) {
        db_error(kErrNoDatabase);
        rt::push_number(0);
        return;
    }
    std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
    push_truth(dbf_write(0) == 0);
}

void fn_dbreplace() {
    AnyValue v = pop_any();
    std::string name = pop_text();
    FieldRef f = field_named(name);
    if (f == kNoField) {
        rt::push_number(0);
        return;
    }
    bool stored = false;
    switch (fld_type(f)) {
        case 'C':
            if (v.is_text) {
                stored = fld_put_text(f, v.text.c_str()) == kPutOk;
            } else {
                std::vector<char> text(static_cast<size_t>(fld_len(f)) + 1, '\0');
                char buf[400];
                int w = fld_len(f);
                format_numeric_field(v.number, buf, w, 0);
                std::memcpy(text.data(), buf, static_cast<size_t>(w));
                stored = fld_put_text(f, text.data()) == kPutOk;
            }
            break;
        case 'D': {
            double day = v.is_text ? text_to_day(v.text) : v.number;
            stored = fld_put_date(f, day) == kPutOk;
            if (!stored) std::memset(fld_ptr(f), ' ', 8);
            break;
        }
        case 'N':
        case 'F': {
            double x = v.number;
            if (v.is_text) (void)text_number(v.text, x);
            stored = fld_put_number(f, x) == kPutOk;
            break;
        }
        case 'L': {
            int b;
            if (v.is_text) {
                char c = v.text.empty() ? '\0' : v.text[0];
                b = c == 'T' || c == 'Y' || c == 't' || c == 'y';
            } else {
                b = v.number != 0;
            }
            stored = fld_put_logical(f, b) == kPutOk;
            break;
        }
        default: db_error(kErrCannotReplace, {"[2]"}); break;
    }
    // The buffer is written whatever the store gave; a refused or failed write is no success.
    int w = dbf_write(dbf_recno());
    push_truth(stored && w == 0);
}

void fn_dbdelete() {
    push_truth(has_table() ? dbf_delete(dbf_recno()) == 0 : (db_error(kErrNoDatabase), false));
}
void fn_dbrecall() {
    (void)rt::pop_number();
    push_truth(has_table() ? dbf_recall(dbf_recno()) == 0 : (db_error(kErrNoDatabase), false));
}
void fn_dbdeleted() { push_truth(need_table() && dbf_deleted()); }
void fn_dbpack() { push_truth(has_table() ? dbf_pack() == 0 : (db_error(kErrNoDatabase), false)); }
void fn_dbzap() {
    if (!has_table()) {
        db_error(kErrNoDatabase);
        rt::push_number(0);
        return;
    }
    int32_t count = dbf_reccount();
    push_truth(count == 0 || (count > 0 && dbf_remove(1, count) == 0));
}
void fn_dbexact() {
    db_set_exact(rt::pop_truth() != 0);
    rt::push_number(1);
}

void fn_dbrnum() {
    std::string name = pop_text();
    FieldRef f = field_named(name);
    if (f == kNoField) {
        rt::push_number(0);
        return;
    }
    double v = 0;
    switch (fld_type(f)) {
        case 'C': {
            std::string s = fld_str(f);
            v = fld2dbl(s.c_str(), s.size());
            break;
        }
        case 'D': {
            char text[8];
            std::memcpy(text, fld_ptr(f), 8);
            if (dat2dbl(text, v) != 0) v = 0;
            break;
        }
        case 'N':
        case 'F': v = fld_num(f); break;
        case 'L': v = fld_bool(f) == 1 ? 1 : 0; break;
        default: break;
    }
    rt::push_number(v);
}

void fn_dbrstr() {
    std::string name = pop_text();
    FieldRef f = field_named(name);
    if (f == kNoField) {
        rt::push_string("");
        return;
    }
    std::string s;
    switch (fld_type(f)) {
        case 'C':
            s = fld_str(f);
            s.erase(s.find_last_not_of(' ') + 1);
            break;
        case 'D': {
            char text[8];
            std::memcpy(text, fld_ptr(f), 8);
            double day = 0;
            if (dat2dbl(text, day) != 0) day = 0;
            rt::push_number(day);
            call_builtin("DTdate$");
            return;
        }
        case 'N':
        case 'F': {
            s = fld_str(f);
            size_t a = s.find_first_not_of(' ');
            s = a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
            break;
        }
        case 'L': s = fld_bool(f) == 1 ? "Y" : "N"; break;
        default: break;
    }
    rt::push_string(s);
}

void fn_dblocate() {
    uint16_t direction = rt::pop_uint16();
    uint32_t start = rt::pop_uint32();
    AnyValue v = pop_any();
    std::string name = pop_text();
    FieldRef f = field_named(name);
    if (f == kNoField) {
        rt::push_number(0);
        return;
    }
    int step = static_cast<int16_t>(direction) < 0 ? -1 : 1;
    size_t len = static_cast<size_t>(fld_len(f));
    std::vector<char> image(len + 1, ' ');
    image[len] = '\0';
    char type = fld_type(f);
    std::vector<char> buf(len + 400);
    // A text the field's code page cannot hold is in no record; the search still runs to the end.
    bool representable = true;
    if (type == 'C') {
        if (v.is_text) {
            size_t n = std::min(len, v.text.size());
            std::memcpy(image.data(), v.text.data(), n);
            representable = fld_encode(f, image.data(), n) == 0;
        } else {
            format_numeric_field(v.number, buf.data(), static_cast<int>(len), 0);
            if (buf[0] == '*') {
                rt::push_number(0);
                return;
            }
            std::memcpy(image.data(), buf.data(), len);
        }
    } else if (type == 'N' || type == 'F') {
        double x = v.number;
        if (v.is_text && !text_number(v.text, x)) {
            rt::push_number(0);
            return;
        }
        format_numeric_field(x, buf.data(), static_cast<int>(len), fld_dec(f));
        if (buf[0] == '*') {
            rt::push_number(0);
            return;
        }
        std::memcpy(image.data(), buf.data(), len);
    } else {
        rt::push_number(0);
        return;
    }
    if (start == 0) start = 1;
    if (start > INT32_MAX || dbf_go(static_cast<int32_t>(start)) != 0) {
        rt::push_number(0);
        return;
    }
    const CompareSet& cs = engine().compare;
    auto matches = [&] { return representable && cs.block(fld_ptr(f), image.data(), len) == 0; };
    while (!matches()) {
        if (dbf_skip(step) != 0) {
            rt::push_number(0);
            return;
        }
    }
    rt::push_number(1);
}

void fn_dbsum() { rt::push_number(aggregate(Aggregate::Sum)); }
void fn_dbavg() { rt::push_number(aggregate(Aggregate::Avg)); }
void fn_dbmin() { rt::push_number(aggregate(Aggregate::Min)); }
void fn_dbmax() { rt::push_number(aggregate(Aggregate::Max)); }
void fn_dbcount() { rt::push_number(aggregate(Aggregate::Count)); }
void fn_dbvar() { rt::push_number(aggregate(Aggregate::Var)); }
void fn_dbstd() { rt::push_number(aggregate(Aggregate::Std)); }

namespace {

void report(int number, const std::string& line) {
    rt::show_runtime_message(line, static_cast<uint16_t>(number), rt::kRuntimeErrorAttr);
}

// Out of memory and internal errors end the program with exit status 1; the files are closed
// first (without further messages) and the platform restores the screen at exit.
void fatal(int) {
    engine_reset();
    std::exit(1);
}

// Set once the tables are closed for the end of the program.
bool g_exiting = false;

// Cached index blocks and the tables' headers reach their files when the tables are closed: LOAD
// closes them, and so does every way out, through the runtime's exit routine (the end of the run,
// Esc at the termination prompt, QUIT and the debugger's exits). After the fatal errors the engine
// has been reset and there is nothing left to close.
void close_tables(bool ending) {
    if (!engine().started) return;
    if (ending) g_exiting = true;
    (void)dbf_close_all();
}

// A lock held by another program is waited for as long as it takes, so the keyboard stays live
// meanwhile: Ctrl-Break gives the wait up (the operation fails with 719), Esc brings up the
// termination prompt and the wait goes on unless the user ends the program there; other keys stay
// in the buffer for the knowledge base. While the keyboard is not watched, Ctrl-Break is ignored
// and an Esc is taken without a prompt, as between lines. While the program is ending there is
// nothing left to go back to, so Esc gives the wait up as well.
bool lock_wait(bool starting) {
    // Polling the keyboard also delivers a pending Ctrl-Break, which sets the BIOS break flag.
    const uint16_t key = ui::key_ready();
    namespace bda = plat::mem::bda;
    constexpr uint8_t kBreakSeen = 0x80;
    const uint8_t flag = plat::mem::peek8(bda::kSegment, bda::kBreakFlag);
    if (flag & kBreakSeen) {
        plat::mem::poke8(bda::kSegment, bda::kBreakFlag, static_cast<uint8_t>(flag & ~kBreakSeen));
        // A break seen before this wait began was meant for something else.
        if (!starting && rt::keyboard_watch()) return false;
    }
    if (key == ui::key::kEsc) {
        (void)ui::get_key();
        if (g_exiting) return false;
        rt::termination_prompt();
    }
    return true;
}

int current_area() { return engine().started ? engine().current : -1; }
bool area_in_use(int area) {
    return area >= 0 && area <= INT16_MAX && dbf_is_open(static_cast<int16_t>(area));
}
void select_area(int area) {
    if (area_in_use(area)) {
        (void)dbf_select(static_cast<int16_t>(area));
    } else if (area < 0 && engine().started) {
        engine().current = -1;
    }
}

}  // namespace

bool save_work_area() {
    if (g_saved_count >= kSaveDepth) {
        rt::raise_runtime_error(rt::kErrStackOverflow);
        return false;
    }
    g_saved[static_cast<size_t>(g_saved_count++)] = engine().current;
    return true;
}

void restore_work_area() {
    if (g_saved_count <= 0) {
        rt::raise_runtime_error(rt::kErrStackUnderflow);
        return;
    }
    engine().current = g_saved[static_cast<size_t>(--g_saved_count)];
}

rt::HandlerTable db_handlers() {
    static constexpr rt::HandlerRegistration kEntries[] = {
        {"DBappend", fn_dbappend},     {"DBavg", fn_dbavg},
        {"DBbottom", fn_dbbottom},     {"DBcloseall", fn_dbcloseall},
        {"DBclosedbf", fn_dbclosedbf}, {"DBclosendx", fn_dbclosendx},
        {"DBcount", fn_dbcount},       {"DBcountflds", fn_dbcountflds},
        {"DBdelete", fn_dbdelete},     {"DBdeleted", fn_dbdeleted},
        {"DBexact", fn_dbexact},       {"DBgo", fn_dbgo},
        {"DBlocate", fn_dblocate},     {"DBmax", fn_dbmax},
        {"DBmin", fn_dbmin},           {"DBmkdbf", fn_dbmkdbf},
        {"DBmkndx", fn_dbmkndx},       {"DBnext", fn_dbnext},
        {"DBpack", fn_dbpack},         {"DBprev", fn_dbprev},
        {"DBrecall", fn_dbrecall},     {"DBreccount", fn_dbreccount},
        {"DBrecno", fn_dbrecno},       {"DBreindex", fn_dbreindex},
        {"DBreplace", fn_dbreplace},   {"DBrnum", fn_dbrnum},
        {"DBrseek", fn_dbrseek},       {"DBrstr$", fn_dbrstr},
        {"DBseek", fn_dbseek},         {"DBseldbf", fn_dbseldbf},
        {"DBselndx", fn_dbselndx},     {"DBskip", fn_dbskip},
        {"DBstd", fn_dbstd},           {"DBstruct", fn_dbstruct},
        {"DBsum", fn_dbsum},           {"DBtop", fn_dbtop},
        {"DBusedbf", fn_dbusedbf},     {"DBusendx", fn_dbusendx},
        {"DBvar", fn_dbvar},           {"DBzap", fn_dbzap},
    };
    return kEntries;
}

void install_table_handlers() {
    rt::install_handlers(db_handlers());
    set_error_reporter(report);
    set_fatal_handler(fatal);
    set_lock_wait_hook(lock_wait);
    rt::set_table_closer(close_tables);
    rt::WorkAreaHooks hooks;
    hooks.current = current_area;
    hooks.in_use = area_in_use;
    hooks.select = select_area;
    rt::set_work_area_hooks(hooks);
    // Whatever a run left saved (it ended or restarted between a save and its restore) names
    // tables of that run, which LOAD has closed: every run starts with an empty stack.
    rt::set_run_start_hook([] { g_saved_count = 0; });
    g_saved_count = 0;
}

}  // namespace zant::table
