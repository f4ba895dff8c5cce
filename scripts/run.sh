#!/usr/bin/env bash
# Builds if needed, then runs the runtime on a bundled example knowledge base (default: animals;
# also marks and screens_tour). The example's files are copied to a scratch directory so a run
# never changes the build tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
kb=${1:-animals}
[ $# -gt 0 ] && shift
if [ ! -f "$BUILD_DIR/examples/$kb.znt" ]; then
    echo "No example named '$kb'; choose one of:" $(cd "$BUILD_DIR/examples" && ls *.znt | sed 's/\.znt$//')
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zant-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$BUILD_DIR/examples/$kb".* "$work/"
cd "$work"
"$BUILD_DIR/bin/zantrd" "$@" "$kb"
