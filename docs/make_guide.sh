#!/usr/bin/env bash
# Makes the screen pictures of docs/guide.md from the real programs: runs the guide's sessions
# headless on key scripts (ZANT_DISPLAY=headless, a fixed clock, drive C: in a scratch directory)
# and puts each screen dump, and each file the guide quotes, between its markers in the guide:
#
#   <!-- screen LABEL [ROWS FIRST-LAST] -->  ...  <!-- end -->   the dump labelled LABEL
#   <!-- file NAME -->  ...  <!-- end -->                         a text the sessions left
#
# Usage: docs/make_guide.sh [BIN_DIR [OUTPUT]]   (default build/bin, and the guide itself)
#        docs/make_guide.sh --check BIN_DIR      fails when the guide is not what the programs show
# KEEP_WORK=1 keeps the scratch directory (the knowledge base and every dump) for a look.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
if ! command -v python3 >/dev/null; then
    echo "make_guide: needs python3"
    exit 77
fi
bin=$(cd "${1:-$root/build/bin}" && pwd)
guide=$root/docs/guide.md
work=$(mktemp -d "${TMPDIR:-/tmp}/zant-guide.XXXXXX")
[ -n "${KEEP_WORK:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
out=${2:-$guide}
[ $check = 0 ] || out=$work/guide.md
kb=$work/kb
mkdir -p "$kb"

# Every run sees the same machine: no settings of the user's, the same clock, drive C: = $kb.
for v in $(env | sed -n 's/^\(ZANT[A-Z_]*\)=.*/\1/p'); do unset "$v"; done
export ZANT_DISPLAY=headless ZANT_CLOCK=1990-12-25T10:00:00 ZANT_TIMEOUT=60 ZANT_DRIVE_C=$kb
export ZANT_DUMP=$work/dumps.txt ZANT_COLOR=16 LC_ALL=C.UTF-8
export PATH=$bin:/usr/bin:/bin

# session PROGRAM KEYS [ARGS...]: one run in the knowledge base's directory; it must end by itself.
session() {
    local program=$1 keys=$2
    shift 2
    if ! (cd "$kb" && ZANT_KEYS=$keys "$bin/$program" "$@" >"$work/out.txt" 2>"$work/err.txt"); then
        echo "make_guide: $program $* failed: $(cat "$work/err.txt")" >&2
        tail -30 "$work/dumps.txt" >&2
        exit 1
    fi
}

next='{Down}{Home}'   # a new line in the outliner, typed from its start
# A double box of 39 x 4 inside, from column 18 row 8; the cursor ends inside its top-left corner.
box='{Down*8}{Right*18}{Alt-B}{Right*40}{Down*5}{Enter}{Down*4}{Enter}{Down}{Right}'
blank='                                       '   # one row inside the box
row='{Down}{Left*39}'                                # to the start of the next row inside it

# 1-4: the first rules and a screen, written in the editor, then run from it.
session zant "{Esc}{Alt-E}{Enter}VISITS := 0{F4}${next}Greet${next}LENGTH(NAME\$) > 0{F4}${next}\
{Dump outliner}{Up*2}{Tab}Hello{F10}{Enter}${box}${blank}${row}\
   Hello! What is your name?           ${row}${blank}${row}${blank}\
{Up}{Left*36}{Ctrl-I}{Right*19}{Enter}NAME\${Enter}{Dump designer}{F2}{Esc}{Dump greet}\
{F2}{Ctrl-F9}{Dump run}Ada{Enter}{Dump back}{Alt-X}" first

# 5: the debugger.
session zantrd "{Dump debugger}{F8}{Dump step}{F8}Ada{Enter}{Ctrl-F7}{End}{Backspace*6}NAME\${Enter}{Dump watch}{F9}" -d first

# 6: the ASCII listing.
session zantlst "" export first
sed -n '/^\*\[RULES\]/,/^\*\[VARS\]/p' "$kb/first.lst" | tr -d '\r' >"$work/first_rules.txt"

# 7: a table.
session zant "{Alt-E}{Enter}{Down*3}{Home}Keep${next}{Up}{Tab}\
N\$[0] := \"NAME\"{F4}${next}T\$[0] := \"C\"{F4}${next}L[0] := 20{F4}${next}D[0] := 0{F4}${next}\
Open table${next}DBappend(){F4}${next}DBreplace(\"NAME\", NAME\$){F4}${next}\
VISITS := DBreccount(){F4}${next}Thanks{F10}{Down*4}{Enter}${box}${blank}${row}\
   Thank you,                          ${row}   You are visitor number              ${row}${blank}\
{Up*2}{Left*25}{Ctrl-O}{Right*19}{Enter}NAME\${Enter}{Down}{Right*13}{Ctrl-O}{Right*5}{Enter}VISITS{Enter}\
{F2}{Esc}${next}{Dump keep}{Up*5}{Tab}OSexists(\"PEOPLE.DBF\"){F4}${next}DBusedbf(\"PEOPLE\"){F4}${next}${next}\
DBmkdbf(\"PEOPLE\", 1, N\$[#], T\$[#], L[#], D[#]){F4}${next}DBusedbf(\"PEOPLE\"){F4}${next}{Dump open}\
{F2}{Ctrl-F9}Ada{Enter}{Dump thanks}{Enter}{Alt-X}" first
session zantrd "Bob{Enter}{Dump second}{Enter}" first
ls "$kb" | grep -v '^Zant.CFG$' | tr '\n' ' ' | sed 's/ $/\n/' >"$work/files.txt"

python3 - "$guide" "$out" "$work" <<'PY'
import re, sys
guide, out, work = sys.argv[1:4]
dumps = {}
label = None
for line in open(f"{work}/dumps.txt", encoding="utf-8"):
    m = re.match(r'=== dump \d+ "(.*)" reason=', line)
    if m:
        label = m.group(1)
        dumps[label] = []
    elif label is not None:
        dumps[label].append(line.rstrip("\n").rstrip())

def block(lines):
    while lines and not lines[-1]:
        lines = lines[:-1]
    return "```text\n" + "".join(l + "\n" for l in lines) + "```\n"

def fill(m):
    kind, args = m.group(1), m.group(2).split()
    if kind == "screen":
        rows = dumps.get(args[0])
        if rows is None:
            sys.exit(f"make_guide: no dump labelled {args[0]}")
        rows = rows[:25]
        if len(args) == 3 and args[1] == "ROWS":
            first, last = map(int, args[2].split("-"))
            rows = rows[first:last + 1]
    else:
        rows = open(f"{work}/{args[0]}", encoding="cp437").read().rstrip("\n").split("\n")
    return f"<!-- {kind} {m.group(2)} -->\n" + block(rows) + "<!-- end -->"

text = open(guide, encoding="utf-8").read()
text = re.sub(r"<!-- (screen|file) ([^>]*?) -->\n.*?<!-- end -->", fill, text, flags=re.S)
open(out, "w", encoding="utf-8").write(text)
PY

if [ $check = 1 ]; then
    if ! diff -u "$guide" "$out"; then
        echo "docs/guide.md is not what the programs show; run docs/make_guide.sh" >&2
        exit 1
    fi
fi
