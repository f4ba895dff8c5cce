// Reading ZANTRD's command line.
#include "runtime/program/command_line.h"

#include <cmath>

namespace zant::runtime {

const std::string_view kSyntaxText =
    "Syntax :\n\tZantRD [-h]|[options] filename[.znt]\nwhere [options] are from :\n\t-d\t: Start "
    "up in debug mode\n\t-e\t: Return to editor upon termination\n\t-k\t: Don't watch keyboard "
    "for <Alt-D>, <Esc> and <Ctrl-Break>\n\t-l\t: Use LCD color scheme\n\t-snnn\t: Set rule stack "
    "size to nnn rules\nAn option may be forced on or off by appending a plus or minus "
    "character\nOptions may be concatenated.";

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A real number in the usual notation at `pos` (sign, digits, fraction, exponent), as the C
// library's atof reads it; 0 when there is none. `pos` ends after what was read.
double scan_real(std::string_view s, size_t& pos) {
    size_t i = pos;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double value = 0;
    bool digits = false;
    while (i < s.size() && is_digit(s[i])) {
        value = value * 10 + (s[i++] - '0');
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        size_t j = i + 1;
        while (j < s.size() && is_digit(s[j])) {
            value += (s[j++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
        if (digits) i = j;
    }
    if (!digits) return 0;  // nothing read: pos stays
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        bool exp_negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp_negative = s[j++] == '-';
        if (j < s.size() && is_digit(s[j])) {
            int exponent = 0;
            while (j < s.size() && is_digit(s[j])) {
                if (exponent < 1000) exponent = exponent * 10 + (s[j] - '0');
                ++j;
            }
            value *= std::pow(10.0, exp_negative ? -exponent : exponent);
            i = j;
        }
    }
    pos = i;
    return negative ? -value : value;
}

// The decimal number of -!D, as atoi reads it (sign and digits); saturates far beyond any limit.
int64_t scan_integer(std::string_view s, size_t& pos) {
    size_t i = pos;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    bool digits = false;
    while (i < s.size() && is_digit(s[i])) {
        if (value < 1000000000) value = value * 10 + (s[i] - '0');
        ++i;
        digits = true;
    }
    if (!digits) return 0;
    pos = i;
    return negative ? -value : value;
}

// The editor's settings: letters each followed by a value, up to the end of the argument.
ArgsOutcome parse_settings(std::string_view s, RunOptions& o, std::string& bad) {
    size_t i = 0;
    while (i < s.size()) {
        const char c = upper(s[i++]);
        if (c == 'B' || c == 'F' || c == 'E') {
            const bool on = i < s.size() && s[i] == '1';
            if (i < s.size()) ++i;
            if (c == 'B') o.beep = on;
            if (c == 'F') o.function_case_upper = on;
            if (c == 'E') o.exploding_windows = on;
        } else if (c == 'D') {
            const size_t start = i;
            const int64_t size = scan_integer(s, i);
            // A size of 0 (or none) is refused like any other out of range: the editor always
            // hands one over, and a default put in its place would hide the mistake.
            if (size < kMinDictionarySize || size > kMaxDictionarySize) {
                bad = std::string(s.substr(start, i - start));
                return ArgsOutcome::BadDictionary;
            }
            o.dictionary_size = static_cast<uint16_t>(size);
        }
        // Any other character (the blank the editor appends among them) is skipped.
    }
    return ArgsOutcome::Start;
}

// One argument that starts with "-" or "/".
ArgsOutcome parse_group(std::string_view arg, RunOptions& o, std::string& bad) {
    size_t i = 1;
    while (i < arg.size()) {
        const char letter = upper(arg[i++]);
        bool* flag = nullptr;
        bool invert = false;
        switch (letter) {
            case 'D': flag = &o.debug; break;
            case 'E': flag = &o.return_to_editor; break;
            case 'L': flag = &o.lcd; break;
            case 'K':
                flag = &o.watch_keyboard;
                invert = true;  // -k (on) means the keyboard is not watched
                break;
            case 'S': {
                const size_t start = i;
                const double size = std::trunc(scan_real(arg, i));
                if (size < 0 || size > kMaxRuleStackSize) {
                    bad = std::string(arg.substr(start, i - start));
                    return ArgsOutcome::BadRuleStack;
                }
                o.rule_stack_size = static_cast<uint16_t>(size);
                // The character after the number counts as an unknown letter.
                if (i >= arg.size()) return ArgsOutcome::Start;
                if (i + 1 < arg.size() && (arg[i + 1] == '-' || arg[i + 1] == '/')) {
                    i += 2;
                    continue;
                }
                return ArgsOutcome::Start;
            }
            case '!': return parse_settings(arg.substr(i), o, bad);
            case '?':
            case 'H': return ArgsOutcome::Syntax;
            case '#': return ArgsOutcome::BuildLine;
            default:
                if (i < arg.size() && (arg[i] == '-' || arg[i] == '/')) {
                    ++i;
                    continue;
                }
                return ArgsOutcome::Start;  // the rest of the argument is ignored
        }
        bool on = true;
        if (i < arg.size() && (arg[i] == '+' || arg[i] == '-')) on = arg[i++] == '+';
        *flag = invert ? !on : on;
    }
    return ArgsOutcome::Start;
}

// A Linux user gives a listing by its absolute path as often as options, which may also start
// with "/" and be chained with more of them: only a directory part that exists tells a path.
bool is_absolute_path(std::string_view arg, const DirectoryTest& is_directory) {
    if (!is_directory || arg.size() < 2 || arg[0] != '/') return false;
    const size_t last = arg.rfind('/');
    return last > 1 && is_directory(arg.substr(0, last));
}

}  // namespace

ParsedArgs parse_command_line(std::span<const std::string> args,
                              const DirectoryTest& is_directory) {
    ParsedArgs p;
    bool have_name = false;
    for (const std::string& arg : args) {
        // The long options every Linux program answers, whole arguments only.
        if (arg == "--version" || arg == "--help") {
            p.outcome = arg == "--version" ? ArgsOutcome::Version : ArgsOutcome::Usage;
            return p;
        }
        if (!arg.empty() && arg[0] == '?') {
            p.outcome = ArgsOutcome::Syntax;
            return p;
        }
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/') &&
            !is_absolute_path(arg, is_directory)) {
            p.outcome = parse_group(arg, p.options, p.bad_text);
            if (p.outcome != ArgsOutcome::Start) return p;
            continue;
        }
        if (have_name) {
            p.outcome = ArgsOutcome::UnknownArgument;
            p.bad_text = arg;
            return p;
        }
        p.options.listing_name = arg;
        have_name = true;
    }
    return p;
}

std::string build_line() {
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    std::string date = __DATE__;
    if (date.size() > 4 && date[4] == ' ') date[4] = '0';
    return std::string("Last compiled on ") + __TIME__ + ", " + date;
}

}  // namespace zant::runtime
