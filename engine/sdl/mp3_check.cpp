// libmpg123 in quiet mode, without resynchronising: a damaged header is an error code, not a
// line on standard error.
#include "engine/sdl/mp3_check.h"

#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine::sdl {
namespace {

// The bytes as a file to libmpg123's reader.
struct MemoryStream {
    std::string_view bytes;
    // Stays between 0 and bytes.size(): reads advance by no more than what is left and seeks
    // outside that range are refused, so the subtraction in readStream cannot wrap.
    std::size_t at = 0;
};

mpg123_ssize_t readStream(void* handle, void* out, std::size_t count) {
    auto& s = *static_cast<MemoryStream*>(handle);
    // At the end of the bytes this is 0, which libmpg123 takes as end of file.
    const std::size_t n = std::min(count, s.bytes.size() - s.at);
    std::memcpy(out, s.bytes.data() + s.at, n);
    s.at += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seekStream(void* handle, off_t offset, int whence) {
    auto& s = *static_cast<MemoryStream*>(handle);
    const off_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off_t>(s.at)
                       : whence == SEEK_END ? static_cast<off_t>(s.bytes.size())
                                            : -1;
    // Compares without forming base + offset first, so a huge offset cannot overflow. With 100
    // bytes and the position at 40, SEEK_CUR accepts -40 to 60; landing exactly on the end is
    // allowed. An unknown whence fails through the base of -1.
    if (base < 0 || offset < -base || offset > static_cast<off_t>(s.bytes.size()) - base) {
        return -1;
    }
    s.at = static_cast<std::size_t>(base + offset);
    return static_cast<off_t>(s.at);
}

struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

}  // namespace

bool isMp3Name(const std::string& name) {
    constexpr std::string_view kSuffix = ".mp3";
    // Keeps name.end() - 4 below from pointing before the start of a short name.
    if (name.size() < kSuffix.size()) {
        return false;
    }
    return std::equal(
        kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool mp3FramesAreSound(std::string_view bytes, std::string& problem) {
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> handle(mpg123_new(nullptr, &error));
    if (!handle) {
        problem = mpg123_plain_strerror(error);
        return false;
    }
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC, 0.0);
    MemoryStream stream{bytes};
    // The callbacks must be in place before the open, which passes them &stream as their handle.
    // The null cleanup callback leaves the stream to this function.
    if (mpg123_replace_reader_handle(handle.get(), &readStream, &seekStream, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(handle.get(), &stream) != MPG123_OK) {
        problem = mpg123_strerror(handle.get());
        return false;
    }
    long frames = 0;
    for (;;) {
        const int result = mpg123_framebyframe_next(handle.get());
        if (result == MPG123_DONE) {
            break;
        }
        // MPG123_NEW_FORMAT reports a format change along with a frame, so it counts as a good
        // one.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            // Counts good frames only: a bad third frame gives "damaged after frame 2".
            problem = "damaged after frame " + std::to_string(frames) + " (" +
                      mpg123_strerror(handle.get()) + ")";
            return false;
        }
        ++frames;
    }
    if (frames == 0) {
        problem = "no MPEG audio frames";
        return false;
    }
    return true;
}

}  // namespace engine::sdl
