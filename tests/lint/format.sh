#!/bin/sh
# Fails when a C++ file of the tree is not in the form .clang-format gives it, so that the tree
# stays formatted once it has been. Exit 77 (skipped) without clang-format.
root=${1:-.}
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed: skipped"; exit 77; }
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null)
[ -n "$files" ] || files=$(find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
# shellcheck disable=SC2086
if ! out=$(clang-format --dry-run --Werror $files 2>&1); then
    echo "$out" | grep 'error:' | head -20
    echo "Not formatted: run clang-format -i on the files named above."
    exit 1
fi
echo "every C++ file is formatted"
