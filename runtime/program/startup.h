// Start-up of ZANTRD: the start-up checks and the loading of the listing named on the command
// line.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/listing/listing.h"
#include "common/screens/screen_file.h"
#include "runtime/program/command_line.h"

namespace zant::runtime {

// Where start-up prints. By default standard output and standard error of the platform layer.
struct StartupConsole {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
};

// The options of the current run (read by the executor, the debugger and the screens).
RunOptions& run_options();
// The listing of the current run.
listing::Listing& runtime_listing();
// The screen file of the current listing, open while the listing is loaded; its index is the
// listing's screen index.
screens::ScreenFile& runtime_screen_file();

// The last step of the exit routine when return to the editor is set: starts the editor on the
// listing in place of this program, or ends the program when that fails.
using EditorStart = void (*)(const std::string& listing_name, bool lcd);
void set_editor_start(EditorStart start);

// How every open table is closed, installed by the table engine; `ending` is set when the program
// ends after it (the exit routine, QUIT) and clear when a run goes on with another listing (LOAD).
using TableCloser = void (*)(bool ending);
void set_table_closer(TableCloser closer);
// Closes every open table when the table engine is installed; nothing otherwise.
void close_all_tables(bool ending);

// The exit routine, registered once the listing is loaded; it runs at every end of the program
// after that: closes all tables (before anything is handed on, so their files are complete), puts
// the cursor's position and shape and the blink state back as start-up found them, closes the
// screen file, and starts the editor when return to the editor is set.
void exit_routine();

// Runs ZANTRD's start-up on the arguments, then the knowledge base, and returns the exit code:
// 0 after a run, 1 when start-up fails.
int zantrd_main(std::span<const std::string> args, const StartupConsole& console = {});

// The check every CodeBlock of a loaded listing must pass.
listing::CodeValidator code_validator();

}  // namespace zant::runtime
