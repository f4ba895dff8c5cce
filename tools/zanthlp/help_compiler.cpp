/*
 * Compiles help source text into topic records. run splits the source into lines and hands each
 * one to source_line, which sends it to header or to text. header opens a Topic. text_line encodes
 * colour markup and links into bytes and records each link as a PendingLink. Only after every line
 * has been read does check_links resolve the links, so a link may name a later topic. check_sizes
 * then joins and trims each text and checks the 16-bit limits. Errors collect in errors_ and are
 * sorted by line, and topics are handed out only when there are none.
 */
#include "tools/zanthlp/help_compiler.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zant::editor {
namespace {

// The index and each text are limited by 16-bit sizes. The text may take 0xFFFF - 3 = 65532 bytes.
constexpr size_t kMaxIndexBytes = 0xFFFF;
constexpr size_t kMaxTextBytes = 0xFFFF - 3;
// Colour bytes are the digits' values, 1 to 5. Each encoded line starts out assumed to be in this
// one, so no byte is needed for it.
constexpr char kPlainColour = 5;
// Written before and after a link's name.
constexpr char kLinkByte = 2;

// Upper-cases ASCII letters only, leaving bytes 128-255 alone. "File menu" and "FILE MENU" fold to
// the same key.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

// Strips spaces only, not tabs or other bytes.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The unsigned cast keeps bytes 128-255, negative as char, from counting as control characters.
bool is_control(char c) { return static_cast<unsigned char>(c) < 32; }

// A link waiting until every topic is known; `line` is where it is reported.
struct PendingLink {
    int line = 0;
    std::string name;
};

// `line` is the header's line, used for the errors check_sizes reports.
struct Topic {
    int line = 0;
    bool bad = false;  // its header was refused
    ui::HelpTopicSource source;
    std::vector<std::string> lines;  // encoded text lines, without their line ends
};

class Compiler {
  public:
    HelpCompileResult run(std::string_view source) {
        int number = 0;
        while (!source.empty()) {
            // The last line needs no line end. A final "\n" adds no empty line because the loop
            // stops once the source is empty.
            const size_t end = source.find('\n');
            std::string_view line = source.substr(0, end);
            source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++number;
            source_line(number, line);
        }
        if (topics_.empty() && errors_.empty()) error(std::max(number, 1), "no topics");
        check_links();
        check_sizes();
        HelpCompileResult result;
        // check_links and check_sizes append errors for earlier lines after later ones, so sorting
        // is needed. The stable sort keeps the order of errors on the same line.
        std::stable_sort(
            errors_.begin(), errors_.end(),
            [](const HelpSourceError& a, const HelpSourceError& b) { return a.line < b.line; });
        result.errors = std::move(errors_);
        if (result.errors.empty()) {
            for (Topic& t : topics_) result.topics.push_back(std::move(t.source));
        }
        return result;
    }

  private:
    std::vector<Topic> topics_;
    std::vector<PendingLink> links_;
    std::vector<HelpSourceError> errors_;

    void error(int line, std::string message) { errors_.push_back({line, std::move(message)}); }

    void source_line(int number, std::string_view line) {
        // ".." is tested first, so "..topic" is the text ".topic"; substr(1) keeps one dot.
        if (line.starts_with("..")) {
            text(number, line.substr(1));
        } else if (line.starts_with(".#")) {
            // a comment
        } else if (line.starts_with(".topic ") || line == ".topic") {
            header(number, line.substr(6));
        } else if (line.starts_with(".")) {
            // With no space, npos makes the word the whole line.
            const std::string_view word = line.substr(0, line.find(' '));
            error(number, "unknown directive '" + std::string(word) +
                              "' (a text line starting with a dot is written '..')");
        } else {
            text(number, line);
        }
    }

    // Before the first topic, blank lines are dropped and anything else is an error, including
    // "..dot".
    void text(int number, std::string_view line) {
        if (!topics_.empty()) {
            text_line(number, line);
        } else if (!trimmed(line).empty()) {
            error(number, "text before the first .topic");
        }
    }

    void header(int number, std::string_view rest) {
        rest = trimmed(rest);
        // When the rest is all digits, find gives npos, and the min clamps it to the size.
        const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        std::optional<uint32_t> value;
        // At most five digits, so v cannot overflow. "65536" parses but exceeds 0xFFFF, "-1" has
        // no digits, and "12a" fails the check below because 'a' is not a space.
        if (digits > 0 && digits <= 5) {
            uint32_t v = 0;
            for (size_t i = 0; i < digits; ++i) v = v * 10 + static_cast<uint32_t>(rest[i] - '0');
            if (v <= 0xFFFF) value = v;
        }
        // A topic is opened even when its header is wrong, so its text is not reported as stray.
        Topic t;
        t.line = number;
        if (!value || (digits < rest.size() && rest[digits] != ' ')) {
            error(number, "expected '.topic NUMBER NAME' with a number from 0 to 65535");
            t.bad = true;
            topics_.push_back(std::move(t));
            return;
        }
        // From here the name errors do not mark the topic bad, so it still takes part in the
        // duplicate checks.
        t.source.number = static_cast<uint16_t>(*value);
        const std::string_view name = trimmed(rest.substr(digits));
        t.source.name = std::string(name);
        if (name.empty()) {
            error(number, "topic " + std::to_string(*value) + " has no name");
        } else if (name.size() > ui::kHelpLinkText) {
            error(number,
                  "topic name longer than " + std::to_string(ui::kHelpLinkText) + " characters");
        } else if (std::any_of(name.begin(), name.end(), is_control) ||
                   name.find_first_of("[]{}\\") != std::string_view::npos) {
            error(number, "topic name with a control character or one of [ ] { } \\");
        }
        // Checks against earlier topics only, skipping refused headers. The later header gets the
        // error, naming the line of the first.
        for (const Topic& other : topics_) {
            if (other.bad) continue;
            if (other.source.number == t.source.number) {
                error(number, "topic number " + std::to_string(*value) + " already used on line " +
                                  std::to_string(other.line));
            }
            // Compares folded names, so "Same" and "SAME" clash.
            if (!name.empty() && folded(other.source.name) == folded(name)) {
                error(number, "topic name '" + std::string(name) + "' already used on line " +
                                  std::to_string(other.line));
            }
        }
        topics_.push_back(std::move(t));
    }

    // `wanted` is the colour asked for and `shown` the one last written. put writes a colour byte
    // only before a character, and only when the two differ, so "{1}{5}x{3}" encodes as just "x".
    // `width` counts visible characters only.
    void text_line(int number, std::string_view line) {
        Topic& topic = topics_.back();
        // A refused line still counts as text, so the topic is not reported as empty as well.
        auto refused = [&topic] { topic.lines.push_back("?"); };
        std::string out;
        char wanted = kPlainColour;
        char shown = kPlainColour;
        size_t width = 0;
        auto put = [&](char c) {
            if (shown != wanted) out.push_back(wanted);
            shown = wanted;
            out.push_back(c);
            ++width;
        };
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\') {
                if (i + 1 < line.size() &&
                    std::string_view("\\{[]").find(line[i + 1]) != std::string_view::npos) {
                    put(line[++i]);
                } else {
                    error(number, "a backslash must be followed by one of \\ { [ ]");
                    refused();
                    return;
                }
            } else if (c == '{') {
                // "{d}" with d one of 1, 3, 4 or 5 sets the colour to byte value d.
                if (i + 2 < line.size() && line[i + 2] == '}' &&
                    std::string_view("1345").find(line[i + 1]) != std::string_view::npos) {
                    wanted = static_cast<char>(line[i + 1] - '0');
                    i += 2;
                } else {
                    error(number,
                          "unknown colour; write {1}, {3}, {4} or {5}, or \\{ for the character");
                    refused();
                    return;
                }
            } else if (c == '[' && i + 1 < line.size() && line[i + 1] == '[') {
                const size_t close = line.find("]]", i + 2);
                if (close == std::string_view::npos) {
                    error(number, "'[[' without ']]' on the same line");
                    refused();
                    return;
                }
                const std::string_view name = line.substr(i + 2, close - i - 2);
                if (name.empty() || name != trimmed(name) ||
                    name.find_first_of("[{}\\") != std::string_view::npos ||
                    std::any_of(name.begin(), name.end(), is_control)) {
                    error(number, "a link must hold a topic name: [[Name]]");
                    refused();
                    return;
                }
                out.push_back(kLinkByte);
                out.append(name);
                out.push_back(kLinkByte);
                // The link bytes are written directly. Setting `shown` to the link byte makes the
                // next put write the wanted colour again: "{1}See [[eight]] now" gives \x01See
                // \x02eight\x02\x01 now\x05.
                shown = kLinkByte;
                width += name.size();
                links_.push_back({number, std::string(name)});
                // The loop's ++i then steps past the second ']'.
                i = close + 1;
            } else if (c == ']' && i + 1 < line.size() && line[i + 1] == ']') {
                error(number, "']]' without '[['");
                refused();
                return;
            } else if (c == '\t') {
                error(number, "tab in the text; use spaces");
                refused();
                return;
            } else if (is_control(c)) {
                error(number,
                      "control character " + std::to_string(static_cast<int>(c)) + " in the text");
                refused();
                return;
            } else {
                put(c);
            }
        }
        // The window draws every page from the plain colour on, so no colour may run into the next
        // line, or it would look different once scrolled.
        if (shown != kPlainColour) out.push_back(kPlainColour);
        // A line that is too wide is reported but still kept, so later lines are checked too.
        if (width > kHelpLineWidth) {
            error(number, "line of " + std::to_string(width) +
                              " characters; the help window shows " +
                              std::to_string(kHelpLineWidth));
        }
        topic.lines.push_back(std::move(out));
    }

    void check_links() {
        for (const PendingLink& l : links_) {
            const std::string key = folded(l.name);
            // Link names are never empty, so refused topics, whose names stay empty, never match
            // one.
            const bool known = std::any_of(topics_.begin(), topics_.end(), [&](const Topic& t) {
                return folded(t.source.name) == key;
            });
            if (!known) error(l.line, "link to '" + l.name + "', which is not a topic");
        }
    }

    // Drops leading and trailing lines that are empty or only spaces and keeps the blank lines
    // inside. Every kept line ends in '\n'. The "?" of a refused line is not blank, so it keeps
    // the topic from being reported as empty.
    void check_sizes() {
        size_t index = 0;
        for (Topic& t : topics_) {
            auto blank = [](const std::string& s) { return trimmed(s).empty(); };
            while (!t.lines.empty() && blank(t.lines.back())) t.lines.pop_back();
            size_t first = 0;
            while (first < t.lines.size() && blank(t.lines[first])) ++first;
            for (size_t i = first; i < t.lines.size(); ++i) {
                t.source.text += t.lines[i];
                t.source.text += '\n';
            }
            // Refused headers already have their error.
            if (t.source.text.empty() && !t.bad) {
                error(t.line, "topic " + std::to_string(t.source.number) + " has no text");
            }
            if (t.source.text.size() > kMaxTextBytes) {
                error(t.line, "topic text of " + std::to_string(t.source.text.size()) +
                                  " bytes; at most " + std::to_string(kMaxTextBytes) + " fit");
            }
            // Each index entry takes kHelpEntryHeader bytes plus the name plus one more byte.
            index += ui::kHelpEntryHeader + t.source.name.size() + 1;
        }
        // Reported on the last topic's header. topics_ is never empty here, because an empty list
        // leaves index at 0.
        if (index > kMaxIndexBytes) {
            error(topics_.back().line, "the index takes " + std::to_string(index) +
                                           " bytes; at most " + std::to_string(kMaxIndexBytes) +
                                           " fit (fewer topics or shorter names)");
        }
    }
};

}  // namespace

// A fresh Compiler for each call, so no topics, links or errors carry over.
HelpCompileResult compile_help_source(std::string_view source) { return Compiler().run(source); }

}  // namespace zant::editor
