// The graphic rule display: the calls under the outliner's rule as a tree, one row per call line.
#include "editor/graphic_display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/listing/call_graph.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "editor/editor.h"
#include "editor/lists.h"
#include "editor/main_screen.h"
#include "editor/messages.h"
#include "editor/outliner.h"

namespace zant::editor {

namespace {

namespace key = ui::key;
using listing::Line;
using listing::Listing;
using listing::RuleNode;

constexpr int kFirstRow = 2;
constexpr int kRows = 22;
constexpr uint8_t kAttr = 0x07;
constexpr uint8_t kRepeatBits = 0x0E;
constexpr uint8_t kHighlight = 0x70;
constexpr int kHelpGraphic = 139;
// Connector columns are drawn for this many levels; deeper rows go without them.
constexpr int kConnectorLevels = 40;
// Shared callees are expanded on every path to them: the tree is capped, not the machine.
constexpr size_t kMaxEntries = 65535;

constexpr char kBar = '\xB3';
constexpr char kGroupStart = '\xDA';
constexpr char kGroupMiddle = '\xC3';
constexpr char kGroupEnd = '\xC0';

struct Entry {
    RuleNode* rule = nullptr;
    int depth = 0;
    uint8_t connective = 0;
    bool ends_group = false;
    bool repeated = false;  // already on the path walked: not expanded again
};

Listing& lst() { return editor_state().listing; }

// No further call line follows before the next "Or" line or the end of the rule.
bool ends_group(const Line& line) {
    for (const Line* m = line.next; m != nullptr; m = m->next) {
        if (listing::connective(m->word) == listing::kConnOr) return true;
        if (listing::callee_of(lst(), *m) != nullptr) return false;
    }
    return true;
}

// Walks the call lines under `rule` depth first with an explicit stack; false when the tree
// outgrew kMaxEntries.
bool build(RuleNode* rule, std::vector<Entry>& out) {
    Listing& l = lst();
    l.rules.set_marks(0);  // mark: on the path being walked
    RuleNode* main = l.find_main_rule();
    if (l.found(main)) main->mark = 1;
    struct Frame {
        RuleNode* rule;
        const Line* next;
        bool owns_mark;
    };
    std::vector<Frame> stack{{rule, rule->lines, false}};
    while (!stack.empty()) {
        const Line* line = stack.back().next;
        if (line == nullptr) {
            if (stack.back().owns_mark) stack.back().rule->mark = 0;
            stack.pop_back();
            continue;
        }
        stack.back().next = line->next;
        RuleNode* callee = listing::payload_kind(line->word) == listing::kPayloadRule
                               ? listing::callee_of(l, *line)
                               : nullptr;
        if (callee == nullptr) continue;
        if (out.size() >= kMaxEntries) return false;
        Entry e;
        e.rule = callee;
        e.depth = static_cast<int>(stack.size()) - 1;
        e.connective = listing::connective(line->word);
        e.ends_group = ends_group(*line);
        e.repeated = callee->mark != 0;
        out.push_back(e);
        if (!e.repeated) {
            callee->mark = 1;
            stack.push_back({callee, callee->lines, true});
        }
    }
    return true;
}

// The rows' texts: the bars of the levels above that still have entries to come, the connector
// and the name.
std::vector<std::string> rows_of(const std::vector<Entry>& entries) {
    std::vector<std::string> rows(entries.size());
    std::vector<bool> pending(kConnectorLevels, false);
    for (size_t i = entries.size(); i-- > 0;) {
        const Entry& e = entries[i];
        std::string text(static_cast<size_t>(e.depth) * 2, ' ');
        for (int k = 0; k < std::min(e.depth, kConnectorLevels); ++k) {
            if (pending[static_cast<size_t>(k)]) text[static_cast<size_t>(k) * 2] = kBar;
        }
        const bool starts = e.connective == listing::kConnIf || e.connective == listing::kConnOr;
        char connector = kGroupMiddle;
        if (e.ends_group) {
            connector = starts ? '-' : kGroupEnd;
        } else if (starts) {
            connector = kGroupStart;
        }
        text += connector;
        text += e.rule->name_view();
        rows[i] = std::move(text);
        if (e.depth < kConnectorLevels) pending[static_cast<size_t>(e.depth)] = true;
        for (int k = e.depth + 1; k < kConnectorLevels; ++k)
            pending[static_cast<size_t>(k)] = false;
    }
    return rows;
}

void draw(const std::vector<Entry>& entries, const std::vector<std::string>& rows, size_t top,
          size_t current) {
    for (int y = 0; y < kRows; ++y) {
        const size_t i = top + static_cast<size_t>(y);
        std::string text = i < rows.size() ? rows[i] : std::string();
        text.resize(ui::kScreenCols, ' ');
        uint8_t attr = kAttr;
        if (i < entries.size() && entries[i].repeated) attr |= kRepeatBits;
        if (i == current && i < entries.size()) attr = kHighlight;
        ui::put_text(0, kFirstRow + y, attr, text);
    }
}

// The key a click or wheel turn in the display stands for (0: dealt with here). The wheel moves
// the selection three entries; a click selects an entry, a click on the selected one shows it in
// the outliner as Tab does; a click outside the entries leaves, as other keys do.
uint16_t display_mouse(size_t top, size_t& current, size_t count) {
    if (const int turn = ui::mouse_wheel()) {
        const size_t step = std::min<size_t>(3, turn < 0 ? current : count - 1 - current);
        current = turn < 0 ? current - step : current + step;
        return 0;
    }
    if (!ui::mouse_click_in(0, kFirstRow, ui::kScreenCols, kRows)) return key::kEsc;
    const size_t i = top + static_cast<size_t>(ui::mouse().row - kFirstRow);
    if (i >= count) return 0;
    if (i == current) return key::kTab;
    current = i;
    return 0;
}

}  // namespace

void graphic_rule_display() {
    RuleNode* rule = outliner_rule();
    if (rule == nullptr || !lst().found(rule)) return;
    std::vector<Entry> entries;
    if (!build(rule, entries)) {
        show_shared_message(ui::msg::kNotEnoughMemory);
        return;
    }
    if (entries.empty()) return;
    const std::vector<std::string> rows = rows_of(entries);
    ui::SavedRect window(0, kFirstRow, ui::kScreenCols - 1, kRows - 1);
    const int saved_help = ui::state().help_context;
    ui::state().help_context = kHelpGraphic;
    ui::cursor_hide();
    size_t top = 0;
    size_t current = 0;
    const size_t last = entries.size() - 1;
    for (bool done = false; !done;) {
        if (current < top) top = current;
        if (current >= top + kRows) top = current - kRows + 1;
        draw(entries, rows, top, current);
        uint16_t k = ui::get_key();
        if (k == key::kMouse) k = display_mouse(top, current, entries.size());
        switch (k) {
            case 0: break;
            case key::kUp:
                if (current > 0) --current;
                break;
            case key::kDown:
                if (current < last) ++current;
                break;
            case key::kPgUp:
                current = current > static_cast<size_t>(kRows) ? current - kRows : 0;
                top = top > static_cast<size_t>(kRows) ? top - kRows : 0;
                break;
            case key::kPgDn:
                current = std::min(last, current + kRows);
                top = std::min(top + kRows, last);
                break;
            case key::kEnter: set_context_text(entries[current].rule->name_view()); break;
            case key::kTab:
                outliner_show(entries[current].rule, {}, nullptr);
                done = true;
                break;
            case key::kCtrlP: print_window("Graphic rule display", rows); break;
            default: done = true; break;
        }
    }
    ui::state().help_context = saved_help;
}

}  // namespace zant::editor
