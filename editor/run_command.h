// Running the listing: the editor saves it and hands over to the runtime ZANTRD, which starts the
// editor again on the same listing when the run ends.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor.h"

namespace zant::editor {

// The runtime program's name; the bare "zantrd" (any case) answers to it as well.
inline constexpr std::string_view kRuntimeProgram = "ZANTRD.EXE";

// The runtime program: in the directory of the running editor, else in the directories of the
// environment variable ZANT, else in those of PATH (both separated by ";"). The working directory
// is searched only when one of those lists names it: a program planted next to someone's
// knowledge base must never run. Empty when none was found.
std::string find_runtime();

// The command tail ZANTRD gets: -e, -d for debugging, -l in LCD mode, the settings it shares with
// the editor after -!, then the listing name (quoted when it holds blanks).
std::string runtime_tail(const Settings& settings, bool debug, std::string_view listing_name);

// Run (debug false) and Debug application: after "Save altered listing ?" the editor is replaced
// by ZANTRD on the listing file. Returns when the author cancelled, or when ZANTRD could not be
// found or started (reported); the editor then goes on as before.
void run_listing_command(bool debug);

}  // namespace zant::editor
