// POSIX reads of asset files: non-blocking open, fstat of the same descriptor, bounded read.
#include "engine/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace engine {

// Opens asset files and reads them whole up to a caller's bound, turning a failure into a short
// problem text. readRegularFile drives the work: openRegularFile checks the type and takes the
// size from the descriptor that will be read, then readFully fills a buffer until the count is met
// or the file ends. A FileHandle owns the descriptor along the way, so each early return closes
// it. A negative descriptor means that nothing is held.
FileHandle::~FileHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // release() empties the other handle, so one descriptor never has two owners that would
        // both close it.
        fd_ = other.release();
    }
    return *this;
}

int FileHandle::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

OpenedFile openRegularFile(const std::string& path) {
    OpenedFile out;
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        out.problem = std::strerror(errno);
        return out;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        out.problem = std::strerror(errno);
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.problem = "not a regular file";
        return out;
    }
    // F_SETFL replaces the status flags as a set, so the current ones are fetched first and
    // O_NONBLOCK alone is masked out.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 ||
        ((flags & O_NONBLOCK) != 0 && ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        out.problem = std::strerror(errno);
        return out;
    }
    out.size = static_cast<std::uint64_t>(info.st_size);
    out.file = std::move(file);
    return out;
}

long long readFully(int fd, void* buffer, std::size_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, bytes + got, count - got);
        if (n < 0) {
            if (errno == EINTR) {
                // A signal came before any byte was read; got is unchanged, so the same request is
                // repeated.
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

std::string byteCount(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = kKiB * 1024;
    constexpr std::uint64_t kGiB = kMiB * 1024;
    // A unit is used only when it divides the count exactly: 8388608 gives "8 MiB", 1049600 gives
    // "1025 KiB", 1536 stays "1536 bytes".
    if (bytes >= kGiB && bytes % kGiB == 0) {
        return std::to_string(bytes / kGiB) + " GiB";
    }
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return std::to_string(bytes / kKiB) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileContents readRegularFile(const std::string& path, std::size_t maxBytes) {
    FileContents out;
    OpenedFile opened = openRegularFile(path);
    if (!opened.file) {
        out.problem = std::move(opened.problem);
        return out;
    }
    const std::string tooLarge = "larger than " + byteCount(maxBytes);
    if (opened.size > maxBytes) {
        out.problem = tooLarge;
        return out;
    }
    // The size may change while reading: one byte past the bound tells a longer file.
    std::string bytes(static_cast<std::size_t>(opened.size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        const long long n = readFully(opened.file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            out.problem = std::strerror(errno);
            return out;
        }
        got += static_cast<std::size_t>(n);
        if (got > maxBytes) {
            out.problem = tooLarge;
            return out;
        }
        if (got < bytes.size()) {
            break;  // the end of the file
        }
        // The buffer is full but within the bound, so the file has grown. With a size of 100 and a
        // bound of 1000, the buffer goes from 101 to 202 bytes and stops at 1001, where a full
        // read is refused.
        bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
    }
    bytes.resize(got);
    out.bytes = std::move(bytes);
    out.ok = true;
    return out;
}

}  // namespace engine
