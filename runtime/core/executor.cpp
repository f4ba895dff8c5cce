// The rule executor. A rule call pushes the calling line on the rule stack and continues at the
// callee's first line; when a rule is decided, next_line pops back to the caller and delivers the
// result there. Nothing recurses on the machine stack.
#include "runtime/core/executor.h"

#include <cstdio>

#include "common/ui/keyboard.h"
#include "common/ui/ui.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/variables.h"

namespace zant::runtime {

namespace {

using listing::Line;
using listing::RuleNode;

// Runs a knowledge base's listing as one flat loop. run_knowledge_base prepares storage and state
// and hands the main rule's first line to run_lines. For each line, run_lines polls the keyboard,
// may stop in the debugger, stores the line on the rule stack and calls execute. execute returns a
// Step: a result, which next_line resolves through And/Or connectives and back up through callers;
// a line to jump to; or the end of the run. Shared state lives in g_hooks, g_exec, g_poll and
// g_stopped_by_error, and g_exec is wiped both before and after every run.
constexpr uint8_t kUnsupportedAttr = 0x4E;

// Callbacks installed by the setters further down. Each is checked for null before use, so a run
// works with none of them installed.
struct Hooks {
    DebuggerEntry debugger = nullptr;
    ShowScreen show_screen = nullptr;
    RunStartHook run_start = nullptr;
    RunEndHook run_end = nullptr;
};
// g_hooks persists across runs, while run_knowledge_base resets g_exec at its start and at its
// end.
Hooks g_hooks;
ExecutorState g_exec;

// Why the loop ended early.
bool g_stopped_by_error = false;

// Keys reach the buffer while the knowledge base waits for one (inside a built-in, a screen or a
// question), or asynchronously from a live terminal. So the keyboard is polled before the line
// after any of those, and otherwise every kQuietPollLines lines, which a person cannot tell from
// every line but which keeps the layer call out of tight loops.
constexpr int kQuietPollLines = 64;
// calls_seen is the built-in call count when polling was last armed; due starts true, so a run's
// first line is always polled.
struct PollState {
    uint32_t calls_seen = 0;
    int quiet_lines = 0;
    bool due = true;
};
PollState g_poll;

// Arms the next poll if the line may have waited or a built-in ran since the last check; otherwise
// it counts quiet lines. With no built-in calls and no waits, the 64th quiet line arms it, and
// poll_keyboard sets the count back to 0. The increment is skipped when an earlier test already
// holds.
void note_line_done(bool waited) {
    const uint32_t calls = builtin_call_count();
    if (waited || calls != g_poll.calls_seen || ++g_poll.quiet_lines >= kQuietPollLines) {
        g_poll.due = true;
        g_poll.calls_seen = calls;
    }
}

uint8_t kind_of(const Line& l) { return listing::line_kind(l.word); }
uint8_t payload_of(const Line& l) { return listing::payload_kind(l.word); }
uint8_t connective_of(const Line& l) { return listing::connective(l.word); }

void set_status(Line& l, uint8_t status) { l.word = listing::with_status(l.word, status); }

bool stop_here(const RuleNode& r) { return (r.flags & listing::kRuleStopHere) != 0; }
void set_stop_here(RuleNode& r, bool on) {
    r.flags = static_cast<uint16_t>(on ? r.flags | listing::kRuleStopHere
                                       : r.flags & ~listing::kRuleStopHere);
}
bool is_single(const RuleNode& r) { return (r.flags & listing::kRuleSingle) != 0; }
void set_single(RuleNode& r, bool on) {
    r.flags = static_cast<uint16_t>(on ? r.flags | listing::kRuleSingle
                                       : r.flags & ~listing::kRuleSingle);
}
// Remembered result: 0 none, 1 true, 2 false.
int recorded(const RuleNode& r) {
    return (r.flags & listing::kRuleResultMask) >> listing::kRuleResultShift;
}
void record(RuleNode& r, int result) {
    r.flags = static_cast<uint16_t>((r.flags & ~listing::kRuleResultMask) |
                                    (result << listing::kRuleResultShift));
}
void record_truth(RuleNode& r, uint16_t truth) { record(r, truth ? 1 : 2); }

// Skips empty lines. A null return means the rule has no content, which call_rule treats as a
// question for the user.
Line* first_payload_line(const RuleNode& r) {
    for (Line* l = r.lines; l != nullptr; l = l->next) {
        if (!l->empty()) return l;
    }
    return nullptr;
}

bool is_last_line(const Line& l) { return l.next == nullptr; }

// The rule a call line names, found again by its name.
RuleNode* callee_of(Line& l) {
    RuleNode* r = l.callee;
    if (r == nullptr) return nullptr;
    if (!r->deleted()) return r;
    RuleNode* found = g_exec.listing->find_rule(r->name_view());
    return g_exec.listing->found(found) ? found : nullptr;
}

void clear_all_stop_here() {
    g_exec.listing->rules.walk([](RuleNode& r) { set_stop_here(r, false); }, false);
}

// Stores the command so next_line can later test whether the user is stepping.
DebugCommand debug_at(Line& l) {
    g_exec.current_line = &l;
    g_exec.last_command = enter_debugger(l);
    return g_exec.last_command;
}

bool stepping(DebugCommand c) { return c == DebugCommand::Trace || c == DebugCommand::Step; }

void unsupported(uint8_t kind) {
    char text[40];
    std::snprintf(text, sizeof text, "Unsupported line type %d", kind);
    show_runtime_message(text, kNoErrorNumber, kUnsupportedAttr);
    // Setting the flag makes run_lines return 0 rather than 1.
    g_stopped_by_error = true;
}

void rule_stack_overflow() {
    raise_runtime_error(kErrRuleStackOverflow);
    g_stopped_by_error = true;
}

// Break-in keys between lines: Esc brings up the termination prompt, Alt-D stops in the
// debugger at this line; other keys stay for the knowledge base.
void poll_keyboard(Line& l) {
    if (!g_poll.due) return;
    g_poll.due = false;
    g_poll.quiet_lines = 0;
    // Keys of a macro being played back count as typed.
    const uint16_t key = ui::key_ready();
    if (key == 0) return;
    if (g_exec.animate) {
        g_exec.animate = false;
        g_exec.run_to = &l;
    }
    if (key == ui::key::kEsc) {
        (void)ui::get_key();
        escape_prompt();
    } else if (key == ui::key::kAltD) {
        (void)ui::get_key();
        g_exec.run_to = &l;
    }
}

// Stops at the run_to line, at a breakpoint, or anywhere in a rule marked stop-here, but never on
// a rule's last line. The rule is marked before the debugger opens, so stepping stays in it. Run,
// ToHere and RunEnd clear every mark, leaving breakpoints and run_to. Trace also marks the callee,
// so stepping goes down into the call.
void maybe_stop_in_debugger(Line& l) {
    RuleNode& rule = *l.owner;
    if (&l != g_exec.run_to && !listing::breakpoint(l.word) && !stop_here(rule)) return;
    if (is_last_line(l)) return;
    set_stop_here(rule, true);
    g_exec.run_to = nullptr;
    switch (debug_at(l)) {
        case DebugCommand::Run:
        case DebugCommand::ToHere:
        case DebugCommand::RunEnd: clear_all_stop_here(); break;
        case DebugCommand::Trace:
            if (payload_of(l) == listing::kPayloadRule) {
                if (RuleNode* callee = callee_of(l)) set_stop_here(*callee, true);
            }
            break;
        default: break;
    }
}

// What executing one line leads to: a result for next_line, a line to continue at directly, or
// the end of the run.
struct Step {
    enum Kind : uint8_t { Result, Continue, End } kind = Result;
    uint16_t result = 0;
    Line* next = nullptr;
};

Step result(uint16_t r) { return {Step::Result, r, nullptr}; }
Step continue_at(Line* l) { return {Step::Continue, 0, l}; }
Step end_run() { return {Step::End, 0, nullptr}; }

// A single rule that already has a remembered result returns it without running. A rule with no
// content is asked about; on a While line the question repeats while the answer is true. Otherwise
// the depth rises and the callee's first line is returned; run_lines then stores it at the new
// depth, so the calling line stays one slot below. With a stack of 16, depth 14 may call (15 <
// 16), but depth 15 overflows.
Step call_rule(Line& l, RuleNode& callee) {
    if (is_single(callee) && recorded(callee) != 0) return result(recorded(callee) == 1 ? 1 : 0);
    Line* first = first_payload_line(callee);
    if (first == nullptr) {
        for (;;) {
            uint16_t answer = ask_rule(callee.name_view());
            if (is_single(callee)) record_truth(callee, answer);
            if (kind_of(l) != listing::kLineWhile || answer == 0) return result(answer);
            if (stop_here(*l.owner)) debug_at(l);
            if (run_stop() != RunStop::None) return end_run();
        }
    }
    if (g_exec.depth + 1 >= g_exec.rule_stack.size()) {
        rule_stack_overflow();
        return end_run();
    }
    ++g_exec.depth;
    return continue_at(first);
}

// Restarting the current rule leaves the stack alone. Otherwise the stack is searched down from
// the caller for a line whose rule has the target's name, and depth is cut to that slot. For
// example, with depth 3 and the target found at slot 1, depth becomes 1 and the target's first
// line overwrites slot 1. The run ends if no match is found.
Step back_to(Line& l, RuleNode& target) {
    RuleNode* current = l.owner;
    if (current == &target) return continue_at(first_payload_line(target));
    const bool was_stepping = stop_here(*current);
    size_t depth = g_exec.depth;
    while (depth > 0) {
        --depth;
        if (g_exec.rule_stack[depth]->owner->name_view() == target.name_view()) {
            if (was_stepping) {
                // The caller's stepping goes on from the rule the user stepped in, or from the
                // rule that called it when R is further up.
                clear_all_stop_here();
                RuleNode* keep = depth + 1 == g_exec.depth
                                     ? current
                                     : g_exec.rule_stack[g_exec.depth - 1]->owner;
                set_stop_here(*keep, true);
            }
            g_exec.depth = depth;
            return continue_at(first_payload_line(target));
        }
    }
    return end_run();
}

// Empty lines pass the previous result through unchanged. Screens, assignments, and
// Zap/Single/Multi lines always count as true. Zap/Single/Multi also clear the callee's remembered
// result, so its next call is evaluated again.
Step execute(Line& l) {
    const uint8_t payload = payload_of(l);
    const uint8_t kind = kind_of(l);
    // A line with code is never empty: the commonest lines go straight to the evaluator.
    if (payload == listing::kPayloadCode && l.code != nullptr) {
        if (kind == listing::kLineCondition) {
            return result(evaluate_condition(l.code_tokens(), StreamPlace::RunningListing));
        }
        if (kind == listing::kLineAssign) {
            execute_assignment(l.code_tokens(), StreamPlace::RunningListing);
            return result(1);
        }
    }
    if (l.empty()) return result(g_exec.last_result);
    switch (payload) {
        case listing::kPayloadScreen:
            // Screen lines whose kind lies outside the Dialog to Display range fall through to
            // unsupported.
            if (kind < listing::kLineDialog || kind > listing::kLineDisplay) break;
            if (g_hooks.show_screen != nullptr) {
                g_hooks.show_screen(*l.screen, kind, -1, -1);
            } else {
                show_runtime_message("Screens are not available", kNoErrorNumber,
                                     kRuntimeErrorAttr);
            }
            return result(1);
        case listing::kPayloadCode:
            if (kind == listing::kLineCondition) {
                return result(evaluate_condition(l.code_tokens(), StreamPlace::RunningListing));
            }
            if (kind == listing::kLineAssign) {
                execute_assignment(l.code_tokens(), StreamPlace::RunningListing);
                return result(1);
            }
            return result(g_exec.last_result);
        case listing::kPayloadRule: {
            RuleNode* callee = callee_of(l);
            if (callee == nullptr) return end_run();
            switch (kind) {
                case listing::kLineBackTo: return back_to(l, *callee);
                case listing::kLineZap: record(*callee, 0); return result(1);
                case listing::kLineSingle:
                    set_single(*callee, true);
                    record(*callee, 0);
                    return result(1);
                case listing::kLineMulti:
                    set_single(*callee, false);
                    record(*callee, 0);
                    return result(1);
                default: return call_rule(l, *callee);
            }
        }
        default: break;
    }
    unsupported(kind);
    return end_run();
}

// Takes the finished rule's entry off the rule stack: the calling line, or null at the top.
Line* pop_caller() {
    // Depth 0 is the rule the run started in, so there is no caller to return to.
    if (g_exec.depth == 0) return nullptr;
    return g_exec.rule_stack[--g_exec.depth];
}

}  // namespace

void set_debugger_entry(DebuggerEntry entry) { g_hooks.debugger = entry; }

// With no debugger installed the answer is Run, so maybe_stop_in_debugger clears every stop-here
// mark.
DebugCommand enter_debugger(Line& line) {
    return g_hooks.debugger != nullptr ? g_hooks.debugger(line) : DebugCommand::Run;
}

void set_show_screen(ShowScreen show) { g_hooks.show_screen = show; }

void set_run_start_hook(RunStartHook hook) { g_hooks.run_start = hook; }

void set_run_end_hook(RunEndHook hook) { g_hooks.run_end = hook; }

ExecutorState& executor_state() { return g_exec; }

// Returns 0 only after an unsupported line or a rule stack overflow. A normal end, a run stop or
// an unresolved callee all return 1.
int run_lines(Line* l) {
    g_stopped_by_error = false;
    g_poll = PollState{};
    while (l != nullptr) {
        // Each line is reset to not-evaluated before it runs; next_line later sets it to true or
        // false.
        set_status(*l, listing::kStatusNotEvaluated);
        poll_keyboard(*l);
        g_exec.current_line = l;
        if (g_exec.animate) g_exec.run_to = l;
        maybe_stop_in_debugger(*l);
        // Storing the line at the current depth is what makes it the caller if it calls a rule.
        g_exec.rule_stack[g_exec.depth] = l;

        // Reading keys inside a screen must not end an animation.
        const bool animate = g_exec.animate;
        Step step = execute(*l);
        g_exec.animate = animate;
        // Lines that are not code, such as screens and rule calls, may have waited for a key, so
        // they force a poll before the next line.
        note_line_done(payload_of(*l) != listing::kPayloadCode);
        // A run stop, whether from the escape prompt or a chain request, ends the loop before the
        // step's result is acted on.
        if (run_stop() != RunStop::None) return 1;

        switch (step.kind) {
            case Step::End: return g_stopped_by_error ? 0 : 1;
            case Step::Continue: l = step.next; break;
            case Step::Result:
                g_exec.last_result = step.result;
                l = next_line(l, step.result);
                if (g_stopped_by_error) return 0;
                break;
        }
    }
    return 1;
}

// Turns the result r of line l into the next line to run, looping up through finished rules and
// their callers. invert is cleared when a callee's result is carried up into its calling line, so
// the caller's Not is not applied a second time.
Line* next_line(Line* l, uint16_t r) {
    bool invert = true;  // step 1 applies only to the line's own result
    for (;;) {
        if (invert && kind_of(*l) == listing::kLineNot && payload_of(*l) == listing::kPayloadRule) {
            r = r ? 0 : 1;
        }
        invert = true;
        // True: an And line that follows continues the rule; otherwise the rule is true and
        // control returns to its caller.
        if (r) {
            set_status(*l, listing::kStatusTrue);
            Line* n = l->next;
            if (n != nullptr && connective_of(*n) == listing::kConnAnd) return n;

            // The rule is true.
            RuleNode& finished = *l->owner;
            const bool was_stop = stop_here(finished);
            Line* caller = pop_caller();
            if (was_stop) {
                debug_at(*listing::Listing::last_line(finished));
                clear_all_stop_here();
                if (caller != nullptr && stepping(g_exec.last_command)) {
                    set_stop_here(*caller->owner, true);
                }
            }
            if (caller == nullptr) return nullptr;
            const uint8_t caller_kind = kind_of(*caller);
            // A While caller runs the true callee again from its first line. The depth is raised
            // again so the While line stays the caller, and the callee's stop mark, cleared above,
            // is restored.
            if (caller_kind == listing::kLineWhile) {
                if (g_exec.depth + 1 >= g_exec.rule_stack.size()) {
                    rule_stack_overflow();
                    return nullptr;
                }
                ++g_exec.depth;
                set_stop_here(finished, was_stop);
                return first_payload_line(finished);
            }
            // A true callee makes a Not line false. A While or Not caller leaves the callee's
            // result unrecorded; only plain calls record true.
            if (caller_kind == listing::kLineNot) {
                l = caller;
                r = 0;
                invert = false;
                continue;
            }
            record(finished, 1);
            l = caller;
            r = 1;
            invert = false;
            continue;
        }

        // False: control jumps to the next Or line that is not the rule's last line. With lines A,
        // And B, Or C, a false A goes on at C.
        set_status(*l, listing::kStatusFalse);
        for (Line* n = l->next; n != nullptr; n = n->next) {
            if (connective_of(*n) == listing::kConnOr && !is_last_line(*n)) return n;
        }

        // The rule is false.
        RuleNode& finished = *l->owner;
        // The debugger is shown at the failing Or line, or else at the rule's last line.
        Line* end =
            connective_of(*l) == listing::kConnOr ? l : listing::Listing::last_line(finished);
        const bool was_stop = stop_here(finished);
        Line* caller = pop_caller();
        if (caller == nullptr) {
            if (was_stop) debug_at(*end);
            return nullptr;
        }
        // Reaching the caller with r at 0 makes a While line false and, through inversion, a Not
        // line true.
        record(finished, 2);
        if (was_stop) {
            debug_at(*end);
            clear_all_stop_here();
            if (stepping(g_exec.last_command)) set_stop_here(*caller->owner, true);
        }
        l = caller;
        r = 0;
    }
}

// Called from the platform keyboard hook and from the UI. It marks the current line's rule so the
// debugger stops at one of its next lines; a rule that is already marked gets no second beep.
void break_request() {
    if (!keyboard_watch() || g_exec.current_line == nullptr) return;
    RuleNode& rule = *g_exec.current_line->owner;
    if (stop_here(rule)) return;
    set_stop_here(rule, true);
    for (unsigned hz : {1000u, 3000u, 1000u}) plat::sound::beep(hz, 50);
}

// run_lines sees the Restart after the current line and returns. run_knowledge_base then reports
// Restart and keeps chain_name through its final reset.
void request_chain(std::string_view listing_name) {
    g_exec.chain_name = std::string(listing_name);
    set_run_stop(RunStop::Restart);
}

// With debug on, the main rule is marked so the run stops at its first line. A main rule with no
// content is asked about instead of run, and a zero-size rule stack skips the run entirely. The
// cursor is hidden during the run and restored afterwards. run_end is called even when storage
// could not be allocated.
RunOutcome run_knowledge_base(listing::Listing& listing, const RunOptions& options) {
    g_exec = ExecutorState{};
    g_exec.listing = &listing;
    g_exec.options = options;
    set_run_stop(RunStop::None);
    if (g_hooks.run_start != nullptr) g_hooks.run_start();
    plat::kbd::set_break_hook(break_request);
    ui::state().hooks.break_request = break_request;
    RunOutcome outcome = RunOutcome::Finished;

    if (!allocate_variable_storage(listing.variables)) {
        show_out_of_memory();
        outcome = RunOutcome::NoStorage;
    } else {
        RuleNode* main = listing.find_main_rule();
        if (options.debug && listing.found(main)) set_stop_here(*main, true);
        g_exec.rule_stack.assign(options.rule_stack_size, nullptr);
        const uint16_t cursor = plat::video::cursor_shape();
        plat::video::set_cursor_shape(plat::video::kCursorHidden);
        Line* first = listing.found(main) ? first_payload_line(*main) : nullptr;
        if (first == nullptr) {
            (void)ask_rule(listing::kMainRuleName);
        } else if (!g_exec.rule_stack.empty()) {
            (void)run_lines(first);
        }
        if (run_stop() == RunStop::Restart) outcome = RunOutcome::Restart;
        plat::video::set_cursor_shape(cursor);
    }

    // The run is over: the listing goes, an empty "Main Program" stays.
    if (g_hooks.run_end != nullptr) g_hooks.run_end();
    release_variable_storage();
    // Only the chain name outlives the reset of the listing and the state.
    std::string chain = g_exec.chain_name;
    listing.reset();
    if (RuleNode* main = listing.insert_rule(listing::kMainRuleName)) {
        if (options.debug) set_stop_here(*main, true);
        listing.main_rule = main;
    }
    set_run_stop(RunStop::None);
    g_exec = ExecutorState{};
    g_exec.chain_name = chain;
    return outcome;
}

}  // namespace zant::runtime
