// Buffered DOS streams with text-mode translation (CR LF line ends, Ctrl-Z end of file) over the
// layer's handles, so devices behave as for handle calls.
#include <unistd.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/internal.h"

namespace zant::plat::dos {

// Per-stream state. rbuf and rpos hold read-ahead from the handle, and wbuf holds output not yet
// written. fill calls flush before reading, so pending output reaches the file before the next
// read. err is sticky: the first failure is kept and later writes are refused.
struct Stream::Impl {
    Handle h = kNoHandle;
    bool text = true;
    bool can_read = false;
    bool can_write = false;
    bool append = false;
    std::string rbuf;
    size_t rpos = 0;
    bool eof = false;
    std::string wbuf;
    Err err = kOk;

    // Next byte of the file, or -1 at end (Ctrl-Z ends a text file).
    int get() {
        if (rpos >= rbuf.size()) {
            if (eof || !fill()) return -1;
        }
        u8 c = static_cast<u8>(rbuf[rpos]);
        // In text mode a Ctrl-Z ends the file for good. eof is set and the buffer is dropped, so
        // bytes after it, like "after" in the test, are never returned.
        if (text && c == 0x1A) {
            eof = true;
            rbuf.clear();
            rpos = 0;
            return -1;
        }
        ++rpos;
        return c;
    }
    // This steps back after get. It works because a successful get has just advanced rpos by one
    // within the current buffer, even right after a refill.
    int peek() {
        int c = get();
        if (c >= 0) --rpos;
        return c;
    }
    bool fill() {
        if (!flush()) return false;
        // Each refill asks for up to 64 KiB. A zero-byte read marks end of file. A failed read
        // keeps only the first error and also ends reading.
        rbuf.resize(65536);
        auto n = dos::read(h, std::span<u8>(reinterpret_cast<u8*>(rbuf.data()), rbuf.size()));
        if (!n.ok()) {
            if (err == kOk) err = n.err;
            rbuf.clear();
            eof = true;
            return false;
        }
        rbuf.resize(n.value);
        rpos = 0;
        if (n.value == 0) eof = true;
        return n.value > 0;
    }
    bool flush() {
        // Even with nothing to write, an earlier error makes this report failure.
        if (wbuf.empty()) return err == kOk;
        if (err != kOk) return false;
        // In append mode every flush seeks to the end first, so output lands at the end even if a
        // read or another writer moved the position.
        if (append) (void)dos::seek(h, 0, Whence::End);
        auto n = dos::write(
            h, std::span<const u8>(reinterpret_cast<const u8*>(wbuf.data()), wbuf.size()));
        if (!n.ok()) {
            err = n.err;
        } else if (n.value < wbuf.size()) {
            // A short write becomes kWriteFault. The buffer is cleared on success and on failure
            // alike, so output after a failure is dropped, not retried.
            err = kWriteFault;  // a full disk
        }
        wbuf.clear();
        return err == kOk;
    }
};

Stream::Stream() = default;
Stream::~Stream() {
    // The destructor closes and flushes pending output; any error is discarded.
    if (impl_) (void)close();
}
Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&& o) noexcept {
    if (this != &o) {
        // The target's own stream is closed before it takes the other one, so its pending output
        // is not lost.
        if (impl_) (void)close();
        impl_ = std::move(o.impl_);
    }
    return *this;
}

bool Stream::is_open() const { return impl_ && impl_->h != kNoHandle; }
// After close, impl_ is gone and this reports kInvalidHandle. A failed open keeps impl_ with the
// open's error, so the cause can still be read; the test reads kFileNotFound this way.
Err Stream::error() const { return impl_ ? impl_->err : kInvalidHandle; }

// In text mode CR, LF, CR LF and LF CR each end one line. In binary mode only LF ends a line. For
// "c\n\rd" this gives "c", then "d". It returns false only when end of file comes before any byte,
// so a last line with no line end is still returned.
bool Stream::read_line(std::string& line) {
    line.clear();
    if (!is_open() || !impl_->can_read) return false;
    Impl& s = *impl_;
    bool any = false;
    for (;;) {
        int c = s.get();
        if (c < 0) return any;
        any = true;
        if (s.text && c == '\r') {
            if (s.peek() == '\n') s.get();
            return true;
        }
        if (c == '\n') {
            if (s.text && s.peek() == '\r') s.get();
            return true;
        }
        line += static_cast<char>(c);
    }
}

Res<size_t> Stream::read(std::span<u8> buf) {
    if (!is_open() || !impl_->can_read) return {0, kAccessDenied};
    Impl& s = *impl_;
    size_t n = 0;
    while (n < buf.size()) {
        int c = s.get();
        if (c < 0) break;
        // Only a CR LF pair becomes LF; a lone CR is kept.
        if (s.text && c == '\r' && s.peek() == '\n') c = s.get();
        buf[n++] = static_cast<u8>(c);
    }
    return {n, s.err};
}

bool Stream::write(std::string_view t) {
    if (!is_open() || !impl_->can_write) return false;
    Impl& s = *impl_;
    if (s.err != kOk) return false;
    // Each LF gets a CR put before it, so "one\n" is stored as "one\r\n".
    if (s.text) {
        for (char c : t) {
            if (c == '\n') s.wbuf += '\r';
            s.wbuf += c;
        }
    } else {
        s.wbuf.append(t);
    }
    // Output is written only once 64 KiB are pending, or on a read or close. Write errors
    // therefore often show up only at close, as in the full-disk test.
    if (s.wbuf.size() >= 65536) return s.flush();
    return true;
}

bool Stream::device_ready() const { return is_open(); }

Err Stream::close() {
    if (!impl_) return kInvalidHandle;
    Impl& s = *impl_;
    Err e = kOk;
    if (s.h != kNoHandle) {
        (void)s.flush();
        // Output is flushed before the handle is closed. An earlier stream error takes precedence
        // over the close result.
        Err c = dos::close(s.h);
        s.h = kNoHandle;
        e = s.err != kOk ? s.err : c;
    }
    impl_.reset();
    return e;
}

// The first letter picks r, w or a, and "+" adds the other direction. Any "b" makes the stream
// binary, otherwise it is text. An empty mode returns a stream with no impl_. An unknown letter
// leaves the kInvalidFunction result, so error() reports that.
Stream open_stream(std::string_view name, std::string_view mode) {
    Stream st;
    auto impl = std::make_unique<Stream::Impl>();
    if (mode.empty()) return st;
    char kind = mode[0];
    bool plus = mode.find('+') != std::string_view::npos;
    impl->text = mode.find('b') == std::string_view::npos;
    Res<Handle> h{kNoHandle, kInvalidFunction};
    switch (kind) {
        case 'r':
            h = dos::open(name, plus ? Access::ReadWrite : Access::Read);
            impl->can_read = true;
            impl->can_write = plus;
            break;
        case 'w':
            h = dos::create(name);
            impl->can_write = true;
            impl->can_read = plus;
            break;
        case 'a': {
            // Append opens read-write so the last byte can be checked, and creates the file if it
            // is missing.
            h = dos::open(name, Access::ReadWrite);
            if (h.err == kFileNotFound) h = dos::create(name);
            impl->can_write = true;
            impl->can_read = plus;
            impl->append = true;
            if (h.ok() && impl->text) {
                // A text file ended by Ctrl-Z gets its new lines before the end mark, not after.
                auto len = dos::length(h.value);
                // For "x\r\n\x1a" the length is 4 and the byte at offset 3 is 0x1A. The file is
                // cut to 3 bytes, so "y\r\n" follows "x\r\n" directly.
                if (len.ok() && len.value > 0) {
                    u8 last = 0;
                    auto pos = dos::seek(h.value, static_cast<int64_t>(len.value) - 1, Whence::Set);
                    if (pos.ok()) {
                        auto n = dos::read(h.value, std::span<u8>(&last, 1));
                        if (n.ok() && n.value == 1 && last == 0x1A) {
                            (void)dos::seek(h.value, static_cast<int64_t>(len.value) - 1,
                                            Whence::Set);
                            (void)dos::truncate(h.value);
                        }
                    }
                }
            }
            // Whatever happened above, an open append stream starts at the end of the file.
            if (h.ok()) (void)dos::seek(h.value, 0, Whence::End);
            break;
        }
        default: break;
    }
    // A failed open still returns an impl_ carrying the error but no handle, so is_open is false
    // while error() explains why.
    if (!h.ok()) {
        impl->err = h.err;
        impl->h = kNoHandle;
        st.impl_ = std::move(impl);
        return st;
    }
    impl->h = h.value;
    st.impl_ = std::move(impl);
    return st;
}

}  // namespace zant::plat::dos
