// The layout of an .NDX file: 512-byte blocks, block 0 the header, the others B-tree nodes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zant::table::ndx_fmt {

constexpr size_t kBlock = 512;
constexpr size_t kHeader = 280;

// Header offsets.
constexpr size_t kRoot = 0;
constexpr size_t kNextFree = 4;
// Reserved (zero) in the format. This engine sets it while a change to the table and the index is
// under way, so that a writer killed in between leaves a mark the next user of the index sees.
constexpr size_t kUpdating = 8;
constexpr size_t kKeyLength = 12;
constexpr size_t kMaxKeys = 14;
constexpr size_t kKeyType = 16;  // 0 character, 1 numeric (numbers and dates)
constexpr size_t kEntrySize = 18;
constexpr size_t kUpdate = 20;
constexpr size_t kUnique = 22;
constexpr size_t kExpression = 24;
constexpr size_t kExpressionBytes = 256;

// Nodes: a 4-byte key count, then entries of child block, record number and key.
constexpr size_t kEntries = 4;
constexpr size_t kEntryChild = 0;
constexpr size_t kEntryRecord = 4;
constexpr size_t kEntryKey = 8;
constexpr size_t kNodeRoom = 504;  // bytes for entries: max keys = 504 / entry size

constexpr int kMaxKeyLength = 100;
constexpr int kMinKeysPerBlock = 4;
constexpr int kMaxKeysPerBlock = 50;
// Deeper paths mean a damaged file (a cycle of child pointers).
constexpr size_t kMaxDepth = 32;

constexpr int entry_size(int key_length) { return key_length + (key_length & 1) + 8; }

}  // namespace zant::table::ndx_fmt
