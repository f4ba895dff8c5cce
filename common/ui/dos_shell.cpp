// The DOS shell: the interpreter runs as a child with a marked prompt; the screen, the cursor and
// the video mode are the program's again when it returns, whatever the user did meanwhile.
#include "common/ui/dos_shell.h"

#include <array>
#include <string_view>

#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/mem.h"
#include "platform/process.h"
#include "platform/video.h"

namespace zant::ui {
namespace {

namespace dos = plat::dos;

// The mark takes the place of the "PROMPT=" prefix, so the user's prompt follows it unchanged:
// "PROMPT=$p$g" becomes "PROMPT=Zant... $p$g".
constexpr std::string_view kPromptMark = "PROMPT=Zant... ";
constexpr std::string_view kDefaultInterpreter = "command.com";
// Text mode 3 is restored when the child leaves a mode other than the saved one, unless the saved
// mode was 7, which is then set again itself.
constexpr u8 kColourText = 3;

// The first prefix.size() characters of s are folded to lower case and compared; prefix is not
// folded, so it must already be lower case.
bool starts_with_folded(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Maps a spawn failure to the message shown: too many files; no memory for both the memory and the
// environment errors; "cannot locate" for any other error.
u16 start_error_message(dos::Err e) {
    switch (e) {
        case dos::kTooManyOpenFiles: return msg::kTooManyFiles;
        case dos::kNotEnoughMemory:
        case dos::kBadEnvironment: return msg::kNoMemoryToLoad;
        default: return msg::kCannotLocate;
    }
}

}  // namespace

std::vector<std::string> shell_environment() {
    std::vector<std::string> env = plat::env::block();
    for (std::string& entry : env) {
        // Only the first PROMPT entry, in any letter case, is rewritten. When there is none, a new
        // entry is appended.
        if (starts_with_folded(entry, "prompt=")) {
            entry = std::string(kPromptMark) + entry.substr(7);
            return env;
        }
    }
    // The mark already ends in a space, so the added prompt reads "Zant...  $g" with two spaces.
    env.push_back(std::string(kPromptMark) + " $g");
    return env;
}

void dos_shell() {
    const std::string interpreter =
        plat::env::get("COMSPEC").value_or(std::string(kDefaultInterpreter));
    // The whole text page is copied before the child can write to it; that copy is what the screen
    // gets back afterwards.
    auto page = plat::mem::video_page();
    std::array<u8, kScreenBytes> saved{};
    std::copy(page.begin(), page.end(), saved.begin());
    const plat::video::CursorPos pos = plat::video::cursor_pos();
    const u16 shape = plat::video::cursor_shape();
    const u8 mode = plat::video::mode();
    // Each cell is a character byte followed by an attribute byte; the page is cleared to blanks
    // with attribute 07h.
    for (size_t i = 0; i < page.size(); i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x07;
    }
    plat::video::set_cursor_pos(0, 0);
    plat::video::set_cursor_shape(plat::video::kCursorOverwrite);
    plat::con::tty("\r\nType 'EXIT' to return to Zant\r\n");

    // Blocks until the interpreter exits; the child gets this program's environment with the
    // marked prompt.
    const dos::Res<int> run = plat::proc::spawn_wait(interpreter, "", shell_environment());

    plat::video::set_cursor_shape(shape);
    // A child that left another mode (40 columns, graphics) gets the program's text mode back.
    if (plat::video::mode() != mode) plat::video::set_mode(mode == 7 ? mode : kColourText);
    // The page is taken again after any mode change, and then the saved cells are copied back into
    // it.
    page = plat::mem::video_page();
    std::copy(saved.begin(), saved.end(), page.begin());
    plat::video::set_cursor_pos(pos.col, pos.row);
    plat::video::present();
    // The message is shown only after the screen is restored, so it appears on the program's own
    // screen.
    if (!run.ok()) show_message_number(toolkit_messages(), start_error_message(run.err));
}

}  // namespace zant::ui
