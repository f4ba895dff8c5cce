// Finding and starting the editor when the run ends.
#include "runtime/debugger/editor_return.h"

#include <cstdlib>
#include <optional>

#include "common/ui/files.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "runtime/core/runtime_errors.h"

namespace zant::debugger {

namespace {

namespace dos = plat::dos;

// The program cannot go on after its exit routine: the terminal is given back and it ends here.
[[noreturn]] void end_program() {
    plat::shutdown();
    std::_Exit(1);
}

}  // namespace

std::string find_editor() { return ui::find_program(kEditorProgram); }

std::string editor_tail(std::string_view listing_name, bool lcd) {
    std::string name(listing_name);
    if (name.find_first_of(" \t\"") != std::string::npos) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        name = quoted + "\"";
    }
    return lcd ? "-l " + name : name;
}

void start_editor(const std::string& listing_name, bool lcd) {
    const std::string editor = find_editor();
    if (editor.empty()) {
        runtime::raise_runtime_error(runtime::kErrNoEditor);
        // The message line goes with the screen; standard error keeps it.
        plat::con::err(std::string(runtime::runtime_error_text(runtime::kErrNoEditor)) + "\n");
        end_program();
    }
    if (plat::proc::exec_replace(editor, editor_tail(listing_name, lcd)) == dos::kOk) {
        // Only the test hook returns here: the editor would have replaced this program.
        return;
    }
    plat::con::out("Unable to run editor\n");
    end_program();
}

}  // namespace zant::debugger
