// Writing and reading the ASCII listing.
#include "tools/zantlst/ascii_listing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/expr/render.h"

namespace zant::editor {

namespace {

using listing::Line;
using listing::Listing;
using listing::RuleNode;
using screens::FieldType;
using screens::ScreenKind;

// Two-letter field codes indexed by FieldType. The writer falls back to index 0 for types outside
// the table, but read_field only matches indices from 1, so a line coded "FN" is never read back.
constexpr std::array<std::string_view, 8> kFieldCodes = {"FN", "OA", "IA", "TL",
                                                         "CB", "RB", "MA", "MV"};
constexpr std::string_view kScreensMarker = "*[SCREENS]";
constexpr std::string_view kRulesMarker = "*[RULES]";
constexpr std::string_view kVarsMarker = "*[VARS]";
// Also marks where a screen's field lines end when reading.
constexpr std::string_view kScreenHeaderStart = "NS : [";

// Formats into a 160-byte buffer, so output longer than 159 characters is cut short, and a
// negative vsnprintf result gives an empty string.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return std::string(buf,
                       static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// ---- Writing -----------------------------------------------------------------------------------

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    // Every line ends in CR LF, including the last one.
    void line(std::string_view text) {
        out_.append(text);
        out_.append("\r\n");
    }

  private:
    std::string& out_;
};

// Empty lines after the first get line kind 0; empty lines after the last line with a payload go
// (the first line always stays).
void tidy_rule(Listing& listing, RuleNode& rule) {
    // A rule without lines is left alone. Example: lines A, empty, B, empty, empty lose the two
    // trailing empties, and the middle one keeps its place with kind bits 0.
    if (!rule.lines) return;
    for (Line* l = rule.lines->next; l; l = l->next) {
        if (l->empty()) l->word = static_cast<uint16_t>(l->word & ~listing::kWordKindMask);
    }
    for (Line* l = Listing::last_line(rule); l && l != rule.lines && l->empty();) {
        // prev is read before unlink_line, so the walk does not depend on l's links after l is
        // unlinked.
        Line* prev = l->prev;
        listing.unlink_line(l);
        l = prev;
    }
}

// Only the low four bits choose an entry, so any attribute nibble maps to one of 16 codes.
char colour_code(int nibble) { return kColourCodes[static_cast<size_t>(nibble & 15)]; }

// The header line of a screen: its rectangle, blink flag, kind and name.
std::string screen_header(const listing::ScreenEntry& entry, const screens::LoadedScreen& loaded) {
    const screens::ScreenRect r = loaded.stored;
    auto kind = static_cast<size_t>(screens::screen_kind(entry));
    // Kinds 1 to 5 use their line-kind label, which read_screen matches as seven characters; any
    // other kind is written as "[Dialg]".
    std::string_view label = (kind >= 1 && kind <= 5) ? listing::kLineKindLabels[kind] : "[Dialg]";
    // Example: left 2, top 3, width_m1 40, height_m1 10, no blink gives "NS : [02,03,40,10,00]",
    // then the label, " : " and the name.
    return format("NS : [%02d,%02d,%02d,%02d,%02d]", r.left, r.top, r.width_m1, r.height_m1,
                  loaded.blink ? 1 : 0) +
           std::string(label) + " : " + entry.name;
}

// The screen's rectangle as rows of characters, then with `codes` as rows of colour codes: the
// attributes' high nibbles, then their low ones. A screen hanging off the right or bottom edge
// keeps only what was drawn.
void write_cells(Writer& w, const screens::Canvas& canvas, const screens::ScreenRect& r,
                 bool codes) {
    // Cells outside the canvas, or cells holding NUL, are written as blanks, so no row carries a
    // NUL that Reader::take would reject.
    auto cell_ch = [&](int x, int y) -> char {
        if (!screens::Canvas::contains(x, y)) return ' ';
        uint8_t c = canvas.ch(x, y);
        return c == 0 ? ' ' : static_cast<char>(c);
    };
    auto cell_attr = [&](int x, int y) -> int {
        return screens::Canvas::contains(x, y) ? canvas.attr(x, y) : 0x07;
    };
    std::string row;
    for (int y = r.top; y <= r.bottom(); ++y) {
        row.clear();
        for (int x = r.left; x <= r.right(); ++x) row += cell_ch(x, y);
        w.line(row);
    }
    if (!codes) return;
    // The high nibbles of all rows come first, then the low ones, the order read_screen expects.
    // Example: attribute 0x1E writes code 1 in the first pass and code 14 in the second.
    for (int half = 1; half >= 0; --half) {
        for (int y = r.top; y <= r.bottom(); ++y) {
            row.clear();
            for (int x = r.left; x <= r.right(); ++x) {
                row += colour_code(cell_attr(x, y) >> (4 * half));
            }
            w.line(row);
        }
    }
}

// A field line: its code, rectangle and settings, then its expression and choices in brackets.
std::string field_line(const screens::ScreenField& f, const expr::VariableScope& scope) {
    const auto type = static_cast<size_t>(f.head.type);
    std::string_view code = type < kFieldCodes.size() ? kFieldCodes[type] : kFieldCodes[0];
    // Two format calls, each well within the 160-byte buffer. Example: "OA :
    // [05,06,10,00,002,112,007,000] ".
    std::string text = format("%s : [%02d,%02d,%02d,%02d", std::string(code).c_str(), f.head.left,
                              f.head.top, f.head.width_m1, f.head.height_m1) +
                       format(",%03d,%03d,%03d,%03d] ", f.head.precision, f.head.active,
                              f.head.inactive, f.head.flags);
    if (screens::has_expression(f.head.type)) {
        // Rendered with the listing's scope so that variables appear by name; each choice follows
        // in its own brackets with a trailing space, which read_field splits at "] [".
        text += "[" + expr::render_code(f.code(), &scope) + "]";
        if (screens::has_choices(f.head.type)) {
            for (const auto& c : f.choices()) text += "[" + c + "] ";
        }
    }
    return text;
}

// Returns 0 on success; otherwise the load status, which the caller passes on as the message of
// its AsciiStatus.
uint16_t write_screen(Writer& w, screens::ScreenFile& file, listing::ScreenEntry& entry,
                      const AsciiOptions& options, const expr::VariableScope& scope) {
    screens::Canvas canvas;
    // Prefilled with blanks in attribute 0x07, so cells the screen never draws are written as
    // blanks.
    canvas.fill(' ', 0x07);
    screens::FieldTable table;
    screens::LoadedScreen loaded;
    auto st = file.load_screen(entry.name, -1, -1, canvas, table, &loaded);
    if (st != screens::ScreenStatus::Ok) return static_cast<uint16_t>(st);
    // One blank line before each header; skip_blank on reading absorbs it.
    w.line("");
    w.line(screen_header(entry, loaded));
    write_cells(w, canvas, loaded.stored, options.emit_screen_codes);
    for (int i = 0; i < table.count; ++i)
        w.line(field_line(table.fields[static_cast<size_t>(i)], scope));
    return 0;
}

std::string line_text(const Line& line, const expr::VariableScope& scope) {
    // A screen name takes precedence over a callee name, and either over rendered code.
    if (line.screen) return line.screen->name;
    if (line.callee) return std::string(line.callee->name_view());
    return expr::render_code(line.code_tokens(), &scope);
}

// ---- Reading -----------------------------------------------------------------------------------

// The text split into lines (CR, LF, CR LF or LF CR), trailing blanks removed.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(i, end - i);
        while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
        lines.push_back(l);
        i = end;
        if (i < text.size()) {
            char first = text[i++];
            if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != first) ++i;
        }
    }
    // A DOS end-of-file mark after the last line ends the text.
    if (!lines.empty() && lines.back() == "\x1A") lines.pop_back();
    return lines;
}

// A cursor over one line for the fixed formats of header and field lines.
class Scanner {
  public:
    explicit Scanner(std::string_view s) : s_(s) {}
    // Advances only on a match, so a failed lit leaves the cursor where it was.
    bool lit(std::string_view t) {
        if (s_.substr(pos_, t.size()) != t) return false;
        pos_ += t.size();
        return true;
    }
    // On failure the cursor returns to before any leading spaces. A leading '-' is parsed by
    // from_chars but rejected by the v < 0 check.
    bool number(int& v, int max) {
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;  // "%2d" of a one-digit value by hand
        auto [p, ec] = std::from_chars(s_.data() + pos_, s_.data() + s_.size(), v);
        if (ec != std::errc() || p == s_.data() + pos_ || v < 0 || v > max) {
            pos_ = start;
            return false;
        }
        pos_ = static_cast<size_t>(p - s_.data());
        return true;
    }
    // Returns fewer than n characters near the end of the line.
    std::string_view take(size_t n) {
        auto t = s_.substr(pos_, n);
        pos_ += t.size();
        return t;
    }
    std::string_view rest() const { return s_.substr(std::min(pos_, s_.size())); }
    size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= s_.size(); }

  private:
    std::string_view s_;
    size_t pos_ = 0;
};

// The end of a bracketed expression that starts at s[open] == '[': the matching ']', counting
// nested brackets (array subscripts) and ignoring brackets inside double-quoted strings.
size_t matching_bracket(std::string_view s, size_t open) {
    // Example: "[X[2]+1] [c]" with open 0 returns 7: depth goes 1, 2, 1, 0. Returns npos when the
    // brackets never balance.
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '[') ++depth;
        if (c == ']' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// Walks the lines in order with the cursor next_; every section reader consumes lines through need
// and take, which also check line validity and report progress.
class Reader {
  public:
    Reader(std::string_view text, Listing& listing, screens::ScreenFile& screens,
           AsciiOptions& options, AsciiListingUi& ui)
        : lines_(split_lines(text)),
          total_bytes_(text.size()),
          listing_(listing),
          screens_(screens),
          options_(options),
          ui_(ui),
          scope_(listing),
          compiler_(expr::CompilerMode::Editor, scope_) {}

    AsciiStatus run() {
        // The main rule is inserted first, so it exists whatever the text holds; the three
        // sections are read in fixed order and reading stops at the first failure.
        listing_.clear_rules_and_variables();
        if (!listing_.insert_rule(listing::kMainRuleName)) return fail(ui::msg::kOutOfMemory);
        AsciiStatus st = read_screens();
        if (st.ok()) st = read_rules();
        if (st.ok()) st = read_vars();
        // Called on failure too, so the listing's main rule is located again even when reading
        // stops partway.
        listing_.find_main_rule();
        return st;
    }

  private:
    AsciiStatus fail(uint16_t message) {
        // The line number is clamped to the line count; fail_here uses next_, the 1-based number
        // of the last line taken.
        return {message, static_cast<int>(std::min(next_, lines_.size()))};
    }
    AsciiStatus fail_here(uint16_t message) { return {message, static_cast<int>(next_)}; }

    bool at_end() const { return next_ >= lines_.size(); }
    // The next line; false at the end of the text.
    bool take(std::string_view& line) {
        // Once bad_line_ is set it stays set, so every later take also returns false.
        if (at_end()) return false;
        line = lines_[next_++];
        // No export holds a NUL (a NUL cell is written as a blank), and names and expressions
        // must not be cut short by one.
        if (line.size() > kMaxAsciiLine || line.find('\0') != std::string_view::npos)
            bad_line_ = true;
        // Each line counts two bytes for its break, which can overestimate for one-character
        // breaks or trimmed blanks, hence the cap at 100. Example: 1000 bytes in total and 130
        // consumed gives 13, shown as 10 once the 10 step is crossed.
        consumed_ += line.size() + 2;
        if (total_bytes_ > 0) {
            int pct =
                static_cast<int>(std::min<uint64_t>(100, uint64_t{consumed_} * 100 / total_bytes_));
            if (pct / 5 != last_pct_ / 5) {
                last_pct_ = pct;
                ui_.progress_percent(pct / 5 * 5);
            }
        }
        return !bad_line_;
    }
    void skip_blank() {
        while (!at_end() && lines_[next_].empty()) ++next_;
    }
    bool peek_starts(std::string_view s) const {
        return !at_end() && lines_[next_].substr(0, s.size()) == s;
    }
    // The required next line: 249 at the end of the text, 233 when it is too long or holds a NUL.
    AsciiStatus need(std::string_view& line) {
        if (at_end()) return fail(msg::kErrorLoadingFile);
        if (!take(line)) return fail_here(msg::kIncorrectFormat);
        return {};
    }

    // Compiles one expression, offering corrections while it fails. Empty result: given up.
    std::optional<std::vector<uint8_t>> compile(std::string text, size_t column, int field_kind,
                                                int& line_kind) {
        // Field kind 0 means a rule line, where compile_line's nonzero result is the line's kind;
        // a zero result is a failure. The loop ends only on success or when the user gives up.
        for (;;) {
            int r = 0;
            if (field_kind == 0) {
                ui_.show_line(text);
                r = compiler_.compile_line(text, false);
                line_kind = r;
            } else {
                // A copy is passed, so text stays as it was for a correction prompt whatever
                // compile_field does to its argument.
                std::string t = text;
                r = compiler_.compile_field(t, field_kind);
            }
            if (r != 0) {
                // The tokens are copied out of the compiler's stream before the next compilation
                // reuses it.
                auto s = compiler_.stream();
                return std::vector<uint8_t>(s.begin(), s.end());
            }
            CompileProblem p;
            p.line = static_cast<int>(next_);
            // column is the 0-based offset of the text within the line; adding the error's column
            // and 1 gives the position reported with the problem.
            p.column = column + compiler_.error().column + 1;
            p.number = compiler_.error().number;
            p.message = compiler_.error().text;
            p.text = text;
            auto corrected = ui_.correct(p);
            if (!corrected) return std::nullopt;
            text = *corrected;
        }
    }

    // ---- Screens
    AsciiStatus read_screens() {
        ui_.progress_section(false, "Screens");
        skip_blank();
        std::string_view line;
        if (auto st = need(line); !st.ok()) return st;
        if (line.substr(0, kScreensMarker.size()) != kScreensMarker)
            return fail_here(msg::kIncorrectFormat);
        std::string_view flag = line.substr(kScreensMarker.size());
        while (!flag.empty() && flag.front() == ' ') flag.remove_prefix(1);
        // Only the first character after the marker and any spaces counts: 'Y' (the writer emits
        // "Y,8" or "N,8") turns on colour rows for every screen read afterwards.
        options_.emit_screen_codes = !flag.empty() && flag.front() == 'Y';
        for (;;) {
            skip_blank();
            // The screens section has to be followed by another '*' line; the end of the text here
            // is an error.
            if (at_end()) return fail(msg::kErrorLoadingFile);
            if (peek_starts("*")) return {};
            if (auto st = read_screen(); !st.ok()) return st;
        }
    }

    AsciiStatus read_screen() {
        std::string_view line;
        if (auto st = need(line); !st.ok()) return st;
        Scanner s(line);
        int v[5];
        // Example: "NS : [02,03,40,10,00]" reads left 2, top 3, width_m1 40, height_m1 10 and
        // blink 0, each checked against its range.
        if (!s.lit(kScreenHeaderStart) || !s.number(v[0], 79) || !s.lit(",") ||
            !s.number(v[1], 24) || !s.lit(",") || !s.number(v[2], 79) || !s.lit(",") ||
            !s.number(v[3], 24) || !s.lit(",") || !s.number(v[4], 1) || !s.lit("]")) {
            return fail_here(msg::kIncorrectFormat);
        }
        std::string_view label = s.take(7);
        int kind = 0;
        for (int k = 1; k <= 5; ++k) {
            if (label == listing::kLineKindLabels[static_cast<size_t>(k)]) kind = k;
        }
        if (kind == 0 || !s.lit(" : ")) return fail_here(msg::kIncorrectFormat);
        std::string_view name = s.rest();
        screens::ScreenRect r{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                              static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[3])};
        // Duplicate screen names are rejected, as are names that are empty or too long, and
        // rectangles that do not fit.
        if (!r.fits() || name.empty() ||
            name.size() > static_cast<size_t>(screens::kMaxScreenName) || screens_.find(name)) {
            return fail_here(msg::kIncorrectFormat);
        }
        // Kept so that a failure to store the screen is reported at its header rather than at its
        // last field.
        const int header_line = static_cast<int>(next_);

        screens::Canvas canvas;
        canvas.fill(' ', 0x07);
        // Short rows are padded with blanks; characters past the rectangle's width are ignored.
        for (int y = 0; y < r.height(); ++y) {
            if (auto st = need(line); !st.ok()) return st;
            for (int x = 0; x < r.width(); ++x) {
                char c = static_cast<size_t>(x) < line.size() ? line[static_cast<size_t>(x)] : ' ';
                canvas.set_ch(r.left + x, r.top + y, static_cast<uint8_t>(c));
            }
        }
        if (options_.emit_screen_codes) {
            for (int half = 1; half >= 0; --half) {
                // colour is reset per pass, not per row: a character that is not a colour code, or
                // a missing one on a short row, repeats the last valid code of the pass, starting
                // from code 0.
                int colour = 0;
                for (int y = 0; y < r.height(); ++y) {
                    if (auto st = need(line); !st.ok()) return st;
                    for (int x = 0; x < r.width(); ++x) {
                        size_t pos = static_cast<size_t>(x) < line.size()
                                         ? kColourCodes.find(line[static_cast<size_t>(x)])
                                         : std::string_view::npos;
                        if (pos != std::string_view::npos) colour = static_cast<int>(pos);
                        int cx = r.left + x, cy = r.top + y;
                        // The high pass replaces the whole attribute and the low pass keeps its
                        // high nibble, so the high pass has to come first. Example: codes 1 then
                        // 14 give 0x10, then 0x1E.
                        int a = half == 1 ? colour << 4 : (canvas.attr(cx, cy) & 0xF0) | colour;
                        canvas.set_attr(cx, cy, static_cast<uint8_t>(a));
                    }
                }
            }
        }

        screens::FieldTable table;
        for (;;) {
            // Field lines run until a blank line, a '*' line, the next screen header or the end of
            // the text.
            if (at_end() || lines_[next_].empty() || peek_starts("*") ||
                peek_starts(kScreenHeaderStart)) {
                break;
            }
            if (table.count >= screens::kMaxScreenFields) {
                // Reported against next_ + 1, the line that would have been one field too many.
                return {msg::kIncorrectFormat, static_cast<int>(next_ + 1)};
            }
            if (auto st = read_field(table.fields[static_cast<size_t>(table.count)]); !st.ok())
                return st;
            table.in_use[static_cast<size_t>(table.count)] = true;
            ++table.count;
        }
        auto res =
            screens_.write_screen(name, static_cast<ScreenKind>(kind), r, canvas, table, v[4] != 0);
        if (res.status != screens::ScreenStatus::Ok) {
            // A memory shortage has its own message; every other store failure is reported as a
            // failure to create the screen file.
            uint16_t m = res.status == screens::ScreenStatus::NoMemory
                             ? ui::msg::kNotEnoughMemory
                             : msg::kCannotCreateScreenFile;
            return {m, header_line};
        }
        ui_.progress_screen(res.entry->number, static_cast<int>(screens_.index().size()));
        return {};
    }

    AsciiStatus read_field(screens::ScreenField& field) {
        std::string_view line;
        if (auto st = need(line); !st.ok()) return st;
        Scanner s(line);
        // type stays 0 for an unknown code or for "FN", and 0 is rejected below.
        std::string_view code = s.take(2);
        size_t type = 0;
        for (size_t t = 1; t < kFieldCodes.size(); ++t) {
            if (code == kFieldCodes[t]) type = t;
        }
        int v[8];
        // Ranges: columns 0-79, rows 0-24, precision up to kMaxPrecision, both colours 0-255,
        // flags 0-65535.
        if (type == 0 || !s.lit(" : [") || !s.number(v[0], 79) || !s.lit(",") ||
            !s.number(v[1], 24) || !s.lit(",") || !s.number(v[2], 79) || !s.lit(",") ||
            !s.number(v[3], 24) || !s.lit(",") || !s.number(v[4], screens::kMaxPrecision) ||
            !s.lit(",") || !s.number(v[5], 255) || !s.lit(",") || !s.number(v[6], 255) ||
            !s.lit(",") || !s.number(v[7], 0xFFFF) || !s.lit("]")) {
            return fail_here(msg::kIncorrectFormat);
        }
        screens::FieldHead& h = field.head;
        h = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
             static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[4]), static_cast<FieldType>(type),
             static_cast<uint8_t>(v[5]), static_cast<uint8_t>(v[6]), static_cast<uint16_t>(v[7])};
        if (!h.rect().fits()) return fail_here(msg::kIncorrectFormat);
        // A field type without an expression must end right after the closing bracket.
        if (!screens::has_expression(h.type)) {
            if (!s.rest().empty()) return fail_here(msg::kIncorrectFormat);
            return {};
        }
        (void)s.lit(" ");
        std::string_view rest = s.rest();
        size_t base = s.pos();
        if (rest.empty() || rest.front() != '[') return fail_here(msg::kIncorrectFormat);
        size_t close = matching_bracket(rest, 0);
        if (close == std::string_view::npos) return fail_here(msg::kIncorrectFormat);
        std::string text(rest.substr(1, close - 1));
        std::vector<std::string> choices;
        rest.remove_prefix(close + 1);
        if (screens::has_choices(h.type)) {
            // A choice opens with "[" and ends only at "] " followed by "[", or at the final "]".
            while (!rest.empty()) {
                // Example: "[Yes] [No]" finds "] [" at 4 and takes "Yes", drops six characters,
                // then "[No]" ends at its final bracket. A choice that itself holds "] [" is split
                // in two.
                if (rest.front() != '[') return fail_here(msg::kIncorrectFormat);
                size_t end = rest.find("] [");
                if (end == std::string_view::npos) {
                    if (rest.back() != ']') return fail_here(msg::kIncorrectFormat);
                    end = rest.size() - 1;
                }
                std::string_view choice = rest.substr(1, end - 1);
                if (choice.find('\0') != std::string_view::npos)
                    return fail_here(msg::kIncorrectFormat);
                choices.emplace_back(choice);
                rest.remove_prefix(std::min(rest.size(), end + 2));
            }
        } else if (!rest.empty()) {
            return fail_here(msg::kIncorrectFormat);
        }
        std::vector<uint8_t> tokens;
        // An empty expression, or one the user gave up correcting, leaves tokens empty; the field
        // is still stored.
        if (!text.empty()) {
            int unused = 0;
            auto compiled = compile(text, base + 1, static_cast<int>(type), unused);
            if (compiled) tokens = std::move(*compiled);
        }
        field.payload = screens::make_payload(h.type, tokens, choices);
        return {};
    }

    // ---- Rules
    static bool is_rule_header(std::string_view line) {
        // Accepts "[XXXX] name" with four hex digits; a length of at least 8 means the name has at
        // least one character.
        if (line.size() < 8 || line[0] != '[' || line[5] != ']' || line[6] != ' ') return false;
        for (size_t i = 1; i < 5; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
        }
        return true;
    }

    AsciiStatus read_rules() {
        ui_.progress_section(false, "Rules");
        skip_blank();
        std::string_view line;
        if (auto st = need(line); !st.ok()) return st;
        if (line.substr(0, kRulesMarker.size()) != kRulesMarker)
            return fail_here(msg::kIncorrectFormat);
        for (;;) {
            skip_blank();
            if (at_end()) return fail(msg::kErrorLoadingFile);
            if (peek_starts("*")) return {};
            if (auto st = read_rule(); !st.ok()) return st;
        }
    }

    AsciiStatus read_rule() {
        std::string_view line;
        if (auto st = need(line); !st.ok()) return st;
        if (!is_rule_header(line)) return fail_here(msg::kIncorrectFormat);
        std::string_view name = line.substr(7);
        if (name.size() > listing::kMaxNameLength) return fail_here(msg::kIncorrectFormat);
        unsigned flags = 0;
        // Only the kRuleSingle bit is taken from the header; the rule's other flag bits are kept
        // as they are.
        std::from_chars(line.data() + 1, line.data() + 5, flags, 16);
        RuleNode* rule = listing_.insert_rule(name);
        if (!rule) return fail_here(ui::msg::kOutOfMemory);
        rule->flags = static_cast<uint16_t>((rule->flags & ~listing::kRuleSingle) |
                                            (flags & listing::kRuleSingle));
        // A rule named before (called by an earlier rule) may already have lines: this is its
        // definition, so it starts afresh.
        while (Line* last = Listing::last_line(*rule)) listing_.unlink_line(last);

        Line* prev = nullptr;
        auto append = [&](Line* l) {
            listing_.link_line(l, prev);
            prev = l;
        };
        // A rule's lines run until the next rule header, a '*' line or the end of the text; blank
        // lines become empty lines of the rule.
        while (!at_end() && !peek_starts("*") && !is_rule_header(lines_[next_])) {
            if (auto st = need(line); !st.ok()) return st;
            Line* l = listing_.new_line(rule);
            if (!l) return fail_here(ui::msg::kOutOfMemory);
            if (!line.empty()) {
                if (auto st = read_rule_line(line, *l); !st.ok()) return st;
            }
            append(l);
        }
        // Blank lines before the next rule belong to no line of this one; every rule read ends
        // with exactly one empty line.
        while (prev && prev->empty() && prev != rule->lines) {
            Line* p = prev->prev;
            listing_.unlink_line(prev);
            prev = p;
        }
        if (prev == nullptr || !prev->empty()) {
            Line* l = listing_.new_line(rule);
            if (!l) return fail_here(ui::msg::kOutOfMemory);
            append(l);
        }
        return {};
    }

    AsciiStatus read_rule_line(std::string_view line, Line& l) {
        // A text too long for its kind is the compiler's to report for an expression (with the
        // correction offered), a format error for a name.
        if (line.size() <= kTextColumn) return fail_here(msg::kIncorrectFormat);
        uint8_t conn = 0;
        switch (line[kConnectiveColumn]) {
            case 'A': conn = listing::kConnAnd; break;
            case 'I': conn = listing::kConnIf; break;
            case 'O': conn = listing::kConnOr; break;
            default: break;
        }
        std::string_view label = line.substr(kKindColumn, 7);
        int kind = -1;
        for (int k = 0; k < listing::kLineKindCount; ++k) {
            if (label == listing::kLineKindLabels[static_cast<size_t>(k)]) {
                kind = k;
                break;
            }
        }
        // Label 0 and unknown labels are both rejected.
        if (kind <= 0) return fail_here(msg::kIncorrectFormat);
        std::string_view text = line.substr(kTextColumn);
        uint8_t payload = 0;
        if (kind >= listing::kLineDialog && kind <= listing::kLineDisplay) {
            payload = listing::kPayloadScreen;
            if (text.size() > static_cast<size_t>(screens::kMaxScreenName))
                return fail_here(msg::kIncorrectFormat);
            listing::ScreenEntry* e = screens_.find(text);
            // An unknown screen is added unstored, so a line may name a screen the screens section
            // did not contain.
            if (!e) e = screens_.add_unstored(text);
            l.screen = e;
            l.screen_number = e->number;
        } else if (kind == listing::kLineCondition || kind == listing::kLineAssign) {
            payload = listing::kPayloadCode;
            int compiled_kind = 0;
            auto tokens = compile(std::string(text), kTextColumn, 0, compiled_kind);
            // Returning success keeps reading; l has no payload set and is appended as an empty
            // line.
            if (!tokens) return {};  // given up: the line stays empty
            l.code = listing_.make_code(*tokens);
            if (!l.code) return fail_here(ui::msg::kOutOfMemory);
            // The compiler, not the label, decides whether the line is a condition or an
            // assignment.
            kind = compiled_kind;
        } else {
            payload = listing::kPayloadRule;
            if (text.size() > listing::kMaxNameLength) return fail_here(msg::kIncorrectFormat);
            RuleNode* callee = listing_.find_rule(text);
            // A rule called before its own header is created here; read_rule later clears its
            // lines when the header comes.
            if (!listing_.found(callee)) callee = listing_.insert_rule(text);
            if (!callee) return fail_here(ui::msg::kOutOfMemory);
            l.callee = callee;
        }
        l.word = listing::with_connective(
            listing::make_line_word(payload, static_cast<uint8_t>(kind)), conn);
        return {};
    }

    // ---- Variables
    AsciiStatus read_vars() {
        ui_.progress_section(false, "Variables");
        skip_blank();
        std::string_view line;
        if (auto st = need(line); !st.ok()) return st;
        if (line.substr(0, kVarsMarker.size()) != kVarsMarker)
            return fail_here(msg::kIncorrectFormat);
        // The variables end at the end of the text, or where an appended second listing begins.
        while (!at_end() && !peek_starts("*")) {
            if (auto st = need(line); !st.ok()) return st;
            if (line.empty()) continue;
            if (auto st = read_var(line); !st.ok()) return st;
        }
        return {};
    }

    AsciiStatus read_var(std::string_view line) {
        // Without a '[' the whole line is the name.
        size_t bracket = line.find('[');
        std::string_view name = line.substr(0, bracket);
        if (name.empty() || name.size() > listing::kMaxNameLength)
            return fail_here(msg::kIncorrectFormat);
        std::array<uint16_t, 3> dims{};
        int ndims = 0;
        if (bracket != std::string_view::npos) {
            // Example: "A$[0003,0004]" declares a string array of 3 by 4; up to three dimensions,
            // each 1-65535, and nothing may follow the "]".
            Scanner s(line.substr(bracket));
            (void)s.lit("[");
            for (;;) {
                int d = 0;
                if (ndims == 3 || !s.number(d, 0xFFFF) || d == 0)
                    return fail_here(msg::kIncorrectFormat);
                dims[static_cast<size_t>(ndims++)] = static_cast<uint16_t>(d);
                if (s.lit("]")) break;
                if (!s.lit(",")) return fail_here(msg::kIncorrectFormat);
            }
            if (!s.at_end()) return fail_here(msg::kIncorrectFormat);
        }
        const uint8_t type =
            name.find('$') != std::string_view::npos ? listing::kVarString : listing::kVarNumber;
        listing::Variable shape;
        shape.type = static_cast<uint8_t>(type | (ndims ? listing::kVarArrayBit : 0));
        shape.dim1 = dims[0];
        shape.dim2 = dims[1];
        shape.dim3 = dims[2];
        if (shape.storage_bytes() > listing::kMaxStorageBytes)
            return fail_here(msg::kIncorrectFormat);

        listing::Variable* existing = listing_.find_variable(name);
        if (existing) {
            // The rules created it (10 per dimension); the declared dimensions win when their
            // number agrees with how the rules use it.
            int have = (existing->dim1 != 0) + (existing->dim2 != 0) + (existing->dim3 != 0);
            if (ndims == 0 && have == 0) return {};
            if (have != ndims || existing->is_string() != (type == listing::kVarString)) {
                // A mismatch in dimension count or type is reported, the dimensions from the rules
                // stay, and reading goes on.
                ui_.report(msg::kIllegalArrayDimension, static_cast<int>(next_));
                return {};
            }
            existing->dim1 = dims[0];
            existing->dim2 = dims[1];
            existing->dim3 = dims[2];
            return {};
        }
        // A declared variable that the rules never created is dropped when this option is set.
        if (options_.strip_unused_vars) return {};
        auto created = listing_.create_variable(name, type, dims[0], dims[1], dims[2]);
        if (created.message != 0) return fail_here(created.message);
        return {};
    }

    std::vector<std::string_view> lines_;
    size_t next_ = 0;  // index of the next line, so also the 1-based number of the last one taken
    // Size of the whole text, the base of the progress percentage.
    size_t total_bytes_;
    size_t consumed_ = 0;
    int last_pct_ = 0;
    // Set by the first over-long or NUL-holding line and never cleared.
    bool bad_line_ = false;
    Listing& listing_;
    screens::ScreenFile& screens_;
    AsciiOptions& options_;
    AsciiListingUi& ui_;
    expr::ListingScope scope_;
    expr::Compiler compiler_;
};

}  // namespace

AsciiStatus write_ascii_listing(Listing& listing, screens::ScreenFile& screens,
                                const AsciiOptions& options, AsciiListingUi& ui, std::string& out) {
    expr::ListingScope scope(listing);
    Writer w(out);

    ui.progress_section(true, "Screens");
    w.line(std::string(kScreensMarker) + " " + (options.emit_screen_codes ? "Y" : "N") + ",8");
    int total = 0;
    // The stored screens are counted first so progress can show n of total.
    for (const auto& e : screens.index().entries()) total += (e.stored && !e.name.empty()) ? 1 : 0;
    int n = 0;
    for (auto& e : screens.index().entries()) {
        // A screen only named on a line has nothing to write; reading the rules names it again.
        if (!e.stored || e.name.empty()) continue;
        ui.progress_screen(++n, total);
        if (uint16_t m = write_screen(w, screens, e, options, scope); m != 0) return {m, 0};
    }

    ui.progress_section(true, "Rules");
    w.line("");
    w.line(kRulesMarker);
    listing.rules.walk([&](RuleNode& rule) {
        // Tidying changes the listing while it is written, which is why the listing is not const.
        tidy_rule(listing, rule);
        w.line("");
        // The header carries only 0x0800 or 0; reading keeps just the kRuleSingle bit of it.
        w.line(format("[%04X] ", (rule.flags & listing::kRuleSingle) ? 0x0800 : 0) +
               std::string(rule.name_view()));
        for (const Line* l = rule.lines; l; l = l->next) {
            if (l->empty()) {
                w.line("");
                continue;
            }
            const uint16_t word = l->word;
            // Taking the kind modulo kLineKindCount keeps the index inside the label table.
            const auto kind =
                static_cast<size_t>(listing::line_kind(word)) % listing::kLineKindCount;
            // Connective, kind label and text have to land at kConnectiveColumn, kKindColumn and
            // kTextColumn, where read_rule_line looks for them.
            w.line(std::string(kConnectiveColumn, ' ') +
                   std::string(listing::kConnectiveLabels[listing::connective(word) & 3]) + " " +
                   std::string(listing::kLineKindLabels[kind]) + " " + line_text(*l, scope));
        }
    });

    ui.progress_section(true, "Variables");
    w.line("");
    w.line(kVarsMarker);
    listing.vars.walk([&](listing::VarNode& node) {
        // Nodes with a negative var index have no variable and are skipped.
        if (node.var < 0) return;
        const listing::Variable* v = listing.variable(static_cast<uint16_t>(node.var));
        std::string text(node.name_view());
        if (v && v->is_array()) {
            // Dimensions are written as four digits, and only the nonzero second and third ones
            // appear.
            text += format("[%04d", v->dim1);
            if (v->dim2) text += format(",%04d", v->dim2);
            if (v->dim3) text += format(",%04d", v->dim3);
            text += "]";
        }
        w.line(text);
    });
    return {};
}

AsciiStatus read_ascii_listing(std::string_view text, Listing& listing,
                               screens::ScreenFile& screens, AsciiOptions& options,
                               AsciiListingUi& ui) {
    Reader reader(text, listing, screens, options, ui);
    return reader.run();
}

}  // namespace zant::editor
