// Arbitrary bytes as a key script and as what a terminal sends. The script reader must stay
// inside its text and within its item limit, keeping nothing from a script it refuses. The
// terminal decoder must give the same keys whether the bytes come in one read or in pieces of
// any size, and keep only a short tail between reads. The first byte chooses the piece size and
// the erase setting; the rest is the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/keys.h"

using namespace zant::plat::kbd;

namespace {

// The longest tail a decoder may keep: an unfinished control sequence ("ESC [" and its
// parameters), a UTF-8 character, or the start of the end-of-paste mark.
constexpr size_t kMaxTail = 2 + kMaxSequenceBytes;

std::vector<KeyEvent> decode_in_pieces(std::string_view bytes, size_t piece, bool erase_is_ctrl_h) {
    DecoderState st;
    st.erase_is_ctrl_h = erase_is_ctrl_h;
    std::vector<KeyEvent> out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        decode(st, bytes.substr(at, piece), false, out);
        if (st.pending.size() > kMaxTail) std::abort();
    }
    decode(st, {}, true, out);
    if (!st.pending.empty()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const ScriptParse script = parse_script(input);
    if (!script.ok() && !script.items.empty()) std::abort();
    if (script.items.size() > kMaxScriptItems + 1) std::abort();  // + a trailing {Wait n}

    const bool erase_is_ctrl_h = (data[0] & 0x80) != 0;
    const size_t piece = 1 + (data[0] & 0x7F) % 16;
    const std::vector<KeyEvent> whole = decode_in_pieces(input, input.size() + 1, erase_is_ctrl_h);
    if (decode_in_pieces(input, piece, erase_is_ctrl_h) != whole) std::abort();
    return 0;
}
