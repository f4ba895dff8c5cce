// The external sort under an index build: fixed-length keys with their record numbers go in in
// record order and come out in key order, equal keys in the order they went in. Keys that do not
// fit in the sort buffer go in sorted runs to a temporary file, merged as they are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "runtime/table/ndx_format.h"

namespace zant::table {

// The sort buffer's usual size.
constexpr size_t kSortBufferBytes = 65502;
// Runs at most: the buffer grows past its usual size for tables that would need more, since the
// merge reads each run through its own share of the buffer.
constexpr size_t kMaxSortRuns = 600;
constexpr size_t kMaxSortKey = ndx_fmt::kMaxKeyLength;

struct SortedKey {
    uint32_t record;
    uint8_t key[kMaxSortKey];
};

// How keys compare: as doubles (8 bytes, native order), or as text through `compare_text`.
struct SortOrder {
    bool numeric = false;
    int (*compare_text)(const void* a, const void* b, size_t n) = nullptr;
};

// The temporary file is created in the current directory under a random name, exclusively, at the
// first run, and removed by close() or when the sorter goes. Errors are reported (700, 702, 703,
// 704 with "(temp file)") where they happen.
class KeySorter {
  public:
    // `expected`: how many keys will be added, which sizes the buffer. REQUIRES: key_length is 1
    // to kMaxSortKey.
    KeySorter(size_t key_length, SortOrder order, size_t expected,
              size_t buffer_bytes = kSortBufferBytes);
    // Removes the temporary file without reporting.
    ~KeySorter();
    KeySorter(const KeySorter&) = delete;
    KeySorter& operator=(const KeySorter&) = delete;

    // Takes key_length bytes of `key`. False after reporting an error of the temporary file.
    [[nodiscard]] bool add(const uint8_t* key, uint32_t rec_no);
    // Ends the adding and starts the reading. False after reporting an error of the file.
    [[nodiscard]] bool finish();
    // The next key in order, valid until the next call; nullptr at the end, or after an error
    // reading the file (then failed()).
    const SortedKey* next();
    bool failed() const { return failed_; }
    // Removes the temporary file. False after reporting 704.
    [[nodiscard]] bool close();

    // The runs written to the temporary file; 0 when the keys fitted in the buffer.
    size_t runs() const { return runs_.size(); }
    // The temporary file's name while it exists, else empty.
    std::string temp_name() const;

  private:
    struct Run {
        uint64_t offset = 0;
        size_t count = 0;
        size_t taken = 0;
    };
    bool less(const SortedKey& a, const SortedKey& b) const;
    bool open_temp();
    bool remove_temp();
    bool write_run();
    void refill(size_t i);

    size_t key_length_;
    SortOrder order_;
    size_t expected_;
    size_t capacity_;  // entries the buffer holds
    size_t added_ = 0;
    std::vector<SortedKey> buffer_;
    size_t at_ = 0;  // the next entry of the buffer when nothing went to the file
    plat::dos::Handle temp_ = plat::dos::kNoHandle;
    std::string temp_name_;
    uint64_t temp_size_ = 0;
    std::vector<Run> runs_;
    // Each run is read through a window of the buffer's size shared out between the runs.
    std::vector<std::vector<SortedKey>> windows_;
    std::vector<size_t> window_at_;
    SortedKey current_{};
    bool failed_ = false;
};

}  // namespace zant::table
