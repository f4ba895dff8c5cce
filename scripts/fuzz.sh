#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each on its corpus for a short time.
# FUZZ_SECONDS (default 20) per target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build-fuzz}
WERROR=0 FUZZ=1 "$root/scripts/build.sh"
cmake -S "$root" -B "$BUILD_DIR" -DZANT_FUZZ_SECONDS="${FUZZ_SECONDS:-20}" >/dev/null
cd "$BUILD_DIR"
if ctest -N -L fuzz | grep -q 'Total Tests: 0'; then
    echo "no fuzz targets yet"
    exit 0
fi
ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -L fuzz -j "${JOBS:-$(nproc)}"
