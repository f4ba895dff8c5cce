// Test-only: runs a peer program (python, perl) through the shell and collects its exit status and
// output lines, for the compatibility tests against other dBASE implementations.
#pragma once

#include <sys/wait.h>  // platform-ok: test-only helper that runs peer programs

#include <cstdio>
#include <string>
#include <vector>

namespace zant::table::peers {

// Exit status a peer script uses when its library is not installed.
constexpr int kSkip = 77;

struct Output {
    int status = -1;
    std::vector<std::string> lines;
};

inline Output run(const std::string& command) {
    Output out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");  // platform-ok: test-only
    if (!p) return out;
    char buf[4096];
    std::string text;
    while (fgets(buf, sizeof buf, p)) text += buf;
    int status = pclose(p);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace zant::table::peers
