// Zant.CFG between the file and the editor's settings, menus and lists.
#include "editor/config.h"

#include <vector>

#include "common/formats/config_file.h"
#include "common/ui/menu_bar.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "editor/editor.h"
#include "editor/main_menu.h"
#include "platform/dos.h"

namespace zant::editor {
namespace {

namespace dos = plat::dos;

// Starts from the toolkit's own configuration, so everything not set here passes through
// unchanged. It then copies in the editor's settings, the main menu bar's place and colours, and
// the image of each editor list and shared list descriptor.
ui::Config current_config() {
    const EditorState& e = editor_state();
    const Settings& s = e.settings;
    ui::Config c = ui::window_config();
    c.function_case_upper = s.function_case_upper;
    c.strip_unused_vars = s.ascii.strip_unused_vars;
    c.emit_screen_codes = s.ascii.emit_screen_codes;
    c.exploding_windows = s.exploding_windows;
    c.beep = s.beep;
    c.help_fast = s.help_fast;
    c.bracket_match = s.bracket_match;
    c.dictionary_size = s.dictionary_size;
    // The LCD setting is stored as 1 or 0.
    c.lcd = s.lcd ? 1 : 0;
    c.rule_stack_size = s.rule_stack_size;
    const ui::MenuBar& bar = main_menu_bar_for_config();
    c.menu_bar = {bar.col, bar.row, bar.selected_colour, bar.normal_colour, bar.hotkey_colour};
    for (int i = 0; i < kEditorListCount; ++i)
        c.editor_lists[static_cast<size_t>(i)] = ui::descriptor_image(editor_list(i));
    for (int i = 0; i < ui::kSharedListCount; ++i) {
        c.shared_lists[static_cast<size_t>(i)] = ui::descriptor_image(ui::shared_list(i));
    }
    return c;
}

// The reverse of current_config, except that the LCD value can only switch the scheme on: a clear
// value leaves a scheme already chosen with /l in place.
void apply_config(const ui::Config& c) {
    EditorState& e = editor_state();
    Settings& s = e.settings;
    ui::window_config() = c;
    s.function_case_upper = c.function_case_upper;
    s.ascii.strip_unused_vars = c.strip_unused_vars;
    s.ascii.emit_screen_codes = c.emit_screen_codes;
    s.exploding_windows = c.exploding_windows;
    s.beep = c.beep;
    s.help_fast = c.help_fast;
    s.bracket_match = c.bracket_match;
    s.dictionary_size = c.dictionary_size;
    s.rule_stack_size = c.rule_stack_size;
    if (c.lcd != 0 && !s.lcd) {
        s.lcd = true;
        ui::state().scheme = ui::Scheme::Lcd;
    }
    ui::MenuBar& bar = main_menu_bar_for_config();
    bar.col = c.menu_bar[0];
    bar.row = c.menu_bar[1];
    bar.selected_colour = c.menu_bar[2];
    bar.normal_colour = c.menu_bar[3];
    bar.hotkey_colour = c.menu_bar[4];
    for (int i = 0; i < kEditorListCount; ++i) {
        ui::set_descriptor_image(editor_list(i), c.editor_lists[static_cast<size_t>(i)]);
    }
    // Each shared list gets its stored descriptor and then the current scheme, so a scheme
    // switched on above reaches these lists as well.
    for (int i = 0; i < ui::kSharedListCount; ++i) {
        ui::ListDescriptor& d = ui::shared_list(i);
        ui::set_descriptor_image(d, c.shared_lists[static_cast<size_t>(i)]);
        ui::apply_scheme(d, ui::state().scheme, ui::Program::Editor);
    }
}

}  // namespace

// config_loaded starts as the encoded defaults and is replaced by the file's bytes only after a
// clean load; c keeps the defaults unless decoding succeeds.
void config_load() {
    EditorState& e = editor_state();
    ui::Config c = current_config();
    e.config_loaded = ui::encode_config(c);
    if (!dos::exists(ui::kConfigFileName)) return;
    dos::Res<std::vector<uint8_t>> file = dos::read_file(ui::kConfigFileName);
    // A file that cannot be read is handled like a short one: the defaults stay, the error message
    // is shown and the file is rewritten at exit.
    ui::ConfigDecode r{ui::ConfigStatus::Short, false};
    if (file.ok()) r = ui::decode_config(file.value, c);
    if (r.status != ui::ConfigStatus::Ok) {
        ui::show_message_number(ui::toolkit_messages(), ui::msg::kConfigLoadError);
        e.config_changed = true;
        return;
    }
    apply_config(c);
    // A repaired file is applied but flagged as changed so it is rewritten at exit; a clean one
    // becomes the comparison base, resized to kConfigFileSize first.
    if (r.repaired) {
        e.config_changed = true;
    } else {
        e.config_loaded = std::move(file.value);
        e.config_loaded.resize(ui::kConfigFileSize);
    }
}

// Writes only when something may differ: a change flagged since loading, bytes that no longer
// match what was loaded, or a missing file. On success the written bytes become the new base; on
// failure the flag and base stay as they were, so the next call tries again.
void config_save() {
    EditorState& e = editor_state();
    const std::vector<uint8_t> bytes = ui::encode_config(current_config());
    if (!e.config_changed && bytes == e.config_loaded && dos::exists(ui::kConfigFileName)) return;
    if (dos::write_file_safely(ui::kConfigFileName, bytes) != dos::kOk) {
        ui::show_message_number(ui::toolkit_messages(), ui::msg::kConfigSaveError);
        return;
    }
    e.config_loaded = bytes;
    e.config_changed = false;
}

}  // namespace zant::editor
