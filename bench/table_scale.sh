#!/usr/bin/env bash
# The table engine at two sizes: bench/table_bench's job (N appends with five fields to a table
# indexed on NAME, then N seeks) at SMALL and LARGE records, in sequential and in scattered key
# order. Prints the time per record of each loop at both sizes, their ratio, and the peak
# resident memory of each run.
#
#     bench/table_scale.sh [SMALL] [LARGE]      (defaults 100000 and 1000000; BUILD_DIR as usual)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${BUILD_DIR:-$root/build}/bench/table_bench
small=${1:-100000}
large=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$bench" "$work" "$small" "$large" <<'PY'
import json, os, subprocess, sys

bench, work, small, large = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def run(n, order):
    for f in os.listdir(work):
        os.remove(os.path.join(work, f))
    p = subprocess.Popen([bench, "table", work, str(n), order], stdout=subprocess.PIPE)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("table_bench table %d %s failed (status %d)" % (n, order, status))
    result = json.loads(out)
    result["rss_mb"] = usage.ru_maxrss / 1024.0
    return result

print("load average: %.2f %.2f %.2f" % os.getloadavg())
for order in ("seq", "random"):
    a, b = run(small, order), run(large, order)
    for what in ("append", "seek"):
        us_a = a[what + "_s"] * 1e6 / small
        us_b = b[what + "_s"] * 1e6 / large
        print("%-6s %-6s %8d: %6.2f us   %8d: %6.2f us   ratio %.2f"
              % (order, what, small, us_a, large, us_b, us_b / us_a))
    print("%-6s peak RSS %8d: %.1f MB   %8d: %.1f MB" % (order, small, a["rss_mb"], large, b["rss_mb"]))
PY
