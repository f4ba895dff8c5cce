// DOS name resolution and matching shared by the file, find and stream code.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace zant::plat::dos::internal {

enum class Device : u8 { None, Null, Con, Printer };

struct Resolved {
    Err err = kOk;
    std::string path;  // Linux path (UTF-8)
    bool exists = false;
    Device device = Device::None;
    bool above_root = false;  // a ".." went above C:\ (DOS has no parent there; path is C:\)
};

// Resolves a DOS name (code page 437) to a Linux path: drive C: is the configured root, "\" and
// "/" both separate, each component is matched exactly, else case-insensitively. A missing last
// component keeps the given spelling (exists = false); a missing directory is kPathNotFound.
// Wildcards fail with kFileNotFound unless allow_wild (then the last component is kept as is).
Resolved resolve(std::string_view name, bool allow_wild = false);

// DOS wildcard match of a CP437 name against a CP437 pattern, case-insensitive.
bool wild_match(std::string_view pattern, std::string_view name);

// The Linux directory that is C:\ (absolute, no trailing "/" unless it is "/").
const std::string& root();
bool inside_root(const std::string& abs_path);

// Printer sink: an fd that receives printer output (file opened for append, or a pipe to the
// configured command). Returns -1 on failure (errno set).
int open_printer();
void close_printer(int fd);

u8 fold(u8 c);  // a-z folded to upper case, nothing else

}  // namespace zant::plat::dos::internal
