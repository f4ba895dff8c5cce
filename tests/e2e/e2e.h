// End-to-end runs of the built programs as a user's scripted session would see them: headless,
// a key script, a fixed clock, drive C: and the working directory in a private temporary
// directory; then the exit code, the dumps and the files left behind, with golden comparison.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zant::e2e {

struct Dump {
    int number = 0;
    std::string label;
    std::string reason;
    std::string header;  // the whole "=== dump ..." line
    std::string body;    // the 25 screen lines (and attributes when asked for)
};

struct RunResult {
    int exit_code = -1;  // the program's exit status; 128 + n when killed by signal n
    std::vector<Dump> dumps;
    std::string out;  // standard output
    std::string err;  // standard error
};

struct RunOptions {
    std::vector<std::string> args;
    std::string keys;                           // ZANT_KEYS
    std::string clock = "1990-12-25T10:00:00";  // ZANT_CLOCK
    bool attrs = false;                         // ZANT_DUMP_ATTRS=1
    int timeout_s = 20;                         // ZANT_TIMEOUT
    std::map<std::string, std::string> env;     // more variables (an empty value unsets)
};

// A private directory that is drive C: and the working directory of the runs in it.
class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& dir() const { return dir_; }
    void write_file(const std::string& name, const std::string& bytes) const;
    std::string read_file(const std::string& name) const;  // empty when missing
    bool exists(const std::string& name) const;

    // Runs `program` (a path, or a name found by program_path) and waits for it.
    RunResult run(const std::string& program, const RunOptions& options = {}) const;

  private:
    std::string dir_;
};

// The built program `name` (e.g. "keyprobe", "zant", "zantrd") in the build tree.
std::string program_path(const std::string& name);
// A copy of the built program alone in a directory of its own, for tests of how a program finds
// the other one: the build puts them side by side, where each would find the other first.
std::string lone_program(const std::string& name);

// A file of the source tree (path relative to its root), whole; empty when missing.
std::string source_file(const std::string& relative);

// Imports the ASCII listing `lst` of the sandbox (a name as the programs see it, e.g. "kb.lst" or
// "LIB\\kb.lst") with zantlst into the listing and screen file of the same name, replacing them.
// Returns an empty string, or what zantlst said when it failed.
std::string import_lst(const Sandbox& box, const std::string& lst);

// Writes `text` as the ASCII listing `lst` (in the sandbox's root) and imports it as above.
std::string write_and_import(const Sandbox& box, const std::string& lst, const std::string& text);

// Runs the editor zant in `box` on a key script, with its command-line arguments.
RunResult run_zant(const Sandbox& box, const std::string& keys, std::vector<std::string> args = {});

// True when `text` stands anywhere on a dump's screen.
bool shows(const Dump& d, std::string_view text);

// Row y (0 to 24) of a dump's screen; empty past its end.
std::string screen_row(const Dump& d, int y);
// Cells x to x + count - 1 of row y of a dump's screen as text; rows lose their trailing blanks
// in a dump, so cells past the end of a row are blanks.
std::string screen_cells(const Dump& d, int x, int y, int count);

// The attributes of cells x to x + count - 1 of row y of a dump taken with attributes, as hex
// pairs without separators ("1F1F07"); empty when the dump has no attributes.
std::string attr_cells(const Dump& d, int x, int y, int count);
// Runs of one attribute each, in the form attr_cells gives: runs({{0x07, 2}, {0x3F, 5}}).
std::string attr_runs(std::initializer_list<std::pair<int, int>> runs);

// Splits the text of a dump file into dumps.
std::vector<Dump> parse_dumps(const std::string& text);

// Compares `actual` with the golden file (path relative to the source tree). With
// ZANT_UPDATE_GOLDEN=1 in the environment the golden file is rewritten instead. Returns an
// explanation of the first difference, or an empty string when they are equal.
std::string check_golden(const std::string& golden, const std::string& actual);

}  // namespace zant::e2e
