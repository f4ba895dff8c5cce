#!/bin/sh
# Renders each manual page given and fails on any warning: with man where it is installed (as a
# user's `man -l` would), else with groff; exits 77 (skipped) when neither is there.
set -u
if command -v man >/dev/null 2>&1; then
    render() { MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$1" 2>&1 >/dev/null; }
elif command -v groff >/dev/null 2>&1; then
    render() { groff -t -man -ww -z "$1" 2>&1; }
else
    echo "neither man nor groff is installed"
    exit 77
fi
status=0
for page in "$@"; do
    if [ ! -s "$page" ]; then
        echo "$page: missing or empty"
        status=1
        continue
    fi
    warnings=$(render "$page")
    if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        status=1
    fi
done
exit $status
