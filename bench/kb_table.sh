#!/usr/bin/env bash
# Tables through a knowledge base, as a user's program uses them: N appends to a new table
# (NAME C(20), ID N(10), AMOUNT N(12,2), DT D, FLAG L, indexed on NAME), each a DBappend and five
# "@field :=" assignments, then N DBseek look-ups by name in scattered order, each checked with
# DBrecno. Two knowledge bases, one that only fills the table and one that fills it and looks
# every record up, give the time of each half (best of several rounds, by wall clock and CPU).
# With PERF=1 (and perf installed) the full run is also profiled and its top functions printed.
#
#     bench/kb_table.sh [N] [ROUNDS]      (BUILD_DIR, default build, must hold bin/zantrd)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BUILD_DIR:-$root/build}/bin
count=${1:-20000}
rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Keys and look-up order are scattered by multiplying with primes modulo N; the record with key
# K(i * 7919 mod N) is record i + 1. A failed append, seek or record number makes the run fail
# (the division by zero has no key to dismiss its message with).
listing() {  # $1: 1 to look the records up as well
    local seek=$1
    printf '%s\r\n' '*[SCREENS] N,8' '' '*[RULES]' '' \
        '[0000] Append One' \
        "       If  [Expr ] I < $count" \
        '       And [Expr ] DBappend()' \
        "       And [Expr ] @\$NAME := \"K\" + STRING\$(MOD(I * 7919, $count), 8, 0)" \
        '       And [Expr ] @ID := I' \
        '       And [Expr ] @AMOUNT := I / 4' \
        '       And [Expr ] @DT := 2448000 + MOD(I, 365)' \
        '       And [Expr ] @FLAG := MOD(I, 2)' \
        '       And [Expr ] I := I + 1' '' \
        '[0000] Fill' \
        '       If  While   Append One' '' \
        "       Or  [Expr ] I = $count" '' \
        '[0000] Look Up' \
        '       If  While   Seek One' '' \
        "       Or  [Expr ] I = $count" '' \
        '[0000] Main Program' \
        '       If          Set Up' \
        '       And [Expr ] I := 0' \
        '       And         Fill' \
        '       And [Expr ] I := 0' \
        "       And [Expr ] S := $seek" \
        '       And         Search' '' \
        '       Or  [Expr ] X := 1 / 0' '' \
        '[0000] Search' \
        '       If  [Expr ] S = 0' '' \
        '       Or          Look Up' '' \
        '[0000] Seek One' \
        "       If  [Expr ] I < $count" \
        "       And [Expr ] J := MOD(I * 104729, $count)" \
        "       And [Expr ] DBseek(\"K\" + STRING\$(MOD(J * 7919, $count), 8, 0)) = 1" \
        '       And [Expr ] DBrecno() = J + 1' \
        '       And [Expr ] I := I + 1' '' \
        '[0000] Set Up' \
        '       If  [Expr ] N$[0] := "NAME"' \
        '       And [Expr ] T$[0] := "C"' \
        '       And [Expr ] L[0] := 20' \
        '       And [Expr ] N$[1] := "ID"' \
        '       And [Expr ] T$[1] := "N"' \
        '       And [Expr ] L[1] := 10' \
        '       And [Expr ] N$[2] := "AMOUNT"' \
        '       And [Expr ] T$[2] := "N"' \
        '       And [Expr ] L[2] := 12' \
        '       And [Expr ] D[2] := 2' \
        '       And [Expr ] N$[3] := "DT"' \
        '       And [Expr ] T$[3] := "D"' \
        '       And [Expr ] L[3] := 8' \
        '       And [Expr ] N$[4] := "FLAG"' \
        '       And [Expr ] T$[4] := "L"' \
        '       And [Expr ] L[4] := 1' \
        '       And [Expr ] DBmkdbf("T", 5, N$[#], T$[#], L[#], D[#])' \
        '       And [Expr ] DBusedbf("T") > 0' \
        '       And [Expr ] DBmkndx("T", "NAME") > 0' '' \
        '*[VARS]' 'D[0005]' 'I' 'J' 'L[0005]' 'N$[0005]' 'S' 'T$[0005]' 'X'
}
listing 0 >"$work/fill.lst"
listing 1 >"$work/both.lst"
for kb in fill both; do
    (cd "$work" && ZANT_DISPLAY=headless ZANT_DRIVE_C="$work" "$bin/zantlst" import "$kb.lst" \
        >/dev/null)
done

python3 - "$rounds" "$work" "$bin/zantrd" "$count" <<'EOF'
import glob, os, subprocess, sys, time

rounds, work, zantrd, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
env = dict(os.environ, ZANT_DISPLAY="headless", ZANT_DRIVE_C=work, ZANT_TIMEOUT="600")

def run(kb):
    for f in glob.glob(os.path.join(work, "T.*")):
        os.remove(f)
    start = time.perf_counter()
    p = subprocess.Popen([zantrd, kb], cwd=work, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("zantrd %s failed (status %d): %s" % (kb, status, p.stderr.read().decode()))
    return wall, usage.ru_utime + usage.ru_stime

print("load average before: %.2f %.2f %.2f" % os.getloadavg())
best = {kb: [float("inf"), float("inf")] for kb in ("fill", "both")}
for _ in range(rounds):
    for kb in best:
        wall, cpu = run(kb)
        best[kb] = [min(best[kb][0], wall), min(best[kb][1], cpu)]
print("load average after:  %.2f %.2f %.2f" % os.getloadavg())
fill, both = best["fill"], best["both"]
for what, w, c in (("appends", fill[0], fill[1]),
                   ("seeks", both[0] - fill[0], both[1] - fill[1])):
    print("%d %-7s %.3f s wall (%.1f us each), %.3f s CPU (%.1f us each)"
          % (count, what, w, w * 1e6 / count, c, c * 1e6 / count))
EOF

if [ "${PERF:-0}" = 1 ] && command -v perf >/dev/null; then
    rm -f "$work"/T.*
    (cd "$work" && ZANT_DISPLAY=headless ZANT_DRIVE_C="$work" ZANT_TIMEOUT=600 \
        perf record -q -g -o "$work/perf.data" "$bin/zantrd" both >/dev/null 2>&1)
    perf report -i "$work/perf.data" --no-children --stdio 2>/dev/null |
        grep -E '^ +[0-9.]+%' | head -25
    echo "--- by caller chain (children included):"
    perf report -i "$work/perf.data" --children --stdio 2>/dev/null |
        grep -E '^ +[0-9.]+% +[0-9.]+%' | head -25
fi
