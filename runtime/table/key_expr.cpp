// Key expressions: an operator-precedence compiler into reverse postfix code, and a recursive
// evaluator that keeps every intermediate value in the engine's work area.
#include "runtime/table/key_expr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "runtime/builtins/soundex.h"
#include "runtime/table/calendar.h"
#include "runtime/table/codepage.h"
#include "runtime/table/dbf.h"
#include "runtime/table/engine.h"

namespace zant::table {

namespace {

using namespace key_code;

// The first 64 bytes of the work area belong to the operator stack; code may not reach them.
constexpr size_t kOperatorStackBytes = 64;
// The longest character value that a constant, a field read or a function result may hold, because
// a character token stores its length in a single byte.
constexpr size_t kMaxConstant = 255;

// The code page of an open table's text; 437 for no table.
CodePage table_codepage(int16_t slot) {
    // Falls back to code page 437 when the slot is not open, so that compiling with no table
    // selected still converts string constants.
    return dbf_is_open(slot) ? engine().tables[slot].codepage : CodePage::Cp437;
}

// Only the ASCII letters a to z are raised, so bytes above 127 in other code pages are left
// unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Matches `word` at position `at` without regard to case; only the source byte is raised, so
// `word` must be given in upper case. Callers pass an `at` that lies within `s`.
bool starts_with_word(std::string_view s, size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (upper(s[at + i]) != word[i]) return false;
    }
    return true;
}

struct Function {
    std::string_view name;
    uint8_t code;
};
// Function names and their codes; call() scans this list and compares names without regard to
// case, so SUBSTR, Substr and substr compile alike.
constexpr Function kFunctions[] = {
    {"STR", kStr},         {"VAL", kVal},           {"IIF", kIif},       {"DATE", kDate},
    {"DTOC", kDtoc},       {"DTOS", kDtos},         {"CTOD", kCtod},     {"TIME", kTime},
    {"RECNO", kRecno},     {"UPPER", kUpper},       {"SUBSTR", kSubstr}, {"DELETED", kDeleted},
    {"SOUNDEX", kSoundex}, {"RECCOUNT", kReccount},
};

// One entry of the operator stack. An entry with precedence kMarker marks an open parenthesis or a
// function argument, and entry 0 is the sentinel {0, 0}.
struct Op {
    uint8_t code;
    int precedence;
};
// Lower than every operator's precedence (3 to 9). unwind() also stops at it explicitly, because
// unwind(0) would otherwise pop across it.
constexpr int kMarker = 2;

// A higher number binds tighter. unwind() pops operators whose precedence is equal or higher, so
// operators of one level group to the left, power included: 2^3^2 is (2^3)^2 = 64.
int precedence_of(uint8_t code) {
    switch (code) {
        case kPow: return 9;
        case kMul:
        case kDiv: return 8;
        case kAdd:
        case kSub: return 7;
        case kAnd: return 4;
        case kOr: return 3;
        default: return 6;  // comparisons
    }
}

// Compiler state: the source, the operator stack and the postfix tokens built so far.
class Compiler {
  public:
    explicit Compiler(std::string_view text) : s_(text) {}

    // Parses the whole text with the sentinel at the bottom of the stack. Text left over after the
    // top-level expression, for example an unmatched ")", is reported as an incomplete expression.
    bool run(CompiledKey& out) {
        stack_[0] = {0, 0};
        depth_ = 1;
        if (!expression()) return false;
        skip_blanks();
        if (pos_ < s_.size() || depth_ != 1) return fail(kErrIncompleteExpr);
        // Header: the table and the source text, then the tokens in reverse order.
        CompiledKey code;
        // The slot is stored as a double so that the header starts like a numeric token, with
        // kNumber at byte 0 and the value at bytes 1 to 8; code_start() and expr_table() depend on
        // this layout.
        double table = dbf_current_slot();
        code.push_back(kNumber);
        uint8_t bytes[8];
        std::memcpy(bytes, &table, 8);
        code.insert(code.end(), bytes, bytes + 8);
        // The source is clipped to 254 bytes so that its length plus the terminating zero fits in
        // the byte at offset 10.
        size_t text_len = std::min<size_t>(s_.size(), 254);
        code.push_back(kChar);
        code.push_back(static_cast<uint8_t>(text_len + 1));
        code.insert(code.end(), s_.begin(), s_.begin() + static_cast<ptrdiff_t>(text_len));
        code.push_back(0);
        // Reversing the postfix tokens puts the root operator first and each operator's right
        // operand before its left one. "A+1" is emitted as A, 1, + and stored as +, 1, A, which is
        // the order that Evaluator::binary reads them.
        for (size_t i = tokens_.size(); i-- > 0;) {
            code.insert(code.end(), tokens_[i].begin(), tokens_[i].end());
        }
        out = std::move(code);
        return true;
    }

  private:
    // Reports the error with the clipped source and returns false, so that every parsing step can
    // end with `return fail(...)`.
    bool fail(int error) {
        db_error(error, {source()});
        return false;
    }
    std::string_view source() const { return s_.substr(0, std::min<size_t>(s_.size(), 254)); }

    // Every byte up to and including the space, control characters too, counts as blank.
    void skip_blanks() {
        while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') ++pos_;
    }

    // Collects one token: the code bytes, then `n` raw bytes from `data`. The running code size
    // plus the 64 bytes kept for the operator stack must fit in the work area, which is where the
    // evaluator builds its results.
    bool emit(std::initializer_list<uint8_t> bytes, const void* data = nullptr, size_t n = 0) {
        std::vector<uint8_t> t(bytes);
        if (data != nullptr) {
            const auto* p = static_cast<const uint8_t*>(data);
            t.insert(t.end(), p, p + n);
        }
        code_bytes_ += t.size();
        if (code_bytes_ + kOperatorStackBytes > engine().work_area.size()) {
            return fail(kErrOverflow);
        }
        tokens_.push_back(std::move(t));
        return true;
    }

    // The stack holds 32 entries (64 / 2), counting the sentinel and one marker for each open
    // parenthesis or argument.
    bool push(Op op) {
        if (depth_ >= static_cast<int>(kOperatorStackBytes / 2)) return fail(kErrOverflow);
        stack_[depth_++] = op;
        return true;
    }
    // Moves operators above the nearest marker (or with at least `precedence`) to the output.
    bool unwind(int precedence) {
        // Pops tighter or equal operators. For "1+2*3", reading * calls unwind(8), which leaves +
        // (7) on the stack; at the end unwind(0) emits * and then +, giving 1 2 3 * +.
        while (depth_ > 1 && stack_[depth_ - 1].precedence >= precedence &&
               stack_[depth_ - 1].precedence != kMarker) {
            if (!emit({stack_[--depth_].code})) return false;
        }
        return true;
    }

    // A (sub)expression up to the end of the text, ")" or ",". A function argument also ends
    // where no operator follows its operand, so that the call reports what it expected there.
    bool expression(bool argument = false) {
        // Alternates operand and operator; each new operator first flushes those that bind at
        // least as tightly, then waits on the stack for its right operand.
        for (;;) {
            if (!operand()) return false;
            skip_blanks();
            // The closing ")" or "," is left in place for operand() or call() to consume;
            // everything pushed since the enclosing marker is emitted first.
            if (pos_ >= s_.size() || s_[pos_] == ')' || s_[pos_] == ',') return unwind(0);
            uint8_t code = 0;
            // Inside a function argument, text such as "X Y" ends the argument at X, so call()
            // then reports a missing comma rather than an unknown operator.
            if (!read_operator(code)) return argument ? unwind(0) : fail(kErrUnknownOperator);
            int precedence = precedence_of(code);
            if (!unwind(precedence)) return false;
            if (!push({code, precedence})) return false;
        }
    }

    // pos_ advances only when an operator is recognised. "**" and "^" both mean power, "#" and
    // "<>" both mean not equal, and "$" means contains.
    bool read_operator(uint8_t& code) {
        char c = s_[pos_];
        char next = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
        size_t len = 1;
        switch (c) {
            case '+': code = kAdd; break;
            case '-': code = kSub; break;
            case '*':
                if (next == '*') {
                    code = kPow;
                    len = 2;
                } else {
                    code = kMul;
                }
                break;
            case '/': code = kDiv; break;
            case '^': code = kPow; break;
            case '=': code = kEq; break;
            case '#': code = kNe; break;
            case '$': code = kContains; break;
            case '>':
                if (next == '=') {
                    code = kGe;
                    len = 2;
                } else {
                    code = kGt;
                }
                break;
            case '<':
                if (next == '=') {
                    code = kLe;
                    len = 2;
                } else if (next == '>') {
                    code = kNe;
                    len = 2;
                } else {
                    code = kLt;
                }
                break;
            case '.':
                if (starts_with_word(s_, pos_, ".AND.")) {
                    code = kAnd;
                    len = 5;
                } else if (starts_with_word(s_, pos_, ".OR.")) {
                    code = kOr;
                    len = 4;
                } else
                    return false;  // .NOT. applies to an operand only
                break;
            default: return false;
        }
        pos_ += len;
        return true;
    }

    // A decimal real at pos_ (sign, digits, a point unless it begins .AND./.OR./.NOT.,
    // digits, exponent); the length read, 0 when none.
    size_t number_length(size_t at) const {
        // `digits` counts the digits on both sides of the point, so a lone sign or point yields 0.
        // "1.5e3" reads 5 bytes; in "1e" the exponent has no digits and only 1 byte is read; in
        // "3.AND." the point is left for the operator.
        size_t i = at;
        auto digit = [&](size_t k) { return k < s_.size() && s_[k] >= '0' && s_[k] <= '9'; };
        if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
        size_t digits = 0;
        while (digit(i)) {
            ++i;
            ++digits;
        }
        if (i < s_.size() && s_[i] == '.' && !starts_with_word(s_, i, ".AND.") &&
            !starts_with_word(s_, i, ".OR.") && !starts_with_word(s_, i, ".NOT.")) {
            ++i;
            while (digit(i)) {
                ++i;
                ++digits;
            }
        }
        if (digits == 0) return 0;
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            size_t j = i + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            if (digit(j)) {
                while (digit(j)) ++j;
                i = j;
            }
        }
        return i - at;
    }

    // The text is converted by fld2dbl and the 8 bytes of the double follow the kNumber code.
    bool number_constant(size_t at, size_t len) {
        std::string text(s_.substr(at, len));
        double v = fld2dbl(text.c_str(), text.size());
        return emit({kNumber}, &v, 8);
    }

    // Reads one operand: a parenthesised expression, a logical constant, .NOT. with its operand, a
    // number, a quoted string, or a name.
    bool operand() {
        skip_blanks();
        if (pos_ >= s_.size()) return fail(kErrIncompleteExpr);
        char c = s_[pos_];
        // The marker keeps the inner expression's unwind(0) from emitting operators of the outer
        // one. After the inner expression the marker is on top of the stack, so --depth_ removes
        // it.
        if (c == '(') {
            ++pos_;
            if (!push({0, kMarker})) return false;
            if (!expression()) return false;
            skip_blanks();
            if (pos_ >= s_.size() || s_[pos_] != ')') return fail(kErrParenMissing);
            ++pos_;
            --depth_;
            return true;
        }
        // .NOT. takes only the single operand after it and is emitted after that operand, so
        // ".NOT. A .AND. B" means (.NOT. A) .AND. B.
        if (c == '.') {
            if (starts_with_word(s_, pos_, ".TRUE.")) {
                pos_ += 6;
                return emit({kTrue});
            }
            if (starts_with_word(s_, pos_, ".FALSE.")) {
                pos_ += 7;
                return emit({kFalse});
            }
            if (starts_with_word(s_, pos_, ".T.")) {
                pos_ += 3;
                return emit({kTrue});
            }
            if (starts_with_word(s_, pos_, ".F.")) {
                pos_ += 3;
                return emit({kFalse});
            }
            if (starts_with_word(s_, pos_, ".NOT.")) {
                pos_ += 5;
                if (!operand()) return false;
                return emit({kNot});
            }
        }
        // A leading sign is read as part of a number, so "-5" is a constant, while "-A" fails as
        // an unknown value because no unary minus exists for other operands.
        if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
            size_t len = number_length(pos_);
            if (len == 0) return fail(kErrUnknownValue);
            size_t at = pos_;
            pos_ += len;
            return number_constant(at, len);
        }
        // A string ends at the next matching quote, and there is no escape, so 'it"s' is one
        // constant. Its bytes are converted from code page 437 to the current table's code page
        // before being stored after kChar and the length byte.
        if (c == '\'' || c == '"') {
            size_t end = s_.find(c, pos_ + 1);
            if (end == std::string_view::npos) return fail(kErrUnterminated);
            size_t len = end - pos_ - 1;
            if (len > kMaxConstant) return fail(kErrOverflow);
            uint8_t n = static_cast<uint8_t>(len);
            // Keys are in the table's code page, so constants compare with its bytes.
            std::vector<uint8_t> text(s_.begin() + static_cast<ptrdiff_t>(pos_) + 1,
                                      s_.begin() + static_cast<ptrdiff_t>(end));
            (void)codepage_from_437(table_codepage(dbf_current_slot()), text.data(), len);
            if (!emit({kChar, n}, text.data(), len)) return false;
            pos_ = end + 1;
            return true;
        }
        if (is_name_char(c)) return name();
        return fail(kErrUnknownValue);
    }

    size_t name_end(size_t at) const {
        while (at < s_.size() && is_name_char(s_[at])) ++at;
        return at;
    }

    // A name followed, after any blanks, by "(" is a function call. "alias->field" resolves the
    // field in the named table, and a bare name resolves in the current table. A word that is not
    // a field but reads in full as a number becomes a numeric constant.
    bool name() {
        size_t start = pos_;
        size_t end = name_end(pos_);
        std::string_view word = s_.substr(start, end - start);
        pos_ = end;
        size_t after = end;
        while (after < s_.size() && static_cast<unsigned char>(s_[after]) <= ' ') ++after;
        if (after < s_.size() && s_[after] == '(') {
            pos_ = after + 1;
            return call(word);
        }
        int16_t table = dbf_current_slot();
        std::string_view field = word;
        // An alias with an empty or unknown field name is reported as an unknown value, and an
        // unknown alias as a missing table.
        if (s_.substr(end, 2) == "->") {
            table = dbf_find(word);
            if (table < 0) return fail(kErrNoTableInExpr);
            size_t fstart = end + 2;
            size_t fend = name_end(fstart);
            field = s_.substr(fstart, fend - fstart);
            pos_ = fend;
            int32_t ref = field_ref(table, field);
            if (ref < 0) return fail(kErrUnknownValue);
            return emit({kField}, &ref, 4);
        }
        int32_t ref = table >= 0 ? field_ref(table, field) : -1;
        if (ref >= 0) return emit({kField}, &ref, 4);
        size_t len = number_length(start);
        if (len == word.size()) return number_constant(start, len);
        return fail(kErrUnknownValue);
    }

    // Packs the slot into the high 16 bits and the field index into the low 16: field 5 of slot 2
    // gives 0x00020005. Names longer than 10 bytes cannot match, and a match must cover the whole
    // name without regard to case.
    static int32_t field_ref(int16_t table, std::string_view name) {
        if (name.empty() || name.size() > 10 || !dbf_is_open(table)) return -1;
        const TableSlot& t = engine().tables[table];
        for (size_t i = 0; i < t.fields.size(); ++i) {
            const char* fname = t.fields[i].name.data();
            if (std::strlen(fname) == name.size() &&
                block_compare_nocase(fname, name.data(), name.size()) == 0) {
                return (static_cast<int32_t>(table) << 16) | static_cast<int32_t>(i);
            }
        }
        return -1;
    }

    // Names longer than 9 bytes are rejected without searching. Each argument is parsed under its
    // own marker, so its operators cannot pop those of the caller. The argument count follows the
    // function code in the token, and "DATE()" has a count of 0.
    bool call(std::string_view word) {
        uint8_t code = 0;
        if (word.size() <= 9) {
            for (const Function& f : kFunctions) {
                if (f.name.size() == word.size() &&
                    block_compare_nocase(f.name.data(), word.data(), word.size()) == 0) {
                    code = f.code;
                }
            }
        }
        if (code == 0) return fail(kErrUnknownFunction);
        int count = 0;
        skip_blanks();
        if (pos_ < s_.size() && s_[pos_] == ')') {
            ++pos_;
        } else {
            for (;;) {
                if (!push({0, kMarker})) return false;
                if (!expression(true)) return false;
                --depth_;
                ++count;
                skip_blanks();
                if (pos_ >= s_.size()) return fail(kErrParenMissing);
                if (s_[pos_] == ')') {
                    ++pos_;
                    break;
                }
                if (s_[pos_] != ',') return fail(kErrExpectingComma);
                ++pos_;
            }
        }
        // The count must fit in the byte stored after the function code.
        if (count > 255) return fail(kErrOverflow);
        return emit({code, static_cast<uint8_t>(count)});
    }

    std::string_view s_;
    size_t pos_ = 0;
    // Entry 0 is the sentinel pushed by run(); depth_ counts the entries in use.
    std::array<Op, kOperatorStackBytes / 2> stack_{};
    int depth_ = 0;
    std::vector<std::vector<uint8_t>> tokens_;
    size_t code_bytes_ = 0;
};

// ---- evaluation ----------------------------------------------------------------------------

struct Value {
    // Type letter and size of a result in the work area: 'N' is an 8-byte double, 'L' a 2-byte
    // int16 (0 or 1), 'C' and 'D' are raw bytes, with dates held as 8 bytes of YYYYMMDD text.
    char type = 'C';
    size_t length = 0;
};

// Reads the prefix-ordered code recursively. Each call writes its result at offset `at`; operands
// are built above it and then overwritten by the result, so the final value ends at offset 0 of
// the work area.
class Evaluator {
  public:
    Evaluator(const CompiledKey& key, size_t code_start)
        : key_(key),
          pc_(code_start),
          wa_(engine().work_area.data()),
          cap_(engine().work_area.size()) {}

    bool run(Value& v) { return eval(0, v); }

    std::string source() const { return expr_source(key_); }

  private:
    // Type errors carry an "Expression:" label before the source; other errors report the source
    // alone.
    bool fail(int error) {
        std::string text = source();
        if (error == kErrWrongType) {
            db_error(error, {"Expression:", text});
        } else {
            db_error(error, {text});
        }
        return false;
    }
    // Written as a subtraction so that `at + n` cannot overflow.
    bool room(size_t at, size_t n) {
        if (at > cap_ || cap_ - at < n) return fail(kErrOverflow);
        return true;
    }
    // Running past the end of the code means a damaged key and is reported as a null expression.
    bool byte(uint8_t& b) {
        if (pc_ >= key_.size()) return fail(kErrNullExpr);
        b = key_[pc_++];
        return true;
    }
    double num_at(size_t at) const {
        double v;
        std::memcpy(&v, wa_ + at, 8);
        return v;
    }
    bool put_num(size_t at, double v, Value& out) {
        if (!room(at, 8)) return false;
        std::memcpy(wa_ + at, &v, 8);
        out = {'N', 8};
        return true;
    }
    bool put_bool(size_t at, bool b, Value& out) {
        if (!room(at, 2)) return false;
        int16_t v = b ? 1 : 0;
        std::memcpy(wa_ + at, &v, 2);
        out = {'L', 2};
        return true;
    }
    bool bool_at(size_t at) const {
        int16_t v;
        std::memcpy(&v, wa_ + at, 2);
        return v != 0;
    }

    // A token's first byte chooses its kind. Constants carry their value inline: 8 bytes for a
    // number, and a length byte followed by the bytes for text. .NOT. evaluates its operand in
    // place and then overwrites it.
    bool eval(size_t at, Value& out) {
        uint8_t code = 0;
        if (!byte(code)) return false;
        switch (code) {
            case kTrue:
            case kFalse: return put_bool(at, code == kTrue, out);
            case kNumber: {
                if (key_.size() - pc_ < 8) return fail(kErrNullExpr);
                double v;
                std::memcpy(&v, key_.data() + pc_, 8);
                pc_ += 8;
                return put_num(at, v, out);
            }
            case kChar: {
                uint8_t n = 0;
                if (!byte(n)) return false;
                if (key_.size() - pc_ < n) return fail(kErrNullExpr);
                if (!room(at, n)) return false;
                std::memcpy(wa_ + at, key_.data() + pc_, n);
                pc_ += n;
                out = {'C', n};
                return true;
            }
            case kField: return field(at, out);
            case kNot: {
                Value a;
                if (!eval(at, a)) return false;
                if (a.type != 'L') return fail(kErrWrongType);
                return put_bool(at, !bool_at(at), out);
            }
            default: break;
        }
        // Binary operators are taken as the codes from kAdd to kContains, and functions as those
        // from kDate to kSoundex except 30.
        if (code >= kAdd && code <= kContains) return binary(code, at, out);
        if (code >= kDate && code <= kSoundex && code != 30) return function(code, at, out);
        return fail(kErrNullExpr);
    }

    // Reads the field from the current record buffer of its table.
    bool field(size_t at, Value& out) {
        if (key_.size() - pc_ < 4) return fail(kErrNullExpr);
        int32_t ref;
        std::memcpy(&ref, key_.data() + pc_, 4);
        pc_ += 4;
        auto table = static_cast<int16_t>(ref >> 16);
        size_t index = static_cast<size_t>(ref & 0xFFFF);
        // The table of a field may have been closed since the key was compiled.
        if (!dbf_is_open(table) || index >= engine().tables[table].fields.size()) {
            return fail(kErrNoTableInExpr);
        }
        TableSlot& t = engine().tables[table];
        const FieldDesc& f = t.fields[index];
        const uint8_t* p = t.record() + f.offset;
        switch (f.type) {
            case 'C':
            case 'D': {
                // Character fields are clipped to 255 bytes, and dates are always 8 bytes.
                size_t n = std::min<size_t>(f.length, kMaxConstant);
                if (f.type == 'D') n = 8;
                if (!room(at, n)) return false;
                std::memcpy(wa_ + at, p, n);
                // A field of another table comes into the code page of the key's own table.
                if (f.type == 'C') {
                    (void)codepage_convert(t.codepage, table_codepage(expr_table(key_)), wa_ + at,
                                           n);
                }
                out = {f.type, n};
                return true;
            }
            case 'L': {
                char c = static_cast<char>(p[0]);
                // Only T, t, Y and y are true; any other byte, a blank included, is false.
                return put_bool(at, c == 'T' || c == 't' || c == 'Y' || c == 'y', out);
            }
            case 'N':
            case 'F': return put_num(at, fld2dbl(reinterpret_cast<const char*>(p), f.length), out);
            default: return fail(kErrUnknownValue);
        }
    }

    // The right operand comes first in the code, so it is evaluated at `at` and the left one
    // directly above it at `lat`.
    bool binary(uint8_t code, size_t at, Value& out) {
        Value r, l;
        if (!eval(at, r)) return false;
        size_t lat = at + r.length;
        if (!eval(lat, l)) return false;
        if (code == kAnd || code == kOr) {
            if (l.type != 'L' || r.type != 'L') return fail(kErrWrongType);
            bool a = bool_at(lat), b = bool_at(at);
            return put_bool(at, code == kAnd ? (a && b) : (a || b), out);
        }
        if (code >= kGe && code <= kContains) return compare(code, at, r, lat, l, out);
        if (l.type == 'N' && r.type == 'N') {
            double a = num_at(lat), b = num_at(at), v = 0;
            switch (code) {
                case kAdd: v = a + b; break;
                case kSub: v = a - b; break;
                case kMul: v = a * b; break;
                // Division by zero yields 0 instead of infinity or NaN.
                case kDiv: v = b == 0 ? 0 : a / b; break;
                default: v = std::pow(a, b); break;
            }
            return put_num(at, v, out);
        }
        // "+" joins two strings. "-" moves the left operand's trailing blanks to the end: "AB  " -
        // "CD" gives "ABCD  ", and "AB  " + "CD" gives "AB  CD"; both have length 6.
        if (l.type == 'C' && r.type == 'C' && (code == kAdd || code == kSub)) {
            size_t total = l.length + r.length;
            if (total > kMaxConstant) return fail(kErrOverflow);
            // The right bytes are saved first, because moving the left operand down to `at`
            // overwrites them.
            uint8_t right[kMaxConstant];
            std::memcpy(right, wa_ + at, r.length);
            size_t keep = l.length;
            if (code == kSub) {
                while (keep > 0 && wa_[lat + keep - 1] == ' ') --keep;
            }
            std::memmove(wa_ + at, wa_ + lat, keep);
            std::memcpy(wa_ + at + keep, right, r.length);
            std::memset(wa_ + at + keep + r.length, ' ', l.length - keep);
            out = {'C', total};
            return true;
        }
        return fail(kErrWrongType);
    }

    // Both sides must have the same type, and logical values cannot be ordered.
    bool compare(uint8_t code, size_t at, Value r, size_t lat, Value l, Value& out) {
        if (l.type != r.type || l.type == 'L') return fail(kErrWrongType);
        const CompareSet& cs = engine().compare;
        // "l $ r" asks whether the left text occurs in the right text, trying each start position;
        // an empty left operand is always found. The first byte is compared exactly, and the rest
        // uses the engine's comparison.
        if (code == kContains) {
            if (l.type != 'C') return fail(kErrWrongType);
            bool found = l.length == 0;
            for (size_t i = 0; !found && i + l.length <= r.length; ++i) {
                found = wa_[at + i] == wa_[lat] && cs.block(wa_ + at + i, wa_ + lat, l.length) == 0;
            }
            return put_bool(at, found, out);
        }
        int c;
        if (l.type == 'N') {
            double a = num_at(lat), b = num_at(at);
            c = a < b ? -1 : (a > b ? 1 : 0);
        } else {
            // Strings compare only over the shorter length, so "AB" = "ABC" is true. Dates compare
            // as YYYYMMDD text, which follows calendar order.
            c = cs.block(wa_ + lat, wa_ + at, std::min(l.length, r.length));
        }
        bool v = false;
        switch (code) {
            case kGe: v = c >= 0; break;
            case kLe: v = c <= 0; break;
            case kGt: v = c > 0; break;
            case kLt: v = c < 0; break;
            case kEq: v = c == 0; break;
            default: v = c != 0; break;
        }
        return put_bool(at, v, out);
    }

    // Uses memmove because the text may already lie in the work area, overlapping the destination.
    bool put_text(size_t at, const char* text, size_t n, char type, Value& out) {
        if (!room(at, n)) return false;
        std::memmove(wa_ + at, text, n);
        out = {type, n};
        return true;
    }

    // The last argument comes first in the code, so arguments are evaluated from the last down,
    // each above the previous one. Only the first three are kept; the first argument of a
    // one-argument call lies at `at` itself.
    bool function(uint8_t code, size_t at, Value& out) {
        if (!room(at, 10)) return false;
        uint8_t count = 0;
        if (!byte(count)) return false;
        Value args[3];
        size_t pos[3] = {at, at, at};
        size_t next = at;
        for (int i = count - 1; i >= 0; --i) {
            Value v;
            if (!eval(next, v)) return false;
            if (i < 3) {
                args[i] = v;
                pos[i] = next;
            }
            next += v.length;
        }
        // Requires at least `n` arguments and checks the type of each present argument against
        // `types`, where '?' accepts any type. STR(x) therefore checks only x.
        auto need = [&](int n, std::initializer_list<char> types) {
            if (count < n) return false;
            int i = 0;
            for (char t : types) {
                if (i < count && t != '?' && args[i].type != t) return false;
                ++i;
            }
            return true;
        };
        // The current slot here is the key's table, because expr_eval selects it for the duration
        // of the evaluation.
        TableSlot* table =
            dbf_is_open(dbf_current_slot()) ? &engine().tables[dbf_current_slot()] : nullptr;
        switch (code) {
            case kDate:
            case kTime: {
                plat::clock::DateTime now = plat::clock::now();
                char text[16];
                if (code == kDate) {
                    // DATE gives YYYYMMDD text of type 'D', and TIME gives HH:MM:SS as 8
                    // characters.
                    std::snprintf(text, sizeof text, "%04d%02d%02d", now.y % 10000, now.mo % 100,
                                  now.d % 100);
                    return put_text(at, text, 8, 'D', out);
                }
                std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.h % 100, now.mi % 100,
                              now.s % 100);
                return put_text(at, text, 8, 'C', out);
            }
            // DTOC and DTOS both return the 8 date bytes unchanged, as characters.
            case kDtoc:
            case kDtos:
                if (!need(1, {'D'})) return fail(kErrWrongType);
                std::memmove(wa_ + at, wa_ + pos[0], 8);
                out = {'C', 8};
                return true;
            // Takes the first 8 characters, padded with blanks, as a date without checking them.
            case kCtod: {
                if (!need(1, {'C'})) return fail(kErrWrongType);
                char text[8];
                std::memset(text, ' ', 8);
                std::memcpy(text, wa_ + pos[0], std::min<size_t>(8, args[0].length));
                return put_text(at, text, 8, 'D', out);
            }
            case kRecno: {
                double r = table ? table->current_record : 0;
                return put_num(at, r, out);
            }
            case kReccount: return put_num(at, table ? dbf_reccount() : 0, out);
            case kDeleted: return put_bool(at, table && table->record()[0] == '*', out);
            case kStr: {
                if (!need(1, {'N', 'N', 'N'})) return fail(kErrWrongType);
                // Width defaults to 10 and decimals to 2. A width of 0 or less gives an empty
                // string, and decimals outside 1 to 99 become 0.
                double width = count >= 2 ? num_at(pos[1]) : 10;
                double decimals = count >= 3 ? num_at(pos[2]) : 2;
                if (!(width > 0)) return put_text(at, "", 0, 'C', out);
                if (width > kMaxConstant) return fail(kErrOverflow);
                int w = static_cast<int>(width);
                int d = decimals > 0 && decimals < 100 ? static_cast<int>(decimals) : 0;
                char text[kMaxConstant];
                format_numeric_field(num_at(pos[0]), text, w, d);
                return put_text(at, text, static_cast<size_t>(w), 'C', out);
            }
            case kVal: {
                if (!need(1, {'C'})) return fail(kErrWrongType);
                return put_num(
                    at, fld2dbl(reinterpret_cast<const char*>(wa_ + pos[0]), args[0].length), out);
            }
            // Start is 1-based and clamped to 1 through the length, the count to 0 through the
            // length, and the count then cut at the end of the text: SUBSTR("ABCDE", 4, 5) gives
            // "DE", and a start of 0 counts as 1.
            case kSubstr: {
                if (!need(3, {'C', 'N', 'N'})) return fail(kErrWrongType);
                long len = static_cast<long>(args[0].length);
                double sd = num_at(pos[1]), cd = num_at(pos[2]);
                double dl = static_cast<double>(len);
                long start = sd < 1 ? 1 : (sd > dl ? len : static_cast<long>(sd));
                long n = cd < 1 || len == 0 ? 0 : (cd > dl ? len : static_cast<long>(cd));
                if (start + n - 1 > len) n = len - start + 1;
                if (n < 0) n = 0;
                char text[kMaxConstant];
                if (n > 0) std::memcpy(text, wa_ + pos[0] + start - 1, static_cast<size_t>(n));
                return put_text(at, text, static_cast<size_t>(n), 'C', out);
            }
            // Both branches have already been evaluated and must have the same type. The chosen
            // one is copied aside because it may overlap `at`.
            case kIif: {
                if (!need(3, {'L', '?', '?'}) || args[1].type != args[2].type)
                    return fail(kErrWrongType);
                int pick = bool_at(pos[0]) ? 1 : 2;
                uint8_t copy[kMaxConstant];
                std::memcpy(copy, wa_ + pos[pick], args[pick].length);
                return put_text(at, reinterpret_cast<const char*>(copy), args[pick].length,
                                args[pick].type, out);
            }
            // With a single argument pos[0] equals `at`, so the text is raised in place.
            case kUpper: {
                if (!need(1, {'C'})) return fail(kErrWrongType);
                for (size_t i = 0; i < args[0].length; ++i) {
                    wa_[at + i] = static_cast<uint8_t>(upper(static_cast<char>(wa_[pos[0] + i])));
                }
                out = {'C', args[0].length};
                return true;
            }
            // The argument is copied into a null-terminated buffer, and the result's length is
            // whatever builtins::soundex wrote.
            case kSoundex: {
                if (!need(1, {'C'})) return fail(kErrWrongType);
                char text[kMaxConstant + 1];
                std::memcpy(text, wa_ + pos[0], args[0].length);
                text[args[0].length] = '\0';
                char code4[5];
                builtins::soundex(text, code4);
                return put_text(at, code4, std::strlen(code4), 'C', out);
            }
            default: return fail(kErrNullExpr);
        }
    }

    const CompiledKey& key_;
    size_t pc_;
    uint8_t* wa_;
    size_t cap_;
};

// The offset of the code after the header, or 0 for a damaged key.
size_t code_start(const CompiledKey& key) {
    // The header is 11 bytes: kNumber with 8 bytes, kChar, and a length byte covering the source
    // and its trailing zero. For the source "A+1" key[10] is 4, so the code starts at 15.
    if (key.size() < 11 || key[0] != kNumber || key[9] != kChar) return 0;
    size_t start = 11 + key[10];
    return start <= key.size() ? start : 0;
}

}  // namespace

double KeyValue::number() const {
    double v = 0;
    // Yields 0 unless at least 8 bytes are present to hold a double.
    if (data != nullptr && length >= 8) std::memcpy(&v, data, 8);
    return v;
}

bool expr_compile(std::string_view text, CompiledKey& out) {
    // The work area must be larger than the 64 bytes kept for the operator stack, or no code could
    // fit.
    if (engine().work_area.size() <= kOperatorStackBytes) {
        db_error(kErrOverflow, {text});
        return false;
    }
    Compiler c(text);
    return c.run(out);
}

std::string expr_source(const CompiledKey& key) {
    // The length byte counts the terminating zero, which is dropped from the result.
    if (code_start(key) == 0 || key[10] == 0) return {};
    return std::string(reinterpret_cast<const char*>(key.data() + 11), key[10] - 1);
}

int16_t expr_table(const CompiledKey& key) {
    // The slot is the double stored at bytes 1 to 8, truncated to int16.
    if (key.size() < 9) return -1;
    double v;
    std::memcpy(&v, key.data() + 1, 8);
    return static_cast<int16_t>(v);
}

bool expr_eval(const CompiledKey& key, KeyValue& out) {
    size_t start = code_start(key);
    // A key that is nothing but a header has no code to run and is reported as a null expression.
    if (start == 0 || start >= key.size()) {
        db_error(kErrNullExpr);
        return false;
    }
    int16_t table = expr_table(key);
    if (!dbf_is_open(table)) {
        db_error(kErrNoTableInExpr, {expr_source(key)});
        return false;
    }
    // The key's table is selected while evaluating, so that RECNO, RECCOUNT and DELETED refer to
    // it. The previous selection is restored whether or not evaluation succeeds.
    int16_t previous = dbf_select(table);
    Evaluator ev(key, start);
    Value v;
    bool ok = ev.run(v);
    engine().current = previous;
    if (!ok) return false;
    out.type = v.type;
    out.length = v.length;
    // The result points at offset 0 of the work area and stays valid only until the work area is
    // next used.
    out.data = engine().work_area.data();
    // A zero is placed after a character result when it fits, so that the text can also be read as
    // a C string.
    if (v.type == 'C' && v.length < engine().work_area.size()) engine().work_area[v.length] = 0;
    return true;
}

}  // namespace zant::table
