// The toolkit's global state (one struct, reset by tests) and the hooks through which each program
// plugs its own behaviour into the shared components.
#pragma once

#include <array>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "platform/video.h"

namespace zant::ui {

using plat::u16;
using plat::u32;
using plat::u8;

// Which of the two programs the toolkit serves; a few components behave differently.
enum class Program : u8 { Editor, Runtime };

// Colour scheme chosen at start-up (the LCD scheme wins over monochrome).
enum class Scheme : u8 { Normal, Lcd, Mono };

struct ListDescriptor;
struct MenuBar;

using plat::video::kScreenBytes;
using plat::video::kScreenCols;
using plat::video::kScreenRows;
constexpr int kStatusRow = 23;                // descriptions of the selected list item
constexpr int kMessageRow = kScreenRows - 1;  // messages and status texts
constexpr int kCursorStackSize = 256;         // one-byte index that wraps
constexpr int kStatusDepth = 5;               // saved copies of the message row
constexpr size_t kLastErrorLength = 80;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// Memory from alloc_zeroed; null when the allocation failed.
using Buffer = std::unique_ptr<u8[], FreeDeleter>;

// Entry printer of a list: writes one item to the print stream handed in by the printing code.
using EntryPrinter = void (*)(void* stream, std::string_view item);

// Program-specific behaviour. Every hook may be null; the component then does the neutral thing
// described at the hook.
struct Hooks {
    // Alt-X in a menu bar or list. The runtime exits (status 1); the editor asks about saving and
    // returns when the user cancels. Null: the key is ignored.
    void (*quit)() = nullptr;
    // Editor: F1 (0), Ctrl-F1 (1, the word at the cursor), Alt-F1 (2, previous topic). Null: the
    // keys are returned to the program.
    void (*help)(int request) = nullptr;
    // Runtime: Alt-D or Ctrl-Break asks the debugger to stop (the hook beeps once per rule).
    void (*break_request)() = nullptr;
    // Editor: redraws its own status line when the last status text goes away.
    void (*status_line)() = nullptr;
    // Editor: Ctrl-P in a list with an entry printer prints the whole list.
    void (*print_list)(std::span<const std::string_view> items, EntryPrinter printer) = nullptr;
    // The file picker: fills `name` and returns true, or false when the user gave up. Null: the
    // name is asked for in a text box.
    bool (*pick_file)(std::string_view pattern, std::string_view title,
                      std::string& name) = nullptr;
};

struct Macro {
    u16 key = 0;            // the key the macro is assigned to (above 254)
    std::string name;       // at most kMacroNameLength characters
    std::vector<u16> keys;  // at most kMacroKeys key codes
};

struct PlayLevel {
    u16 key = 0;     // the playing macro's key
    size_t pos = 0;  // next key to play
};

struct UiState {
    Program program = Program::Runtime;
    Scheme scheme = Scheme::Normal;
    Hooks hooks;

    // Screen output.
    u8* target = nullptr;  // 4000-byte cell buffer; null: the video memory
    std::array<u16, kCursorStackSize> cursor_stack{};
    u8 cursor_top = 0;
    bool insert_mode = false;
    bool exploding = true;

    // Keyboard.
    u16 last_key = 0;
    bool lock_states_shown = true;  // editor: Ins/Cap/Num on row 0 while waiting for a key
    bool scroll_reported = false;   // 256 was returned since Scroll Lock went on
    bool mouse_again = false;       // the next get_key gives the last mouse event again
    bool break_pending = false;     // Ctrl-Break seen, not yet turned into a break request
    bool help_open = false;
    int help_context = 0;

    // Macros.
    std::vector<Macro> macros;  // in definition order
    bool recording = false;
    u16 defining_key = 0;
    std::string defining_name;
    std::vector<u16> record;
    std::vector<PlayLevel> playing;  // innermost last

    // Messages.
    bool messages_on = true;  // the runtime's ERwatch switch
    bool beep_on = true;
    std::string last_error;
    int last_error_number = 0;
    std::array<Buffer, kStatusDepth> status_stack;
    int status_depth = 0;
    int dialog_count = 0;  // editor: active status texts and dialogs
    bool out_of_memory = false;
    long alloc_failures_after = -1;  // tests: allocations left before they start failing
    const MenuBar* active_bar = nullptr;
    int error_x = 0, error_y = 0;  // the input field a compile error points into

    // Line editor.
    int edit_pos = 0;
    bool bracket_match = false;  // the editor's option: text fields show matching brackets
};

// The one instance.
UiState& state();

// Back to the start-up state (tests call it between cases); keeps nothing.
void reset();

// Start-up: records the program, the Insert state of the keyboard and picks the colour scheme
// (LCD when asked for, monochrome on video mode 7) and applies it to the shared list descriptors.
void init(Program program, bool lcd);

// The help context shown by F1; components set theirs for as long as they wait for keys.
int help_context();
void set_help_context(int context);

// Restores the previous help context when it goes out of scope.
class HelpScope {
  public:
    explicit HelpScope(int context) : saved_(help_context()) {
        if (context != 0) set_help_context(context);
    }
    ~HelpScope() { set_help_context(saved_); }
    HelpScope(const HelpScope&) = delete;
    HelpScope& operator=(const HelpScope&) = delete;

  private:
    int saved_;
};

}  // namespace zant::ui
