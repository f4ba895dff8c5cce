#!/usr/bin/env bash
# Builds if needed, then runs the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >/dev/null
exec "$BUILD_DIR/platform/tools/keyprobe" "$@"
