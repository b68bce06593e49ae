// libmpg123 in quiet mode, without resynchronising: a damaged header is an error code, not a
// line on standard error.
#include "engine/sdl/mp3_check.h"

#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace engine::sdl {
namespace {

struct HandleCloser {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

}  // namespace

bool isMp3Name(const std::string& name) {
    constexpr std::string_view kSuffix = ".mp3";
    if (name.size() < kSuffix.size()) {
        return false;
    }
    return std::equal(
        kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool mp3FramesAreSound(const std::string& path, std::string& problem) {
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleCloser> handle(mpg123_new(nullptr, &error));
    if (!handle) {
        problem = mpg123_plain_strerror(error);
        return false;
    }
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC, 0.0);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        problem = mpg123_strerror(handle.get());
        return false;
    }
    long frames = 0;
    for (;;) {
        const int result = mpg123_framebyframe_next(handle.get());
        if (result == MPG123_DONE) {
            break;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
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
