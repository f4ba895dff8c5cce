// The index build's external sort: sorted runs of one buffer each in a temporary file, merged.
#include "runtime/table/sorter.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "common/bytes.h"
#include "runtime/table/engine.h"

namespace zant::table {

namespace dos = plat::dos;

namespace {

constexpr std::string_view kTempLabel = "(temp file)";

bool read_at(dos::Handle h, uint64_t offset, uint8_t* p, size_t n) {
    auto r = dos::read_at(h, offset, std::span<uint8_t>(p, n));
    return r.ok() && r.value == n;
}
bool write_at(dos::Handle h, uint64_t offset, const uint8_t* p, size_t n) {
    auto r = dos::write_at(h, offset, std::span<const uint8_t>(p, n));
    return r.ok() && r.value == n;
}

}  // namespace

KeySorter::KeySorter(size_t key_length, SortOrder order, size_t expected, size_t buffer_bytes)
    : key_length_(key_length), order_(order), expected_(expected) {
    capacity_ = std::max<size_t>(buffer_bytes / (key_length + 4), 1);
    capacity_ = std::max(capacity_, expected / kMaxSortRuns + 1);
    buffer_.reserve(std::min(capacity_, expected + 1));
}

KeySorter::~KeySorter() { (void)remove_temp(); }

bool KeySorter::less(const SortedKey& a, const SortedKey& b) const {
    if (order_.numeric) {
        double da, db;
        std::memcpy(&da, a.key, 8);
        std::memcpy(&db, b.key, 8);
        return da < db;
    }
    return order_.compare_text(a.key, b.key, key_length_) < 0;
}

bool KeySorter::add(const uint8_t* key, uint32_t rec_no) {
    SortedKey e;
    e.record = rec_no;
    std::memcpy(e.key, key, key_length_);
    buffer_.push_back(e);
    ++added_;
    // A full buffer goes to the file only when more keys follow, so that a table that fits in one
    // buffer never needs the file.
    if (buffer_.size() == capacity_ && added_ < expected_) return write_run();
    return true;
}

bool KeySorter::finish() {
    auto ordered = [this](const SortedKey& a, const SortedKey& b) { return less(a, b); };
    if (runs_.empty()) {
        std::stable_sort(buffer_.begin(), buffer_.end(), ordered);
        at_ = 0;
        return true;
    }
    if (!buffer_.empty() && !write_run()) return false;
    windows_.assign(runs_.size(), {});
    window_at_.assign(runs_.size(), 0);
    for (size_t i = 0; i < runs_.size(); ++i) refill(i);
    return true;
}

// On equal keys the earlier run wins, which keeps equal keys in the order they were added.
const SortedKey* KeySorter::next() {
    if (runs_.empty()) return at_ < buffer_.size() ? &buffer_[at_++] : nullptr;
    size_t best = runs_.size();
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (window_at_[i] >= windows_[i].size()) continue;
        if (best == runs_.size() ||
            less(windows_[i][window_at_[i]], windows_[best][window_at_[best]]))
            best = i;
    }
    if (best == runs_.size() || failed_) return nullptr;
    current_ = windows_[best][window_at_[best]++];
    if (window_at_[best] >= windows_[best].size()) refill(best);
    return &current_;
}

bool KeySorter::close() {
    if (remove_temp()) return true;
    db_error(kErrClosing, {kTempLabel});
    return false;
}

bool KeySorter::remove_temp() {
    if (temp_ == dos::kNoHandle) return true;
    bool ok = dos::close(temp_) == dos::kOk;
    temp_ = dos::kNoHandle;
    return dos::remove(temp_name_) == dos::kOk && ok;
}

std::string KeySorter::temp_name() const { return temp_ == dos::kNoHandle ? "" : temp_name_; }

// The file is in the current directory, named from "DBXXXXXX" with six random letters and digits
// and created exclusively, so that nobody can have placed a file or a link there first.
bool KeySorter::open_temp() {
    if (temp_ != dos::kNoHandle) return true;
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_name_ = "DB";
        for (int i = 0; i < 6; ++i) temp_name_ += kChars[random() % 36];
        auto r = dos::create_new(temp_name_);
        if (r.ok()) {
            temp_ = r.value;
            return true;
        }
        if (r.err != dos::kFileExists) return false;
    }
    return false;
}

// A run on file: per entry the record number (4 bytes) and the key.
bool KeySorter::write_run() {
    std::stable_sort(buffer_.begin(), buffer_.end(),
                     [this](const SortedKey& a, const SortedKey& b) { return less(a, b); });
    if (!open_temp()) {
        db_error(kErrCreating, {kTempLabel});
        return false;
    }
    const size_t bytes = key_length_ + 4;
    Run run;
    run.offset = temp_size_;
    run.count = buffer_.size();
    std::vector<uint8_t> out(buffer_.size() * bytes);
    for (size_t i = 0; i < buffer_.size(); ++i) {
        put_u32le(&out[i * bytes], buffer_[i].record);
        std::memcpy(&out[i * bytes + 4], buffer_[i].key, key_length_);
    }
    if (!write_at(temp_, temp_size_, out.data(), out.size())) {
        db_error(kErrWriting, {kTempLabel});
        return false;
    }
    temp_size_ += out.size();
    runs_.push_back(run);
    buffer_.clear();
    return true;
}

void KeySorter::refill(size_t i) {
    Run& run = runs_[i];
    const size_t bytes = key_length_ + 4;
    const size_t window = std::max<size_t>(capacity_ / runs_.size(), 1);
    size_t take = std::min(window, run.count - run.taken);
    std::vector<SortedKey>& w = windows_[i];
    w.resize(take);
    window_at_[i] = 0;
    if (take == 0) return;
    std::vector<uint8_t> in(take * bytes);
    if (!read_at(temp_, run.offset + run.taken * bytes, in.data(), in.size())) {
        db_error(kErrReading, {kTempLabel});
        failed_ = true;
        w.clear();
        return;
    }
    for (size_t j = 0; j < take; ++j) {
        w[j].record = get_u32le(&in[j * bytes]);
        std::memcpy(w[j].key, &in[j * bytes + 4], key_length_);
    }
    run.taken += take;
}

}  // namespace zant::table
