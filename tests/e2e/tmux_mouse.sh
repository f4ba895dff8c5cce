#!/usr/bin/env bash
# The mouse in a real terminal (a private tmux server): zant asks for SGR mouse reports while it
# runs, takes clicks sent as the bytes a terminal sends, hands the terminal to a child without
# them, and switches them off on every way out (Alt-X, a signal, a stop from job control, taking
# them again when continued); ZANT_MOUSE=off never asks.
# tmux reports which mouse modes the program in a pane asked for. Exit 77 (skipped) without tmux.
set -euo pipefail
zant=${1:?usage: tmux_mouse.sh path/to/zant}
zant=$(cd "$(dirname "$zant")" && pwd)/$(basename "$zant")
session=mouse
# shellcheck source=tmux_lib.sh
source "$(dirname "$0")/tmux_lib.sh"

# Runs zant in a fresh pane of window $1 with extra environment $2; its process id goes to $1.pid.
start() {
    cat >"$work/$1.sh" <<EOP
#!/bin/sh
# Job control: the program runs in a process group of its own, so a stop signal stops it, and the
# shell brings it back to the foreground (as fg does) once $1.go exists.
set -m
cd '$work'
env TERM=xterm-256color LANG=C.UTF-8 ZANT_DISPLAY=terminal ZANT_COLOR=16 ZANT_DRIVE_C='$work' \
    COMSPEC=/bin/sh $2 sh -c 'echo \$\$ >"$1.pid"; exec "\$0"' '$zant'
rc=\$?
if [ \$rc = 148 ]; then
    echo STOPPED
    while [ ! -e '$1.go' ]; do sleep 0.1; done
    fg >/dev/null
    rc=\$?
fi
echo "EXIT=\$rc"
stty -a | tr ' ;' '\n\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\n' ' '
echo
sleep 30
EOP
    chmod +x "$work/$1.sh"
    if tmux -L "$server" has-session -t "$session" 2>/dev/null; then
        tmux -L "$server" new-window -t "$session" -n "$1" "$work/$1.sh"
    else
        tmux -L "$server" -f /dev/null new-session -d -s "$session" -n "$1" -x 80 -y 25 \
            "$work/$1.sh"
    fi
    wait_for "$1" 'File   Edit'
}

# Waits until window $1 shows text $2 (30 s at most, for a busy machine or a sanitizer build).
wait_for() {
    for i in $(seq 1 300); do
        tmux -L "$server" capture-pane -p -t "$session:$1" | grep -q -e "$2" && return 0
        sleep 0.1
    done
    fail "window $1 never showed \"$2\": $(tmux -L "$server" capture-pane -p -t "$session:$1")"
}

# The mouse modes the program in window $1 asked for: button-event tracking and SGR reports.
modes() { tmux -L "$server" display -p -t "$session:$1" '#{mouse_button_flag}#{mouse_sgr_flag}'; }

# A left click at the 0-based cell $2,$3 of window $1, as an SGR report (cells count from 1).
click() {
    local x=$(($2 + 1)) y=$(($3 + 1))
    tmux -L "$server" send-keys -t "$session:$1" -l $'\e'"[<0;$x;${y}M"$'\e'"[<0;$x;${y}m"
}

screen() { tmux -L "$server" capture-pane -p -t "$session:$1"; }

# --- Clicks open a menu and run its item; a child gets the terminal without mouse reports.
start main ""
[ "$(modes main)" = 11 ] || fail "mouse reports not asked for while running: $(modes main)"
click main 2 0
wait_for main 'OS shell'
click main 4 9
wait_for main "Type 'EXIT'"
[ "$(modes main)" = 00 ] || fail "mouse reports still on in the DOS shell: $(modes main)"
tmux -L "$server" send-keys -t "$session:main" 'exit' Enter
wait_for main 'File   Edit'
settle
[ "$(modes main)" = 11 ] || fail "mouse reports not back after the DOS shell: $(modes main)"
# A click beside the open pull-down closes it.
click main 2 0
wait_for main 'OS shell'
click main 60 20
settle
screen main | grep -q 'OS shell' && fail "a click outside left the pull-down open: $(screen main)"

# A double click in a list chooses: Change dir lists A and B (rows 6 and 7, A selected); B
# chosen shows what B holds.
mkdir "$work/A" "$work/B"
click main 2 0
wait_for main 'Change dir'
click main 4 7
wait_for main '│ B  '
tmux -L "$server" send-keys -t "$session:main" -l $'\e[<0;7;8M\e[<0;7;8m\e[<0;7;8M\e[<0;7;8m'
wait_for main '│ \.\.  '
tmux -L "$server" send-keys -t "$session:main" Escape
settle

# --- Alt-X: the program ends and the terminal is as it was.
tmux -L "$server" send-keys -t "$session:main" M-x
wait_for main '^icanon\|^-icanon'
screen main | grep -q '^EXIT=0$' || fail "zant did not exit 0 after Alt-X: $(screen main)"
screen main | grep -q '^icanon echo' || fail "terminal not back in cooked mode: $(screen main)"
[ "$(modes main)" = 00 ] || fail "mouse reports left on after exit: $(modes main)"

# --- Stopped by job control, the program gives the terminal back; continued, it takes it again.
start stopped ""
kill -TSTP "$(cat "$work/stopped.pid")"
wait_for stopped '^STOPPED'
[ "$(modes stopped)" = 00 ] || fail "mouse reports left on while stopped: $(modes stopped)"
[ "$(tmux -L "$server" display -p -t "$session:stopped" '#{alternate_on}')" = 0 ] ||
    fail "still on the alternate screen while stopped"
touch "$work/stopped.go"
wait_for stopped 'File   Edit'
[ "$(modes stopped)" = 11 ] || fail "mouse reports not back after continuing: $(modes stopped)"
click stopped 2 0
wait_for stopped 'OS shell'
kill -TERM "$(cat "$work/stopped.pid")"

# --- A signal that ends the program still switches the reports off.
start killed ""
[ "$(modes killed)" = 11 ] || fail "mouse reports not asked for: $(modes killed)"
kill -TERM "$(cat "$work/killed.pid")"
wait_for killed '^EXIT='
[ "$(modes killed)" = 00 ] || fail "mouse reports left on after SIGTERM: $(modes killed)"

# --- ZANT_MOUSE=off: keyboard only, the terminal keeps the mouse to itself.
start off "ZANT_MOUSE=off"
[ "$(modes off)" = 00 ] || fail "mouse reports asked for with ZANT_MOUSE=off: $(modes off)"
tmux -L "$server" kill-window -t "$session:off"

echo "tmux mouse test passed"
