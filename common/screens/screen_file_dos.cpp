// The screen file on disk, through the platform's DOS file services.
#include <utility>

#include "common/screens/screen_file.h"
#include "platform/dos.h"

namespace zant::screens {

namespace dos = plat::dos;

namespace {

// A ScreenStorage over one DOS handle. kNoHandle marks it closed, and after that every operation
// fails. The file name is kept so that close can delete the file.
class DosStorage : public ScreenStorage {
  public:
    DosStorage(dos::Handle h, std::string name, bool read_only = false)
        : h_(h), name_(std::move(name)), read_only_(read_only) {}
    // The destructor closes without removing, so an empty file is deleted only when close(true)
    // ran first.
    ~DosStorage() override { close(false); }

    bool read_at(uint64_t offset, std::span<uint8_t> out) override {
        if (h_ == dos::kNoHandle ||
            !dos::seek(h_, static_cast<int64_t>(offset), dos::Whence::Set).ok()) {
            return false;
        }
        size_t got = 0;
        // A DOS read may return fewer bytes than asked, so reads repeat until the span is full. A
        // read returning 0 means end of file and fails the whole call: asking for 100 bytes where
        // only 60 remain reads 60, then 0, and returns false.
        while (got < out.size()) {
            auto r = dos::read(h_, out.subspan(got));
            if (!r.ok() || r.value == 0) return false;
            got += r.value;
        }
        return true;
    }
    bool write_at(uint64_t offset, std::span<const uint8_t> data) override {
        if (read_only_ || h_ == dos::kNoHandle ||
            !dos::seek(h_, static_cast<int64_t>(offset), dos::Whence::Set).ok()) {
            return false;
        }
        // A single write is made. A short count is treated as failure and is not retried.
        auto r = dos::write(h_, data);
        return r.ok() && r.value == data.size();
    }
    std::optional<uint64_t> length() override {
        if (h_ == dos::kNoHandle) return std::nullopt;
        auto r = dos::length(h_);
        if (!r.ok()) return std::nullopt;
        return r.value;
    }
    void close(bool remove_if_empty) override {
        if (h_ == dos::kNoHandle) return;
        // The length is taken before closing because it needs the open handle. If it cannot be
        // read, len is empty and the file is kept.
        auto len = length();
        (void)dos::close(h_);
        h_ = dos::kNoHandle;
        // Only a writable file with a known length of 0 is deleted, which undoes the create done
        // at open when nothing was stored.
        if (remove_if_empty && !read_only_ && len && *len == 0) (void)dos::remove(name_);
    }

  private:
    dos::Handle h_;
    std::string name_;
    bool read_only_;
};

}  // namespace

ScreenStatus ScreenFile::open_index(std::string_view listing_path, bool create_if_missing) {
    // Any earlier file is closed without deletion, and the index is emptied before the new file is
    // looked at.
    close(false);
    index_.clear();
    std::string name = with_extension(listing_path, ".scr");
    path_ = name;
    empty_at_open_ = false;
    if (!dos::exists(name)) {
        // No storage is attached, so the caller sees no open file and later writes fail.
        if (!create_if_missing) return ScreenStatus::Ok;  // a knowledge base without screens
        // The flag tells the caller that the file was made here and has nothing in it yet.
        empty_at_open_ = true;
        auto h = dos::create(name);
        if (!h.ok()) return ScreenStatus::OpenError;
        return attach(std::make_unique<DosStorage>(h.value, name), name);
    }
    auto h = dos::open(name, dos::Access::ReadWrite);
    bool read_only = false;
    // Only these two errors lead to a read-only retry. Any other failure, or a failed retry, ends
    // in OpenError below.
    if (h.err == dos::kAccessDenied || h.err == dos::kWriteProtect) {
        // A read-only file, or one on a read-only medium: its screens are still shown, and storing
        // one fails like any other write.
        h = dos::open(name, dos::Access::Read);
        read_only = true;
    }
    if (!h.ok()) return ScreenStatus::OpenError;
    return attach(std::make_unique<DosStorage>(h.value, name, read_only), name);
}

}  // namespace zant::screens
