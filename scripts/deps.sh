#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmark comparisons need, when any is
# missing: dpkg-dev and file for the Debian package (dpkg-shlibdeps), man-db and groff-base to
# check the manual pages.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev tmux python3
      python3-dbf python3-dbfread libdbd-xbase-perl lua5.4 dpkg-dev file man-db groff-base)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
