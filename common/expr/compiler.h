// The expression compiler: one line of text into a token stream, after checking operand and
// operator order, parentheses, string/number types, built-in argument types and array dimensions.
// The editor's compiler creates the variables an accepted line names for the first time; the
// runtime's (the debugger) reports unknown names instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/expr/code_block.h"
#include "common/expr/messages.h"
#include "common/expr/variables.h"
#include "common/listing/listing.h"

namespace zant::expr {

enum class CompilerMode : uint8_t {
    Editor,   // unknown names become variables after a successful check
    Runtime,  // unknown names fail with "Unknown symbol : %s"
};

// What compile_line found: a failure, or the kind the rule line gets in the listing.
enum LineResult : int {
    kLineFailed = 0,
    kLineCondition = listing::kLineCondition,
    kLineAssign = listing::kLineAssign,
};

// Modes of compile_value.
inline constexpr int kValueAny = 0;  // decided by the first token
inline constexpr int kValueString = 1;
inline constexpr int kValueNumber = 2;

// Screen field kinds compile_field accepts.
inline constexpr int kFieldOutput = 1;
inline constexpr int kFieldInput = 2;
inline constexpr int kFieldToggle = 3;
inline constexpr int kFieldCheck = 4;
inline constexpr int kFieldRadio = 5;
inline constexpr int kFieldMenu = 6;
inline constexpr int kFieldMenuReturn = 7;

// How a compilation failed: the message number (kErrUnknownSymbol for "Unknown symbol : %s"),
// the offset in the text of the token where it was found, and the text to show.
struct CompileError {
    int number = 0;
    size_t column = 0;
    std::string text;
};

// The name buffer holds 68 characters and its NUL.
inline constexpr size_t kMaxNameLength = 68;
// New variables one line may name (the reference table's 20 entries less its end mark).
inline constexpr size_t kMaxVariableRefs = 19;
// Mentions in one line of names that are not variables yet.
inline constexpr size_t kMaxFixups = 30;

// One compiler per program; not re-entrant. Each entry point returns 0 when the text is empty or
// an error was found (error() then says which, unless the text was empty); on success stream()
// holds the compiled tokens until the next call.
class Compiler {
  public:
    Compiler(CompilerMode mode, VariableScope& variables) : mode_(mode), vars_(variables) {}

    // A rule line: kLineAssign when it holds ":=", kLineCondition otherwise, 0 on failure.
    [[nodiscard]] LineResult compile_line(std::string_view text, bool show_errors);
    // A value typed into the debugger (kValueAny, kValueString or kValueNumber); 1 or 0.
    [[nodiscard]] int compile_value(std::string_view text, int mode);
    // A screen-field expression of field kind 1-7; trims `text` in place first. 1 or 0.
    [[nodiscard]] int compile_field(std::string& text, int field_kind);

    // compile_field shows errors as the caller set them here (the debugger's first silent try).
    void set_show_errors(bool show) { show_errors_ = show; }
    bool show_errors() const { return show_errors_; }

    std::span<const uint8_t> stream() const { return {stream_.data(), stream_len_}; }
    CodeBlock code_block() const {
        return CodeBlock{{stream_.begin(), stream_.begin() + static_cast<long>(stream_len_)}};
    }
    // The last failure; false after success or an empty text. Whether to show it: error_shown().
    bool has_error() const { return !error_.text.empty(); }
    const CompileError& error() const { return error_; }
    bool error_shown() const { return error_shown_; }
    // Where the caller puts its edit cursor: the column of the last error shown.
    size_t error_column() const { return error_column_; }

  private:
    struct VarRef {
        uint8_t pos;    // of the name in the source
        uint8_t count;  // subscripts or "#" marks, 0 for a scalar
    };
    struct Fixup {
        uint8_t offset;  // of the 16-bit operand in the stream
        uint8_t pos;     // of the name in the source
    };

    bool prepare(std::string_view text);
    bool scan();
    bool scan_token(bool& end);
    bool scan_number();
    bool scan_name();
    bool scan_field();
    bool scan_string();
    bool variable_operand(std::string_view name, size_t name_pos, bool bracket, int32_t& number);
    bool read_name(size_t pos, size_t& end);
    bool emit(uint8_t b);
    bool emit16(uint16_t v);
    bool emit_text(std::string_view text);
    bool record(TokenClass cls, int32_t var);

    // Checking rules; each returns false after recording an error.
    bool num_expr();
    bool num_tail();
    bool num_operand();
    bool str_expr();
    bool str_operand();
    bool args(size_t name_tok);
    bool whole_array(char letter);
    bool subscripts(size_t name_tok, int& count);
    bool target(bool strict, bool& is_string);
    bool end_check();
    bool expr_by_first_token();

    bool note(size_t name_tok, int count);
    bool note_at(size_t pos, int count);
    bool check_nesting();
    bool create_variables();

    // The rules never move past the closing CL_END; reading beyond it still yields the end.
    TokenClass cls() const {
        return cur_ < token_count_ ? static_cast<TokenClass>(classes_[cur_]) : CL_END;
    }
    char ch() const { return cur_ < token_count_ ? source_[positions_[cur_]] : '\0'; }
    bool is_string_operand(TokenClass c) const;
    std::string_view name_at(size_t pos) const;
    void advance() { ++cur_; }
    bool fail(int number) {
        return fail_at(number, cur_ < token_count_ ? positions_[cur_] : source_len_);
    }
    bool fail_at(int number, size_t column);
    bool fail_unknown(std::string_view name, size_t column);

    CompilerMode mode_;
    VariableScope& vars_;

    std::array<char, kMaxSourceLength + 1> source_{};
    size_t source_len_ = 0;
    size_t scan_pos_ = 0;
    size_t token_start_ = 0;
    std::array<uint8_t, kCodeBufferBytes> stream_{};
    size_t stream_len_ = 0;
    std::array<uint8_t, kCodeBufferBytes> classes_{};
    std::array<uint8_t, kCodeBufferBytes> positions_{};
    std::array<uint8_t, kCodeBufferBytes> stream_offsets_{};
    std::array<int32_t, kCodeBufferBytes> token_vars_{};  // variable number, -1 when none yet
    size_t token_count_ = 0;
    size_t cur_ = 0;
    bool assignment_seen_ = false;
    std::array<VarRef, kMaxVariableRefs> refs_{};
    size_t ref_count_ = 0;
    std::array<Fixup, kMaxFixups> fixups_{};
    size_t fixup_count_ = 0;

    bool show_errors_ = true;
    size_t error_column_ = 0;
    CompileError error_;
    bool error_shown_ = false;
};

}  // namespace zant::expr
