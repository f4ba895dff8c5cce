#!/usr/bin/env bash
# Smoke test of the terminal backend: drives keyprobe in a real terminal (a private tmux server)
# and checks that the screen equals the headless run of the same keys, the colours and cursor are
# right, and that the terminal is put back when the program ends. Exit 77 (skipped) without tmux.
set -euo pipefail
keyprobe=${1:?usage: tmux_keyprobe.sh path/to/keyprobe}
keyprobe=$(cd "$(dirname "$keyprobe")" && pwd)/$(basename "$keyprobe")
session=smoke
# shellcheck source=tmux_lib.sh
source "$(dirname "$0")/tmux_lib.sh"

cat >"$work/pane.sh" <<EOS
#!/bin/sh
env TERM=xterm-256color LANG=C.UTF-8 ZANT_DISPLAY=terminal ZANT_COLOR=16 '$keyprobe'
echo "EXIT=\$?"
stty -a | tr ' ;' '\n\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\n' ' '
echo
sleep 30
EOS
chmod +x "$work/pane.sh"

tmux -L "$server" -f /dev/null new-session -d -s smoke -x 80 -y 25 "$work/pane.sh"
# A busy machine may start keyprobe after the empty pane has already looked settled: wait for its
# first screen before typing, so no key reaches the shell instead (10 s at most).
for i in $(seq 1 100); do
    tmux -L "$server" capture-pane -p -t smoke | grep -q '[^[:space:]]' && break
    sleep 0.1
done
settle

# The same keys as tmux names and as a key script.
tmux_keys=(a M-f C-j 'C-\' F12 IC S-F2 C-F9 BTab Down C-Home Escape)
script='a{Alt-F}{Ctrl-Enter}{Ctrl-Break}{F12}{Ins}{Shift-F2}{Ctrl-F9}{Shift-Tab}{Down}{Ctrl-Home}{Esc}'
for k in "${tmux_keys[@]}"; do
    tmux -L "$server" send-keys -t smoke "$k"
    settle
done

tmux -L "$server" capture-pane -p -t smoke | sed 's/ *$//' >"$work/terminal.txt"
cursor=$(tmux -L "$server" display -p -t smoke '#{cursor_x},#{cursor_y}')
colours=$(tmux -L "$server" capture-pane -e -p -t smoke | head -1)

# The headless run of the same script ends when the script does, dumping the screen.
set +e
(cd "$work" && env -u ZANT_DUMP ZANT_DISPLAY=headless ZANT_KEYS="$script" ZANT_DUMP="$work/dump.txt" \
    ZANT_CLOCK=1990-12-25T10:00:00 "$keyprobe" </dev/null >/dev/null 2>&1)
code=$?
set -e
[ "$code" = 90 ] || fail "headless keyprobe exited $code, expected 90"
head -1 "$work/dump.txt" | grep -q 'reason=keys-exhausted' || fail "no exhaustion dump"
tail -n +2 "$work/dump.txt" | head -25 >"$work/headless.txt"
# tmux drops trailing empty lines; compare the lines both have.
if ! diff <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/terminal.txt") \
          <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/headless.txt"); then
    fail "terminal screen differs from the headless dump"
fi
dump_cursor=$(head -1 "$work/dump.txt" | sed 's/.*cursor=\([0-9]*,[0-9]*\).*/\1/')
[ "$cursor" = "$dump_cursor" ] || fail "cursor at $cursor in the terminal, $dump_cursor in the dump"
case "$colours" in
    *'[97m'*'[44m'*|*'[44m'*'[97m'*|*'[97;44m'*) ;;
    *) fail "title row is not bright white on blue: $(printf %q "$colours")" ;;
esac

tmux -L "$server" send-keys -t smoke M-x
settle
# The exit status and the terminal modes are printed after the program has gone; a slow exit (a
# sanitizer build on a busy machine) can leave the pane blank for a while first (10 s at most).
for i in $(seq 1 100); do
    tmux -L "$server" capture-pane -p -t smoke | grep -q -e '^icanon' -e '^-icanon' && break
    sleep 0.1
done
after=$(tmux -L "$server" capture-pane -p -t smoke)
alt=$(tmux -L "$server" display -p -t smoke '#{alternate_on}')
echo "$after" | grep -q '^EXIT=0$' || fail "keyprobe did not exit 0 after Alt-X: $after"
[ "$alt" = 0 ] || fail "still on the alternate screen after exit"
echo "$after" | grep -q '^icanon echo' || fail "terminal not back in cooked mode: $after"
echo "tmux smoke test passed"
