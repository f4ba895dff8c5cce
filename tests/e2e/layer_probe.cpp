// layer_probe: a small program for the end-to-end tests of the layer. Stage "first" writes a
// line, reads a key and replaces itself with stage "second", which must find the screen, the rest
// of the key script and the dump numbering as the first stage left them. Stage "spin" loops on the
// clock without ever waiting for a key, for the watchdog.
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    using namespace zant::plat;
    init(argc, argv);
    std::string stage = args().empty() ? "first" : args()[0];
    if (stage == "spin") {
        con::tty("SPIN");
        for (;;) (void)clock::now();
    }
    if (stage == "first") {
        con::tty("FIRST\r\n");
        u16 key = kbd::read();
        con::tty("first read " + std::to_string(key) + "\r\n");
        dos::Err e = proc::exec_replace(argv[0], "second");
        con::err("exec failed: " + std::to_string(e) + "\n");
        return 2;
    }
    con::tty("SECOND\r\n");
    for (;;) {
        u16 key = kbd::read();
        con::tty("second read " + std::to_string(key) + "\r\n");
        if (key == 0x2D00) return 0;
    }
}
