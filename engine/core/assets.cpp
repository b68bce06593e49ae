// Asset folder and picture sizes read from PNG headers, cached per file name.
#include "engine/core/assets.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/log.h"

namespace engine {
namespace {

// Signature (8 bytes), then the first chunk: length (4), type (4), width (4), height (4).
constexpr std::size_t kHeaderBytes = 24;
constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                        0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kIhdrLength = 13;
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFFu;

enum class HeaderRead { Ok, Unreadable, NotPng, TooLarge };

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

HeaderRead readHeader(const std::string& path, SizeF& out, int& error) {
    error = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = errno;
        return HeaderRead::Unreadable;
    }
    std::array<unsigned char, kHeaderBytes> bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != bytes.size()) {
        if (std::ferror(file.get()) != 0) {
            error = errno;
            return HeaderRead::Unreadable;
        }
        return HeaderRead::NotPng;
    }
    if (std::memcmp(bytes.data(), kPngSignature.data(), kPngSignature.size()) != 0 ||
        bigEndian32(&bytes[8]) != kIhdrLength || std::memcmp(&bytes[12], "IHDR", 4) != 0) {
        return HeaderRead::NotPng;
    }
    const std::uint32_t width = bigEndian32(&bytes[16]);
    const std::uint32_t height = bigEndian32(&bytes[20]);
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        return HeaderRead::NotPng;
    }
    if (!pictureSizeAllowed(width, height)) {
        out = {static_cast<float>(width), static_cast<float>(height)};
        return HeaderRead::TooLarge;
    }
    out = {static_cast<float>(width), static_cast<float>(height)};
    return HeaderRead::Ok;
}

}  // namespace

bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

bool readPngSize(const std::string& path, SizeF& out) {
    int error = 0;
    SizeF size;
    if (readHeader(path, size, error) != HeaderRead::Ok) {
        return false;
    }
    out = size;
    return true;
}

Assets& Assets::instance() {
    static Assets assets;
    return assets;
}

void Assets::setRoot(std::string folder) {
    root_ = std::move(folder);
    // The same names may now mean other files.
    cache_.clear();
}

std::string Assets::pathOf(std::string_view name) const {
    if (root_.empty()) {
        return std::string(name);
    }
    std::string path = root_;
    path += '/';
    path += name;
    return path;
}

SizeF Assets::pictureSize(const std::string& name) {
    return lookup(name).size;
}

bool Assets::pictureIsReadable(const std::string& name) {
    return lookup(name).readable;
}

void Assets::clearCache() {
    cache_.clear();
}

const Assets::Entry& Assets::lookup(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) {
        return it->second;
    }
    ++headerReads_;
    const std::string path = pathOf(name);
    Entry entry{kFallbackPictureSize, false};
    int error = 0;
    switch (readHeader(path, entry.size, error)) {
        case HeaderRead::Ok:
            entry.readable = true;
            break;
        case HeaderRead::Unreadable:
            logWarning("picture \"%s\" cannot be read (%s: %s); using %gx%g instead", name.c_str(),
                       path.c_str(), std::strerror(error),
                       static_cast<double>(kFallbackPictureSize.width),
                       static_cast<double>(kFallbackPictureSize.height));
            break;
        case HeaderRead::NotPng:
            logWarning("picture \"%s\" is not a PNG file (%s); using %gx%g instead", name.c_str(),
                       path.c_str(), static_cast<double>(kFallbackPictureSize.width),
                       static_cast<double>(kFallbackPictureSize.height));
            break;
        case HeaderRead::TooLarge:
            // Decoding it would take gigabytes; the box must not take the header's word either.
            logWarning(
                "picture \"%s\" is too large (%.0f x %.0f; at most %u per side and %llu "
                "pixels); it is not drawn",
                name.c_str(), static_cast<double>(entry.size.width),
                static_cast<double>(entry.size.height), kMaxPictureSide,
                static_cast<unsigned long long>(kMaxPicturePixels));
            entry.size = kFallbackPictureSize;
            break;
    }
    return cache_.emplace(name, entry).first->second;
}

}  // namespace engine
