// Reading asset files without trusting them: each is opened without blocking (a FIFO or a device
// in its place must not hold the game), checked on that same descriptor to be a regular file,
// and read to a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// An open file descriptor, closed with the object.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up (to a FILE or a library that closes it).
    int release();

  private:
    int fd_ = -1;
};

struct OpenedFile {
    FileHandle file;         // not open when the file cannot be used
    std::uint64_t size = 0;  // from the open descriptor
    std::string problem;     // then why, in a few words ("No such file or directory")
};

// Opens `path` for reading if it is a regular file; the descriptor is left blocking (reads of a
// regular file never wait for a writer).
OpenedFile openRegularFile(const std::string& path);

struct FileContents {
    bool ok = false;
    std::string bytes;
    std::string problem;  // when not ok, as for openRegularFile, or "larger than 8 MiB"
};

// The whole regular file at `path` if it holds at most `maxBytes` bytes; a longer file (also one
// that grows while it is read) is refused without reading more than one byte past the bound.
FileContents readRegularFile(const std::string& path, std::size_t maxBytes);

// Reads until `count` bytes or the end of the file; the bytes read, or -1 (errno set) on error.
long long readFully(int fd, void* buffer, std::size_t count);

// "1 GiB", "8 MiB", "300 KiB" or "100 bytes": a bound said in words.
std::string byteCount(std::uint64_t bytes);

}  // namespace engine
