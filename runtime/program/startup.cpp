// ZANTRD's start-up up to the loaded listing.
#include "runtime/program/startup.h"

#include <cstdlib>
#include <memory>

#include "common/expr/validate.h"
#include "common/listing/listing_file.h"
#include "common/messages/toolkit.h"
#include "common/screens/screen_file.h"
#include "common/ui/ui.h"
#include "common/version.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/screens/screen_runtime.h"

namespace zant::runtime {

namespace dos = zant::plat::dos;

namespace {

void print(const std::function<void(std::string_view)>& sink, bool to_err, std::string_view text) {
    if (sink) {
        sink(text);
    } else if (to_err) {
        plat::con::err(text);
    } else {
        plat::con::out(text);
    }
}

}  // namespace

RunOptions& run_options() {
    static RunOptions options;
    return options;
}

listing::Listing& runtime_listing() {
    static listing::Listing listing;
    return listing;
}

screens::ScreenFile& runtime_screen_file() {
    static screens::ScreenFile file(runtime_listing().screens);
    // Field code is checked against the listing's variables as each screen is loaded, as the
    // listing's own code is when it is read.
    static const bool checked =
        (file.set_code_validator(&runtime_listing(), code_validator()), true);
    (void)checked;
    return file;
}

namespace {

std::string g_listing_name;
EditorStart g_editor_start = nullptr;
TableCloser g_table_closer = nullptr;

// The display as start-up found it, put back by the exit routine whichever way the program ends:
// the editor started afterwards takes the display over as it is, and would inherit blink off or
// a hidden cursor from a run.
struct DisplayAtStart {
    bool recorded = false;
    plat::video::CursorPos pos;
    uint16_t shape = 0;
    bool blink = true;
};
DisplayAtStart g_display_at_start;

void record_display() {
    g_display_at_start.recorded = true;
    g_display_at_start.pos = plat::video::cursor_pos();
    g_display_at_start.shape = plat::video::cursor_shape();
    g_display_at_start.blink = plat::video::blink();
}

void restore_cursor() {
    const DisplayAtStart& d = g_display_at_start;
    if (!d.recorded) return;
    plat::video::set_cursor_pos(d.pos.col, d.pos.row);
    plat::video::set_cursor_shape(d.shape);
}

// Monochrome adapters have no blink switch.
void restore_blink() {
    const DisplayAtStart& d = g_display_at_start;
    if (d.recorded && !plat::video::is_mono()) plat::video::set_blink(d.blink);
}

}  // namespace

void set_table_closer(TableCloser closer) { g_table_closer = closer; }

void close_all_tables(bool ending) {
    if (g_table_closer != nullptr) g_table_closer(ending);
}

void set_editor_start(EditorStart start) { g_editor_start = start; }

void exit_routine() {
    close_all_tables(true);
    restore_cursor();
    runtime_screen_file().close(false);
    restore_blink();
    const RunOptions& o = run_options();
    if (o.return_to_editor && g_editor_start != nullptr && !g_listing_name.empty())
        g_editor_start(g_listing_name, o.lcd);
}

listing::CodeValidator code_validator() {
    return [](const listing::Listing& listing, std::span<const uint8_t> tokens) {
        return expr::validate_code_block(listing, tokens);
    };
}

namespace {

// Replaces the listing with the one in `name`: a fresh rule tree holding "Main Program" (which
// stops in the debugger in debug mode), the screen index of its screen file, then the listing
// itself. 0 or the number of the message that ends start-up.
uint16_t load_for_run(listing::Listing& l, const std::string& name, const RunOptions& o,
                      const std::function<void(std::string_view)>& err) {
    l.reset();
    g_listing_name = name;
    listing::RuleNode* main_rule = l.insert_rule(listing::kMainRuleName);
    if (main_rule == nullptr) return ui::msg::kOutOfMemory;
    // The screen index is read before the listing, whose screen lines refer to it by number; a
    // listing whose screen file is missing has no screens.
    switch (runtime_screen_file().open_index(name, false)) {
        case screens::ScreenStatus::Ok: break;
        case screens::ScreenStatus::OutOfMemory: return ui::msg::kOutOfMemory;
        case screens::ScreenStatus::OpenError:
            // The screen file is there but cannot be opened: the listing runs without screens.
            err(ui::find_text(ui::kToolkitMessages, ui::msg::kScreenFileOpen));
            err("\n");
            break;
        case screens::ScreenStatus::WrongFormat: return ui::msg::kWrongScreenFormat;
        default: return ui::msg::kScreenFileCorrupt;
    }
    const uint16_t status =
        listing::load_listing(l, name, {listing::Flavor::Runtime, code_validator()});
    if (status != 0) return status;
    if (o.debug && l.found(l.main_rule)) l.main_rule->flags |= listing::kRuleStopHere;
    return 0;
}

}  // namespace

int zantrd_main(std::span<const std::string> args, const StartupConsole& console) {
    auto out = [&](std::string_view t) { print(console.out, false, t); };
    auto err = [&](std::string_view t) { print(console.err, true, t); };
    auto syntax = [&] {
        out(kSyntaxText);
        out("\n");
        return 1;
    };
    // Message boxes need the screen, which start-up does not take over before the run; until
    // then their texts go to standard error.
    auto message = [&](uint16_t number) {
        err(ui::find_text(ui::kToolkitMessages, number));
        err("\n");
        return 1;
    };

    ParsedArgs parsed = parse_command_line(args, [](std::string_view path) {
        const plat::dos::Res<uint8_t> attr = plat::dos::get_attr(path);
        return attr.ok() && (attr.value & plat::dos::kAttrDirectory) != 0;
    });
    switch (parsed.outcome) {
        case ArgsOutcome::Start: break;
        case ArgsOutcome::Syntax: return syntax();
        case ArgsOutcome::Version: out(version_line("zantrd")); return 0;
        case ArgsOutcome::Usage: syntax(); return 0;
        case ArgsOutcome::BuildLine:
            err(build_line());
            err("\n");
            return 1;
        case ArgsOutcome::UnknownArgument:
            err("Unknown command line arg: " + parsed.bad_text + "\n");
            return 1;
        case ArgsOutcome::BadRuleStack:
            err("Rule stack size out of range: " + parsed.bad_text + " (1 to " +
                std::to_string(kMaxRuleStackSize) + " rules)\n");
            return 1;
        case ArgsOutcome::BadDictionary:
            err("Dictionary size out of range: " +
                (parsed.bad_text.empty() ? "none" : parsed.bad_text) + " (" +
                std::to_string(kMinDictionarySize) + " to " + std::to_string(kMaxDictionarySize) +
                " entries)\n");
            return 1;
    }
    RunOptions& o = run_options();
    o = parsed.options;
    set_keyboard_watch(o.watch_keyboard);

    // The pick lists' buffer, one reference per entry, halved while memory is short.
    std::unique_ptr<void, decltype(&std::free)> list_buffer(nullptr, &std::free);
    for (;;) {
        list_buffer.reset(std::calloc(o.dictionary_size, 4));
        if (list_buffer) break;
        o.dictionary_size = static_cast<uint16_t>(o.dictionary_size / 2);
        if (o.dictionary_size <= 2) {
            err("Not enough memory to run program, exiting...\n");
            return 1;
        }
    }

    record_display();
    if (dos::free_memory() < kMinFreeMemory) {
        err("Not enough dynamic memory free to run module\n");
        return 1;
    }
    if (o.rule_stack_size == 0) {
        err(runtime_error_text(kErrNoRuleStack));
        err("\n");
        return 1;
    }
    if (o.listing_name.empty()) return syntax();

    const std::string name = listing::force_extension(o.listing_name, ".znt");
    if (!dos::exists(name)) return message(ui::msg::kCannotOpenFile);
    listing::Listing& l = runtime_listing();
    uint16_t status = load_for_run(l, name, o, err);
    if (status != 0) return message(status);

    install_core_handlers();
    register_runtime_messages();
    static bool exit_routine_registered = false;
    if (!exit_routine_registered) {
        exit_routine_registered = true;
        std::atexit(exit_routine);
    }
    ui::init(ui::Program::Runtime, o.lcd);
    ui::state().beep_on = o.beep;
    // A LOAD in the knowledge base ends the run with the next listing's name; it runs from its
    // "Main Program" with the same options.
    for (;;) {
        switch (run_knowledge_base(l, o)) {
            case RunOutcome::Finished: return 0;
            case RunOutcome::NoStorage: return 1;
            case RunOutcome::Restart: break;
        }
        clear_last_error();
        reset_after_chain();
        const std::string next = executor_state().chain_name;
        status = load_for_run(l, next, o, err);
        if (status != 0) return message(status);
    }
}

}  // namespace zant::runtime
