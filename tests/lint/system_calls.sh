#!/bin/sh
# Fails when code outside platform/ (and the test and benchmark helpers that set up files) reaches
# the system directly instead of through the platform layer.
root=${1:-.}
cd "$root" || exit 2
pattern='#include *<(unistd\.h|fcntl\.h|termios\.h|dirent\.h|signal\.h|poll\.h|spawn\.h|sys/[a-z_]*\.h|fstream|filesystem|chrono|ctime|time\.h)>|\b(getenv|fopen|popen|freopen|localtime|gmtime|mktime|std::filesystem|std::chrono)\b|\b(std::)?system\(|\btime\((nullptr|NULL|0)\)'
hits=$(grep -rnE "$pattern" common runtime editor --include='*.cpp' --include='*.h' 2>/dev/null \
       | grep -v '_test\.cpp:' | grep -v '// platform-ok')
if [ -n "$hits" ]; then
    echo "System access outside platform/ (go through the platform layer instead):"
    echo "$hits"
    exit 1
fi
echo "no system access outside platform/"
