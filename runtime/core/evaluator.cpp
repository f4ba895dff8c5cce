// The expression evaluator. One scan over the token stream; operators wait on a small operator
// stack until an operator of lower or equal priority (or the end) makes them apply.
#include "runtime/core/evaluator.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "common/expr/code_block.h"
#include "common/expr/functions.h"
#include "platform/console.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/variables.h"

namespace zant::runtime {

namespace detail {
RunStop g_run_stop = RunStop::None;
}  // namespace detail

namespace {

using expr::kCurrentWorkArea;
using expr::kFunctionCount;
using expr::read_token;
using expr::Token;
using namespace expr;  // the TK_* codes

// Codes that only ever live on the operator stack: a pending numeric or string element fetch
// (TK_NUMELEM, TK_STRELEM, with the array's variable number beneath it), and function i as
// kFunctionOperatorBase + i.
constexpr uint16_t kOpNumElement = TK_NUMELEM;
constexpr uint16_t kOpStrElement = TK_STRELEM;

constexpr uint16_t kFnDbreplace = function_index("DBreplace");
constexpr uint16_t kFnDbrnum = function_index("DBrnum");
constexpr uint16_t kFnDbrstr = function_index("DBrstr$");

struct Evaluation {
    const uint8_t* pc = nullptr;
    const uint8_t* end = nullptr;
    std::array<uint16_t, kOperatorStackSize> ops;  // only [0, op_count) is ever read
    size_t op_count = 0;
    bool stop = false;
    // Set while a stream is being turned into a program (see ProgramCache): a damaged stream or a
    // token that needs the running system then only gives the attempt up.
    bool recording = false;
    bool unsupported = false;
    // Storage of the element fetched last; an assignment to an element writes through it.
    double* element_number = nullptr;
    char* element_text = nullptr;
};

struct EvaluatorState {
    bool exact = false;
    WorkAreaHooks hooks;
    int depth = 0;
    // Where stores to an element that does not exist go; never read back.
    double scratch_number = 0;
    char scratch_text[kMaxStringLength + 1] = {};
};
EvaluatorState g_eval;

double plain_pow(double base, double exponent) { return std::pow(base, exponent); }
PowerFunction g_power = plain_pow;

// ---- stream access, bounded by the block's end ---------------------------------------------

// A stream that cannot be read on: fatal when running it, a given-up attempt when recording.
void give_up(Evaluation& e) {
    if (!e.recording) corrupted_listing();
    e.unsupported = e.stop = true;
}

// True (after giving up) when fewer than n bytes are left.
bool short_of(Evaluation& e, size_t n) {
    if (static_cast<size_t>(e.end - e.pc) >= n) return false;
    give_up(e);
    return true;
}

uint16_t read_u16(Evaluation& e) {
    if (short_of(e, 2)) return 0;
    uint16_t v = get_u16le(e.pc);
    e.pc += 2;
    return v;
}

// The NUL-terminated text at the program counter; the counter moves past its NUL. The texts are
// short (a number's digits, a field name), so a plain loop beats a library call.
const char* read_text(Evaluation& e) {
    const char* text = reinterpret_cast<const char*>(e.pc);
    const uint8_t* p = e.pc;
    while (p < e.end && *p != 0) ++p;
    if (p == e.end) {
        give_up(e);
        return "";
    }
    e.pc = p + 1;
    return text;
}

// Moves past one whole token (code, operand bytes and text).
void skip_token(Evaluation& e) {
    const std::span<const uint8_t> rest(e.pc, e.end);
    Token t;
    if (!read_token(rest, 0, t)) corrupted_listing();
    e.pc += t.next;
}

// ---- variables -----------------------------------------------------------------------------

// The variable a token names, which must exist with the kind the token says; anything else is a
// damaged stream.
listing::Variable& variable(uint16_t n, bool string, bool array) {
    std::span<listing::Variable> table = variable_table();
    if (n >= table.size()) corrupted_listing();
    listing::Variable& v = table[n];
    if (v.value == nullptr || v.is_string() != string || v.is_array() != array) corrupted_listing();
    return v;
}

// ---- operator stack ------------------------------------------------------------------------

void push_op(Evaluation& e, uint16_t code) {
    if (e.op_count == kOperatorStackSize) return give_up(e);
    e.ops[e.op_count++] = code;
}

uint16_t pop_op(Evaluation& e) {
    if (e.op_count == 0) corrupted_listing();
    return e.ops[--e.op_count];
}

// ---- applying operators --------------------------------------------------------------------

bool string_on_top() {
    const ValueStack& s = value_stack();
    return s.tag_count > 0 && s.tags[s.tag_count - 1] == TAG_STRING;
}

void compare_texts(uint16_t code) {
    const char* b = pop_string();
    const char* a = pop_string();
    push_number(holds(code, compare_strings(a, b)) ? 1.0 : 0.0);
}

// An operator of two numbers: the shared arithmetic, and what only the running system can do.
void compute(uint16_t code) {
    const double b = pop_number();
    const double a = pop_number();
    double r = 0.0;
    if (arith(code, a, b, r)) {
        push_number(r);
    } else if (code == TK_POW) {
        push_number(g_power(a, b));
    } else {  // division by exactly 0
        raise_runtime_error(kErrDivideByZero);
        push_number(0.0);
    }
}

void concatenate() {
    char joined[2 * kMaxStringLength + 1];
    const char* b = pop_string();
    const char* a = pop_string();
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    std::memcpy(joined, a, la);
    std::memcpy(joined + la, b, lb);
    push_string(std::string_view(joined, la + lb));
}

// Codes 18 and 19: pops the subscripts (last first) and pushes the element's value.
void fetch_element(Evaluation& e, uint16_t code) {
    bool string = code == kOpStrElement;
    listing::Variable& v = variable(pop_op(e), string, true);
    uint16_t subscripts[3] = {0, 0, 0};
    for (int i = dimension_count(v) - 1; i >= 0; --i) subscripts[i] = pop_uint16();
    int64_t index = element_index(v, subscripts);
    if (index < 0) {
        e.element_number = &g_eval.scratch_number;
        e.element_text = g_eval.scratch_text;
        if (string) {
            push_string("");
        } else {
            push_number(0.0);
        }
        raise_runtime_error(kErrArrayBounds);
        return;
    }
    if (!string) {
        e.element_number = numeric_element(v, static_cast<uint64_t>(index));
        push_number(*e.element_number);
        return;
    }
    char* text = string_element(v, static_cast<uint64_t>(index));
    e.element_text = text != nullptr ? text : g_eval.scratch_text;
    push_string(text != nullptr ? text : "");
}

void apply_operator(Evaluation& e, uint16_t code) {
    switch (code) {
        case TK_LT:
        case TK_LE:
        case TK_GT:
        case TK_GE:
        case TK_EQ:
        case TK_NE:
            if (string_on_top()) {
                compare_texts(code);
            } else {
                compute(code);
            }
            break;
        case TK_ADD:
            if (string_on_top()) {
                concatenate();
            } else {
                compute(code);
            }
            break;
        // & and | take both operands off the stack even when the right one decides: both are
        // already evaluated, and a leftover would be taken by the enclosing operator.
        case TK_AND:
        case TK_OR:
        case TK_MUL:
        case TK_DIV:
        case TK_SUB:
        case TK_POW: compute(code); break;
        case TK_NOT: push_number(logical_not(pop_uint16())); break;
        case TK_COMMA: break;
        case kOpNumElement:
        case kOpStrElement: fetch_element(e, code); break;
        default:
            if (code < kFunctionOperatorBase ||
                static_cast<size_t>(code - kFunctionOperatorBase) >= kFunctionCount) {
                corrupted_listing();
            }
            call_function(static_cast<uint16_t>(code - kFunctionOperatorBase));
            // Only a built-in (LOAD, QUIT) ends a run in the middle of an expression.
            if (detail::g_run_stop != RunStop::None) e.stop = true;
            break;
    }
}

// What a scan does with what it reads. Compute works on the value stack at once; Record (below)
// notes the same calls in order, to be replayed later.
struct Compute {
    void number(double v) { push_number(v); }
    void text(const char* t) { push_string(t); }
    void num_var(uint16_t n) { push_number(*number_value(variable(n, false, false))); }
    void str_var(uint16_t n) { push_string(string_value(variable(n, true, false))); }
    void apply(Evaluation& e, uint16_t code) { apply_operator(e, code); }
};

// The operator stack as the shared placing of operators sees it; what it applies goes to the sink.
template <class Sink>
struct PendingOperators {
    Sink& sink;
    Evaluation& e;
    bool empty() const { return e.op_count == 0; }
    uint16_t top() const { return e.ops[e.op_count - 1]; }
    void push(uint16_t code) { push_op(e, code); }
    void drop() { --e.op_count; }
    bool apply() {
        sink.apply(e, e.ops[--e.op_count]);
        return !e.stop;
    }
    void malformed() { e.stop = true; }
};

template <class Sink>
void place_operator(Sink& sink, Evaluation& e, uint16_t op) {
    PendingOperators<Sink> pending{sink, e};
    expr::place_operator(pending, op);
}

// ---- table fields --------------------------------------------------------------------------

// The work area a field reference names, or -1 when it names none in use (error 513 raised).
int field_work_area(uint16_t operand) {
    const WorkAreaHooks& h = g_eval.hooks;
    int area = -1;
    if (operand == kCurrentWorkArea) {
        if (h.current != nullptr) area = h.current();
    } else {
        double value = *number_value(variable(operand, false, false));
        // The variable holds the 1-based number of the work area.
        if (value >= 1.0 && value <= 65536.0) area = static_cast<int>(value) - 1;
    }
    if (area < 0 || h.in_use == nullptr || !h.in_use(area)) {
        raise_runtime_error(kErrBadDbHandle);
        return -1;
    }
    return area;
}

void read_field(Evaluation& e, bool string) {
    uint16_t operand = read_u16(e);
    const char* name = read_text(e);
    int area = field_work_area(operand);
    if (area < 0) {
        if (string) {
            push_string("");
        } else {
            push_number(0.0);
        }
        return;
    }
    int previous = g_eval.hooks.current();
    g_eval.hooks.select(area);
    push_string(name);
    call_function(string ? kFnDbrstr : kFnDbrnum);
    g_eval.hooks.select(previous);
}

// ---- the scan ------------------------------------------------------------------------------

void whole_array(Evaluation& e) {
    if (e.op_count < 3 || e.ops[e.op_count - 1] != TK_LBRACKET) corrupted_listing();
    uint16_t code = e.ops[e.op_count - 2];
    if (code != kOpNumElement && code != kOpStrElement) corrupted_listing();
    listing::Variable& v = variable(e.ops[e.op_count - 3], code == kOpStrElement, true);
    e.op_count -= 3;
    push_array(&v);
    while (e.pc < e.end && *e.pc != TK_RBRACKET) skip_token(e);
    if (e.pc < e.end) ++e.pc;
}

template <class Sink>
void scan(Sink& sink, Evaluation& e) {
    // Tokens that need the running system (built-ins, fields, arrays) are never recorded.
    auto recorded = [&e] {
        if (!e.recording) return false;
        e.unsupported = e.stop = true;
        return true;
    };
    while (!e.stop && e.pc < e.end) {
        const uint8_t code = *e.pc++;
        // Spaces are kept as typed and are frequent; a plain branch is cheaper than the dispatch.
        if (code == TK_SPACE) continue;
        switch (code) {
            case TK_END: return;
            case TK_LT:
            case TK_LE:
            case TK_GT:
            case TK_GE:
            case TK_EQ:
            case TK_NE:
            case TK_AND:
            case TK_OR:
            case TK_NOT:
            case TK_LPAREN:
            case TK_RPAREN:
            case TK_MUL:
            case TK_DIV:
            case TK_ADD:
            case TK_SUB:
            case TK_COMMA:
            case TK_POW:
            case TK_LBRACKET:
            case TK_RBRACKET: place_operator(sink, e, code); break;
            case TK_ASSIGN: return;
            // Unary minus multiplies what follows by -1, waiting above everything pending:
            // -2^2 is -4 and 3*-2 is -6.
            case TK_NEG:
                sink.number(-1.0);
                push_op(e, TK_MUL);
                break;
            case TK_FUNC: {
                if (recorded()) break;
                uint16_t index = read_u16(e);
                if (index >= kFunctionCount) corrupted_listing();
                push_op(e, static_cast<uint16_t>(kFunctionOperatorBase + index));
                break;
            }
            case TK_STRING: sink.text(read_text(e)); break;
            case TK_NUMVAR: sink.num_var(read_u16(e)); break;
            case TK_STRVAR: sink.str_var(read_u16(e)); break;
            case TK_HASH:
                if (!recorded()) whole_array(e);
                break;
            case TK_INT8:
                if (short_of(e, 1)) break;
                sink.number(*e.pc++);
                read_text(e);
                break;
            case TK_INT16:
                sink.number(read_u16(e));
                read_text(e);
                break;
            case TK_INT32:
                if (short_of(e, 4)) break;
                sink.number(get_u32le(e.pc));
                e.pc += 4;
                read_text(e);
                break;
            case TK_REAL:
                if (short_of(e, 8)) break;
                sink.number(get_f64le(e.pc));
                e.pc += 8;
                read_text(e);
                break;
            case TK_NUMFIELD:
            case TK_STRFIELD:
                if (!recorded()) read_field(e, code == TK_STRFIELD);
                break;
            case TK_NUMARRAY:
            case TK_STRARRAY:
                if (recorded()) break;
                push_op(e, read_u16(e));
                push_op(e, code == TK_NUMARRAY ? kOpNumElement : kOpStrElement);
                break;
            default:  // spaces and codes without meaning
                break;
        }
    }
}

template <class Sink>
void finish(Sink& sink, Evaluation& e) {
    // A run that is ending leaves the rest of the expression undone.
    if (detail::g_run_stop != RunStop::None) e.op_count = 0;
    while (e.op_count > 0) {
        uint16_t code = e.ops[--e.op_count];
        if (!is_open_bracket(code)) sink.apply(e, code);
    }
}

Evaluation start(std::span<const uint8_t> tokens) {
    Evaluation e;
    e.pc = tokens.data();
    e.end = tokens.data() + tokens.size();
    return e;
}

// Keeps the value stack of an expression in progress while another one is evaluated inside it.
// Only a nested evaluation pays for the copy.
class NestGuard {
  public:
    NestGuard() {
        if (g_eval.depth++ > 0) saved_ = std::make_unique<ValueStack>(value_stack());
    }
    ~NestGuard() {
        --g_eval.depth;
        if (saved_) value_stack() = *saved_;
    }
    NestGuard(const NestGuard&) = delete;
    NestGuard& operator=(const NestGuard&) = delete;

  private:
    std::unique_ptr<ValueStack> saved_;
};

// Offset of the byte after the first TK_ASSIGN, or the stream's size when there is none.
size_t past_assign(std::span<const uint8_t> tokens, size_t from = 0) {
    // A scalar target is followed by spaces and the assignment sign.
    size_t i = from;
    while (i < tokens.size() && tokens[i] == TK_SPACE) ++i;
    if (i < tokens.size() && tokens[i] == TK_ASSIGN) return i + 1;
    Evaluation e = start(tokens);
    while (e.pc < e.end && *e.pc != TK_ASSIGN && *e.pc != TK_END) skip_token(e);
    if (e.pc < e.end && *e.pc == TK_ASSIGN) ++e.pc;
    return static_cast<size_t>(e.pc - tokens.data());
}

void store_string(char* target, const char* text) {
    size_t len = std::strlen(text);
    if (len > kMaxStringLength) len = kMaxStringLength;
    std::memmove(target, text, len);
    target[len] = '\0';
}

void assign_field(std::span<const uint8_t> tokens, size_t at) {
    Evaluation e = start(tokens.subspan(at + 1));
    uint16_t operand = read_u16(e);
    const char* name = read_text(e);
    int area = field_work_area(operand);
    if (area < 0) return;  // nothing to store into
    int previous = g_eval.hooks.current();
    g_eval.hooks.select(area);
    evaluate(tokens.subspan(past_assign(tokens)));
    if (string_on_top()) {
        char text[kMaxStringLength + 1];
        store_string(text, pop_string());
        push_string(name);
        push_string(text);
    } else {
        double value = pop_number();
        push_string(name);
        push_number(value);
    }
    call_function(kFnDbreplace);
    g_eval.hooks.select(previous);
}

void assign_element(std::span<const uint8_t> tokens, size_t at, bool string) {
    reset_values();
    Evaluation target = start(tokens.subspan(at));
    Compute compute;
    scan(compute, target);
    finish(compute, target);
    double* number = target.element_number;
    char* text = target.element_text;
    evaluate(tokens.subspan(static_cast<size_t>(target.pc - tokens.data())));
    if (string_on_top() && string && text != nullptr) {
        store_string(text, pop_string());
    } else if (!string_on_top() && !string && number != nullptr) {
        *number = pop_number();
    } else {
        raise_runtime_error(kErrStringNumeric);
    }
}

// ---- recorded programs ---------------------------------------------------------------------

// A stream of constants, variables and operators always makes the same calls on the value stack
// in the same order, so the scan is done once and the calls are replayed: the replay makes the
// pushes and applies the operators exactly as a scan would, without decoding tokens again.
struct Step {
    enum Kind : uint8_t { Number, Text, NumVar, StrVar, Apply } kind;
    uint16_t arg;
    double number;
    const char* text;  // into the program's copy of the stream
};

// A numeric program as replay_numeric runs it once its variables are found: a constant or a
// variable pushed just before a two-number operator is that operator's right operand, taken
// directly; commas, which do nothing to numbers, are left out. A constant is read where a
// variable is, through `slot`, which then points at `number`.
struct NumOp {
    enum Kind : uint8_t { Leaf, Not, Apply, ApplyLeaf } kind;
    uint16_t code;  // the operator
    uint32_t step;  // the operator's step, where a replay on the value stack goes on
    double number;
    const double* slot;
};

// Resolved programs of the commonest forms, computed without the loop: a lone constant or
// variable, and an operator between two of them.
enum class Shape : uint8_t { Other, Leaf, Binary };

// What a program was recorded from: a whole stream, or the value of an assignment to a numeric
// variable (the stream then starts with its target).
enum class Purpose : uint8_t { Value, NumberAssignment };

struct Program {
    std::vector<uint8_t> bytes;  // the stream it was recorded from
    const uint8_t* key = nullptr;
    Purpose purpose = Purpose::Value;
    bool filled = false;
    bool usable = false;
    std::vector<Step> steps;
    size_t finish_at = 0;  // the first step of the final reduction
    size_t end = 0;        // what evaluate returns
    uint16_t target = 0;   // NumberAssignment: the variable assigned
    // The storage generation (that is, the run) in which the stream, a line of the running
    // listing, was last found to hold these bytes.
    uint32_t verified_for = 0;
    // Only numbers and the operators of numbers, never more than the value stack holds nor an
    // operator short of operands: such a program may compute on a private stack.
    bool numeric = false;
    // The storage generation `ops` and `target_slot` were made for; null ops when a variable was
    // not a numeric scalar with storage.
    uint32_t resolved_for = 0;
    bool resolved = false;
    Shape shape = Shape::Other;
    std::vector<NumOp> ops;
    double* target_slot = nullptr;
    // Replays under way. An error raised during a replay may show something that evaluates
    // expressions of its own (and later the debugger may stop there); they must not record over
    // a program that is still being replayed.
    mutable int replaying = 0;
};

class Replaying {
  public:
    explicit Replaying(const Program& p) : p_(p) { ++p_.replaying; }
    ~Replaying() { --p_.replaying; }
    Replaying(const Replaying&) = delete;
    Replaying& operator=(const Replaying&) = delete;

  private:
    const Program& p_;
};

bool numeric_operator(uint16_t code, int& operands) {
    switch (code) {
        case TK_LT:
        case TK_LE:
        case TK_GT:
        case TK_GE:
        case TK_EQ:
        case TK_NE:
        case TK_AND:
        case TK_OR:
        case TK_MUL:
        case TK_DIV:
        case TK_ADD:
        case TK_SUB:
        case TK_POW: operands = 2; return true;
        case TK_NOT: operands = 1; return true;
        case TK_COMMA: operands = 0; return true;
        default: return false;
    }
}

bool all_numeric(const Program& p) {
    size_t depth = 0;
    for (const Step& s : p.steps) {
        switch (s.kind) {
            case Step::Number:
            case Step::NumVar:
                if (++depth > kValueStackSize) return false;
                break;
            case Step::Apply: {
                int operands = 0;
                if (!numeric_operator(s.arg, operands) || depth < static_cast<size_t>(operands)) {
                    return false;
                }
                if (operands > 0) depth -= static_cast<size_t>(operands) - 1;
                break;
            }
            default: return false;
        }
    }
    return true;
}

struct Record {
    Program& p;
    void number(double v) { p.steps.push_back({Step::Number, 0, v, nullptr}); }
    void text(const char* t) { p.steps.push_back({Step::Text, 0, 0.0, t}); }
    void num_var(uint16_t n) { p.steps.push_back({Step::NumVar, n, 0.0, nullptr}); }
    void str_var(uint16_t n) { p.steps.push_back({Step::StrVar, n, 0.0, nullptr}); }
    void apply(Evaluation&, uint16_t code) { p.steps.push_back({Step::Apply, code, 0.0, nullptr}); }
};

// Where the value of "V := ..." starts: past the target, its spaces and the sign; 0 when the
// stream is not an assignment to a numeric scalar (or is damaged, which the scan reports).
size_t number_assignment_value(std::span<const uint8_t> tokens, uint16_t& target) {
    size_t at = 0;
    while (at < tokens.size() && tokens[at] == TK_SPACE) ++at;
    if (at + 3 > tokens.size() || tokens[at] != TK_NUMVAR) return 0;
    target = get_u16le(&tokens[at + 1]);
    return past_assign(tokens, at + 3);
}

void record(Program& p, std::span<const uint8_t> tokens, Purpose purpose) {
    p.bytes.assign(tokens.begin(), tokens.end());
    p.key = tokens.data();
    p.purpose = purpose;
    p.filled = true;
    p.resolved_for = 0;
    p.verified_for = 0;
    p.steps.clear();
    Record sink{p};
    Evaluation e;
    e.pc = p.bytes.data();
    e.end = p.bytes.data() + p.bytes.size();
    if (purpose == Purpose::NumberAssignment) {
        const size_t value = number_assignment_value(p.bytes, p.target);
        if (value == 0) {
            p.usable = false;
            return;
        }
        e.pc += value;
    }
    e.recording = true;
    scan(sink, e);
    p.finish_at = p.steps.size();
    finish(sink, e);
    p.usable = !e.unsupported;
    p.end = static_cast<size_t>(e.pc - p.bytes.data());
    p.numeric = p.usable && all_numeric(p);
}

// Replays the steps from `from` on, on the value stack.
void replay(const Program& p, size_t from = 0) {
    Replaying busy(p);
    Evaluation e;  // operators of a recorded program never look at it
    const Step* steps = p.steps.data();
    for (size_t i = from, n = p.steps.size(); i < n; ++i) {
        const Step& s = steps[i];
        switch (s.kind) {
            case Step::Number: push_number(s.number); break;
            case Step::Text: push_string(s.text); break;
            case Step::NumVar: push_number(*number_value(variable(s.arg, false, false))); break;
            case Step::StrVar: push_string(string_value(variable(s.arg, true, false))); break;
            case Step::Apply:
                if (i >= p.finish_at && detail::g_run_stop != RunStop::None) return;
                apply_operator(e, s.arg);
                break;
        }
    }
}

// The numeric scalar variable n's value, or null when n is anything else.
double* number_slot(uint16_t n) {
    std::span<listing::Variable> table = variable_table();
    if (n >= table.size()) return nullptr;
    listing::Variable& v = table[n];
    if (v.value == nullptr || v.is_string() || v.is_array()) return nullptr;
    return number_value(v);
}

// Makes the ops of a numeric program, once for each storage generation. False when one of its
// variables (or its target) is not a numeric scalar with storage: then the program is replayed
// step by step on the value stack, which checks each variable where a scan would, so that the
// damaged stream ends the program at the same point.
[[gnu::noinline]] bool make_ops(Program& p) {
    p.resolved_for = storage_generation();
    p.resolved = false;
    p.shape = Shape::Other;
    p.ops.clear();
    if (p.purpose == Purpose::NumberAssignment) {
        p.target_slot = number_slot(p.target);
        if (p.target_slot == nullptr) return false;
    }
    bool leaf_last = false;  // the last op pushes a value no operator has taken yet
    for (size_t i = 0; i < p.steps.size(); ++i) {
        const Step& s = p.steps[i];
        const auto step = static_cast<uint32_t>(i);
        switch (s.kind) {
            case Step::Number:
                p.ops.push_back({NumOp::Leaf, 0, step, s.number, nullptr});
                leaf_last = true;
                break;
            case Step::NumVar: {
                const double* slot = number_slot(s.arg);
                if (slot == nullptr) return false;
                p.ops.push_back({NumOp::Leaf, 0, step, 0.0, slot});
                leaf_last = true;
                break;
            }
            default:  // Apply: numeric programs hold nothing else
                if (s.arg == TK_COMMA) break;
                if (s.arg == TK_NOT) {
                    p.ops.push_back({NumOp::Not, s.arg, step, 0.0, nullptr});
                } else if (leaf_last) {
                    NumOp& leaf = p.ops.back();
                    leaf.kind = NumOp::ApplyLeaf;
                    leaf.code = s.arg;
                    leaf.step = step;
                } else {
                    p.ops.push_back({NumOp::Apply, s.arg, step, 0.0, nullptr});
                }
                leaf_last = false;
                break;
        }
    }
    for (NumOp& o : p.ops) {
        if (o.slot == nullptr) o.slot = &o.number;  // a constant
    }
    const size_t n = p.ops.size();
    if (n == 1 && p.ops[0].kind == NumOp::Leaf) p.shape = Shape::Leaf;
    if (n == 2 && p.ops[0].kind == NumOp::Leaf && p.ops[1].kind == NumOp::ApplyLeaf) {
        p.shape = Shape::Binary;
    }
    p.resolved = true;
    return true;
}

inline bool resolve(Program& p) {
    return p.resolved_for == storage_generation() ? p.resolved : make_ops(p);
}

// A resolved numeric program on a private stack, each operator computed as apply_operator
// computes it; what is left goes onto the value stack at the end, except a single value, which
// is handed back (true) for the caller to push or to take as the result. Whatever may report an
// error (a division by zero, a power) first puts the private stack and the operator's right
// operand onto the value stack and goes on there, so the error sees the state a scan would have
// left. Nothing before that can end the run, and programs are replayed only while the run is not
// ending, so the final reduction needs no check of its own.
bool replay_ops(const Program& p, double& single) {
    double stack[kValueStackSize];
    size_t sp = 0;
    for (const NumOp& o : p.ops) {
        double b;
        switch (o.kind) {
            case NumOp::Leaf: stack[sp++] = *o.slot; continue;
            case NumOp::Not: stack[sp - 1] = logical_not(to_uint16(stack[sp - 1])); continue;
            case NumOp::Apply: b = stack[--sp]; break;
            default: b = *o.slot; break;  // ApplyLeaf
        }
        if (!arith(o.code, stack[sp - 1], b, stack[sp - 1])) {
            for (size_t k = 0; k < sp; ++k) push_number(stack[k]);
            push_number(b);
            replay(p, o.step);
            return false;
        }
    }
    if (sp == 1) {
        single = stack[0];
        return true;
    }
    for (size_t k = 0; k < sp; ++k) push_number(stack[k]);
    return false;
}

// replay_ops, the commonest forms computed on the spot. An operator that needs the evaluator
// (a division by zero, a power) leaves them to replay_ops, which starts afresh: nothing has
// happened yet.
inline bool replay_numeric(const Program& p, double& single) {
    const NumOp* o = p.ops.data();
    switch (p.shape) {
        case Shape::Leaf: single = *o[0].slot; return true;
        case Shape::Binary:
            if (arith(o[1].code, *o[0].slot, *o[1].slot, single)) return true;
            break;
        default: break;
    }
    return replay_ops(p, single);
}

// Programs by the address of their stream and their purpose, checked against a copy of its
// bytes, so a stream changed in place or a new one at a reused address is recorded afresh. A line
// of the running listing is compared once in a run.
class ProgramCache {
  public:
    [[gnu::always_inline]] Program* find(std::span<const uint8_t> tokens, Purpose purpose,
                                         StreamPlace place) {
        // Fibonacci hashing: the top bits of the product spread neighbouring addresses.
        auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(tokens.data())) +
                       static_cast<uint64_t>(purpose);
        Program& p = slots_[(address * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
        const bool in_listing = place == StreamPlace::RunningListing;
        const uint32_t run = storage_generation();
        if (p.filled && p.key == tokens.data() && p.purpose == purpose &&
            p.bytes.size() == tokens.size()) {
            if (in_listing && p.verified_for == run) return p.usable ? &p : nullptr;
            if (same_bytes(p.bytes, tokens)) {
                if (in_listing) p.verified_for = run;
                return p.usable ? &p : nullptr;
            }
        }
        return miss(p, tokens, purpose, in_listing ? run : 0);
    }

  private:
    // Out of the way of the hits, which then need few registers.
    [[gnu::noinline]] static Program* miss(Program& p, std::span<const uint8_t> tokens,
                                           Purpose purpose, uint32_t verified_for) {
        if (p.replaying > 0) return nullptr;  // scanned instead
        record(p, tokens, purpose);
        p.verified_for = verified_for;
        return p.usable ? &p : nullptr;
    }

    // Streams are short: eight bytes at a time (the last word overlapping the one before it)
    // beats a library call.
    // Of equal sizes.
    static bool same_bytes(const std::vector<uint8_t>& copy, std::span<const uint8_t> tokens) {
        const size_t n = tokens.size();
        const uint8_t* a = copy.data();
        const uint8_t* b = tokens.data();
        if (n < 8) {
            for (size_t i = 0; i < n; ++i) {
                if (a[i] != b[i]) return false;
            }
            return true;
        }
        auto word = [](const uint8_t* p) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            return w;
        };
        for (size_t i = 0; i + 8 < n; i += 8) {
            if (word(a + i) != word(b + i)) return false;
        }
        return word(a + n - 8) == word(b + n - 8);
    }

    static constexpr int kSlotBits = 9;
    std::array<Program, size_t{1} << kSlotBits> slots_;
};

ProgramCache g_programs;
bool g_use_programs = true;

// The program of tokens, or null when the stream is to be scanned. This and the two below are
// what every line of a running knowledge base costs: they go inline into the entry points.
[[gnu::always_inline]] inline Program* find_program(std::span<const uint8_t> tokens,
                                                    Purpose purpose, StreamPlace place) {
    if (!g_use_programs || tokens.empty() || detail::g_run_stop != RunStop::None) return nullptr;
    return g_programs.find(tokens, purpose, place);
}

[[gnu::always_inline]] inline bool numeric(Program* p) {
    return p != nullptr && p->numeric && resolve(*p);
}

// The value of a numeric program of one of the commonest forms, computed on the spot: false when
// it has another form or its operator needs the evaluator. Nothing else happens, so the value
// stack need not be kept for an expression in progress; at the top level it is emptied, as any
// evaluation leaves it.
[[gnu::always_inline]] inline bool quick_value(const Program& p, double& value) {
    const NumOp* o = p.ops.data();
    switch (p.shape) {
        case Shape::Leaf: value = *o[0].slot; break;
        case Shape::Binary:
            if (!arith(o[1].code, *o[0].slot, *o[1].slot, value)) return false;
            break;
        default: return false;
    }
    if (g_eval.depth == 0) reset_values();
    return true;
}

}  // namespace

namespace {

// An evaluation's outcome: where the scan stopped and, when the caller takes a lone number
// itself, that number (the value stack then stays empty; taking it is the same as popping it).
struct Outcome {
    size_t stopped = 0;
    bool single = false;
    double value = 0.0;
};

// Evaluates tokens, by their program p when there is one.
Outcome run_program(Program* p, std::span<const uint8_t> tokens, bool take_single) {
    reset_values();
    if (p != nullptr) {
        if (!p->numeric || !resolve(*p)) {
            replay(*p);
        } else if (double v; replay_numeric(*p, v)) {
            if (take_single) return {p->end, true, v};
            push_number(v);
        }
        return {p->end, false, 0.0};
    }
    Evaluation e = start(tokens);
    Compute compute;
    scan(compute, e);
    finish(compute, e);
    return {static_cast<size_t>(e.pc - tokens.data()), false, 0.0};
}

Outcome run_tokens(std::span<const uint8_t> tokens, bool take_single) {
    return run_program(find_program(tokens, Purpose::Value, StreamPlace::Anywhere), tokens,
                       take_single);
}

}  // namespace

size_t evaluate(std::span<const uint8_t> tokens) { return run_tokens(tokens, false).stopped; }

uint16_t evaluate_condition(std::span<const uint8_t> tokens, StreamPlace place) {
    Program* p = find_program(tokens, Purpose::Value, place);
    if (double v; numeric(p) && quick_value(*p, v)) return v == 0.0 ? 0 : 1;
    NestGuard guard;
    Outcome r = run_program(p, tokens, true);
    if (r.single) return r.value == 0.0 ? 0 : 1;
    return pop_truth();
}

void execute_assignment(std::span<const uint8_t> tokens, StreamPlace place) {
    size_t at = 0;
    while (at < tokens.size() && tokens[at] == TK_SPACE) ++at;
    // The commonest line of all, "V := number expression", in one look-up.
    if (at < tokens.size() && tokens[at] == TK_NUMVAR) {
        Program* p = find_program(tokens, Purpose::NumberAssignment, place);
        if (numeric(p)) {
            double v;
            if (quick_value(*p, v)) {
                *p->target_slot = v;
                return;
            }
            NestGuard guard;
            reset_values();
            *p->target_slot = replay_numeric(*p, v) ? v : pop_number();
            return;
        }
    }
    NestGuard guard;
    reset_values();
    if (at + 3 > tokens.size()) corrupted_listing();
    const uint8_t code = tokens[at];
    switch (code) {
        case TK_NUMVAR:
        case TK_STRVAR: {
            listing::Variable& v = variable(get_u16le(&tokens[at + 1]), code == TK_STRVAR, false);
            Outcome r = run_tokens(tokens.subspan(past_assign(tokens, at + 3)), code == TK_NUMVAR);
            if (code == TK_NUMVAR) {
                *number_value(v) = r.single ? r.value : pop_number();
            } else {
                store_string(string_value(v), pop_string());
            }
            break;
        }
        case TK_NUMFIELD:
        case TK_STRFIELD: assign_field(tokens, at); break;
        case TK_NUMARRAY:
        case TK_STRARRAY: assign_element(tokens, at, code == TK_STRARRAY); break;
        default: corrupted_listing();
    }
}

Value evaluate_value(std::span<const uint8_t> tokens) {
    NestGuard guard;
    evaluate(tokens);
    Value v;
    if (string_on_top()) {
        v.tag = TAG_STRING;
        store_string(v.text, pop_string());
    } else {
        v.number = pop_number();
    }
    return v;
}

std::span<const uint8_t> code_tokens(const uint8_t* block) { return {block + 2, get_u16le(block)}; }

void set_exact_compare(bool exact) { g_eval.exact = exact; }
bool exact_compare() { return g_eval.exact; }

int compare_strings(const char* a, const char* b) { return expr::compare_text(a, b, g_eval.exact); }

void set_work_area_hooks(const WorkAreaHooks& hooks) { g_eval.hooks = hooks; }

void use_recorded_programs(bool on) { g_use_programs = on; }

void set_power_function(PowerFunction fn) { g_power = fn != nullptr ? fn : plain_pow; }

void set_run_stop(RunStop stop) { detail::g_run_stop = stop; }

void corrupted_listing() {
    plat::con::err("Corrupted listing!\n");
    std::exit(1);
}

}  // namespace zant::runtime
