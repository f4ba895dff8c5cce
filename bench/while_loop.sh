#!/usr/bin/env bash
# Runs the counting-loop benchmark of the runtime and the same loop in Lua 5.4, and prints the time
# per step of each and their ratio. BUILD_DIR (default build) must hold a built runtime_while_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bench/runtime_while_bench
# The best of five runs on each side: the machine may be shared, and the best run is the one
# least disturbed.
out=$("$bin" --benchmark_min_time=1 --benchmark_repetitions=5 --benchmark_format=json)
ours=$(printf '%s' "$out" | python3 -c '
import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type") == "iteration"]
best = min(runs, key=lambda b: b["ns_per_step"])
print(best["ns_per_step"] * 1e9, best["lines_per_second"])')
ours_ns=${ours% *}
lines=${ours#* }
printf 'zantrd: %.1f ns per step, %.0f lines per second\n' "$ours_ns" "$lines"
if ! command -v lua5.4 >/dev/null; then
    echo "lua5.4 not installed: no comparison (apt-get install lua5.4)"
    exit 0
fi
# The same loop: a function (the rule) that adds one and compares, called until it is false.
lua_ns=$(lua5.4 -e '
local best = math.huge
for _ = 1, 5 do
    local t = os.clock()
    C = 0
    local function count() C = C + 1; return C < 1000000 end
    while count() do end
    best = math.min(best, os.clock() - t)
end
print(best * 1e9 / 1000000)')
printf 'lua5.4: %.1f ns per step\n' "$lua_ns"
python3 -c "print('ratio zantrd/lua: %.2f' % ($ours_ns / $lua_ns))"
