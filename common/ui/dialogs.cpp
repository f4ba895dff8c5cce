// Text, number, Yes/No and choice boxes.
#include "common/ui/dialogs.h"

#include <algorithm>

#include "common/ui/dialogs_internal.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace zant::ui {

namespace {

constexpr u32 kChoiceMemory = 1000;  // bytes a choice box wants free before it opens

constexpr u8 kYesNoFrameAttr = 0x13;

// The question part shared by the Yes/No and choice boxes. The Yes/No box keeps its own frame
// colour whatever the scheme or the configuration gives the choices' list; the choice box takes
// that list's.
struct QuestionBox {
    SavedRect area;
    QuestionBox(std::string_view question, int row, u8 frame) {
        const int n = static_cast<int>(question.size());
        area = SavedRect(37 - n / 2, row, n + 6, 2);
        if (!area.ok()) return;
        const ListDescriptor& d = shared_list(kListChoices);
        explode_box(37 - n / 2, row, n + 3, 2, frame, 4, true);
        put_text(39 - n / 2, row + 1, d.normal_colour, question);
    }
};

// The choices' list is placed anew for every question, so the place it was given last means
// nothing; putting the configured one back keeps a question from counting as a change of the
// configuration (which would rewrite Zant.CFG on the way out).
class ChoicesPlace {
  public:
    ChoicesPlace() : d_(shared_list(kListChoices)), col_(d_.col), row_(d_.row) {}
    ~ChoicesPlace() {
        d_.col = col_;
        d_.row = row_;
    }
    ChoicesPlace(const ChoicesPlace&) = delete;
    ChoicesPlace& operator=(const ChoicesPlace&) = delete;

  private:
    ListDescriptor& d_;
    u8 col_, row_;
};

}  // namespace

bool text_box(int x, int y, int width, std::string& text, std::string_view title,
              Validator validate, void* arg, unsigned flags) {
    auto& s = state();
    DialogScope dialog;
    FieldBox b = field_box(x, y, width, title);
    SavedRect under(b.x, b.y, b.w, b.h);
    if (!under.ok()) {
        out_of_memory_message();
        return false;
    }
    draw_field_box(b, title, true);
    std::string edited = text;
    edit_pos() = static_cast<int>(edited.size());
    for (;;) {
        const u16 k = edit_text(b.x + 1, b.y + 1, width, width, kBoxFieldAttr, edited,
                                ((flags & kBoxMovable) ? kEditMovable : 0) |
                                    ((flags & kBoxReplaceOnType) ? kEditReplaceOnType : 0));
        if (k == key::kScrollLock) {
            move_window(b.x, b.y, b.w, b.h, under.bytes());
            under.move_to(b.x, b.y);
            continue;
        }
        if (k == key::kMouse) {
            // Clicks outside the field leave the box open; a movable one follows its top frame.
            if ((flags & kBoxMovable) && drag_window(b.x, b.y, b.w, b.h, under.bytes()))
                under.move_to(b.x, b.y);
            continue;
        }
        if (k == key::kEnter) {
            if (!edited.empty() && validate && validate(edited, arg) == 0) continue;
            text = edited;
            s.last_key = key::kEnter;
            return true;
        }
        return false;
    }
}

YesNo yes_no_box(std::string_view question, int row) {
    QuestionBox box(question, row, kYesNoFrameAttr);
    if (!box.area.ok()) {
        // No room to keep the screen: ask on the console instead.
        state().out_of_memory = false;
        cursor_set_pos(0, kMessageRow);
        plat::con::tty(question);
        for (;;) {
            const u16 k = get_key();
            if (k == 'y' || k == 'Y') return YesNo::Yes;
            if (k == 'n' || k == 'N') return YesNo::No;
            if (k == key::kEsc) return YesNo::Cancel;
        }
    }
    static constexpr std::array<std::string_view, 2> kItems = {"Yes", "No"};
    const ChoicesPlace keep_place;
    ListDescriptor& d = shared_list(kListChoices);
    d.col = 35;
    d.row = static_cast<u8>(row + 2);
    d.width = 6;
    d.height = 0;
    d.current = 0;
    const int chosen = pick_list(kItems, d);
    if (chosen == 0 && state().last_key == key::kEnter) return YesNo::Yes;
    if (chosen == 1) return YesNo::No;
    return YesNo::Cancel;
}

int choice_box(std::string_view question, int row, std::span<const std::string_view> items) {
    if (plat::dos::free_memory() < kChoiceMemory) {
        out_of_memory_message();
        return -1;
    }
    QuestionBox box(question, row, shared_list(kListChoices).frame_colour);
    if (!box.area.ok()) {
        out_of_memory_message();
        return -1;
    }
    size_t longest = 0;
    for (auto item : items) longest = std::max(longest, item.size());
    const ChoicesPlace keep_place;
    ListDescriptor& d = shared_list(kListChoices);
    d.col = static_cast<u8>(longest < 10 ? 34 : std::max(0, 39 - static_cast<int>(longest) / 2));
    d.row = static_cast<u8>(row + 2);
    d.width = 0;
    d.height = 0;
    d.current = 0;
    const int chosen = pick_list(items, d);
    return chosen >= 0 && state().last_key == key::kEnter ? chosen : -1;
}

}  // namespace zant::ui
