// The editor's lists and references, and printing what a list window shows.
#include "editor/lists.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/expr/code_block.h"
#include "common/expr/functions.h"
#include "common/expr/lists.h"
#include "common/listing/call_graph.h"
#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "editor/editor.h"
#include "editor/graphic_display.h"
#include "editor/main_screen.h"
#include "editor/messages.h"
#include "editor/outliner.h"
#include "platform/clock.h"
#include "platform/dos.h"

namespace zant::editor {

namespace {

namespace key = ui::key;
namespace dos = plat::dos;
using listing::Line;
using listing::Listing;
using listing::RuleNode;
using listing::ScreenEntry;

using key::kCtrlR;
using key::kCtrlY;

// Each help context is written as `constexpr int kHelp... = N`. The help test reads its numbers
// from the source with that pattern and checks that each one has a topic, so a number written
// another way drops out of that check.
constexpr int kHelpRuleList = 158;
constexpr int kHelpRuleRefs = 159;
constexpr int kHelpScreenList = 163;
constexpr int kHelpScreenRefs = 164;
constexpr int kHelpUnusedRules = 167;
constexpr int kHelpUnusedScreens = 168;
constexpr int kHelpVariableList = 170;
constexpr int kHelpVariableRefs = 169;
constexpr int kHelpFunctionList = 138;

// Colour of the status-line text that shows a variable's type and lets its dimensions be edited in
// place.
constexpr uint8_t kDimensionAttr = 0x1E;
// The largest value a typed array dimension may have; anything below 1 or above this is refused
// with the illegal-dimension message.
constexpr double kMaxDimension = 9999;

// A list opened from within a list counts one level deeper; a third level is not opened.
constexpr int kMaxListDepth = 2;

Listing& lst() { return editor_state().listing; }

// A key of a list window acts on the state of the list windows and the name selected. The
// toolkit's binding hands over the name alone, so the binding finds the state for it.
using ListKey = int (*)(ListsState&, std::string_view);
// The lambda captures nothing because `act` is a template argument, so it can stand where the
// toolkit expects a plain callable that takes only the name. The key functions below return 0 once
// they have set `ls.leave` or `ls.rebuild`, and 1 when the list should carry on as before.
template <ListKey act>
constexpr ui::KeyBinding list_key(ui::u16 k) {
    return {k, [](std::string_view name) { return act(editor_state().lists, name); }};
}

// The most names a list may hold: one less than the dictionary size setting, and 0 when that
// setting is 0. For example, a size of 500 lets a list show at most 499 names.
size_t room() {
    const size_t size = editor_state().settings.dictionary_size;
    return size > 0 ? size - 1 : 0;
}

bool names_equal(std::string_view a, std::string_view b) {
    return listing::compare_names(a, b) == 0;
}

// Used as the entry printer of these lists. `stream` is the `dos::Stream` that print_list_window
// passes in. The write result is ignored here because print_framed checks the stream's error after
// each entry.
void print_name(void* stream, std::string_view name) {
    auto* out = static_cast<dos::Stream*>(stream);
    (void)out->write(std::string(name) + "\n");
}

// Puts back what a list sets on a shared descriptor.
class KeptBindings {
  public:
    // Copies the four bindings when it is built and writes them back when it is destroyed, so
    // every return path of the caller restores them. Copying is deleted so that only one object
    // ever restores them. The title is not covered and is put back by hand.
    explicit KeptBindings(ui::ListDescriptor& d)
        : d_(d), keys_(d.keys), on_move_(d.on_move), printer_(d.printer), help_(d.help_context) {}
    ~KeptBindings() {
        d_.keys = keys_;
        d_.on_move = on_move_;
        d_.printer = printer_;
        d_.help_context = help_;
    }
    KeptBindings(const KeptBindings&) = delete;
    KeptBindings& operator=(const KeptBindings&) = delete;

  private:
    // A reference: the descriptor must outlive this object, which holds for the shared lists that
    // ui::shared_list hands out.
    ui::ListDescriptor& d_;
    std::span<const ui::KeyBinding> keys_;
    void (*on_move_)(std::string_view);
    ui::EntryPrinter printer_;
    int help_;
};

// Shows `names` in the shared list `which` under `title`; the chosen name goes into the context
// text. Returns the chosen index or -1 (also when a third level would be opened).
int show_names(ListsState& ls, int which, std::span<const std::string_view> names,
               std::string_view title, std::span<const ui::KeyBinding> keys, int help) {
    // An empty list is refused here. That also keeps `names.size() - 1` below from wrapping
    // around.
    if (ls.depth >= kMaxListDepth || names.empty()) return -1;
    ui::ListDescriptor& d = ui::shared_list(which);
    // Other callers share the descriptor (the default-screen picker): its keys go back afterwards.
    const KeptBindings kept(d);
    // `ls.title` is what print_list_window prints as the heading, so it must name this list while
    // the list is open and be put back afterwards for any list behind it.
    const std::string saved_title = ls.title;
    const std::string_view saved_descriptor_title = d.title;
    // An empty `title` falls back to the descriptor's own title.
    ls.title = title.empty() ? std::string(d.title) : std::string(title);
    // The descriptor holds a view: keep the text alive while the list shows.
    const std::string shown_title = ls.title;
    d.title = shown_title;
    d.on_move = nullptr;
    d.printer = print_name;
    d.keys = keys;
    d.help_context = help;
    // A selection left over from a longer list is pulled onto the last entry. For example, if
    // current was 9 and there are now 4 names, current becomes 3.
    d.current = std::min<uint16_t>(d.current, static_cast<uint16_t>(names.size() - 1));
    // Depth counts the open lists. Rule list to Ctrl-R references goes from depth 0 to 1 to 2, and
    // at depth 2 any further list is refused by the checks above.
    ++ls.depth;
    const int chosen = ui::pick_list(names, d);
    --ls.depth;
    d.title = saved_descriptor_title;
    ls.title = saved_title;
    if (chosen >= 0) set_context_text(names[static_cast<size_t>(chosen)]);
    return chosen;
}

// Drops the names beyond room() and keeps the ones at the front.
std::vector<std::string_view> capped(std::vector<std::string_view> names) {
    if (names.size() > room()) names.resize(room());
    return names;
}

// Unnamed screen entries are skipped. When names repeat, the first match wins.
ScreenEntry* screen_named(std::string_view name) {
    for (ScreenEntry& e : lst().screens.entries()) {
        if (!e.name.empty() && names_equal(e.name, name)) return &e;
    }
    return nullptr;
}

// find_rule can return a node that found() rejects. Such a node becomes nullptr here, so callers
// only have to test for null.
RuleNode* rule_named(std::string_view name) {
    RuleNode* r = lst().find_rule(name);
    return lst().found(r) ? r : nullptr;
}

// ---- Going to a rule along its call path

// Depth first from "Main Program" through call lines in line order, each rule entered once: the
// first line `wanted` accepts, with the call lines passed on the way to its rule in `path`.
Line* find_on_call_path(const std::function<bool(const Line&)>& wanted, std::vector<Line*>& path) {
    // Rule marks are shared with unused_rules and the graphic display, so they are all cleared
    // here before use. Main is marked first, which keeps calls back into Main from being followed.
    Listing& l = lst();
    RuleNode* main = l.find_main_rule();
    if (!l.found(main)) return nullptr;
    l.rules.set_marks(0);
    main->mark = 1;
    // `next` is the next line to test in the frame's rule. `via` is the call line that entered
    // that rule, and it is null for Main.
    struct Frame {
        Line* next;
        Line* via;
    };
    std::vector<Frame> stack{{main->lines, nullptr}};
    while (!stack.empty()) {
        Line* line = stack.back().next;
        if (line == nullptr) {
            stack.pop_back();
            continue;
        }
        stack.back().next = line->next;
        // The line is tested before the walk descends into it, so a call line can itself be the
        // one wanted. For example, if Main calls A on line a, A calls B on line b, and B holds w,
        // the stack is Main, A via a, B via b, and the path becomes {a, b}.
        if (wanted(*line)) {
            path.clear();
            for (size_t i = 1; i < stack.size(); ++i) path.push_back(stack[i].via);
            return line;
        }
        RuleNode* callee = listing::callee_of(l, *line);
        // Every rule is entered only once. A rule reachable along several paths is therefore found
        // only along the first one in line order.
        if (callee != nullptr && callee->mark == 0) {
            callee->mark = 1;
            stack.push_back({callee->lines, line});
        }
    }
    return nullptr;
}

// Main is the root, so it is shown with an empty path. Any other rule is reached through the first
// call line into it, and that call line is added as the last step of the path.
void go_to_rule(ListsState& ls, RuleNode* rule) {
    if (rule == nullptr) return;
    if (names_equal(rule->name_view(), listing::kMainRuleName)) {
        outliner_show(rule, {}, nullptr);
        ls.leave = true;
        return;
    }
    std::vector<Line*> path;
    Line* call = find_on_call_path(
        [&](const Line& l) { return listing::callee_of(lst(), l) == rule; }, path);
    // The rule is never called from Main's tree. The message is shown and `ls.leave` stays false,
    // so the list stays open.
    if (call == nullptr) {
        show_editor_message(msg::kNotUsedInListing);
        return;
    }
    path.push_back(call);
    outliner_show(rule, path, nullptr);
    ls.leave = true;
}

// The path leads to the rule that owns the screen line. The screen line itself goes separately to
// outliner_show and is not added to the path.
void go_to_screen(ListsState& ls, const ScreenEntry* screen) {
    if (screen == nullptr) return;
    std::vector<Line*> path;
    Line* line = find_on_call_path(
        [&](const Line& l) {
            return listing::payload_kind(l.word) == listing::kPayloadScreen && l.screen == screen;
        },
        path);
    if (line == nullptr) {
        show_editor_message(msg::kNotUsedInListing);
        return;
    }
    outliner_show(line->owner, path, line);
    ls.leave = true;
}

// ---- References

int tab_to_rule(ListsState& ls, std::string_view name) {
    // Returns 0 when the rule was shown and the list is to be left, and 1 when the rule is not on
    // any call path.
    go_to_rule(ls, rule_named(name));
    return ls.leave ? 0 : 1;
}
constexpr std::array<ui::KeyBinding, 1> kReferenceKeys{{list_key<tab_to_rule>(key::kTab)}};

// "Ref for rule \"NAME\"" with the name cut to `cut` characters.
std::string title_with(std::string_view prefix, size_t cut, std::string_view name) {
    return std::string(prefix) + "\"" + std::string(name.substr(0, cut)) + "\"";
}

// The rules (in name order) that `takes`, shown as a reference list.
void show_references(ListsState& ls, const std::function<bool(RuleNode&)>& takes,
                     const std::string& title, uint16_t none, int help) {
    // The depth is checked before the scan, so no rule is walked for a list that would not be
    // opened.
    if (ls.depth >= kMaxListDepth) return;
    std::vector<std::string_view> names;
    lst().rules.walk([&](RuleNode& r) {
        if (takes(r)) names.push_back(r.name_view());
    });
    names = capped(std::move(names));
    // The `none` message is shown only when no rule qualifies; capping applies only with room() at
    // 0.
    if (names.empty()) {
        show_shared_message(none);
        return;
    }
    (void)show_names(ls, ui::kListReferences, names, title, kReferenceKeys, help);
}

bool line_uses_variable(const Line& line, uint16_t number) {
    // Only code payloads hold expression tokens; every other line kind uses no variable.
    if (!listing::is_code_payload(listing::payload_kind(line.word))) return false;
    const std::span<const uint8_t> code = line.code_tokens();
    expr::Token t;
    // The scan stops when read_token fails. Variables, arrays and fields carry the variable's
    // number as their operand, so the number is compared, not the name.
    for (size_t at = 0; at < code.size() && expr::read_token(code, at, t); at = t.next) {
        switch (t.code) {
            case expr::TK_NUMVAR:
            case expr::TK_STRVAR:
            case expr::TK_NUMARRAY:
            case expr::TK_STRARRAY:
            case expr::TK_NUMFIELD:
            case expr::TK_STRFIELD:
                if (t.operand == number) return true;
                break;
            default: break;
        }
        // A token that does not move the position forward ends the scan, so the loop cannot run
        // forever.
        if (t.next <= at) break;
    }
    return false;
}

void screen_references(ListsState& ls, std::string_view name) {
    // A rule counts when one of its screen lines points at this same entry. Entries are matched by
    // address, not by name.
    const ScreenEntry* screen = screen_named(name);
    if (screen == nullptr) return;
    show_references(
        ls,
        [&](RuleNode& r) {
            for (const Line* l = r.lines; l != nullptr; l = l->next) {
                if (listing::payload_kind(l->word) == listing::kPayloadScreen &&
                    l->screen == screen)
                    return true;
            }
            return false;
        },
        title_with("Ref for screen ", 58, name), ui::msg::kScreenNotUsed, kHelpScreenRefs);
}

void variable_references(ListsState& ls, std::string_view name) {
    const listing::Variable* v = lst().find_variable(name);
    if (v == nullptr) return;
    // The token operands hold this number, so the number is looked up once here and each rule's
    // lines are compared against it.
    const uint16_t number = v->number();
    // Every rule is searched, also one whose first line is empty.
    show_references(
        ls,
        [&](RuleNode& r) {
            for (const Line* l = r.lines; l != nullptr; l = l->next) {
                if (line_uses_variable(*l, number)) return true;
            }
            return false;
        },
        title_with("Rule ref for variable ", 51, name), ui::msg::kVariableNotUsed,
        kHelpVariableRefs);
}

// ---- The lists

void references_to_rule(ListsState& ls, RuleNode* rule);

int rule_refs_key(ListsState& ls, std::string_view name) {
    references_to_rule(ls, rule_named(name));
    return ls.leave ? 0 : 1;
}
constexpr std::array<ui::KeyBinding, 2> kRuleListKeys{
    {list_key<rule_refs_key>(kCtrlR), list_key<tab_to_rule>(key::kTab)}};

// An empty listing shows nothing and no message, because show_names returns -1 on an empty list.
void rule_list(ListsState& ls) {
    std::vector<std::string_view> names;
    lst().rules.walk([&](RuleNode& r) { names.push_back(r.name_view()); });
    names = capped(std::move(names));
    (void)show_names(ls, ui::kListRules, names, {}, kRuleListKeys, kHelpRuleList);
}

int screen_refs_key(ListsState& ls, std::string_view name) {
    screen_references(ls, name);
    return ls.leave ? 0 : 1;
}
int tab_to_screen(ListsState& ls, std::string_view name) {
    go_to_screen(ls, screen_named(name));
    return ls.leave ? 0 : 1;
}
constexpr std::array<ui::KeyBinding, 2> kScreenListKeys{
    {list_key<screen_refs_key>(kCtrlR), list_key<tab_to_screen>(key::kTab)}};

void screen_list(ListsState& ls) {
    std::vector<std::string_view> names;
    // Unnamed entries never show up in the screen lists.
    for (const ScreenEntry& e : lst().screens.entries()) {
        if (!e.name.empty()) names.push_back(e.name);
    }
    names = capped(std::move(names));
    if (names.empty()) {
        show_shared_message(ui::msg::kNoScreens);
        return;
    }
    (void)show_names(ls, ui::kListScreens, names, {}, kScreenListKeys, kHelpScreenList);
}

// Always entry 0 of the default-screen list. Choosing it empties the default screen.
constexpr std::string_view kClearDefaultScreen = "<<Clear default screen>>";

// The screen list with a first entry that empties the default screen, positioned on the
// default screen; the screen chosen becomes the default screen.
void default_screen_list(ListsState& ls) {
    Listing& l = lst();
    std::vector<std::string_view> names = {kClearDefaultScreen};
    for (const ScreenEntry& e : l.screens.entries()) {
        if (!e.name.empty()) names.push_back(e.name);
    }
    names = capped(std::move(names));
    // A size below 2 means only the clear entry is left, so there is no screen to choose.
    if (names.size() < 2) {
        show_shared_message(ui::msg::kNoScreens);
        return;
    }
    ui::ListDescriptor& d = ui::shared_list(ui::kListScreens);
    // Starts on the clear entry and moves to the entry named as the default screen, if any. For
    // example, a default screen that is the third named screen puts current on 3.
    d.current = 0;
    for (size_t i = 1; i < names.size(); ++i) {
        if (!l.default_screen.empty() && names_equal(names[i], l.default_screen))
            d.current = static_cast<uint16_t>(i);
    }
    // The clear entry names no screen: it leaves the context text as it was.
    const std::string context = editor_state().context_text;
    const int chosen =
        show_names(ls, ui::kListScreens, names, {}, kScreenListKeys, kHelpScreenList);
    if (chosen < 0) return;
    // show_names put the clear entry's label into the context text, so the earlier text is put
    // back.
    if (chosen == 0) set_context_text(context);
    const std::string choice =
        chosen == 0 ? std::string() : std::string(names[static_cast<size_t>(chosen)]);
    // The listing is marked altered only when the choice differs from the current default screen.
    if (choice != l.default_screen) {
        l.default_screen = choice;
        set_altered();
    }
}

std::vector<RuleNode*> unused_rules() {
    Listing& l = lst();
    // The marks show what is called. Rules the outliner holds are then marked too, and the rules
    // still unmarked are returned.
    listing::mark_called_rules(l);
    // What the outliner holds on to is never offered for deleting.
    for (RuleNode* r : outliner_protected_rules()) r->mark = 1;
    return listing::unmarked_rules(l);
}

int tab_into_unused(ListsState& ls, std::string_view name) {
    // Unused rules are shown directly with an empty path, without a search along the call path.
    RuleNode* r = rule_named(name);
    if (r == nullptr) return 1;
    outliner_show(r, {}, nullptr);
    ls.leave = true;
    return 0;
}
// Bound to Alt-D, Ctrl-Y and Del. It sets `rebuild` so that unused_rule_list gathers the names
// again after the deletion.
int delete_unused_rule(ListsState& ls, std::string_view name) {
    if (rule_named(name) == nullptr) return 1;
    lst().delete_rule(name);
    set_altered();
    ls.rebuild = true;
    return 0;
}
constexpr std::array<ui::KeyBinding, 4> kUnusedRuleKeys{
    {list_key<tab_into_unused>(key::kTab), list_key<delete_unused_rule>(key::kAltD),
     list_key<delete_unused_rule>(kCtrlY), list_key<delete_unused_rule>(key::kDel)}};

void unused_rule_list(ListsState& ls) {
    // After each deletion the list is gathered and shown again, until the author leaves without
    // deleting or no unused rule remains. The empty-list message is only shown on the first pass.
    for (bool first = true;; first = false) {
        std::vector<std::string_view> names;
        for (RuleNode* r : unused_rules()) names.push_back(r->name_view());
        names = capped(std::move(names));
        if (names.empty()) {
            if (first) show_shared_message(ui::msg::kNoUnusedRules);
            return;
        }
        // Cleared before each showing, so only a deletion during this showing makes the loop go
        // round again.
        ls.rebuild = false;
        (void)show_names(ls, ui::kListUnusedRules, names, {}, kUnusedRuleKeys, kHelpUnusedRules);
        if (!ls.rebuild) return;
    }
}

int delete_unused_screen(ListsState& ls, std::string_view name) {
    ScreenEntry* e = screen_named(name);
    if (e == nullptr) return 1;
    // A load error is reported by its number from the editor's messages, and any other failure
    // from the shared messages. Either way nothing is marked altered, and the list stays as it
    // was.
    const screens::ScreenStatus status = editor_state().screen_file.free_screen(*e);
    if (status == screens::ScreenStatus::LoadError) {
        show_editor_message(static_cast<uint16_t>(status));
        return 1;
    }
    if (status != screens::ScreenStatus::Ok) {
        show_shared_message(static_cast<uint16_t>(status));
        return 1;
    }
    set_altered();
    ls.rebuild = true;
    return 0;
}
constexpr std::array<ui::KeyBinding, 3> kUnusedScreenKeys{
    {list_key<delete_unused_screen>(key::kAltD), list_key<delete_unused_screen>(kCtrlY),
     list_key<delete_unused_screen>(key::kDel)}};

void unused_screen_list(ListsState& ls) {
    for (bool first = true;; first = false) {
        std::vector<std::string_view> names;
        // The outliner's clipboard lines are passed along with the listing when the never-shown
        // screens are gathered.
        for (ScreenEntry* e : listing::never_shown_screens(lst(), outliner_clipboard_lines()))
            names.push_back(e->name);
        names = capped(std::move(names));
        if (names.empty()) {
            if (first) show_shared_message(ui::msg::kNoUnusedScreens);
            return;
        }
        ls.rebuild = false;
        (void)show_names(ls, ui::kListUnusedScreens, names, {}, kUnusedScreenKeys,
                         kHelpUnusedScreens);
        if (!ls.rebuild) return;
    }
}

int variable_refs_key(ListsState& ls, std::string_view name) {
    variable_references(ls, name);
    return ls.leave ? 0 : 1;
}
// The status line of a variable: " NAME : numeric array [   7,   8]"; the column of each
// dimension's number goes into `columns` (for editing them in place).
std::string type_line(std::string_view name, const listing::Variable& v,
                      std::array<int, 3>& columns) {
    // The first dimension is always printed. Later ones are printed only while nonzero. For
    // example, name "A" with dimensions 7, 8, 0 gives columns 20 and 25 and the text " A : numeric
    // array [   7,   8]", padded to the full screen width.
    std::string line = " " + std::string(name) + " : " + (v.is_string() ? "string" : "numeric");
    if (v.is_array()) {
        const std::array<uint16_t, 3> dims = {v.dim1, v.dim2, v.dim3};
        line += " array [";
        for (size_t i = 0; i < dims.size() && (i == 0 || dims[i] != 0); ++i) {
            if (i > 0) line += ",";
            columns[i] = static_cast<int>(line.size());
            char number[8];
            // Each number is right-aligned in 4 characters. 65535 needs 5, which still fits in the
            // 8-byte buffer.
            std::snprintf(number, sizeof number, "%4d", static_cast<int>(dims[i]));
            line += number;
        }
        line += "]";
    }
    line.resize(ui::kScreenCols, ' ');
    return line;
}

// Moving the selection in the variable list shows the variable's type.
void show_type(std::string_view name) {
    const listing::Variable* v = lst().find_variable(name);
    if (v == nullptr) return;
    // show_type only displays the line, so the columns it gets back go unused.
    std::array<int, 3> columns{};
    ui::put_text(0, ui::kMessageRow, kDimensionAttr, type_line(name, *v, columns));
}

// The dimensions of an array variable, edited in place on the status line one after another.
int change_dimensions(ListsState&, std::string_view name) {
    listing::Variable* v = lst().find_variable(name);
    if (v == nullptr || !v->is_array()) return 1;
    std::array<uint16_t, 3> dims = {v->dim1, v->dim2, v->dim3};
    // The count of dimensions to edit: 3 when the third is nonzero, otherwise 2 when the second
    // is, otherwise 1.
    const int count = dims[2] != 0 ? 3 : dims[1] != 0 ? 2 : 1;
    std::array<int, 3> column{};
    const std::string shown = type_line(name, *v, column);
    // Saves the message row so that it can be put back before the changed line is drawn.
    ui::SavedRect under(0, ui::kMessageRow, ui::kScreenCols - 1, 0);
    ui::put_text(0, ui::kMessageRow, kDimensionAttr, shown);
    for (int i = 0;;) {
        const auto at = static_cast<size_t>(i);
        // Edits 4 digits at the number's column, starting from its current value. The key that
        // ended the edit is read afterwards from `last_key`.
        const double typed =
            ui::edit_number(column[at], ui::kMessageRow, kDimensionAttr, 4, 0, dims[at]);
        const uint16_t k = ui::state().last_key;
        // Esc gives up and changes nothing in the variable.
        if (k == key::kEsc) return 1;
        // A value out of range is refused, and the same dimension is edited again.
        if (typed < 1 || typed > kMaxDimension) {
            show_editor_message(msg::kIllegalArrayDimension);
            continue;
        }
        dims[at] = static_cast<uint16_t>(typed);
        // Up and Shift-Tab move to the previous dimension, and Down and Tab to the next, staying
        // within the range. Enter ends editing. Any other key edits the same dimension again.
        if (k == key::kUp || k == key::kShiftTab) {
            i = std::max(0, i - 1);
        } else if (k == key::kDown || k == key::kTab) {
            i = std::min(count - 1, i + 1);
        } else if (k == key::kEnter) {
            break;
        }
    }
    // All storage together stays within the cap: the element count and the sum cannot wrap.
    listing::Variable changed = *v;
    changed.dim1 = dims[0];
    changed.dim2 = dims[1];
    changed.dim3 = dims[2];
    // The total uses 64 bits, and only variables with a nonzero type count. If the new size would
    // push the sum past kMaxStorageBytes, the variable stays as it was.
    uint64_t total = changed.storage_bytes();
    for (const listing::Variable& other : lst().variables) {
        if (&other != v && other.type != 0) total += other.storage_bytes();
    }
    if (total > listing::kMaxStorageBytes) {
        show_editor_message(msg::kIllegalArrayDimension);
        return 1;
    }
    *v = changed;
    set_altered();
    // The line the list shows for the selection goes on with the new dimensions.
    under.restore();
    ui::put_text(0, ui::kMessageRow, kDimensionAttr, type_line(name, *v, column));
    return 1;
}

constexpr std::array<ui::KeyBinding, 2> kVariableListKeys{
    {list_key<variable_refs_key>(kCtrlR), list_key<change_dimensions>(key::kTab)}};

void variable_list(ListsState& ls) {
    // This list does not go through show_names. It keeps the depth, the title and the bindings
    // itself, and it caps its length through set_list_capacity instead of capped().
    if (ls.depth >= kMaxListDepth) return;
    ui::ListDescriptor& d = ui::shared_list(ui::kListVariables);
    const KeptBindings kept(d);
    d.keys = kVariableListKeys;
    d.help_context = kHelpVariableList;
    expr::set_list_capacity(room());
    const std::string saved = ls.title;
    ls.title = "Variable list";
    ++ls.depth;
    const int chosen = expr::show_variable_list(lst(), show_type);
    --ls.depth;
    ls.title = saved;
    if (chosen >= 0) {
        // The chosen index is a variable number, so its name is looked up for the context text.
        set_context_text(lst().variable_name(static_cast<uint16_t>(chosen)));
    }
}

void function_list(ListsState& ls) {
    if (ls.depth >= kMaxListDepth) return;
    const std::string saved = ls.title;
    ls.title = "Functions";
    ++ls.depth;
    // The help context lasts as long as the scope object, which covers the function list while it
    // is shown.
    ui::HelpScope help(kHelpFunctionList);
    const int chosen = expr::show_function_list();
    --ls.depth;
    ls.title = saved;
    if (chosen >= 0) set_context_text(expr::function_name(static_cast<size_t>(chosen)));
}

// ---- Printing

constexpr std::string_view kRule =
    "-------------------------------------------------------------------";  // 67

// Opens the print destination the author names; false when nothing is to be printed.
bool open_destination(dos::Stream& out) {
    // The default name is offered first. Cancelling the box or clearing the name means nothing is
    // printed.
    std::string name = "ZANT.PRN";
    if (!ui::text_box(-1, 10, 68, name, "Write to") || name.empty()) return false;
    const char* mode = "wt";
    if (dos::exists(name)) {
        constexpr std::array<std::string_view, 2> kChoices = {"Replace", "Append"};
        // Replace opens the file in "wt" mode and Append in "at" mode. Escaping from the choice
        // prints nothing.
        const int choice = ui::choice_box("File already exists", 10, kChoices);
        if (choice < 0) return false;
        if (choice == 1) mode = "at";
    }
    out = dos::open_stream(name, mode);
    if (!out.is_open()) {
        show_shared_message(ui::msg::kCannotOpenPrint);
        return false;
    }
    // A device that is not ready, or a stream error, closes the file without a message.
    if (!out.device_ready() || out.error() != dos::kOk) {
        (void)out.close();
        return false;
    }
    return true;
}

std::string header(std::string_view title) {
    // The weekday is clamped to 0..6 and the month to 1..12, so an odd clock value cannot index
    // past these arrays. A title too long for the 256-byte buffer is cut off by snprintf.
    static constexpr std::array<const char*, 7> kDays = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static constexpr std::array<const char*, 12> kMonths = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    const plat::clock::DateTime t = plat::clock::now();
    // A string_view need not end in a null character, so the title is copied to get one for %s.
    const std::string name(title);
    char text[256];
    std::snprintf(
        text, sizeof text, "File : Zant print file\nDate : %d:%02d on %s, %s %d, %d\nTitle: %s\n",
        t.h, t.mi, kDays[static_cast<size_t>(std::clamp(t.weekday, 0, 6))],
        kMonths[static_cast<size_t>(std::clamp(t.mo, 1, 12) - 1)], t.d, t.y, name.c_str());
    return text;
}

// The frame around the entries; `entry(i)` writes entry i and returns false after the last one.
void print_framed(std::string_view title, const std::function<bool(dos::Stream&, size_t)>& entry) {
    dos::Stream out;
    if (!open_destination(out)) return;
    ui::status_push("Writing contents of window", false);
    // The writes stop at the first failure. The entry callbacks ignore their own write results, so
    // the stream's error is checked after each entry.
    bool failed = !out.write(header(title));
    if (!failed) failed = !out.write(std::string(kRule) + "\n");
    for (size_t i = 0; !failed && entry(out, i); ++i) {
        if (out.error() != dos::kOk) failed = true;
    }
    if (!failed) failed = !out.write(std::string(kRule) + "\n<EOF>\n");
    // Every write and the close are checked: a full disk is no finished print.
    if (out.close() != dos::kOk) failed = true;
    ui::status_pop();
    if (failed) show_shared_message(ui::msg::kCannotOpenPrint);
}

}  // namespace

void print_window(std::string_view title, std::span<const std::string> lines) {
    // Writes each line as given, then a newline. The graphic display prints its rows this way on
    // Ctrl-P.
    print_framed(title, [&](dos::Stream& out, size_t i) {
        if (i >= lines.size()) return false;
        (void)out.write(lines[i] + "\n");
        return true;
    });
}

void print_list_window(std::span<const std::string_view> items, ui::EntryPrinter printer) {
    // A list without an entry printer prints nothing. Its heading is `ls.title`, set by the list
    // that is open.
    if (printer == nullptr) return;
    print_framed(editor_state().lists.title, [&](dos::Stream& out, size_t i) {
        if (i >= items.size()) return false;
        printer(&out, items[i]);
        return true;
    });
}

namespace {

void references_to_rule(ListsState& ls, RuleNode* rule) {
    if (rule == nullptr || !lst().found(rule)) return;
    // Main is excluded from these reference lists and gets its own message instead.
    if (names_equal(rule->name_view(), listing::kMainRuleName)) {
        show_editor_message(msg::kMainRule);
        return;
    }
    show_references(
        ls,
        [&](RuleNode& r) {
            for (const Line* l = r.lines; l != nullptr; l = l->next) {
                if (listing::callee_of(lst(), *l) == rule) return true;
            }
            return false;
        },
        title_with("Ref for rule ", 59, rule->name_view()), ui::msg::kRuleNotUsed, kHelpRuleRefs);
}

}  // namespace

void rule_references(RuleNode* rule) { references_to_rule(editor_state().lists, rule); }

void default_screen_command() {
    ListsState& ls = editor_state().lists;
    ls.leave = false;
    default_screen_list(ls);
}

void lists_command(int item, std::string_view text) {
    (void)text;
    ListsState& ls = editor_state().lists;
    // `leave` is reset for each command because the Tab handlers return 0 or 1 depending on it.
    // The item numbers follow the menu order 0 to 6, and any other number only redraws.
    ls.leave = false;
    switch (item) {
        case 0: rule_list(ls); break;
        case 1: screen_list(ls); break;
        case 2: unused_rule_list(ls); break;
        case 3: unused_screen_list(ls); break;
        case 4: variable_list(ls); break;
        case 5: function_list(ls); break;
        case 6: graphic_rule_display(); break;
        default: break;
    }
    // Tab in a list makes another rule current and Enter sets the context text: the screen behind
    // shows both before the menu that opened the list is drawn over it again.
    draw_rule_window();
    draw_status_line();
}

}  // namespace zant::editor
