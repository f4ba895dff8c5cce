// The expression compiler: a scanning pass that writes the stream and records each token's class
// and position, then a checking pass of mutually recursive rules over the classes. Every error
// ends the call: the rules return false up to the entry point, which leaves no result.
#include "common/expr/compiler.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/expr/functions.h"
#include "common/expr/operators.h"
#include "common/messages/toolkit.h"

namespace zant::expr {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The sign is compared as a char, so it matches bytes read from source_ whether char is signed or
// not.
constexpr char kDivisionSign = static_cast<char>(246);  // code page 437

}  // namespace

// ---------------------------------------------------------------------------------------------
// Errors

bool Compiler::fail_at(int number, size_t column) {
    // Records the error and always returns false, so a rule can return fail_at(...) directly and
    // the false travels up to the entry point.
    error_.number = number;
    error_.column = column;
    // Creating a variable failed: the message box's out-of-memory message.
    if (number == ui::msg::kOutOfMemory)
        error_.text = ui::find_text(ui::kToolkitMessages, number);
    else
        error_.text = compiler_message(number);
    // With show_errors_ off, as during the silent numeric try in args, the error is recorded but
    // not marked shown, and error_column_ keeps its earlier value.
    error_shown_ = show_errors_;
    if (show_errors_) error_column_ = column;
    return false;
}

// fail_at sets the number and column; the text is then replaced and gets the name, e.g. "Unknown
// symbol : FOO".
bool Compiler::fail_unknown(std::string_view name, size_t column) {
    fail_at(kErrUnknownSymbol, column);
    error_.text = "Unknown symbol : ";
    error_.text += name;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Scanning pass

bool Compiler::emit(uint8_t b) {
    // The stream holds at most kCodeBufferBytes (138) bytes; an overflow is reported at the column
    // of the token being written.
    if (stream_len_ >= kCodeBufferBytes) return fail_at(kErrTokenStackOverflow, token_start_);
    stream_[stream_len_++] = b;
    return true;
}

// Low byte first, the order get_u16le reads.
bool Compiler::emit16(uint16_t v) {
    return emit(static_cast<uint8_t>(v)) && emit(static_cast<uint8_t>(v >> 8));
}

// The text is followed by its NUL, the form read_token expects for text operands.
bool Compiler::emit_text(std::string_view text) {
    for (char c : text)
        if (!emit(static_cast<uint8_t>(c))) return false;
    return emit(0);
}

// classes_, positions_ and token_vars_ are parallel arrays indexed by token number; the checking
// pass reads only these, never the stream. A column fits a byte because the source is at most 79
// characters. var is a variable number, or -1 for a token that names no existing variable.
bool Compiler::record(TokenClass c, int32_t var) {
    if (token_count_ >= kCodeBufferBytes) return fail_at(kErrTokenStackOverflow, token_start_);
    classes_[token_count_] = c;
    positions_[token_count_] = static_cast<uint8_t>(token_start_);
    token_vars_[token_count_] = var;
    ++token_count_;
    return true;
}

// Reads an identifier at `pos`: a letter, then letters, digits and "_", then an optional "$".
bool Compiler::read_name(size_t pos, size_t& end) {
    // A text that does not start with a letter yields an empty name and success; both callers test
    // for the letter first. The length limit counts the trailing "$".
    end = pos;
    if (!is_letter(source_[end])) return true;
    while (is_name_char(source_[end])) ++end;
    if (source_[end] == '$') ++end;
    if (end - pos > kMaxNameLength) return fail_at(kErrIllegalVariableName, pos);
    return true;
}

std::string_view Compiler::name_at(size_t pos) const {
    // Re-reads a name from its recorded column with no length check, so pos must be where a name
    // begins. The "$" is kept: column 0 of "A$+B$" gives "A$".
    size_t end = pos;
    while (is_name_char(source_[end])) ++end;
    if (source_[end] == '$') ++end;
    return std::string_view(source_.data() + pos, end - pos);
}

bool Compiler::scan() {
    // Stops at the first ";" or at the end of the text; nothing after a ";" is scanned.
    bool end = false;
    while (!end)
        if (!scan_token(end)) return false;
    return true;
}

bool Compiler::scan_token(bool& end) {
    // Each space becomes its own TK_SPACE byte in the stream but gets no class, so the checking
    // pass never sees spaces.
    while (source_[scan_pos_] == ' ') {
        token_start_ = scan_pos_;
        if (!emit(TK_SPACE)) return false;
        ++scan_pos_;
    }
    token_start_ = scan_pos_;
    // Holds the stream offset of the token's first byte, after its spaces; check_nesting maps an
    // overflow offset back to a token through it.
    if (token_count_ < kCodeBufferBytes)
        stream_offsets_[token_count_] = static_cast<uint8_t>(stream_len_);
    // Reads past the text land on the zero padding that prepare writes, so a look-ahead at
    // scan_pos_ + 1 sees '\0' at the end.
    char c = source_[scan_pos_];
    if (is_digit(c) || c == '.') return scan_number();
    if (is_letter(c)) return scan_name();
    if (c == '"') return scan_string();
    if (c == '@') return scan_field();

    // Two-character operators advance one extra place before calling this, so scan_pos_ ends past
    // both characters.
    auto single = [&](uint8_t code, TokenClass tc) {
        ++scan_pos_;
        return emit(code) && record(tc, -1);
    };
    switch (c) {
        // An underscore may follow a letter in a name but cannot begin one.
        case '_': return fail_at(kErrIllegalVariableName, scan_pos_);
        case '(': return single(TK_LPAREN, CL_LPAREN);
        case ')': return single(TK_RPAREN, CL_RPAREN);
        case '[': return single(TK_LBRACKET, CL_LBRACKET);
        case ']': return single(TK_RBRACKET, CL_RBRACKET);
        case ',': return single(TK_COMMA, CL_COMMA);
        case '#': return single(TK_HASH, CL_HASH);
        case '*': return single(TK_MUL, CL_ARITH);
        case '/':
        case kDivisionSign: return single(TK_DIV, CL_ARITH);
        case '+': return single(TK_ADD, CL_ARITH);
        case '^': return single(TK_POW, CL_ARITH);
        case '&': return single(TK_AND, CL_LOGIC);
        case '|': return single(TK_OR, CL_LOGIC);
        case '!': return single(TK_NOT, CL_LOGIC);
        case '=': return single(TK_EQ, CL_COMPARE);
        case '-': {
            // A minus is unary at the start and after an operator, ":=", "(", "[" or ",". In
            // "3-(-2)" the first minus is TK_SUB and the second is TK_NEG. Both get CL_ARITH and
            // the character '-', so the checking rules treat them alike and only the stream tells
            // them apart.
            bool unary = token_count_ == 0;
            if (!unary) {
                switch (classes_[token_count_ - 1]) {
                    case CL_COMPARE:
                    case CL_ARITH:
                    case CL_LOGIC:
                    case CL_ASSIGN:
                    case CL_LPAREN:
                    case CL_LBRACKET:
                    case CL_COMMA: unary = true; break;
                    default: break;
                }
            }
            return single(unary ? TK_NEG : TK_SUB, CL_ARITH);
        }
        case '<':
            if (source_[scan_pos_ + 1] == '=') {
                ++scan_pos_;
                return single(TK_LE, CL_COMPARE);
            }
            if (source_[scan_pos_ + 1] == '>') {
                ++scan_pos_;
                return single(TK_NE, CL_COMPARE);
            }
            return single(TK_LT, CL_COMPARE);
        case '>':
            if (source_[scan_pos_ + 1] == '=') {
                ++scan_pos_;
                return single(TK_GE, CL_COMPARE);
            }
            // ">>" is refused outright instead of scanning as two ">".
            if (source_[scan_pos_ + 1] == '>') return fail_at(kErrTestOperatorExpected, scan_pos_);
            return single(TK_GT, CL_COMPARE);
        case ':':
            if (source_[scan_pos_ + 1] != '=') return fail_at(kErrAssignExpected, scan_pos_);
            ++scan_pos_;
            // Decides which form compile_line checks, and makes compile_value and compile_field
            // refuse the text.
            assignment_seen_ = true;
            return single(TK_ASSIGN, CL_ASSIGN);
        case ';':
        // A ";" and the end of the text both give TK_END with class CL_END, which is where the
        // rules find the end.
        case '\0': end = true; return emit(TK_END) && record(CL_END, -1);
        default: return fail_at(kErrUnknownCharacter, scan_pos_);
    }
}

bool Compiler::scan_number() {
    // The longest decimal number: digits, an optional point with digits, an optional exponent.
    size_t p = scan_pos_;
    // For "12.5e3", digits reaches 3, the point is taken, and the exponent is taken with its
    // digits, so p ends after the final "3".
    size_t digits = 0;
    while (is_digit(source_[p])) ++p, ++digits;
    if (source_[p] == '.') {
        ++p;
        while (is_digit(source_[p])) ++p, ++digits;
    }
    // A lone "." resets p so that the check below reports it, and a second point, as in "1.2.3",
    // is reported the same way.
    if (digits == 0) p = scan_pos_;  // a lone "." is no number
    // An "e" without digits after it is left for the next token: "2E" scans as 2 followed by the
    // name "E".
    if (digits != 0 && (source_[p] == 'e' || source_[p] == 'E')) {
        size_t q = p + 1;
        if (source_[q] == '+' || source_[q] == '-') ++q;
        if (is_digit(source_[q])) {
            while (is_digit(source_[q])) ++q;
            p = q;
        }
    }
    if (source_[p] == '.') return fail_at(kErrNumericExprExpected, scan_pos_);

    std::string_view text(source_.data() + scan_pos_, p - scan_pos_);
    // Copying only the scanned characters keeps strtod to them. On the whole source, "0x10" would
    // read as 16, though the token is just "0". The buffer has room for the 79-character maximum
    // and its NUL.
    char buf[kMaxSourceLength + 1] = {};
    std::memcpy(buf, text.data(), text.size());
    double v = std::strtod(buf, nullptr);
    scan_pos_ = p;

    bool ok;
    // No value here is negative, since "-" is its own token. 5 and 0 give TK_INT8, 200 gives
    // TK_INT16, 70000 gives TK_INT32, and 2.5 or 5e9 give TK_REAL. "1e3" is 1000 and becomes
    // TK_INT16 with the text "1e3".
    if (v <= 127.0 && v == static_cast<double>(static_cast<int>(v))) {
        ok = emit(TK_INT8) && emit(static_cast<uint8_t>(v));
    } else if (v <= 65535.0 && v == static_cast<double>(static_cast<uint32_t>(v))) {
        ok = emit(TK_INT16) && emit16(static_cast<uint16_t>(v));
    } else if (v <= 4294967295.0 && v == static_cast<double>(static_cast<uint32_t>(v))) {
        // Reached only after the range test passed, so the conversion to uint32_t is done on a
        // value that fits.
        uint32_t u = static_cast<uint32_t>(v);
        // Two 16-bit halves, the low one first, give the four little-endian bytes that get_u32le
        // reads.
        ok = emit(TK_INT32) && emit16(static_cast<uint16_t>(u)) &&
             emit16(static_cast<uint16_t>(u >> 16));
    } else {
        uint8_t b[8];
        put_f64le(b, v);
        ok = emit(TK_REAL);
        for (uint8_t x : b) ok = ok && emit(x);
    }
    // The typed text follows the value, so the number can be shown as it was entered.
    return ok && emit_text(text) && record(CL_NUMBER, -1);
}

bool Compiler::scan_string() {
    // The string runs to the next quote anywhere in the text, so a ";" inside quotes does not end
    // the line; no escape for a quote exists.
    const char* close = std::strchr(source_.data() + scan_pos_ + 1, '"');
    if (close == nullptr) return fail_at(kErrNoClosingQuote, scan_pos_);
    size_t end = static_cast<size_t>(close - source_.data());
    std::string_view text(source_.data() + scan_pos_ + 1, end - scan_pos_ - 1);
    scan_pos_ = end + 1;
    return emit(TK_STRING) && emit_text(text) && record(CL_STRING, -1);
}

// Appends the operand of a variable name: its number, or (editor) a placeholder fixed up once the
// variable exists. `number` is -1 for a name that is not a variable yet.
bool Compiler::variable_operand(std::string_view name, size_t name_pos, bool bracket,
                                int32_t& number) {
    // An existing variable's number goes straight into the stream; an array named without "[" is
    // an error, reported after the number was written.
    std::optional<uint16_t> found = vars_.find_variable(name);
    if (found) {
        number = *found;
        if (!emit16(*found)) return false;
        if (vars_.variable_shape(*found).is_array() && !bracket)
            return fail_at(kErrLBracketExpected, name_pos);
        return true;
    }
    number = -1;
    // At runtime only names that already exist compile.
    if (mode_ == CompilerMode::Runtime) return fail_unknown(name, name_pos);
    if (fixup_count_ >= kMaxFixups) return fail_at(kErrTokenStackOverflow, name_pos);
    // Editor mode writes a zero placeholder and remembers its stream offset and the name's column;
    // create_variables later patches in the number.
    fixups_[fixup_count_++] = {static_cast<uint8_t>(stream_len_), static_cast<uint8_t>(name_pos)};
    return emit16(0);
}

bool Compiler::scan_name() {
    size_t start = scan_pos_, end;
    if (!read_name(start, end)) return false;
    std::string_view name(source_.data() + start, end - start);
    scan_pos_ = end;
    // A trailing "$" makes the name a string one. Function names are tried first, so a name that
    // is a function is never taken as a variable.
    bool str = name.back() == '$';
    if (std::optional<uint16_t> f = find_function(name))
        return emit(TK_FUNC) && emit16(*f) && record(str ? CL_STRFUNC : CL_NUMFUNC, -1);

    // Spaces may separate a name from its "[": "B [1]" still gives TK_NUMARRAY.
    size_t next = end;
    while (source_[next] == ' ') ++next;
    bool bracket = source_[next] == '[';
    uint8_t code = str ? TK_STRVAR : TK_NUMVAR;
    if (bracket) code |= kArrayBit;
    int32_t number;
    return emit(code) && variable_operand(name, start, bracket, number) &&
           record(str ? CL_STRVAR : CL_NUMVAR, number);
}

bool Compiler::scan_field() {
    // There are three forms. "@AGE" gives the current table (0xFFFF) and "AGE", and "@$NAME" gives
    // a character field. "@T.AGE" takes its table from the value of variable T.
    size_t p = scan_pos_ + 1;
    while (source_[p] == ' ') ++p;
    bool str = source_[p] == '$';
    if (str)
        ++p;
    else if (!is_name_char(source_[p]))
        return fail_at(kErrInvalidDatabaseField, token_start_);
    if (!emit(str ? TK_STRFIELD : TK_NUMFIELD)) return false;
    if (!is_letter(source_[p])) return fail_at(kErrInvalidDatabaseField, token_start_);
    size_t end;
    if (!read_name(p, end)) return false;
    std::string_view name(source_.data() + p, end - p);
    // The first name may not end in "$"; it is either the field name or the numeric selector
    // variable.
    if (name.back() == '$') return fail_at(kErrNumericVariableRequired, token_start_);
    size_t name_pos = p;
    p = end;
    while (source_[p] == ' ') ++p;
    int32_t selector = -1;
    if (source_[p] == '.') {
        // The name read selects the table through its value; the field name follows the point.
        if (!variable_operand(name, name_pos, false, selector)) return false;
        // A new selector name is noted with no subscripts; its name has no "$", so
        // create_variables makes it a number.
        if (mode_ == CompilerMode::Editor && selector < 0 && !note_at(name_pos, 0)) return false;
        ++p;
        while (source_[p] == ' ') ++p;
        if (!is_letter(source_[p])) return fail_at(kErrInvalidDatabaseField, token_start_);
        if (!read_name(p, end)) return false;
        name = std::string_view(source_.data() + p, end - p);
        if (name.back() == '$') return fail_at(kErrInvalidDatabaseField, token_start_);
        p = end;
    } else if (!emit16(kCurrentWorkArea)) {
        return false;
    }
    scan_pos_ = p;
    return emit_text(name) && record(str ? CL_STRFIELD : CL_NUMFIELD, selector);
}

// ---------------------------------------------------------------------------------------------
// Checking pass

bool Compiler::is_string_operand(TokenClass c) const {
    // The classes that begin a string operand.
    return c == CL_STRING || c == CL_STRFUNC || c == CL_STRVAR || c == CL_STRFIELD;
}

bool Compiler::note(size_t name_tok, int count) {
    // Only editor mode creates variables, and only a variable name that does not exist yet needs a
    // note; count is its number of subscripts, 0 for a scalar.
    if (mode_ != CompilerMode::Editor) return true;
    TokenClass c = static_cast<TokenClass>(classes_[name_tok]);
    if (c != CL_NUMVAR && c != CL_STRVAR) return true;
    if (token_vars_[name_tok] >= 0) return true;  // exists: its shape was checked already
    return note_at(positions_[name_tok], count);
}

// Notes a mention of a name that is not a variable yet. One entry per distinct name and count:
// creation needs only the first mention of each name, and every mention is checked against it.
bool Compiler::note_at(size_t pos, int count) {
    // Mentions of one name with different counts are kept apart, so create_variables can refuse
    // "Q[1]>Q" for mixing shapes.
    std::string_view name = name_at(pos);
    for (size_t i = 0; i < ref_count_; ++i)
        if (refs_[i].count == count && compare_names(name_at(refs_[i].pos), name) == 0) return true;
    // The table holds kMaxVariableRefs distinct entries; one more is reported as a token stack
    // overflow.
    if (ref_count_ >= kMaxVariableRefs) return fail_at(kErrTokenStackOverflow, pos);
    refs_[ref_count_++] = {static_cast<uint8_t>(pos), static_cast<uint8_t>(count)};
    return true;
}

// Dispatches on the class of the token at cur_; each branch consumes its operand and then hands on
// to num_tail or returns an error.
bool Compiler::num_expr() {
    switch (cls()) {
        case CL_NUMBER: advance(); return num_tail();
        case CL_STRING:
        case CL_STRVAR:
        case CL_STRFIELD: {
            // A string comparison used as a number must be the whole text or parenthesised.
            bool paren_before = false;
            // Any earlier "(" counts, not only one right before. A comparison at the start, as in
            // A$="X", or inside parentheses, as in (A$="X")&Y, is accepted.
            for (size_t i = 0; i < cur_; ++i)
                paren_before = paren_before || classes_[i] == CL_LPAREN;
            if (cur_ != 0 && !paren_before) return fail(kErrLParenExpected);
            return num_operand() && num_tail();
        }
        case CL_NUMFUNC:
        case CL_NUMVAR:
        case CL_NUMFIELD: return num_operand() && num_tail();
        // A string function is accepted only as the start of a comparison or a "+" join, as in
        // LEFT$(A$,1)="X".
        case CL_STRFUNC: {
            size_t name_tok = cur_;
            advance();
            if (cls() != CL_LPAREN) return fail(kErrLParenExpected);
            if (!args(name_tok)) return false;
            if (cls() == CL_COMPARE || (cls() == CL_ARITH && ch() == '+')) {
                advance();
                return str_expr() && num_tail();
            }
            return fail(cls() == CL_ARITH ? kErrStringOperatorExpected : kErrNumericExprExpected);
        }
        case CL_LOGIC: {
            // A logic operator never takes a string operand, and at the start of the text only "!"
            // may open it, as in "!X".
            if (cur_ + 1 < token_count_ &&
                is_string_operand(static_cast<TokenClass>(classes_[cur_ + 1])))
                return fail(kErrNumericExprExpected);
            TokenClass prev = cur_ == 0 ? CL_NONE : static_cast<TokenClass>(classes_[cur_ - 1]);
            if (cur_ == 0 || prev == CL_LOGIC) {
                if (ch() != '!') return fail(kErrNumericExprExpected);
            } else if (prev == CL_COMPARE || prev == CL_ARITH) {
                return fail(kErrNumericExprExpected);
            }
            advance();
            return num_expr();
        }
        case CL_LPAREN:
            advance();
            if (!num_expr()) return false;
            if (cls() != CL_RPAREN) return fail(kErrRParenExpected);
            advance();
            // After the closing ")", the end of the text returns at once; anything else must go on
            // as a numeric tail.
            if (cls() == CL_END) return true;
            return num_tail();
        default: {
            // The only other start allowed is a unary minus, followed by a number, "(", a numeric
            // name or "!".
            if (ch() != '-' || cls() != CL_ARITH) return fail(kErrNumericExprExpected);
            advance();
            bool ok;
            switch (cls()) {
                case CL_NUMBER:
                case CL_LPAREN: ok = num_expr(); break;
                case CL_NUMFUNC:
                case CL_NUMVAR:
                case CL_NUMFIELD: ok = num_operand(); break;
                case CL_LOGIC:
                    if (ch() != '!') return fail(kErrNumericExprExpected);
                    advance();
                    ok = num_expr();
                    break;
                default: return fail(kErrNumericExprExpected);
            }
            return ok && num_tail();
        }
    }
}

// Called after each operand. A terminator returns true and leaves the caller to check that it is
// the one expected.
bool Compiler::num_tail() {
    switch (cls()) {
        case CL_COMPARE:
        case CL_ARITH:
        case CL_LOGIC:
            advance();
            // The operand after a binary operator may carry one minus, as in "X*-2".
            if (cls() != CL_END && ch() == '-') advance();  // a unary minus after an operator
            switch (cls()) {
                case CL_NUMBER:
                case CL_NUMFUNC:
                case CL_NUMVAR:
                case CL_NUMFIELD:
                case CL_ARITH:
                case CL_LPAREN: return num_expr();
                case CL_LOGIC:
                    if (ch() != '!') return fail(kErrNumericExprExpected);
                    advance();
                    return num_expr();
                default: return fail(kErrNumericExprExpected);
            }
        case CL_RPAREN:
        case CL_RBRACKET:
        case CL_COMMA:
        case CL_END: return true;
        // Two operands in a row, as in "X Y", end here.
        default: return fail(kErrOperatorExpected);
    }
}

// Walks one name or constant with its call arguments or subscripts. A numeric function is done
// after its arguments. A string operand must go on with a comparison or ":=" and then a string
// expression. A function named without "(" is refused.
bool Compiler::num_operand() {
    TokenClass c = cls();
    bool str = is_string_operand(c);
    size_t name_tok = cur_;
    advance();
    int count = 0;
    if (cls() == CL_LPAREN) {
        if (!args(name_tok)) return false;
        if (!str) return true;
    } else {
        if ((c == CL_NUMFUNC || c == CL_STRFUNC)) return fail(kErrIllegalUseOfFunction);
        if (cls() == CL_LBRACKET && !subscripts(name_tok, count)) return false;
    }
    if (str) {
        if (cls() != CL_COMPARE && cls() != CL_ASSIGN) return fail(kErrTestOperatorExpected);
        advance();
        if (!str_expr()) return false;
    }
    // Only variable names are noted, with the number of subscripts seen.
    if (c == CL_NUMVAR || c == CL_STRVAR) return note(name_tok, count);
    return true;
}

// String operands may be joined only by "+", as in A$+"X"+B$. A logic operator, ")", "," or the
// end stops the expression for the caller.
bool Compiler::str_expr() {
    switch (cls()) {
        case CL_STRING: advance(); break;
        case CL_STRFUNC:
        case CL_STRVAR:
        case CL_STRFIELD:
            if (!str_operand()) return false;
            break;
        case CL_LPAREN:
            advance();
            if (!str_expr()) return false;
            if (cls() != CL_RPAREN) return fail(kErrRParenExpected);
            advance();
            if (cls() == CL_END) return true;
            break;
        default: return fail(kErrStringExprExpected);
    }
    switch (cls()) {
        case CL_LOGIC:
        case CL_RPAREN:
        case CL_COMMA:
        case CL_END: return true;
        default:
            if (cls() != CL_ARITH || ch() != '+') return fail(kErrStringOperatorExpected);
            advance();
            return str_expr();
    }
}

bool Compiler::str_operand() {
    // A field takes no subscripts or arguments.
    if (cls() == CL_STRFIELD) {
        advance();
        return true;
    }
    size_t name_tok = cur_;
    advance();
    // A string function needs its "(" argument list; a string variable may carry subscripts and is
    // then noted.
    if (classes_[name_tok] == CL_STRFUNC) {
        if (cls() != CL_LPAREN) return fail(kErrLParenExpected);
        return args(name_tok);
    }
    int count = 0;
    if (cls() == CL_LBRACKET && !subscripts(name_tok, count)) return false;
    return note(name_tok, count);
}

bool Compiler::args(size_t name_tok) {
    // The function is found again by its name in the source. function_arg_types gives one letter
    // per argument: 'n' numeric, 't' string, 'v' either, and the rest whole-array forms checked by
    // whole_array. The number of letters fixes the number of arguments.
    TokenClass c = static_cast<TokenClass>(classes_[name_tok]);
    if (c != CL_NUMFUNC && c != CL_STRFUNC) return fail(kErrUnknownFunction);
    std::string_view name = name_at(positions_[name_tok]);
    std::optional<uint16_t> index = find_function(name);
    if (!index) return fail(kErrUnknownFunction);
    advance();
    std::string_view types = function_arg_types(*index);
    for (size_t i = 0; i < types.size(); ++i) {
        if (i > 0) {
            if (cls() != CL_COMMA) return fail(kErrCommaExpected);
            advance();
        }
        char letter = types[i];
        if (letter == 'n') {
            if (!num_expr()) return false;
        } else if (letter == 't') {
            if (!str_expr()) return false;
        } else if (letter == 'v') {
            // Numeric if it compiles as a number; otherwise it must be a string, and that
            // attempt's errors are the ones reported.
            size_t start = cur_;
            size_t refs = ref_count_;
            bool shown = show_errors_;
            // The numeric try runs silently; cur_ and ref_count_ are restored afterwards, so its
            // partial walk and notes leave nothing behind.
            show_errors_ = false;
            bool numeric = num_expr();
            show_errors_ = shown;
            if (!numeric) {
                cur_ = start;
                ref_count_ = refs;
                if (!str_expr()) return false;
            }
        } else if (!whole_array(letter)) {
            return false;
        }
    }
    if (cls() != CL_RPAREN) return fail(kErrRParenExpected);
    advance();
    return true;
}

bool Compiler::whole_array(char letter) {
    // Accepts a variable followed by one to three "#" marks in brackets, as in M[#,#].
    size_t name_tok = cur_;
    TokenClass c = cls();
    // Only a variable can stand for a whole array: the evaluator takes the "#" marks as the array
    // under the innermost "[".
    if (c != CL_NUMVAR && c != CL_STRVAR) return fail(kErrVariableExpected);
    bool str = c == CL_STRVAR;
    advance();
    if (cls() == CL_LPAREN) return fail(kErrVariableExpected);
    if (cls() != CL_LBRACKET) return fail(kErrLBracketExpected);
    int count = 0;
    while (true) {
        advance();
        if (cls() != CL_HASH) return fail(kErrHashExpected);
        ++count;
        advance();
        // A fourth "#" is refused, since arrays have at most three dimensions.
        if (count == 3 && cls() == CL_COMMA) return fail(kErrIllegalDimensions);
        if (cls() != CL_COMMA) break;
    }
    if (cls() != CL_RBRACKET) return fail(kErrRBracketExpected);
    int32_t var = token_vars_[name_tok];
    // An existing array must have as many dimensions as there are "#" marks; a new name is noted
    // with the count for its creation.
    if (var >= 0 && vars_.variable_shape(static_cast<uint16_t>(var)).dimensions() != count)
        return fail_at(kErrIllegalDimensions, positions_[name_tok]);
    advance();
    if (!note(name_tok, count)) return false;

    static constexpr int kDimErrors[4] = {0, kErrOneDimArrayExpected, kErrTwoDimArrayExpected,
                                          kErrThreeDimArrayExpected};
    switch (letter) {
        case 'a': return true;
        case '0': return str ? fail(kErrNumericArrayExpected) : true;
        case 'w': return str ? true : fail(kErrTextArrayExpected);
        case 'b':
        case 'c':
        case 'd': {
            // 'b', 'c' and 'd' want 1, 2 and 3 dimensions of either type.
            int want = letter - 'a';
            return count == want ? true : fail(kDimErrors[want]);
        }
        case '1':
        case '2':
        case '3':
        case 'x':
        case 'y':
        case 'z': {
            // '1' to '3' want a number array and 'x' to 'z' a string array, of 1 to 3 dimensions:
            // 'y' gives 'y' - 'w' = 2.
            bool want_str = letter >= 'x';
            int want = want_str ? letter - 'w' : letter - '0';
            if (str && !want_str) return fail(kErrNumericArrayExpected);
            if (!str && want_str) return fail(kErrTextArrayExpected);
            return count == want ? true : fail(kDimErrors[want]);
        }
        // Any other letter accepts whatever passed the checks above.
        default: return true;
    }
}

bool Compiler::subscripts(size_t name_tok, int& count) {
    // Each subscript is a full numeric expression; after the third, "]" must follow.
    count = 0;
    while (true) {
        advance();
        if (!num_expr()) return false;
        ++count;
        if (count == 3 && cls() != CL_RBRACKET) return fail(kErrRBracketExpected);
        if (cls() != CL_COMMA) break;
    }
    if (cls() != CL_RBRACKET) return fail(kErrRBracketExpected);
    int32_t var = token_vars_[name_tok];
    TokenClass c = static_cast<TokenClass>(classes_[name_tok]);
    // Only variables are checked against their shape. With B one-dimensional, B[1,2] fails at B's
    // column.
    if (var >= 0 && (c == CL_NUMVAR || c == CL_STRVAR) &&
        vars_.variable_shape(static_cast<uint16_t>(var)).dimensions() != count)
        return fail_at(kErrIllegalDimensions, positions_[name_tok]);
    advance();
    return true;
}

bool Compiler::target(bool strict, bool& is_string) {
    // For an assignment (strict), the left side must be a variable or field without a call. For a
    // field text (not strict), any first operand is walked only to learn its type, and its notes
    // are left to the full check that follows.
    TokenClass c = cls();
    if (strict && c != CL_STRVAR && c != CL_NUMVAR && c != CL_STRFIELD && c != CL_NUMFIELD)
        return fail(kErrVariableExpected);
    if (c == CL_STRFIELD || c == CL_NUMFIELD) {
        is_string = c == CL_STRFIELD;
        advance();
        return true;
    }
    is_string = c == CL_STRING || c == CL_STRFUNC || c == CL_STRVAR;
    size_t name_tok = cur_;
    advance();
    if (strict && cls() == CL_LPAREN) return fail(kErrVariableExpected);
    int count = 0;
    if (cls() == CL_LBRACKET && !subscripts(name_tok, count)) return false;
    return strict ? note(name_tok, count) : true;
}

bool Compiler::end_check() {
    // A stray ")" gets its own message rather than the general end-expected one.
    if (cls() == CL_RPAREN) return fail(kErrRParenNotExpected);
    if (cls() != CL_END) return fail(kErrEndExpected);
    return true;
}

bool Compiler::expr_by_first_token() {
    // Starts again at the first token. A text that begins with a string operand is checked as a
    // string expression; anything else is checked as a number.
    cur_ = 0;
    bool ok = is_string_operand(cls()) ? str_expr() : num_expr();
    return ok && end_check();
}

// ---------------------------------------------------------------------------------------------
// Operator-stack need: a dry run of the evaluator's placing of operators over the stream, so a
// line the evaluator could not hold is refused here and never stored.

namespace {

// Models only the depth of the evaluator's operator stack; entries hold codes, and no values are
// computed.
struct OperatorSim {
    static constexpr uint8_t kVar = 0xFF;  // a variable number under a subscript operator
    std::vector<uint8_t> ops;
    // max is the high-water mark, so once it passes the limit it stays past it.
    size_t max = 0;

    bool empty() const { return ops.empty(); }
    uint16_t top() const { return ops.back(); }
    void push(uint16_t code) {
        ops.push_back(static_cast<uint8_t>(code));
        if (ops.size() > max) max = ops.size();
    }
    void drop() { ops.pop_back(); }
    bool apply() {
        uint8_t top = ops.back();
        ops.pop_back();
        // A subscript operator leaves together with the variable entry pushed under it.
        if ((top == TK_NUMELEM || top == TK_STRELEM) && !ops.empty()) ops.pop_back();
        return true;
    }
    // The evaluator stops its scan here; counting on can only over-estimate its need.
    void malformed() {}
};

// The stream offset of the token at which the operator stack would pass its limit, or -1.
long first_overflow(std::span<const uint8_t> stream) {
    // Walks the stream with read_token and stops at TK_END or at a token it cannot read.
    OperatorSim sim;
    size_t offset = 0;
    Token t;
    while (read_token(stream, offset, t)) {
        offset = t.next;
        uint8_t code = t.code;
        if (code == TK_END) break;
        if ((code >= TK_LT && code <= TK_POW) || code == TK_LBRACKET || code == TK_RBRACKET) {
            place_operator(sim, code);
        } else if (code == TK_ASSIGN) {
            // An assignment empties the stack, so the right side starts from nothing.
            sim.ops.clear();
        } else if (code == TK_NEG) {
            // A unary minus takes one entry, counted as a TK_MUL.
            sim.push(TK_MUL);
        } else if (code == TK_FUNC) {
            sim.push(TK_FUNC);  // any code above the brackets has priority 9
        } else if (code == TK_NUMARRAY || code == TK_STRARRAY) {
            // An array reference takes two entries, the variable placeholder and its subscript
            // operator, which apply removes together.
            sim.push(OperatorSim::kVar);
            sim.push(code == TK_NUMARRAY ? TK_NUMELEM : TK_STRELEM);
        } else if (code == TK_HASH) {
            // A whole-array argument drops up to three entries and skips its "#" list up to the
            // "]".
            for (int i = 0; i < 3 && !sim.ops.empty(); ++i) sim.ops.pop_back();
            Token skip;
            while (read_token(stream, offset, skip)) {
                offset = skip.next;
                if (skip.code == TK_RBRACKET) break;
            }
        }
        // Reports the offset of the token whose placing first took the depth past
        // kOperatorStackEntries.
        if (sim.max > kOperatorStackEntries) return static_cast<long>(t.offset);
    }
    return -1;
}

}  // namespace

bool Compiler::check_nesting() {
    long at = first_overflow(stream());
    if (at < 0) return true;
    // The last token starting at or before the offset is the one reported, and its column comes
    // from positions_.
    size_t tok = 0;
    for (size_t i = 0; i < token_count_; ++i)
        if (stream_offsets_[i] <= at) tok = i;
    return fail_at(kErrTokenStackOverflow, positions_[tok]);
}

// ---------------------------------------------------------------------------------------------
// Variable creation (editor)

bool Compiler::create_variables() {
    // Runs only after all checks have passed, so nothing is created for a text with an error.
    if (mode_ != CompilerMode::Editor) return true;
    // Every mention of a new name must agree with its first one, which decides the shape.
    for (size_t i = 0; i < ref_count_; ++i) {
        std::string_view name = name_at(refs_[i].pos);
        if (vars_.find_variable(name)) continue;
        // In "Q[1]>Q" the two mentions of a new Q differ in count, so the second is refused at its
        // column.
        for (size_t j = 0; j < i; ++j)
            if (compare_names(name_at(refs_[j].pos), name) == 0 && refs_[j].count != refs_[i].count)
                return fail_at(kErrIllegalDimensions, refs_[i].pos);
    }
    // Each note and each fixup creates at most one variable, which bounds this list.
    std::array<uint16_t, kMaxVariableRefs + kMaxFixups> created{};
    size_t created_count = 0;
    // A failed creation removes every variable this call created, latest first, then reports the
    // message box's out-of-memory text.
    auto undo = [&](int number, size_t column) {
        while (created_count > 0) vars_.remove_created_variable(created[--created_count]);
        return fail_at(number, column);
    };
    auto ensure = [&](size_t pos, int count, uint16_t& number) {
        std::string_view name = name_at(pos);
        if (std::optional<uint16_t> found = vars_.find_variable(name)) {
            number = *found;
            return true;
        }
        VariableShape shape;
        // The type follows the "$" in the name; an array gets kCreatedDimension for each subscript
        // counted.
        shape.type = name.find('$') != std::string_view::npos ? kTypeString : kTypeNumber;
        if (count >= 1) {
            shape.type |= kTypeArrayBit;
            shape.dim1 = kCreatedDimension;
            if (count >= 2) shape.dim2 = kCreatedDimension;
            if (count >= 3) shape.dim3 = kCreatedDimension;
        }
        if (vars_.create_variable(name, shape, number) != CreateStatus::Ok) return false;
        created[created_count++] = number;
        return true;
    };
    uint16_t number;
    // Notes come before fixups. For a new Q used as Q[1], the note creates a one-dimensional array
    // and the fixup then finds it; in the other order, the fixup would create Q as a scalar.
    for (size_t i = 0; i < ref_count_; ++i)
        if (!ensure(refs_[i].pos, refs_[i].count, number))
            return undo(ui::msg::kOutOfMemory, refs_[i].pos);
    for (size_t i = 0; i < fixup_count_; ++i) {
        if (!ensure(fixups_[i].pos, 0, number)) return undo(ui::msg::kOutOfMemory, fixups_[i].pos);
        // Patches the placeholder written at scan time with the variable's number.
        put_u16le(stream_.data() + fixups_[i].offset, number);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entry points

bool Compiler::prepare(std::string_view text) {
    // A NUL ends the text early, and every per-compilation field is reset, so one Compiler can
    // compile many texts in turn.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    // Zeroing the whole buffer gives the scanner its '\0' end and its look-ahead padding.
    source_.fill(0);
    source_len_ = 0;
    scan_pos_ = token_start_ = 0;
    stream_len_ = 0;
    token_count_ = cur_ = 0;
    assignment_seen_ = false;
    ref_count_ = fixup_count_ = 0;
    error_ = CompileError{};
    error_shown_ = false;
    // An empty text fails without setting an error, so error_ stays cleared.
    if (text.empty()) return false;
    // The source buffer holds 79 characters; a longer text is refused whole.
    if (text.size() > kMaxSourceLength) return fail_at(kErrTokenStackOverflow, 0);
    std::memcpy(source_.data(), text.data(), text.size());
    source_len_ = text.size();
    // The checking pass starts from the first recorded token.
    if (!scan()) return false;
    cur_ = 0;
    return true;
}

LineResult Compiler::compile_line(std::string_view text, bool show_errors) {
    // show_errors_ stays as given while checking and is set to true only on success; after a
    // failure it keeps the caller's value.
    show_errors_ = show_errors;
    if (!prepare(text)) return kLineFailed;
    bool ok;
    // Without ":=", the whole line is one numeric condition. With it, as in "X:=1" or A$:="B", the
    // target's type picks the expression checked after ":=".
    if (!assignment_seen_) {
        ok = num_expr() && end_check();
    } else {
        bool str = false;
        ok = target(true, str);
        if (ok && cls() != CL_ASSIGN) ok = fail(kErrAssignExpected);
        if (ok) {
            advance();
            ok = (str ? str_expr() : num_expr()) && (cls() == CL_END || fail(kErrEndExpected));
        }
    }
    // Variables are created only after the syntax and nesting checks have passed.
    if (!ok || !check_nesting() || !create_variables()) return kLineFailed;
    show_errors_ = true;
    return assignment_seen_ ? kLineAssign : kLineCondition;
}

int Compiler::compile_value(std::string_view text, int mode) {
    show_errors_ = true;
    if (!prepare(text)) return 0;
    // The error column is that of the first ":=" token; the loop stops there, or at the last
    // token.
    if (assignment_seen_) {
        size_t tok = 0;
        while (tok + 1 < token_count_ && classes_[tok] != CL_ASSIGN) ++tok;
        return fail_at(kErrAssignNotExpected, positions_[tok]);
    }
    bool ok;
    // kValueString and kValueNumber force the type; any other mode follows the first token.
    if (mode == kValueString)
        ok = str_expr() && end_check();
    else if (mode == kValueNumber)
        ok = num_expr() && end_check();
    else
        ok = expr_by_first_token();
    return ok && check_nesting() && create_variables() ? 1 : 0;
}

int Compiler::compile_field(std::string& text, int field_kind) {
    // Trims spaces at both ends of the caller's string in place; a text of only spaces becomes
    // empty and fails in prepare.
    size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    text.erase(0, text.find_first_not_of(' '));
    if (!prepare(text)) return 0;
    if (field_kind == kFieldMenu) return 1;  // menu items are scanned only
    if (assignment_seen_) {
        size_t tok = 0;
        while (tok + 1 < token_count_ && classes_[tok] != CL_ASSIGN) ++tok;
        return fail_at(kErrAssignNotExpected, positions_[tok]);
    }
    bool str = false;
    TokenClass first = cls();
    // target walks only the first operand, to learn its type and where it ends.
    if (!target(false, str)) return 0;
    bool ok = true;
    // An output field takes any expression. The input-like kinds need a lone target: a number is
    // refused, and a string is allowed only for input and toggle fields. An unknown kind returns 0
    // with no error set.
    switch (field_kind) {
        case kFieldOutput: break;
        case kFieldInput:
        case kFieldToggle:
        case kFieldCheck:
        case kFieldRadio:
        case kFieldMenuReturn:
            if (cls() != CL_END) return fail(kErrEndExpected);
            if (first == CL_NUMBER) return fail_at(kErrIllegalLValue, positions_[0]);
            if (str && field_kind != kFieldInput && field_kind != kFieldToggle)
                return fail_at(kErrIllegalLValue, positions_[0]);
            break;
        default: return 0;
    }
    // The whole text is then checked from its first token, which also notes new variables.
    ok = expr_by_first_token();
    return ok && check_nesting() && create_variables() ? 1 : 0;
}

}  // namespace zant::expr
