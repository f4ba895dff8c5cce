// The BIOS keyboard: key words (scan code * 256 + character) through the ring buffer at 0040:001E,
// the shift-state byte, and the keyboard-break hook.
#pragma once

#include <optional>

#include "platform/types.h"

namespace zant::plat::kbd {

// Bits of the shift-state byte 0040:0017.
constexpr u8 kRightShift = 0x01;
constexpr u8 kLeftShift = 0x02;
constexpr u8 kCtrl = 0x04;
constexpr u8 kAlt = 0x08;
constexpr u8 kScrollLock = 0x10;
constexpr u8 kNumLock = 0x20;
constexpr u8 kCapsLock = 0x40;
constexpr u8 kInsert = 0x80;

// The next key word without taking it (a poll: script keys are not typed by it).
std::optional<u16> peek();
// Takes the next key word, waiting for one.
u16 read();

enum class Wake { Key, Flags, Break, Timeout };
// Waits until a key is buffered, bits 4-7 of the shift byte change, a break event arrives, or
// timeout_ms passes (-1: no limit). Takes nothing from the buffer.
Wake wait(int timeout_ms);

// A mouse event waits in the ring as this reserved word (no BIOS key has scan code F0h); the
// event itself is in a small queue beside the ring, in the same order. read() taking the word
// makes its event the one mouse() reports.
constexpr u16 kMouseWord = 0xF000;
struct Mouse;
// The event of the mouse word read() took last; nothing when the word was stuffed by a program
// or came across an exec without its event.
const Mouse* mouse();

// Empties the type-ahead buffer.
void clear();

// Called at the next layer call after a Ctrl-Break event (Ctrl-\, SIGINT, script {Ctrl-Break}).
using BreakHook = void (*)();
void set_break_hook(BreakHook hook);

}  // namespace zant::plat::kbd
