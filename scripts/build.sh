#!/usr/bin/env bash
# Configures and builds one flavour. BUILD_DIR (default build), SANITIZE=1, FUZZ=1, WERROR=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$root/build}
args=(-G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo})
[ "${SANITIZE:-0}" = 1 ] && args+=(-DSANITIZE=ON -DZANT_BENCH=OFF)
[ "${FUZZ:-0}" = 1 ] && args+=(-DFUZZ=ON -DZANT_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
[ "${WERROR:-0}" = 1 ] && args+=(-DWERROR=ON)
# A compiler cache, when the machine has one, makes rebuilds across build trees cheap.
command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
