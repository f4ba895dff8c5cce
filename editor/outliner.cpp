// The rule outliner.
#include "editor/outliner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/listing/call_graph.h"
#include "common/ui/compile_error.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "editor/designer.h"
#include "editor/editor.h"
#include "editor/lists.h"
#include "editor/main_menu.h"
#include "editor/main_screen.h"
#include "editor/messages.h"
#include "editor/run_command.h"
#include "platform/dos.h"
#include "platform/mem.h"

namespace zant::editor {

namespace {

namespace key = ui::key;
using listing::Line;
using listing::Listing;
using listing::RuleNode;

// The edit field starts at this screen column. A mouse column is turned into a text column by
// subtracting it, and the error field of a failed compile is placed here.
constexpr int kEditColumn = 12;
// This is the width of the edit field. It also bounds the column a mouse click may set, and it is
// how much of the shown text the untouched check compares.
constexpr int kTextWidth = 68;
constexpr uint8_t kEditAttr = 0x70;

using namespace key;

// Words bits that stay with a line whatever it becomes.
constexpr uint16_t kKeptBits = listing::kWordBreakpoint | listing::kWordConnectiveMask;

using Expansion = OutlinerState::Expansion;

// Where the outliner is (editor_state.h).
OutlinerState& ol() { return editor_state().outliner; }

Listing& lst() { return editor_state().listing; }
// Returns a reference to the listing's current-line pointer, so assigning through it moves the
// current line for the whole editor.
Line*& current() { return lst().current_line; }

// Two names count as the same exactly when listing::compare_names returns zero.
bool names_equal(std::string_view a, std::string_view b) {
    return listing::compare_names(a, b) == 0;
}

// A line is in the rule's chain when the rule owns it and it either has a predecessor or is the
// rule's first line. A detached line, such as a clipboard copy, has neither, so it fails.
bool linked_in(const Line* line, const RuleNode* rule) {
    return line != nullptr && line->owner == rule && (line->prev != nullptr || rule->lines == line);
}

// Null fails first. Otherwise the listing must still find the node and it must not carry the
// deleted flag.
bool usable(const RuleNode* rule) {
    return rule != nullptr && lst().found(rule) && !rule->deleted();
}

// Copies the expansion depth and whether the clipboard holds lines into the editor state, where
// the status line reads its level and clipboard mark.
void publish() {
    EditorState& e = editor_state();
    e.level = static_cast<int>(ol().stack.size());
    e.clipboard_filled = !ol().clipboard.empty();
}

void no_memory() { show_shared_message(ui::msg::kNotEnoughMemory); }

// An empty line of `rule`, not linked yet; null after telling the author memory ran out.
Line* empty_line(RuleNode* rule) {
    // new_line can fail for lack of memory. The null result is passed on so that every caller
    // gives up without linking anything.
    Line* line = lst().new_line(rule);
    if (line == nullptr) {
        no_memory();
        return nullptr;
    }
    // A fresh line is a rule payload with kind 0, which is the same word make_empty builds for a
    // line without meaning.
    line->word = listing::make_line_word(listing::kPayloadRule, 0);
    return line;
}

// Every rule shown has a line.
bool ensure_line(RuleNode* rule) {
    // Nothing happens when the rule already has lines. Otherwise a single empty line is linked at
    // the front, since link_line takes a null predecessor as the front.
    if (rule->lines != nullptr) return true;
    Line* line = empty_line(rule);
    if (line == nullptr) return false;
    lst().link_line(line, nullptr);
    return true;
}

// True as soon as any line is non-empty. Movement and Enter do nothing in a rule made only of
// empty lines, so such a rule never grows past them.
bool has_payload(const RuleNode& rule) {
    for (const Line* l = rule.lines; l != nullptr; l = l->next) {
        if (!l->empty()) return true;
    }
    return false;
}

// Returns the position of the line in the current rule by walking from its first line. It returns
// -1 for null or for a line of another rule, and callers use that to tell that a pointer is stale.
int index_of(const Line* target) {
    int i = 0;
    for (const Line* l = ol().rule->lines; l != nullptr; l = l->next, ++i) {
        if (l == target) return i;
    }
    return -1;
}

// Moves the window so that the current line shows.
void keep_visible() {
    // For example, with the top at index 5 and the current line at 30, 30 >= 5 + 22, so the loop
    // steps the top from 5 to 9. The current line then sits on the last row, 9 + 21 = 30. A stale
    // top, or a current line above the top, makes the current line the new top.
    const int c = index_of(current());
    const int t = index_of(ol().top);
    if (t < 0 || c < t) {
        ol().top = current();
    } else if (c >= t + kRuleWindowRows) {
        for (int i = t; i < c - kRuleWindowRows + 1; ++i) ol().top = ol().top->next;
    }
}

// The block anchor belongs to the previous rule, so it is dropped. If no line can be made, current
// and top keep their old values for settle to mend on the next round.
void enter_rule(RuleNode* rule) {
    ol().rule = rule;
    ol().anchor = nullptr;
    if (!ensure_line(rule)) return;
    current() = rule->lines;
    ol().top = rule->lines;
}

// The main rule is created under its fixed name when the listing has none. Leaving the rule clears
// the expansion stack and any refused text. If creating the rule fails, main_rule becomes null and
// nothing is entered.
void go_main() {
    Listing& l = lst();
    RuleNode* main = l.find_main_rule();
    if (!l.found(main)) main = l.insert_rule(listing::kMainRuleName);
    l.main_rule = main;
    ol().stack.clear();
    ol().pending.reset();
    if (main != nullptr) enter_rule(main);
}

// Brings the state in line with the listing: a rule that is gone, a line that is not the rule's.
bool settle() {
    // A deleted or vanished rule sends the outliner back to the main rule. If even that cannot be
    // had, edit_listing gives up with Esc.
    if (!usable(ol().rule)) go_main();
    if (!usable(ol().rule) || !ensure_line(ol().rule)) return false;
    // The current line belongs to another rule, so it becomes the first line, and refused text
    // typed for the old line is dropped with it.
    if (!linked_in(current(), ol().rule)) {
        current() = ol().rule->lines;
        ol().pending.reset();
    }
    if (!linked_in(ol().top, ol().rule)) ol().top = current();
    if (ol().anchor != nullptr && !linked_in(ol().anchor, ol().rule)) ol().anchor = nullptr;
    keep_visible();
    publish();
    return true;
}

// Moves the window's top to a neighbour and drops the anchor before the line leaves the chain, so
// neither is left pointing at an unlinked line.
void unlink(Line* line) {
    if (ol().top == line) ol().top = line->prev != nullptr ? line->prev : line->next;
    if (ol().anchor == line) ol().anchor = nullptr;
    lst().unlink_line(line);
}

// Lines without payload lose their kind; empty lines at the end go, the first line stays.
void trim(RuleNode& rule) {
    // Empty lines lose their kind bits, so a kind given to a line that was then cleared does not
    // linger.
    for (Line* l = rule.lines; l != nullptr; l = l->next) {
        if (l->empty()) l->word &= static_cast<uint16_t>(~listing::kWordKindMask);
    }
    Line* last = Listing::last_line(rule);
    // Removes empty lines from the end but stops at the first line (prev is null), so the rule
    // always keeps one line. A removed current line hands over to the line above it.
    while (last != nullptr && last->empty() && last->prev != nullptr) {
        Line* prev = last->prev;
        const bool was_current = current() == last;
        unlink(last);
        if (was_current) current() = prev;
        last = prev;
    }
}

// The current rule is entered again somewhere further up the expansion stack.
bool recursed() {
    // True when a call line on the stack is owned by the shown rule, that is, the rule is also one
    // of its own callers further up. Deleting or cutting lines is refused then.
    return std::any_of(ol().stack.begin(), ol().stack.end(),
                       [](const Expansion& x) { return x.call->owner == ol().rule; });
}

// For example, with the top at index 3 and the current line at index 7, the row is 2 + 7 - 3 = 6.
int current_row() { return kRuleWindowTop + index_of(current()) - index_of(ol().top); }

// ---- Interpreting the text of a line

struct Payload {
    // A snapshot of what a line means, taken before and after a change to decide whether the
    // listing is altered. Connective bits are masked out of word in payload_of, so recomputing
    // connectives never counts as a change.
    uint16_t word;
    const void* code;
    const void* callee;
    const void* screen;
    bool operator==(const Payload&) const = default;
};

Payload payload_of(const Line& line) {
    return {static_cast<uint16_t>(line.word & ~listing::kWordConnectiveMask), line.code,
            line.callee, line.screen};
}

// Keeps only the breakpoint and connective bits. Payload and kind go back to the fresh-line value,
// and every pointer is cleared.
void make_empty(Line& line) {
    line.code = nullptr;
    line.callee = nullptr;
    line.screen = nullptr;
    line.word = static_cast<uint16_t>((line.word & kKeptBits) |
                                      listing::make_line_word(listing::kPayloadRule, 0));
}

// Replaces payload and kind and keeps the breakpoint and connective bits. The pointers are left
// for the caller to set.
void set_payload(Line& line, uint8_t payload, uint8_t kind) {
    line.word =
        static_cast<uint16_t>((line.word & kKeptBits) | listing::make_line_word(payload, kind));
}

// The plain call kind and every kind from kLineWhile to kLineMulti count as kinds of a rule call,
// so a modifier survives renaming the called rule.
bool is_call_kind(uint8_t kind) {
    return kind == listing::kLineCall ||
           (kind >= listing::kLineWhile && kind <= listing::kLineMulti);
}

// The rule `old` takes the name `name`: a new rule gets its lines, and every call of it follows.
bool rename_rule(RuleNode* old, std::string_view name) {
    // A new node is inserted under the name and takes the old node's lines, owners and flags,
    // without the deleted flag. Every callee pointer in all rules and in the clipboard is then
    // redirected, and the old name is deleted last. If the insert fails, nothing has changed.
    Listing& l = lst();
    RuleNode* fresh = l.insert_rule(name);
    if (fresh == nullptr) {
        no_memory();
        return false;
    }
    fresh->lines = old->lines;
    fresh->flags = static_cast<uint16_t>(old->flags & ~listing::kRuleDeleted);
    old->lines = nullptr;
    for (Line* line = fresh->lines; line != nullptr; line = line->next) line->owner = fresh;
    l.rules.walk([&](RuleNode& r) {
        for (Line* line = r.lines; line != nullptr; line = line->next) {
            if (line->callee == old) line->callee = fresh;
        }
    });
    for (Line& line : ol().clipboard) {
        if (line.callee == old) line.callee = fresh;
    }
    if (ol().rule == old) ol().rule = fresh;
    l.delete_rule(old->name_view());
    return true;
}

bool interpret_code(Line& line, const std::string& t0, uint8_t k0, const std::string& t) {
    // An expression left as it was keeps its code: its text is only how the code shows.
    if (t == t0 && listing::is_code_payload(k0) && line.code != nullptr) return true;
    // The text changed or was not code before, so it is compiled in editor mode against the
    // listing's names.
    expr::ListingScope scope(lst());
    expr::Compiler compiler(expr::CompilerMode::Editor, scope);
    const expr::LineResult kind = compiler.compile_line(t, true);
    if (kind == expr::kLineFailed) {
        // On failure the error is shown at the edit field. The cursor goes to the error column,
        // and the typed text is kept as pending so the author edits it again instead of losing it.
        ui::set_error_field(kEditColumn, current_row());
        (void)ui::show_compile_error(compiler);
        ol().column = static_cast<int>(compiler.error_column());
        ol().pending = t;
        return false;
    }
    if (t != t0 || !listing::is_code_payload(k0) || line.code == nullptr) {
        // make_code keeps the compiled stream in the listing. Null means memory ran out, and the
        // text is kept for another try.
        const uint8_t* code = lst().make_code(compiler.stream());
        if (code == nullptr) {
            no_memory();
            ol().pending = t;
            return false;
        }
        line.code = code;
    }
    line.callee = nullptr;
    line.screen = nullptr;
    // The compiler's result for the line becomes the line's kind.
    set_payload(line, listing::kPayloadCode, static_cast<uint8_t>(kind));
    return true;
}

bool interpret_call(Line& line, const std::string& t0, uint8_t k0, const std::string& t) {
    Listing& l = lst();
    // Renaming applies only when the line had text, the new name differs, and it was already a
    // rule line with a callee. The called rule is then renamed, and through rename_rule this line
    // and every other call follow.
    if (!t0.empty() && !names_equal(t, t0) && k0 == listing::kPayloadRule &&
        line.callee != nullptr) {
        // The main rule's name cannot be changed.
        if (names_equal(line.callee->name_view(), listing::kMainRuleName)) {
            show_editor_message(msg::kMainProgramName);
            return false;
        }
        // Renaming onto a name already taken is refused, keeping the text for re-editing.
        if (l.found(l.find_rule(t))) {
            show_editor_message(msg::kRuleNameExists);
            ol().pending = t;
            return false;
        }
        return rename_rule(line.callee, t);
    }
    // Otherwise the line calls the named rule, which is created when the listing has none.
    RuleNode* rule = l.find_rule(t);
    if (!l.found(rule)) rule = l.insert_rule(t);
    if (rule == nullptr) {
        no_memory();
        ol().pending = t;
        return false;
    }
    const uint8_t kind = listing::line_kind(line.word);
    line.code = nullptr;
    line.screen = nullptr;
    line.callee = rule;
    // A modifier kind already on the line is kept, while any other kind becomes a plain call.
    set_payload(line, listing::kPayloadRule,
                is_call_kind(kind) ? kind : uint8_t{listing::kLineCall});
    return true;
}

bool interpret_screen(Line& line, const std::string& t0, uint8_t k0, const std::string& t) {
    EditorState& e = editor_state();
    listing::ScreenIndex& index = e.listing.screens;
    // Renaming applies only to a screen line whose entry is not a placeholder. A stored screen is
    // renamed in the screen file, and an unstored one only in memory.
    if (!t0.empty() && !screens::names_equal(t, t0) && k0 == listing::kPayloadScreen &&
        line.screen != nullptr && !index.is_placeholder(line.screen)) {
        if (index.find(t) != nullptr) {
            show_editor_message(msg::kScreenExists);
            ol().pending = t;
            return false;
        }
        listing::ScreenEntry& entry = *line.screen;
        if (entry.stored) {
            if (e.screen_file.rename(entry, t) != screens::ScreenStatus::Ok) {
                show_editor_message(msg::kErrorLoadingScreenFile);
                ol().pending = t;
                return false;
            }
        } else {
            entry.name = t;
        }
        // The listing's default screen follows the rename when it named the old screen.
        if (screens::names_equal(e.listing.default_screen, t0)) e.listing.default_screen = t;
        return true;
    }
    // Otherwise the line points at the entry of that name, which is added unstored when the screen
    // file has none.
    listing::ScreenEntry* entry = e.screen_file.find(t);
    if (entry == nullptr) entry = e.screen_file.add_unstored(t);
    if (entry == nullptr) {
        no_memory();
        ol().pending = t;
        return false;
    }
    line.code = nullptr;
    line.callee = nullptr;
    line.screen = entry;
    const uint8_t kind = listing::line_kind(line.word);
    // A kind from Dialog to Display is kept. Any other kind becomes kLineNul, which leaves the
    // kind to be settled when the screen is designed.
    set_payload(line, listing::kPayloadScreen,
                kind >= listing::kLineDialog && kind <= listing::kLineDisplay
                    ? kind
                    : uint8_t{listing::kLineNul});
    return true;
}

// Turns the text into the line's meaning. False when the line is to be edited again.
bool interpret(Line& line, const std::string& t0, uint8_t k0, const std::string& t) {
    // Empty text makes an empty line whatever its payload was.
    if (t.empty()) {
        make_empty(line);
        return true;
    }
    // The branch is chosen by the line's current payload, which F4, Ctrl+E or F10 may have changed
    // just before this call.
    const uint8_t payload = listing::payload_kind(line.word);
    if (listing::is_code_payload(payload)) return interpret_code(line, t0, k0, t);
    if (payload == listing::kPayloadScreen) return interpret_screen(line, t0, k0, t);
    return interpret_call(line, t0, k0, t);
}

// ---- Screens named on lines

// Whether anything but `except` refers to the screen entry.
bool screen_in_use(const listing::ScreenEntry* entry, const Line* except) {
    // Scans every line of every rule except `except`, then the clipboard. The listing's default
    // screen also counts as a use by name.
    bool used = false;
    lst().rules.walk([&](RuleNode& r) {
        for (const Line* line = r.lines; line != nullptr; line = line->next) {
            if (line != except && line->screen == entry) used = true;
        }
    });
    for (const Line& line : ol().clipboard) {
        if (line.screen == entry) used = true;
    }
    return used || screens::names_equal(lst().default_screen, entry->name);
}

// The line no longer shows a screen: it calls the rule of that name, and an entry that nothing
// else refers to and that was never stored leaves the index.
void screen_line_to_call(Line& line) {
    // The name is copied first, because the entry may leave the index further down.
    listing::ScreenEntry* entry = line.screen;
    const std::string name = entry != nullptr ? entry->name : std::string();
    line.screen = nullptr;
    set_payload(line, listing::kPayloadRule, listing::kLineCall);
    // An empty old text keeps interpret_call out of its rename branch. A screen without a name, or
    // a failed rule lookup, leaves the line empty.
    if (name.empty() || !interpret_call(line, {}, 0, name)) make_empty(line);
    if (entry != nullptr && !entry->stored && !screen_in_use(entry, &line)) {
        lst().screens.entries().remove_if(
            [entry](const listing::ScreenEntry& x) { return &x == entry; });
    }
}

// "Dialog" ... "Display" as kinds 1-5; 0 when left with Esc.
uint8_t ask_screen_kind() {
    static const std::vector<std::string_view> kKinds = {"Dialog", "Menu", "Print", "Help",
                                                         "Display"};
    // Its place and colours are the configuration's, and moving it with Scroll Lock is kept there.
    static constexpr std::string_view kTitle = "Choose type";
    ui::ListDescriptor& d = editor_list(kListChooseType);
    d.title = kTitle;
    d.width = static_cast<uint8_t>(kTitle.size() + 1);  // room for the whole title
    d.help_context = 131;
    d.current = 0;
    const int chosen = ui::pick_list(kKinds, d);
    // The pick's index plus one is the kind, so "Print" at index 2 gives 3. A negative pick gives
    // 0.
    return chosen < 0 ? 0 : static_cast<uint8_t>(chosen + 1);
}

void design_from_line(Line& line) {
    if (line.screen == nullptr || listing::payload_kind(line.word) != listing::kPayloadScreen)
        return;
    // The column is saved before the designer runs and restored afterwards, so the cursor returns
    // to where it was on the line.
    const int column = ol().column;
    const Payload before = payload_of(line);
    uint8_t kind = listing::line_kind(line.word);
    // A kNul line takes the menu kind when its stored screen is a menu. Otherwise the author is
    // asked.
    if (kind == listing::kLineNul) {
        if (line.screen->stored &&
            screens::screen_kind(*line.screen) == screens::ScreenKind::Menu) {
            kind = listing::kLineMenu;
        } else {
            kind = ask_screen_kind();
        }
    }
    // Declining a kind, or a designer that returns no entry, turns the line into a call of the
    // rule with the screen's name.
    if (kind == 0) {
        screen_line_to_call(line);
    } else {
        listing::ScreenEntry* designed = design_screen(*line.screen, kind);
        if (designed == nullptr) {
            screen_line_to_call(line);
        } else {
            // The designer may hand back another entry than the one it was given, and the line
            // then points at that one.
            line.screen = designed;
            set_payload(line, listing::kPayloadScreen, kind);
        }
    }
    ol().column = column;
    // The whole screen is redrawn after the designer has used it. The listing counts as altered
    // only when the line's meaning differs from before.
    redraw_main_screen();
    if (!(payload_of(line) == before)) set_altered();
}

// ---- Commands

void delete_line() {
    // Refused while the rule is one of its own callers on the stack.
    if (recursed()) {
        show_editor_message(msg::kRecursedRuleDelete);
        return;
    }
    Line* line = current();
    // A line with a successor is unlinked, and the next line becomes current. The last line is
    // only emptied, with its breakpoint cleared, and trim removes it later when it has lines above
    // it.
    if (line->next != nullptr) {
        Line* next = line->next;
        unlink(line);
        current() = next;
    } else {
        make_empty(*line);
        line->word &= static_cast<uint16_t>(~listing::kWordBreakpoint);
    }
    set_altered();
}

void switch_kind(Line& line) {
    // A code line becomes a plain call and any other line becomes a condition. The line's text is
    // then read the new way by the interpret call that follows in edit_listing.
    if (listing::is_code_payload(listing::payload_kind(line.word))) {
        line.code = nullptr;
        set_payload(line, listing::kPayloadRule, listing::kLineCall);
    } else {
        line.code = nullptr;
        line.callee = nullptr;
        line.screen = nullptr;
        set_payload(line, listing::kPayloadCode, listing::kLineCondition);
    }
    set_altered();
}

void move_down() {
    // Nothing moves in a rule made only of empty lines.
    if (!has_payload(*ol().rule)) return;
    Line* line = current();
    // Going down from the last line appends an empty line. Going down from an empty first line
    // that has lines below removes that first line.
    if (line->next == nullptr) {
        Line* fresh = empty_line(ol().rule);
        if (fresh == nullptr) return;
        lst().link_line(fresh, line);
        current() = fresh;
        set_altered();
    } else if (line->prev == nullptr && line->empty()) {
        Line* next = line->next;
        unlink(line);
        current() = next;
        set_altered();
    } else {
        current() = line->next;
    }
}

void move_up() {
    if (!has_payload(*ol().rule)) return;
    Line* line = current();
    // Going up from the first line inserts an empty line above it. Otherwise the line above
    // becomes current, and an empty last line left behind is removed.
    if (line->prev == nullptr) {
        Line* fresh = empty_line(ol().rule);
        if (fresh == nullptr) return;
        lst().link_line(fresh, nullptr);
        current() = fresh;
        set_altered();
        return;
    }
    current() = line->prev;
    if (line->next == nullptr && line->empty()) {
        unlink(line);
        set_altered();
    }
}

// Links a new empty line after `after` and makes it current. Alt+B passes the previous line, so
// the new line goes in above the current one.
void insert_after(Line* after) {
    Line* fresh = empty_line(ol().rule);
    if (fresh == nullptr) return;
    lst().link_line(fresh, after);
    current() = fresh;
    set_altered();
}

// Moves the current line and the top together one line at a time, so the current line keeps its
// row. The top stops at either end while the current line goes on, and keep_visible puts the
// window right on the next round.
void move_by(int lines) {
    for (int i = 0; i < std::abs(lines); ++i) {
        Line* to = lines > 0 ? current()->next : current()->prev;
        if (to == nullptr) break;
        current() = to;
        Line* top = lines > 0 ? ol().top->next : ol().top->prev;
        if (top != nullptr) ol().top = top;
    }
}

// Picks the line on the window's last row, or the rule's last line when the window is not full.
void last_shown() {
    Line* line = ol().top;
    for (int i = 1; i < kRuleWindowRows && line->next != nullptr; ++i) line = line->next;
    current() = line;
}

void enter_called_rule() {
    Line* line = current();
    // Tab on a call line goes no deeper than kMaxExpansionDepth rules.
    if (line->callee == nullptr || ol().stack.size() >= kMaxExpansionDepth) return;
    RuleNode* callee = line->callee;
    // A callee marked deleted is recreated under its name.
    if (callee->deleted()) callee = lst().insert_rule(callee->name_view());
    if (callee == nullptr) {
        no_memory();
        return;
    }
    // The call line and the window top are pushed, so Shift+Tab can restore both.
    ol().stack.push_back({line, ol().top});
    enter_rule(callee);
}

void leave_rule() {
    // The rule being left is trimmed first. Stack entries are then popped until a caller still
    // exists and still holds its call line, which becomes current with its saved top. With no such
    // caller, the outliner goes to the main rule.
    trim(*ol().rule);
    while (!ol().stack.empty()) {
        const Expansion back = ol().stack.back();
        ol().stack.pop_back();
        if (usable(back.call->owner) && linked_in(back.call, back.call->owner)) {
            ol().rule = back.call->owner;
            ol().anchor = nullptr;
            current() = back.call;
            ol().top = back.top;
            return;
        }
    }
    go_main();
}

// The first and last line of the marked block in rule order; the current line alone when no block
// is being marked.
std::pair<Line*, Line*> block() {
    // The block is ordered by index, so marking upwards and marking downwards give the same block.
    if (ol().anchor == nullptr) return {current(), current()};
    if (index_of(ol().anchor) <= index_of(current())) return {ol().anchor, current()};
    return {current(), ol().anchor};
}

void copy_block() {
    auto [first, last] = block();
    ol().clipboard.clear();
    // The loop copies at least one line. Copies are detached from any rule so they never pass
    // linked_in. The copied code pointer is not reused: paste compiles a fresh copy.
    for (Line* l = first;; l = l->next) {
        Line copy = *l;
        copy.owner = nullptr;
        copy.prev = copy.next = nullptr;
        ol().clipboard.push_back(copy);
        if (l == last) break;
    }
    ol().anchor = nullptr;
}

void mark_block() {
    // The first press starts a block at the current line and empties the clipboard. The second
    // press copies the block.
    if (ol().anchor == nullptr) {
        ol().clipboard.clear();
        ol().anchor = current();
    } else {
        copy_block();
    }
}

void cut_block() {
    if (recursed()) {
        show_editor_message(msg::kRecursedRuleDelete);
        return;
    }
    // The neighbours are taken before the block is unlinked. Current becomes the line after the
    // block, or else the one before it. A rule left without lines gets one empty line.
    auto [first, last] = block();
    copy_block();
    Line* after = last->next;
    Line* before = first->prev;
    for (Line* l = first; l != after;) {
        Line* next = l->next;
        unlink(l);
        l = next;
    }
    if (ol().rule->lines == nullptr) {
        (void)ensure_line(ol().rule);
        current() = ol().rule->lines;
    } else {
        current() = after != nullptr ? after : before;
    }
    set_altered();
}

void paste() {
    // Pasted lines go above the current line, in clipboard order, each one after the one pasted
    // before it.
    Line* after = current()->prev;
    const bool at_top = ol().top == current();
    for (const Line& clip : ol().clipboard) {
        Line* line = lst().new_line(ol().rule);
        if (line == nullptr) {
            no_memory();
            break;
        }
        line->word = clip.word;
        line->screen_number = clip.screen_number;
        line->screen = clip.screen;
        line->callee = clip.callee;
        // Each pasted code line gets its own code, rebuilt from the copy's tokens. A memory
        // failure stops the paste, and the lines already pasted stay in place.
        line->code = clip.code != nullptr ? lst().make_code(clip.code_tokens()) : nullptr;
        if (clip.code != nullptr && line->code == nullptr) {
            no_memory();
            break;
        }
        lst().link_line(line, after);
        // Lines pasted above the window's first line show at its top.
        if (at_top && ol().top == current()) ol().top = line;
        after = line;
    }
    set_altered();
}

// Returns 0 for any key that is not one of the six modifier keys.
uint8_t modifier_for(uint16_t k) {
    switch (k) {
        case ctrl('W'): return listing::kLineWhile;
        case ctrl('B'): return listing::kLineBackTo;
        case ctrl('Z'): return listing::kLineZap;
        case ctrl('N'): return listing::kLineNot;
        case ctrl('S'): return listing::kLineSingle;
        case ctrl('M'): return listing::kLineMulti;
        default: return 0;
    }
}

void show_dos_screen() {
    EditorState& e = editor_state();
    // The saved screen is copied into the video page and stays there until a key is pressed.
    // Without a saved screen this only redraws.
    if (e.dos_screen_saved) {
        auto page = plat::mem::video_page();
        std::memcpy(page.data(), e.dos_screen.data(), page.size());
        (void)ui::get_key();
    }
    redraw_main_screen();
}

// These keys end the outliner, and edit_listing returns the key to its caller.
bool leaves(uint16_t k) {
    return k == key::kEsc || k == key::kAltE || k == kAltR || k == kAltI || k == kAltO ||
           k == kAltF || k == kAltL;
}

// A click or wheel turn outside the line being edited: the wheel moves the current line, a click
// on a line of the window makes it the current one (at the column clicked). True when the click
// was on the menu bar, which then takes it.
bool outliner_mouse() {
    if (const int turn = ui::mouse_wheel()) {
        // Each wheel step moves three lines, so a turn of -1 moves up by 3.
        move_by(3 * turn);
        return false;
    }
    if (!ui::mouse_click()) return false;
    const int row = ui::mouse().row;
    if (row == 0) return true;
    if (row < kRuleWindowTop || row >= kRuleWindowTop + kRuleWindowRows) return false;
    Line* line = ol().top;
    // The clicked row is reached by walking from the top line, and a row past the rule's last line
    // is ignored.
    for (int r = kRuleWindowTop; r < row && line != nullptr; ++r) line = line->next;
    if (line == nullptr) return false;
    current() = line;
    // For example, a click at column 20 puts the cursor at text column 8. The result is held to
    // 0-67.
    ol().column = std::clamp(ui::mouse().col - kEditColumn, 0, kTextWidth - 1);
    return false;
}

// Acts on a key; returns true when the outliner is to be left with it.
bool dispatch(uint16_t k) {
    Line* line = current();
    // Modifier keys act only on lines that call a rule. Pressing the kind the line already has
    // turns it back into a plain call, so Ctrl+W on a While line gives kLineCall.
    if (const uint8_t modifier = modifier_for(k); modifier != 0) {
        if (line->callee != nullptr) {
            const uint8_t kind =
                listing::line_kind(line->word) == modifier ? uint8_t{listing::kLineCall} : modifier;
            set_payload(*line, listing::kPayloadRule, kind);
            set_altered();
        }
        return false;
    }
    switch (k) {
        case key::kTab:
            // Tab enters the called rule, or designs the line's screen.
            if (line->callee != nullptr) {
                enter_called_rule();
            } else if (line->screen != nullptr) {
                design_from_line(*line);
            }
            break;
        case key::kShiftTab: leave_rule(); break;
        case key::kEnter:
            // Enter adds a line after the current one in insert mode and moves down otherwise. It
            // does nothing in a rule made only of empty lines.
            ol().column = 0;
            if (has_payload(*ol().rule)) {
                if (ui::state().insert_mode) {
                    insert_after(line);
                } else {
                    move_down();
                }
            }
            break;
        case key::kDown: move_down(); break;
        case key::kUp: move_up(); break;
        case key::kPgUp: move_by(-kRuleWindowRows); break;
        case key::kPgDn: move_by(kRuleWindowRows); break;
        case key::kCtrlHome: current() = ol().top; break;
        case key::kCtrlEnd: last_shown(); break;
        case kCtrlPgUp: current() = ol().rule->lines; break;
        case kAltB:
            // Inserts above the current line, and only when that line is not the first.
            if (line->prev != nullptr) insert_after(line->prev);
            break;
        case kAltM: mark_block(); break;
        case key::kShiftDel: cut_block(); break;
        case kAltC:
            if (!ol().clipboard.empty()) paste();
            break;
        case ctrl('O'):
            // Toggles the rule's single flag.
            ol().rule->flags ^= listing::kRuleSingle;
            set_altered();
            break;
        case kCtrlF8:
            // Toggles the breakpoint bit, which the payload setters keep.
            line->word ^= listing::kWordBreakpoint;
            set_altered();
            break;
        case ctrl('R'): rule_references(ol().rule); break;
        case kAltZ:
        case kShiftF2: lists_command(0, "Rule list"); break;
        case kAltS:
        case kShiftF3: lists_command(1, "Screen list"); break;
        case kAltU:
        case kShiftF4: lists_command(2, "Unused rule list"); break;
        case kShiftF5: lists_command(3, "Unused screen list"); break;
        case kAltV:
        case kShiftF6: lists_command(4, "Variable list"); break;
        case ctrl('F'):
        case kShiftF7: lists_command(5, "Function list"); break;
        case kAltG: lists_command(6, "Graphic rule display"); break;
        case key::kF2:
            // The rule is trimmed before saving, so empty lines at its end are not written.
            trim(*ol().rule);
            (void)save_current_listing();
            break;
        case key::kF3: load_command(); break;
        case kF9: run_listing_command(true); break;
        case kCtrlF9: run_listing_command(false); break;
        case kAltF5: show_dos_screen(); break;
        case key::kAltX: quit_command(); break;
        default:
            // A key that leaves, or a click on the menu bar, first recomputes the rule's
            // connectives and trims it, then returns the key.
            if (leaves(k) || (k == key::kMouse && outliner_mouse())) {
                outliner_connectives(*ol().rule);
                trim(*ol().rule);
                return true;
            }
            break;
    }
    return false;
}

}  // namespace

// Replaces the whole outliner state, with its expansion stack, clipboard and refused text, by a
// default-built one.
void reset_outliner() { ol() = OutlinerState{}; }

bool store_named_screens() {
    EditorState& e = editor_state();
    std::vector<Line*> lines;
    // Lines are gathered first: each unstored, non-placeholder screen named on a line with a kind
    // from Dialog to Display.
    e.listing.rules.walk([&](RuleNode& r) {
        for (Line* line = r.lines; line != nullptr; line = line->next) {
            const uint8_t kind = listing::line_kind(line->word);
            if (line->screen != nullptr && !line->screen->stored &&
                !e.listing.screens.is_placeholder(line->screen) && kind >= listing::kLineDialog &&
                kind <= listing::kLineDisplay) {
                lines.push_back(line);
            }
        }
    });
    for (Line* line : lines) {
        if (line->screen->stored) continue;  // stored for an earlier line of the same name
        const std::string name = line->screen->name;
        // Each such screen is written as a blank canvas the size of the whole screen, with no
        // fields.
        screens::Canvas canvas;
        for (int y = 0; y < screens::kScreenRows; ++y) {
            for (int x = 0; x < screens::kScreenCols; ++x) canvas.set(x, y, ' ', 0x07);
        }
        screens::FieldTable table;
        const screens::ScreenRect whole{0, 0, screens::kScreenCols - 1, screens::kScreenRows - 1};
        const screens::WriteResult written = e.screen_file.write_screen(
            name, static_cast<screens::ScreenKind>(listing::line_kind(line->word)), whole, canvas,
            table, false);
        if (written.status != screens::ScreenStatus::Ok || written.entry == nullptr) {
            // Every save comes this way first: a screen file that is missing, read-only or full
            // fails the save.
            if (written.status == screens::ScreenStatus::NoMemory) {
                show_shared_message(static_cast<uint16_t>(written.status));
            } else {
                show_editor_message(msg::kErrorSavingFile);
            }
            return false;
        }
        // Every gathered line naming the same unstored screen takes the stored entry, so that
        // screen is written once.
        for (Line* other : lines) {
            if (other->screen != nullptr && !other->screen->stored &&
                screens::names_equal(other->screen->name, name)) {
                other->screen = written.entry;
            }
        }
        // A write that renumbers screens marks the listing altered.
        if (written.numbering_changed) e.altered = true;
    }
    return true;
}

void point_screen_lines(const listing::ScreenEntry* from, listing::ScreenEntry* to) {
    // Redirects every rule line and clipboard line that points at `from` to `to`.
    lst().rules.walk([&](RuleNode& r) {
        for (Line* line = r.lines; line != nullptr; line = line->next) {
            if (line->screen == from) line->screen = to;
        }
    });
    for (Line& line : ol().clipboard) {
        if (line.screen == from) line.screen = to;
    }
}

RuleNode* outliner_rule() {
    // Falls back to the main rule when the shown rule is gone. That result may itself not be found
    // in the listing.
    if (usable(ol().rule)) return ol().rule;
    return lst().find_main_rule();
}

const Line* outliner_top() {
    RuleNode* rule = outliner_rule();
    if (!lst().found(rule)) return nullptr;
    // A stale top is replaced by the rule's first line.
    return linked_in(ol().top, rule) ? ol().top : rule->lines;
}

bool outliner_marked(const Line* line) {
    // False unless a block is being marked and the anchor and the current line are both in the
    // shown rule.
    if (ol().anchor == nullptr || !usable(ol().rule) || !linked_in(ol().anchor, ol().rule) ||
        !linked_in(current(), ol().rule)) {
        return false;
    }
    const int i = index_of(line);
    const int a = index_of(ol().anchor);
    const int c = index_of(current());
    // A line outside the rule gets index -1 and so is never marked.
    return i >= std::min(a, c) && i <= std::max(a, c);
}

void outliner_show(RuleNode* rule, const std::vector<Line*>& path, Line* at) {
    if (!usable(rule)) return;
    if (usable(ol().rule)) trim(*ol().rule);
    ol().stack.clear();
    ol().pending.reset();
    // A path longer than kMaxExpansionDepth keeps only its last kMaxExpansionDepth call lines. The
    // rule shown before is trimmed and its stack and refused text are dropped.
    const size_t skip = path.size() > kMaxExpansionDepth ? path.size() - kMaxExpansionDepth : 0;
    // Each caller shows from its first line (scrolled as far as its call line needs).
    for (size_t i = skip; i < path.size(); ++i)
        ol().stack.push_back({path[i], path[i]->owner->lines});
    enter_rule(rule);
    // `at` becomes current only when it is a line of `rule`. Otherwise the rule's first line stays
    // current.
    if (at != nullptr && linked_in(at, rule)) current() = at;
    publish();
}

std::vector<RuleNode*> outliner_protected_rules() {
    std::vector<RuleNode*> out;
    // Gathers the shown rule, the owner of every call line on the stack, the anchor's owner and
    // the callee of each clipboard line. A rule may appear more than once.
    if (usable(ol().rule)) out.push_back(ol().rule);
    for (const Expansion& e : ol().stack) {
        if (e.call != nullptr && usable(e.call->owner)) out.push_back(e.call->owner);
    }
    if (ol().anchor != nullptr && usable(ol().anchor->owner)) out.push_back(ol().anchor->owner);
    for (const Line& l : ol().clipboard) {
        RuleNode* callee = l.callee != nullptr ? listing::callee_of(lst(), l) : nullptr;
        if (callee != nullptr) out.push_back(callee);
    }
    return out;
}

std::vector<const Line*> outliner_clipboard_lines() {
    std::vector<const Line*> out;
    for (const Line& l : ol().clipboard) out.push_back(&l);
    return out;
}

void outliner_connectives(RuleNode& rule) {
    const Line* prev = nullptr;
    for (Line* l = rule.lines; l != nullptr; l = l->next) {
        // The first line gets If, a line after an empty line gets Or, and any other line gets And.
        // For lines A, B, empty, C this gives If, And, And, Or.
        const uint8_t c = prev == nullptr ? listing::kConnIf
                          : prev->empty() ? listing::kConnOr
                                          : listing::kConnAnd;
        l->word = listing::with_connective(l->word, c);
        prev = l;
    }
}

uint16_t edit_listing() {
    for (;;) {
        // Each round first brings the state in line with the listing, and gives up with Esc when
        // no rule can be shown.
        if (!settle()) return key::kEsc;
        if (plat::dos::free_memory() < kLowMemory) show_editor_message(msg::kMemoryLow);
        Line* line = current();
        // A line edited again after a refusal keeps the kind it was given.
        if (line->empty() && !ol().pending) make_empty(*line);
        // Connectives are recomputed before drawing, so the window always shows them for the
        // current order of lines.
        outliner_connectives(*ol().rule);
        draw_rule_window();
        draw_status_line();

        ui::set_help_context(0);
        // t0 and k0 record what the line showed and which payload it had before the edit. They
        // decide later whether the text changed and whether a rename applies.
        const std::string t0 = line_text(lst(), *line);
        const uint8_t k0 = listing::payload_kind(line->word);
        // Refused text from the last round is edited again instead of the line's own text.
        std::string text = ol().pending.value_or(t0);
        ol().pending.reset();
        ui::edit_pos() = ol().column;
        const uint16_t k =
            ui::edit_text(kEditColumn, current_row(), kTextWidth, kTextWidth, kEditAttr, text, 0);
        ol().column = ui::edit_pos();
        // The text counts as untouched when it equals the trimmed first 68 characters of t0.
        if (text == ui::trim(std::string_view(t0).substr(0, kTextWidth), false)) {
            // Untouched: an expression longer than the field stays whole.
            text = t0;
        } else {
            // The column is kept on Up and Down, so a short line may be typed on after blanks:
            // these are no part of a name or an expression.
            const size_t lead = text.find_first_not_of(' ');
            text.erase(0, lead == std::string::npos ? text.size() : lead);
        }
        if (text != t0) set_altered();

        // Delete keys drop the line, whatever was typed on it.
        if (k == key::kAltD || k == ctrl('Y')) {
            delete_line();
            ol().column = 0;
            continue;
        }
        // F4 and Ctrl+E switch the kind before interpreting, so the typed text is read the new
        // way.
        if (k == kF4 || k == ctrl('E')) switch_kind(*line);
        const bool design = k == key::kF10;
        // F10 first makes the line a screen line of kind kNul, so the text is taken as a screen
        // name, and then the screen is designed.
        if (design) {
            line->code = nullptr;
            line->callee = nullptr;
            set_payload(*line, listing::kPayloadScreen, listing::kLineNul);
            set_altered();
        }
        const Payload before = payload_of(*line);
        // A refused interpretation goes round again, with the refused text kept as pending where
        // it was stored.
        if (!interpret(*line, t0, k0, text)) continue;
        if (!(payload_of(*line) == before)) set_altered();
        if (design) {
            design_from_line(*line);
            continue;
        }
        // A key that moved to another line puts the cursor at column 0, except Up, Down and the
        // mouse, which keep or set the column.
        const Line* was = current();
        if (dispatch(k)) return k;
        if (current() != was && k != key::kUp && k != key::kDown && k != key::kMouse)
            ol().column = 0;
    }
}

}  // namespace zant::editor
