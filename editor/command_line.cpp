// ZANT's command line.
#include "editor/command_line.h"

namespace zant::editor {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// One argument of options, each introduced by its own "/" or "-". Returns false when an option
// ends start-up (the outcome is set).
bool read_options(std::string_view arg, EditorArgs& out) {
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '/' && arg[i] != '-') continue;  // only a slash or dash starts an option
        if (i + 1 >= arg.size()) break;
        const char letter = fold(arg[++i]);
        switch (letter) {
            case 'l':
                out.lcd = true;
                out.config_changed = true;
                if (i + 1 < arg.size() && (arg[i + 1] == '+' || arg[i + 1] == '-')) {
                    out.lcd = arg[++i] == '+';
                }
                break;
            case 'h':
            case '?': out.outcome = EditorArgsOutcome::Syntax; return false;
            case '#': out.outcome = EditorArgsOutcome::BuildLine; return false;
            default: break;  // any other letter is ignored
        }
    }
    return true;
}

// Options are short: a slash or dash, one character and perhaps "+" or "-", repeated. Anything
// else that starts with a slash is an absolute path, which a Linux user types as often as an
// option.
bool looks_like_options(std::string_view arg) {
    size_t i = 0;
    while (i < arg.size()) {
        if ((arg[i] != '/' && arg[i] != '-') || i + 1 >= arg.size()) return false;
        i += 2;
        if (i < arg.size() && (arg[i] == '+' || arg[i] == '-') &&
            (i + 1 >= arg.size() || arg[i + 1] == '/' || arg[i + 1] == '-')) {
            ++i;
        }
    }
    return true;
}

}  // namespace

EditorArgs parse_editor_args(std::span<const std::string> args) {
    EditorArgs out;
    bool have_name = false;
    for (const std::string& arg : args) {
        // The long options every Linux program answers, whole arguments only.
        if (arg == "--version" || arg == "--help") {
            out.outcome =
                arg == "--version" ? EditorArgsOutcome::Version : EditorArgsOutcome::Usage;
            return out;
        }
        if (!arg.empty() && (arg[0] == '/' || arg[0] == '-') && looks_like_options(arg)) {
            if (!read_options(arg, out)) return out;
        } else if (arg == "?") {
            out.outcome = EditorArgsOutcome::Syntax;
            return out;
        } else if (have_name) {
            out.outcome = EditorArgsOutcome::UnknownArgument;
            out.bad_text = arg;
            return out;
        } else {
            out.listing_name = arg;
            have_name = true;
        }
    }
    return out;
}

}  // namespace zant::editor
