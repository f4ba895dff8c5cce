#!/usr/bin/env bash
# F7 and F8 typed in a real terminal (a private tmux server) reach the debugger as Trace and Step:
# Step over a rule call, then Trace into the next one. Any mix-up of the two keys' escape
# sequences stops somewhere else. The screen must also equal the headless run of the same keys.
# Exit 77 (skipped) without tmux.
set -euo pipefail
zantrd=${1:?usage: tmux_debugger_keys.sh path/to/zantrd path/to/zantlst}
zantlst=${2:?usage: tmux_debugger_keys.sh path/to/zantrd path/to/zantlst}
session=dbg
# shellcheck source=tmux_lib.sh
source "$(dirname "$0")/tmux_lib.sh"

# Main Program calls Sub twice; Sub has two lines.
printf '%s\r\n' '*[SCREENS] N,8' '' '*[RULES]' '' \
    '[0000] Main Program' \
    '       If          Sub' \
    '       And         Sub' \
    '       And [Expr ] X := 2' '' \
    '[0000] Sub' \
    '       If  [Expr ] X := 1' \
    '       And [Expr ] Z := X + 1' '' \
    '*[VARS]' >"$work/kb.lst"
(cd "$work" && env ZANT_DISPLAY=headless ZANT_DRIVE_C="$work" "$zantlst" import --force kb.lst \
    >"$work/import.txt" 2>&1) || fail "importing the listing: $(cat "$work/import.txt")"

cat >"$work/pane.sh" <<EOP
#!/bin/sh
cd '$work'
env TERM=xterm-256color LANG=C.UTF-8 ZANT_DISPLAY=terminal ZANT_COLOR=16 ZANT_DRIVE_C='$work' \
    ZANT_CLOCK=1990-12-25T10:00:00 '$zantrd' -d kb
echo "EXIT=\$?"
sleep 30
EOP
chmod +x "$work/pane.sh"

tmux -L "$server" -f /dev/null new-session -d -s dbg -x 80 -y 25 "$work/pane.sh"
# A busy machine (or a sanitizer build) may take a while to show the first stop (30 s at most).
for i in $(seq 1 300); do
    tmux -L "$server" capture-pane -p -t dbg | grep -q 'Main Program' && break
    sleep 0.1
done
settle

for k in F8 F7; do
    tmux -L "$server" send-keys -t dbg "$k"
    settle
done
tmux -L "$server" capture-pane -p -t dbg | sed 's/ *$//' >"$work/terminal.txt"

# Step passed over the first call; Trace went into the second: Sub's first line, one level down.
sed -n 2p "$work/terminal.txt" | grep -q 'Sub' || fail "not in Sub after F8 F7: $(cat "$work/terminal.txt")"
sed -n 3p "$work/terminal.txt" | grep -q $'\u25BA' || fail "not at Sub's first line: $(cat "$work/terminal.txt")"
grep -q ' Level : 1 ' "$work/terminal.txt" || fail "not one call deep: $(cat "$work/terminal.txt")"

set +e
(cd "$work" && env -u ZANT_DUMP ZANT_DISPLAY=headless ZANT_KEYS='{F8}{F7}' ZANT_DUMP="$work/dump.txt" \
    ZANT_DRIVE_C="$work" ZANT_CLOCK=1990-12-25T10:00:00 "$zantrd" -d kb </dev/null >/dev/null 2>&1)
set -e
head -1 "$work/dump.txt" | grep -q 'reason=keys-exhausted' || fail "no exhaustion dump"
tail -n +2 "$work/dump.txt" | head -25 >"$work/headless.txt"
if ! diff <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/terminal.txt") \
          <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/headless.txt"); then
    fail "terminal screen differs from the headless dump"
fi

tmux -L "$server" send-keys -t dbg M-x
for i in $(seq 1 300); do
    tmux -L "$server" capture-pane -p -t dbg | grep -q '^EXIT=' && break
    sleep 0.1
done
tmux -L "$server" capture-pane -p -t dbg | grep -q '^EXIT=1$' || fail "zantrd did not end with 1 after Alt-X"
echo "tmux debugger keys test passed"
