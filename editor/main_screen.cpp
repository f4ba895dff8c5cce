// The editor's main screen.
#include "editor/main_screen.h"

#include <cstdio>

#include "common/expr/listing_scope.h"
#include "common/expr/render.h"
#include "common/ui/menu_bar.h"
#include "common/ui/screen.h"
#include "common/ui/ui.h"
#include "editor/designer.h"
#include "editor/editor.h"
#include "editor/main_menu.h"
#include "editor/outliner.h"
#include "platform/dos.h"

namespace zant::editor {

namespace {

constexpr uint8_t kBarAttr = 0x1F;
constexpr uint8_t kBarRightAttr = 0x17;
constexpr uint8_t kWindowAttr = 0x07;
constexpr uint8_t kCurrentLineAttr = 0x70;
constexpr uint8_t kMarkedLineAttr = 0x17;
constexpr uint8_t kStatusLineAttr = 0x1F;
constexpr uint8_t kContextAttr = 0x1A;
constexpr uint8_t kVerticalLine = 0xB3;
constexpr uint8_t kAlteredMark = 0x0F;
constexpr uint8_t kClipboardMark = 0xF0;
constexpr uint8_t kBreakpointMark = 0xFE;
// Context text longer than this is cut before context_display shortens it further.
constexpr size_t kContextLength = 68;
constexpr int kLineTextColumn = 12;

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

}  // namespace

// Text is cut to 68 characters and its trailing blanks are removed. Under 31 characters it is
// shown whole; otherwise the first 10 and last 15 are joined by " ... ", so a 40-character text
// becomes 30 characters.
std::string context_display(std::string_view text) {
    text = text.substr(0, kContextLength);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() < 31) return std::string(text);
    return std::string(text.substr(0, 10)) + " ... " + std::string(text.substr(text.size() - 15));
}

// Code lines are rendered with the listing's names in scope; otherwise the callee's name, then the
// screen's name, and finally an empty string.
std::string line_text(listing::Listing& listing, const listing::Line& line) {
    if (line.code != nullptr) {
        expr::ListingScope scope(listing);
        return expr::render_code_for_display(line.code_tokens(), &scope);
    }
    if (line.callee != nullptr) return std::string(line.callee->name_view());
    if (line.screen != nullptr) return line.screen->name;
    return {};
}

void draw_file_name() {
    EditorState& e = editor_state();
    ui::put_text(50, 0, kBarRightAttr, blanks(30));
    // Row 0 from column 50 is cleared and bars drawn at columns 50, 65 and 79.
    for (int col : {50, 65, 79}) ui::put_cell(col, 0, kBarRightAttr, kVerticalLine);
    // The name fits between the first two bars.
    ui::put_chars(kFileNameColumn, 0, display_name(e.listing_name).substr(0, 65 - kFileNameColumn));
}

// Layout of the message row: a clipboard mark at column 0, the context in braces from column 1,
// free memory at 60, the level at 75, and an altered mark in the last column.
void draw_status_line() {
    // The designer's screen reaches down to row 24.
    if (designer_active()) return;
    EditorState& e = editor_state();
    constexpr int row = ui::kMessageRow;
    ui::put_text(0, row, kStatusLineAttr, blanks(ui::kScreenCols));
    if (e.clipboard_filled) ui::put_cell(0, row, kStatusLineAttr, kClipboardMark);
    const std::string context = context_display(e.context_text);
    ui::put_text(1, row, kStatusLineAttr, "{");
    ui::put_text(2, row, kContextAttr, context);
    ui::put_text(2 + static_cast<int>(context.size()), row, kStatusLineAttr, "}");
    char number[16];
    ui::put_text(51, row, kStatusLineAttr, "Memory :");
    std::snprintf(number, sizeof number, "%6lu",
                  static_cast<unsigned long>(plat::dos::free_memory()));
    ui::put_text(60, row, kStatusLineAttr, number);
    ui::put_text(67, row, kStatusLineAttr, "Level :");
    std::snprintf(number, sizeof number, "%3u", static_cast<unsigned>(e.level));
    ui::put_text(75, row, kStatusLineAttr, number);
    ui::put_cell(ui::kScreenCols - 1, row, kStatusLineAttr, e.altered ? kAlteredMark : ' ');
}

void set_context_text(std::string_view text) {
    editor_state().context_text = std::string(text);
    // A list chosen from the menus leaves no outliner to redraw row 24; a status text or dialog
    // that holds the row now draws the status line again when it goes.
    const ui::UiState& s = ui::state();
    // While a status text or dialog holds the row, only the text is stored; it is drawn when the
    // row comes back.
    if (s.status_depth == 0 && s.dialog_count == 0) draw_status_line();
}

void draw_rule_window() {
    EditorState& e = editor_state();
    listing::Listing& l = e.listing;
    // With no rule found, only the blanked title row and empty window rows are drawn.
    listing::RuleNode* rule = outliner_rule();
    ui::put_text(0, 1, kBarAttr, blanks(ui::kScreenCols));
    const bool found = l.found(rule);
    if (found) {
        if ((rule->flags & listing::kRuleSingle) != 0) ui::put_text(0, 1, kBarAttr, "[OnePass]");
        ui::put_text(13, 1, kBarAttr, rule->name_view().substr(0, ui::kScreenCols - 13));
    }
    const listing::Line* line = found ? outliner_top() : nullptr;
    for (int i = 0; i < kRuleWindowRows; ++i) {
        const int row = kRuleWindowTop + i;
        uint8_t attr = kWindowAttr;
        // A marked line uses the marked attribute even when it is also the current line.
        if (line != nullptr && outliner_marked(line)) {
            attr = kMarkedLineAttr;
        } else if (line != nullptr && line == l.current_line) {
            attr = kCurrentLineAttr;
        }
        ui::put_text(0, row, attr, blanks(ui::kScreenCols));
        // Rows after the last line of the rule stay blank.
        if (line == nullptr) continue;
        if (!line->empty()) {
            const uint16_t word = line->word;
            // Masking with 3 keeps the index inside the four connective labels.
            ui::put_text(0, row, attr, listing::kConnectiveLabels[listing::connective(word) & 3]);
            if (listing::breakpoint(word)) ui::put_cell(3, row, attr, kBreakpointMark);
            const uint8_t kind = listing::line_kind(word);
            ui::put_text(
                4, row, attr,
                kind < listing::kLineKindCount ? listing::kLineKindLabels[kind] : "[ nul ]");
            ui::put_text(kLineTextColumn, row, attr,
                         line_text(l, *line).substr(
                             0, static_cast<size_t>(ui::kScreenCols - kLineTextColumn)));
        }
        line = line->next;
    }
}

// The whole screen is cleared first, then drawn in this order: bar, file name, rule window and
// status line.
void redraw_main_screen() {
    ui::put_text(0, 0, kBarAttr, blanks(ui::kScreenCols));
    for (int row = 1; row < ui::kScreenRows; ++row)
        ui::put_text(0, row, kWindowAttr, blanks(ui::kScreenCols));
    ui::menu_bar_draw(main_menu_bar(), -1);
    draw_file_name();
    draw_rule_window();
    draw_status_line();
}

}  // namespace zant::editor
