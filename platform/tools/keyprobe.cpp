// keyprobe: shows the BIOS key word and the shift-flag byte of every key the terminal delivers,
// for checking a terminal's keys against what the programs expect. Alt-X or Esc twice ends it.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/mem.h"
#include "platform/platform.h"
#include "platform/video.h"

namespace {

using namespace zant::plat;

// Set by the break hook and checked after each wait, so a Ctrl-Break is logged once on the next
// wake.
bool g_break = false;
void on_break() { g_break = true; }

// Most significant bit first, in the order of the names in the header line: 0x83 gives "10000011".
std::string bits(u8 b) {
    std::string s;
    for (int i = 7; i >= 0; --i) s += (b >> i) & 1 ? '1' : '0';
    return s;
}

void line(const std::string& text) { con::tty(text + "\r\n"); }

// set_mode clears the page; the title bar is written straight into row 0 with attribute 0x1F and
// padded with blanks.
void header() {
    video::set_mode(3);
    auto page = mem::video_page();
    const std::string title = " keyprobe: press keys; Alt-X or Esc twice ends";
    for (size_t x = 0; x < 80; ++x) {
        page[x * 2] = x < title.size() ? static_cast<u8>(title[x]) : ' ';
        page[x * 2 + 1] = 0x1F;
    }
    line("");
    line("flags: Ins Caps Num Scroll Alt Ctrl LShift RShift");
    // The key log starts at row 3, below the title and the flag legend.
    video::set_cursor_pos(0, 3);
}

}  // namespace

int main(int argc, char** argv) {
    // Help is handled before init, so it prints without taking over the terminal.
    if (argc > 1 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::printf(
            "usage: keyprobe\nShows the key word and shift flags of each key pressed.\n"
            "Alt-X or Esc twice ends it.\n");
        return 0;
    }
    init(argc, argv);
    kbd::set_break_hook(on_break);
    header();
    // Baseline for spotting changes in the flag byte between wakes.
    u8 flags = mem::kbd_flags();
    bool esc_before = false;
    for (;;) {
        kbd::Wake w = kbd::wait(-1);
        if (g_break) {
            g_break = false;
            line("Ctrl-Break");
            esc_before = false;
        }
        // Besides a Flags wake, a change in the top four bits, the first four names of the legend,
        // is also reported.
        if (w == kbd::Wake::Flags || (mem::kbd_flags() & 0xF0) != (flags & 0xF0)) {
            flags = mem::kbd_flags();
            line("flags " + bits(flags));
        }
        if (w != kbd::Wake::Key) continue;
        u16 word = kbd::read();
        flags = mem::kbd_flags();
        char buf[80];
        u8 ch = static_cast<u8>(word & 0xFF);
        std::snprintf(buf, sizeof buf, "key %04X  flags %s  ", word, bits(flags).c_str());
        std::string text = buf;
        if (ch >= 0x20) {
            text += "'";
            text += static_cast<char>(ch);
            text += "'";
        }
        line(text);
        // 0x2D00 is the Alt-X word and ends at once; 0x011B is Esc.
        if (word == 0x2D00) break;
        bool esc = word == 0x011B;
        if (esc && esc_before) break;
        // Any other key, and a Ctrl-Break, clears the pending Esc, so the two Escs must come in a
        // row.
        esc_before = esc;
    }
    return 0;
}
