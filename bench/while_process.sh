#!/usr/bin/env bash
# The counting loop as a user runs it: the whole zantrd process (start-up, loading the knowledge
# base, 3,000,000 steps of a While line over the rule "N < 3000000, N := N + 1", ending) against
# the whole lua5.4 process running the same loop as a function call per step. Rounds alternate
# between the two so that a change in the machine's load falls on both; the best round of each
# counts. Prints both times, their ratio (by wall clock and by CPU time) and the load average
# before and after.
#
#     bench/while_process.sh [ROUNDS]      (BUILD_DIR, default build, must hold bin/zantrd)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
rounds=${1:-7}
steps=3000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# When the loop ends anywhere but at the target, the division by zero makes zantrd fail (the
# headless display has no key to dismiss the message with), so a wrong count cannot pass as fast.
printf '%s\r\n' '*[SCREENS] N,8' '' '*[RULES]' '' \
    '[0000] Count' \
    "       If  [Expr ] N < $steps" \
    '       And [Expr ] N := N + 1' '' \
    '[0000] Main Program' \
    '       If  While   Count' '' \
    "       Or  [Expr ] X := 1 / (N = $steps)" '' \
    '*[VARS]' 'N' 'X' >"$work/count.lst"
(cd "$work" && ZANT_DISPLAY=headless ZANT_DRIVE_C="$work" "$bin/zantlst" import count.lst >/dev/null)

cat >"$work/count.lua" <<EOF
N = 0
local function count()
    if N < $steps then N = N + 1; return true end
    return false
end
while count() do end
assert(N == $steps)
EOF

lua=$(command -v lua5.4 || true)
[ -n "$lua" ] || echo "lua5.4 not installed: zantrd alone (apt-get install lua5.4)"

python3 - "$rounds" "$work" "$bin/zantrd" "$lua" <<'EOF'
import os, subprocess, sys, time

rounds, work, zantrd, lua = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
env = dict(os.environ, ZANT_DISPLAY="headless", ZANT_DRIVE_C=work, ZANT_TIMEOUT="5")
sides = {"zantrd": [zantrd, "count"]}
if lua:
    sides["lua5.4"] = [lua, os.path.join(work, "count.lua")]

def run(argv):
    start = time.perf_counter()
    p = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("%s failed (status %d): %s" % (argv[0], status, p.stderr.read().decode()))
    return wall, usage.ru_utime + usage.ru_stime

print("load average before: %.2f %.2f %.2f" % os.getloadavg())
best = {name: [float("inf"), float("inf")] for name in sides}
for _ in range(rounds):
    for name, argv in sides.items():
        wall, cpu = run(argv)
        best[name] = [min(best[name][0], wall), min(best[name][1], cpu)]
print("load average after:  %.2f %.2f %.2f" % os.getloadavg())
for name, (wall, cpu) in best.items():
    print("%-7s best of %d: %.3f s wall, %.3f s CPU" % (name, rounds, wall, cpu))
if lua:
    z, l = best["zantrd"], best["lua5.4"]
    print("ratio zantrd/lua: %.2f wall, %.2f CPU" % (z[0] / l[0], z[1] / l[1]))
EOF
