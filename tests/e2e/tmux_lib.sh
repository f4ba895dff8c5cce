# Sourced by the tmux tests after they set `session`: skips (exit 77) without tmux, starts nothing
# itself but names a private tmux server (`server`) and a scratch folder (`work`), both removed on
# exit, so a test never touches the user's own tmux sessions.
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }

server="ztest-$$"
work=$(mktemp -d)
cleanup() {
    tmux -L "$server" kill-server 2>/dev/null || true  # our private server only
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Waits until the pane has not changed for 300 ms (5 s at most).
settle() {
    local last="" now i
    for i in $(seq 1 50); do
        now=$(tmux -L "$server" capture-pane -p -t "$session")
        if [ "$now" = "$last" ]; then return 0; fi
        last=$now
        sleep 0.3
    done
}
