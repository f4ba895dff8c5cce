/*
 * Runs the help window over ZANT.HLP. help_load_index finds the file, checks its header and index,
 * and in fast mode keeps the index entries in memory. Each request reopens the file, checks it
 * again, selects a topic by number or word, and shows it in a movable, scrollable window with
 * selectable links until Esc. One HelpState is shared throughout. Its current and previous topics
 * outlive a request, so Alt+F1 and help_previous can swap back. The file is closed at the end of
 * each request.
 */
#include "common/ui/help.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/bytes.h"
#include "common/formats/config_file.h"
#include "common/ui/files.h"
#include "common/ui/keyboard.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "platform/dos.h"

namespace zant::ui {
namespace {

namespace dos = plat::dos;

constexpr int kWindowW = 53;  // offsets: 54 x 17 cells
constexpr int kWindowH = 16;
// Fifteen text lines show at once. PgUp and PgDn move thirteen, so two lines of the old view stay
// in sight.
constexpr int kPageLines = 15;
constexpr int kPageStep = 13;
constexpr int kTextWidth = kWindowW - 2;  // from column + 2 up to the right frame
constexpr u8 kFrameAttr = 0x17;
constexpr u8 kTitleAttr = 0x1F;
constexpr u8 kMarkAttr = 0x1C;
// Each draw starts with colour index 5. Colour bytes 1 to 5 in the text index the six-entry table
// of the current scheme.
constexpr int kTopColour = 5;

using Colours = std::array<u8, 6>;
constexpr Colours kColour{0x1F, 0x1E, 0x1A, 0x1F, 0x13, 0x17};
constexpr Colours kLcd{0x01, 0x01, 0x08, 0x01, 0x01, 0x01};
constexpr Colours kMono{0x19, 0x09, 0x19, 0x19, 0x10, 0x10};

// help_reset replaces the whole state after closing the file.
struct HelpState {
    std::string path;
    bool loaded = false;
    bool fast = true;
    HelpIndex index;  // entries only in fast mode
    std::optional<HelpEntry> current;
    std::optional<HelpEntry> previous;
    // The file stays open only for the length of one request.
    dos::Handle file = dos::kNoHandle;
};
HelpState g;

// The Lcd scheme is checked first. A mono display gets the mono table even when the scheme is
// colour.
const Colours& colours() {
    if (state().scheme == Scheme::Lcd) return kLcd;
    if (state().scheme == Scheme::Mono || is_mono()) return kMono;
    return kColour;
}

u8 link_attr() {
    if (state().scheme == Scheme::Lcd) return 0x18;
    if (state().scheme == Scheme::Mono || is_mono()) return 0x02;
    return 0x71;
}

// The header and index of the open file, checked.
HelpIndexStatus read_index_from(dos::Handle h, HelpIndex& index) {
    const auto length = dos::length(h);
    if (!length.ok()) return HelpIndexStatus::BadIndex;
    std::vector<u8> head(kHelpHeaderBytes);
    const auto got = dos::read_at(h, 0, head);
    // A file shorter than the header counts as a bad signature.
    if (!got.ok() || got.value < head.size()) return HelpIndexStatus::BadSignature;
    const u16 size = get_u16le(head.data() + kHelpSignature.size());
    head.resize(kHelpHeaderBytes + size);
    const auto rest =
        dos::read_at(h, kHelpHeaderBytes, std::span<u8>(head).subspan(kHelpHeaderBytes));
    if (!rest.ok()) return HelpIndexStatus::BadIndex;
    head.resize(kHelpHeaderBytes + rest.value);
    return read_help_index(head, length.value, index);
}

void close_file() {
    if (g.file != dos::kNoHandle) (void)dos::close(g.file);
    g.file = dos::kNoHandle;
}

void message(u16 number) { show_message_number(toolkit_messages(), number); }

// Opens the file for the window; false (with the message shown) when it cannot be used.
bool open_file() {
    // An empty path means no help file was found. A path without a successful load gives the
    // not-loaded message instead.
    if (g.path.empty()) {
        message(msg::kNoHelpFile);
        return false;
    }
    if (!g.loaded) {
        message(msg::kHelpNotLoaded);
        return false;
    }
    auto h = dos::open(g.path, dos::Access::Read);
    if (!h.ok()) {
        message(msg::kHelpNotLoaded);
        return false;
    }
    g.file = h.value;
    HelpIndex check;
    if (read_index_from(g.file, check) != HelpIndexStatus::Ok) {
        close_file();
        message(msg::kBadHelpFile);
        return false;
    }
    // In slow mode only the key from this fresh check is kept; read_page needs it to lay out topic
    // text.
    if (!g.fast) g.index.key = check.key;
    return true;
}

// The entry found by number or name, from memory or from the file.
template <class Key>
std::optional<HelpEntry> lookup(const Key& key) {
    // Fast mode searches the entries kept in memory. Otherwise the index is reread from the open
    // file on every lookup, and with no open file nothing is found.
    if (g.fast) {
        const HelpEntry* e = find_help_topic(g.index.entries, key);
        return e ? std::optional<HelpEntry>(*e) : std::nullopt;
    }
    HelpIndex index;
    if (g.file == dos::kNoHandle || read_index_from(g.file, index) != HelpIndexStatus::Ok)
        return std::nullopt;
    const HelpEntry* e = find_help_topic(index.entries, key);
    return e ? std::optional<HelpEntry>(*e) : std::nullopt;
}

// Makes the topic current (the old one becomes the previous); unknown topics give 142.
template <class Key>
bool select_topic(const Key& key) {
    std::optional<HelpEntry> e = lookup(key);
    // An unknown topic falls back to the not-found topic. Only when that is missing too does
    // selection fail, leaving current and previous as they were.
    if (!e) e = lookup(kHelpNotFoundTopic);
    if (!e) return false;
    g.previous = std::move(g.current);
    g.current = std::move(e);
    return true;
}

// Needs a current topic and the open file. It reads exactly the entry's text bytes at its offset,
// and a short read fails.
bool read_page(HelpPage& page) {
    std::vector<u8> raw(g.current->text_bytes());
    const auto got = dos::read_at(g.file, g.current->offset, raw);
    if (!got.ok() || got.value != raw.size()) return false;
    page = layout_help_topic(raw, g.index.key);
    return true;
}

struct Window {
    int x = 0, y = 0;
    HelpPage page;
    size_t top = 0;
    int selected = -1;  // link index, -1 none

    size_t max_top() const {
        const size_t n = page.line_starts.size();
        return n > kPageLines ? n - kPageLines : 0;  // never a negative top line
    }
    bool on_page(int link) const {
        if (link < 0 || static_cast<size_t>(link) >= page.links.size()) return false;
        const size_t line = page.links[static_cast<size_t>(link)].line;
        return line >= top && line < top + kPageLines;
    }
    int first_on_page() const {
        for (size_t i = 0; i < page.links.size(); ++i) {
            if (on_page(static_cast<int>(i))) return static_cast<int>(i);
        }
        return -1;
    }
    // Moves the selection to the next (dir 1) or previous (-1) link on the visible lines, wrapping
    // round. With no link visible nothing changes, and a selection off the page jumps to the first
    // visible link. The loop ends at the latest on the selected link itself.
    void step_link(int dir) {
        const int n = static_cast<int>(page.links.size());
        if (first_on_page() < 0) return;
        if (!on_page(selected)) {
            selected = first_on_page();
            return;
        }
        int i = selected;
        do {
            // Adding n keeps the remainder non-negative: with 4 links, stepping back from 0 gives
            // 3.
            i = (i + dir + n) % n;
        } while (!on_page(i));
        selected = i;
    }

    void draw() const {
        const Colours& attrs = colours();
        // The colour carries from line to line within one draw, so a colour byte also colours the
        // lines after it until another colour byte appears.
        u8 colour = kTopColour;
        for (int row = 0; row < kPageLines; ++row) {
            // Every row is blanked first, so short lines and rows past the end leave nothing of
            // the earlier view.
            put_text(x + 1, y + 1 + row, kFrameAttr, std::string(kWindowW - 1, ' '));
            const size_t line = top + static_cast<size_t>(row);
            if (line >= page.line_starts.size()) continue;
            int col = 0;
            for (size_t i = page.line_starts[line]; i < page.line_end(line); ++i) {
                const u8 b = page.text[i];
                // Byte 13 takes no cell, and neither do colour bytes 1 to 5.
                if (b == 13) continue;
                if (b >= 1 && b <= 5) {
                    colour = b;
                    continue;
                }
                // Characters past the text width are counted but not drawn, so long lines are
                // clipped at the right frame.
                if (col < kTextWidth) put_cell(x + 2 + col, y + 1 + row, attrs[colour], b);
                ++col;
            }
        }
        if (on_page(selected)) {
            const HelpLink& l = page.links[static_cast<size_t>(selected)];
            // A link that starts past the text width is not highlighted; one that runs past it is
            // cut to the cells that fit.
            if (l.column < static_cast<size_t>(kTextWidth)) {
                const int count = static_cast<int>(std::min(l.length, kTextWidth - l.column));
                put_attrs(x + 2 + static_cast<int>(l.column),
                          y + 1 + static_cast<int>(l.line - top), link_attr(), count);
            }
        }
        const u8 frame = frame_chars(0)[kBottom];
        // The bottom frame marks the third cell when lines lie below the view and the fourth when
        // the view is scrolled down; otherwise those cells show the frame character.
        const bool below = top + kPageLines < page.line_starts.size();
        put_cell(x + 2, y + kWindowH, below ? kMarkAttr : kFrameAttr, below ? 31 : frame);
        put_cell(x + 3, y + kWindowH, top > 0 ? kMarkAttr : kFrameAttr, top > 0 ? 30 : frame);
    }

    // A newly loaded topic starts at its first line, with the first visible link selected.
    bool load() {
        if (!read_page(page)) return false;
        top = 0;
        selected = first_on_page();
        return true;
    }
};

void show_window() {
    Place& place = window_config().help_window;
    Window w;
    // The saved place is clamped so the whole window fits on the screen.
    w.x = std::clamp<int>(place.col, 0, kScreenCols - 1 - kWindowW);
    w.y = std::clamp<int>(place.row, 0, kScreenRows - 1 - kWindowH);
    // The topic is read before the screen is saved, so an unreadable topic leaves the screen
    // untouched.
    if (!w.load()) {
        message(msg::kBadHelpFile);
        return;
    }
    SavedRect saved(w.x, w.y, kWindowW, kWindowH);
    if (!saved.ok()) {
        out_of_memory_message();
        return;
    }
    explode_box(w.x, w.y, kWindowW, kWindowH, kFrameAttr, 0, true);
    draw_title("Zant help system", w.x, w.y, kWindowW, kFrameAttr, kTitleAttr);
    // The cursor state pushed here is popped on both ways out of the loop.
    cursor_push();
    cursor_hide();
    for (;;) {
        w.draw();
        const u16 k = get_key();
        bool reload = false;
        switch (k) {
            case key::kUp: w.top = w.top > 0 ? w.top - 1 : 0; break;
            case key::kDown: w.top = std::min(w.top + 1, w.max_top()); break;
            case key::kPgUp: w.top = w.top > kPageStep ? w.top - kPageStep : 0; break;
            case key::kPgDn: w.top = std::min(w.top + kPageStep, w.max_top()); break;
            case key::kHome: w.top = 0; break;
            case key::kEnd: w.top = w.max_top(); break;
            case key::kTab:
            case key::kRight: w.step_link(1); break;
            case key::kShiftTab:
            case key::kLeft: w.step_link(-1); break;
            case key::kEnter:
                if (w.on_page(w.selected))
                    reload = select_topic(w.page.links[static_cast<size_t>(w.selected)].target);
                break;
            case key::kF1:
                // F1 goes to the help-on-help topic unless that topic is already showing.
                if (!g.current || g.current->number != kHelpOnHelpTopic)
                    reload = select_topic(kHelpOnHelpTopic);
                break;
            case key::kAltF1:
                if (g.previous) {
                    // Swapping means a second Alt+F1 returns to where the first one started.
                    std::swap(g.current, g.previous);
                    reload = true;
                }
                break;
            case key::kScrollLock:
                move_window(w.x, w.y, kWindowW, kWindowH, saved.bytes());
                saved.move_to(w.x, w.y);
                // The new place is written to the window configuration, so the next window opens
                // there.
                place = Place{static_cast<u8>(w.x), static_cast<u8>(w.y)};
                break;
            case key::kMouse:
                // The wheel scrolls; the top frame drags the window where Scroll Lock moves it.
                if (const int turn = mouse_wheel()) {
                    constexpr size_t kWheelLines = 3;
                    w.top = turn < 0 ? (w.top > kWheelLines ? w.top - kWheelLines : 0)
                                     : std::min(w.top + kWheelLines, w.max_top());
                } else if (drag_window(w.x, w.y, kWindowW, kWindowH, saved.bytes())) {
                    saved.move_to(w.x, w.y);
                    place = Place{static_cast<u8>(w.x), static_cast<u8>(w.y)};
                }
                break;
            case key::kEsc: cursor_pop(); return;
            default: break;
        }
        // A topic that cannot be read ends the window: the screen under it is put back and the
        // bad-file message is shown.
        if (reload && !w.load()) {
            cursor_pop();
            saved.restore();
            message(msg::kBadHelpFile);
            return;
        }
    }
}

template <class Key>
void show(const Key& key) {
    // open_file has already shown its message when it fails. Otherwise the file is closed after
    // the window, whatever the outcome.
    if (!open_file()) return;
    if (select_topic(key)) {
        show_window();
    } else {
        message(msg::kBadHelpFile);
    }
    close_file();
}

}  // namespace

void help_load_index(bool fast) {
    // Starting from a reset state means any failure below leaves help not loaded.
    help_reset();
    g.fast = fast;
    status_push("Searching for help file", false);
    g.path = find_system_file("ZANT.HLP", "ZANT");
    status_pop();
    if (g.path.empty()) {
        message(msg::kHelpNotLoaded);
        return;
    }
    status_push("Reading help file", false);
    HelpIndexStatus status = HelpIndexStatus::BadIndex;
    auto h = dos::open(g.path, dos::Access::Read);
    if (h.ok()) {
        status = read_index_from(h.value, g.index);
        (void)dos::close(h.value);
    }
    status_pop();
    if (!h.ok()) {
        message(msg::kHelpNotLoaded);
        return;
    }
    if (status != HelpIndexStatus::Ok) {
        // A bad index is dropped whole, so no partial entries remain.
        g.index = HelpIndex{};
        message(msg::kBadHelpFile);
        return;
    }
    // Slow mode keeps only the key; entries are reread on each lookup.
    if (!fast) g.index.entries.clear();
    g.loaded = true;
}

void help_topic() { show(static_cast<u16>(help_context())); }

void help_word() {
    const std::string word = word_at_cursor();
    // With no word at the cursor, the not-found topic is shown.
    if (word.empty()) {
        show(kHelpNotFoundTopic);
    } else {
        show(word);
    }
}

void help_previous() {
    // Without an earlier topic the not-found topic is shown. With one, current and previous are
    // swapped before the window opens, so a repeated request alternates between the two.
    if (!g.previous) {
        show(kHelpNotFoundTopic);
        return;
    }
    if (!open_file()) return;
    std::swap(g.current, g.previous);
    show_window();
    close_file();
}

// Request 0 shows the topic numbered by help_context, 1 the word at the cursor, and any other
// value the previous topic.
void help_request(int request) {
    switch (request) {
        case 0: help_topic(); break;
        case 1: help_word(); break;
        default: help_previous(); break;
    }
}

const std::string& help_path() { return g.path; }
bool help_index_loaded() { return g.loaded; }

void help_reset() {
    close_file();
    g = HelpState{};
}

}  // namespace zant::ui
