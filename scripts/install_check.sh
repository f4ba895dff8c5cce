#!/usr/bin/env bash
# Checks the built tree as a user gets it: installs it into a temporary prefix and runs the
# installed programs from outside the build tree (no ZANT, a PATH without them), moves that prefix
# to see that nothing depends on where it was installed, then builds the Debian package, looks at
# its control data and contents, unpacks it into a scratch root and runs the programs from there.
# BUILD_DIR names the build (default build/); run after scripts/build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/zant-install.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# The installed programs must find each other and their help without help from the environment.
unset ZANT ZANT_DRIVE_C ZANT_KEYFILE ZANT_HANDOFF ZANT_DUMP_EXIT
export PATH=/usr/bin:/bin ZANT_DISPLAY=headless ZANT_CLOCK=1990-12-25T10:00:00 ZANT_TIMEOUT=30

fail() { echo "install check: $*" >&2; exit 1; }
step() { echo "-- $*"; }

# A fresh scratch directory for the next run, holding the installed example $1 when given.
fresh() {
    scratch=$(mktemp -d "$work/run.XXXXXX")
    [ $# -eq 0 ] || cp "$1".* "$scratch/"
}
# Runs program $2 of tree $1 in the scratch directory with the key script $3 and any further
# arguments; leaves the dumps in $scratch/dump.txt and the exit status in $rc.
run_in() {
    local tree=$1 program=$2 keys=$3
    shift 3
    rc=0
    (cd "$scratch" && ZANT_KEYS=$keys ZANT_DUMP="$scratch/dump.txt" "$tree/bin/$program" "$@" \
        >"$scratch/out.txt" 2>"$scratch/err.txt") || rc=$?
}
shows() { grep -qF -- "$1" "$scratch/dump.txt" || fail "$2: the screen lacks '$1' (exit $rc): $(cat "$scratch/err.txt")"; }

# The checks a user's first minutes make, on the tree whose bin/ and share/ lie under $1.
check_tree() {
    local tree=$1 data=$2
    for p in zant zantrd zantlst zanthlp; do
        [ "$("$tree/bin/$p" --version)" = "$p (Zant) $version" ] || fail "$p --version"
    done
    "$tree/bin/zantrd" --help | grep -q '^Syntax :' || fail "zantrd --help"

    # An installed example, run headless: the welcome screen, then Esc twice ends the run.
    fresh "$data/examples/animals"
    run_in "$tree" zantrd '{Dump welcome}{Esc}{Esc}' animals
    [ $rc -eq 0 ] || fail "zantrd animals ended with $rc: $(cat "$scratch/err.txt")"
    shows "Which animal is it?" "zantrd on the installed example"

    # The editor starts and finds its help in share/zant.
    fresh
    run_in "$tree" zant '{F1}{Dump help}{Esc}{Alt-X}'
    [ $rc -eq 0 ] || fail "zant ended with $rc: $(cat "$scratch/err.txt")"
    shows "Zant help system" "zant's help"

    # zantrd -e hands over to the editor, found beside it, which ends the session.
    fresh "$data/examples/animals"
    run_in "$tree" zantrd '{Esc}{Esc}{Dump editor}{Alt-X}' -e animals
    [ $rc -eq 0 ] || fail "zantrd -e animals ended with $rc: $(cat "$scratch/err.txt")"
    shows "Main Program" "the editor after zantrd -e"

    # zantlst turns an installed listing into the files the build made of it.
    local lst_dir
    lst_dir=$(mktemp -d "$work/lst.XXXXXX")
    (cd "$lst_dir" && "$tree/bin/zantlst" import "$data/examples/animals.lst") || fail "zantlst import"
    cmp -s "$lst_dir/animals.znt" "$data/examples/animals.znt" || fail "zantlst import differs from the installed .znt"
    cmp -s "$lst_dir/animals.scr" "$data/examples/animals.scr" || fail "zantlst import differs from the installed .scr"
}

step "install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/zant bin/zantrd bin/zantlst bin/zanthlp share/zant/ZANT.HLP \
         share/man/man1/zant.1 share/man/man1/zantrd.1 share/man/man1/zantlst.1 \
         share/man/man1/zanthlp.1 share/doc/zant/README.md; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for kb in animals marks screens_tour; do
    for ext in lst znt scr; do
        [ -f "$prefix/share/zant/examples/$kb.$ext" ] || fail "example $kb.$ext is not installed"
    done
done
[ "$(ls "$prefix/bin" | tr '\n' ' ')" = "zant zanthlp zantlst zantrd " ] || fail "bin holds more: $(ls "$prefix/bin")"
if find "$prefix" -name '*_test*' -o -name '*bench*' -o -name 'keyprobe' | grep -q .; then
    fail "tests or benchmarks are installed"
fi
check_tree "$prefix" "$prefix/share/zant"

step "the same tree moved elsewhere"
mv "$prefix" "$work/moved"
check_tree "$work/moved" "$work/moved/share/zant"

step "the editor started through a link from another directory"
mkdir -p "$work/links/bin"
ln -s "$work/moved/bin/zant" "$work/links/bin/zant"
fresh
run_in "$work/links" zant '{F1}{Dump help}{Esc}{Alt-X}'
shows "Zant help system" "zant through a link"

step "an installed tree without its help file"
rm "$work/moved/share/zant/ZANT.HLP"
fresh
run_in "$work/moved" zant '{F1}{Dump help}{Esc}{Esc}{Alt-X}'
[ $rc -eq 0 ] || fail "zant without its help file ended with $rc: $(cat "$scratch/err.txt")"
shows "Unable to locate help file" "zant without its help file"

step "an install into a read-only prefix fails with the installer's message"
# Root writes anywhere, so as root the install runs as nobody, when nobody can read the build.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
mkdir -p "$work/readonly"
chmod 711 "$work"
chmod 555 "$work/readonly"
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -r "$build/cmake_install.cmake"; then
    echo "   skipped: nobody cannot read $build"
else
    if "${as_user[@]}" cmake --install "$build" --prefix "$work/readonly/usr" >"$work/ro.txt" 2>&1; then
        fail "an install into a read-only prefix succeeded"
    fi
    grep -q "CMake Error" "$work/ro.txt" && grep -q "cannot create directory" "$work/ro.txt" ||
        fail "no installer message: $(cat "$work/ro.txt")"
fi
chmod 755 "$work/readonly"

step "Debian package"
pkg=$work/pkg
(cd "$build" && cpack -G DEB -B "$pkg" >"$work/cpack.txt" 2>&1) || { cat "$work/cpack.txt"; fail "cpack"; }
deb=$(ls "$pkg"/zant_*.deb)
info=$(dpkg-deb -I "$deb")
grep -q "^ Package: zant$" <<<"$info" || fail "package name: $info"
grep -q "^ Version: $version" <<<"$info" || fail "package version: $info"
grep -q "^ Depends:.*libc6" <<<"$info" || fail "no shared library dependencies: $info"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/zant ./usr/bin/zantrd ./usr/bin/zantlst ./usr/bin/zanthlp ./usr/share/zant/ZANT.HLP \
         ./usr/share/zant/examples/animals.znt ./usr/share/man/man1/zantrd.1 ./usr/share/doc/zant/README.md; do
    grep -qx -- "$f" <<<"$contents" || fail "$f is not in the package"
done
if grep -E '_test|bench|keyprobe|/include/|\.a$' <<<"$contents"; then fail "the package holds build leftovers"; fi
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr" "$work/root/usr/share/zant"
echo "install check passed: $(basename "$deb")"
