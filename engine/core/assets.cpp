// Asset folder and picture sizes read from PNG headers, cached per file name.
#include "engine/core/assets.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/file_read.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Signature (8 bytes), then the first chunk: length (4), type (4), width (4), height (4).
constexpr std::size_t kHeaderBytes = 24;
constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                        0x0D, 0x0A, 0x1A, 0x0A};
// Of the 13 data bytes only the first eight, width and height, are read, which is why 24 bytes of
// the file are enough.
constexpr std::uint32_t kIhdrLength = 13;
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFFu;

enum class HeaderRead { Ok, Unreadable, NotPng, TooLarge };

// Each byte is widened to 32 unsigned bits before its shift, since a byte of 0x80 or more shifted
// by 24 would not fit a signed int. The bytes 0, 0, 1, 0 give 256.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Writes `out` for Ok and TooLarge and leaves it alone otherwise; lookup() relies on that to keep
// its fallback size. `problem` is filled for Unreadable only.
HeaderRead readHeader(const std::string& path, SizeF& out, std::string& problem) {
    problem.clear();
    OpenedFile opened = openRegularFile(path);
    if (!opened.file) {
        problem = std::move(opened.problem);
        return HeaderRead::Unreadable;
    }
    std::array<unsigned char, kHeaderBytes> bytes{};
    const long long got = readFully(opened.file.get(), bytes.data(), bytes.size());
    if (got < 0) {
        problem = std::strerror(errno);
        return HeaderRead::Unreadable;
    }
    // A file of fewer than 24 bytes was read without error but cannot hold the header, so it
    // counts as not a PNG rather than unreadable.
    if (static_cast<std::size_t>(got) != bytes.size()) {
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
        // The refused size is still handed out, so that the warning in lookup() can name it.
        out = {static_cast<float>(width), static_cast<float>(height)};
        return HeaderRead::TooLarge;
    }
    out = {static_cast<float>(width), static_cast<float>(height)};
    return HeaderRead::Ok;
}

}  // namespace

// Four bytes a pixel, multiplied in 64 bits: 1024 x 512 gives 2097152. hold() adds this figure and
// letGo() subtracts it, so both must see the same size.
std::uint64_t pictureBytes(SizeF size) {
    return static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) * 4;
}

// The sides are tested before the product, so the multiplication runs only on sides already within
// their limit.
bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// Reads into a local first, because readHeader() also writes a size for a picture that is too
// large; `out` changes only on success.
bool readPngSize(const std::string& path, SizeF& out) {
    std::string problem;
    SizeF size;
    if (readHeader(path, size, problem) != HeaderRead::Ok) {
        return false;
    }
    out = size;
    return true;
}

void Assets::setRoot(std::string folder) {
    root_ = std::move(folder);
    // The same names may now mean other files.
    clearCache();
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

// Gives the fallback size for a picture that cannot be used. The answer can change later: hold()
// puts the fallback in place of the real size when the budget refuses the picture.
SizeF Assets::pictureSize(const std::string& name) {
    return lookup(name).size;
}

bool Assets::pictureIsReadable(const std::string& name) {
    return lookup(name).readable;
}

// The new generation makes every PictureUse taken earlier stale, so its release will not lower the
// count of an entry made afterwards. Pixels that others still share live on until their last owner
// lets go.
void Assets::clearCache() {
    cache_.clear();
    heldBytes_ = 0;
    ++generation_;
    ++pixelReleases_;
}

// Pixels and failures belong to the decoder that made them, so both are dropped, while entries
// keep their sizes and use counts. A picture in use stays counted against the budget even without
// pixels; an unused one gives its bytes back.
void Assets::setPictureDecoder(PictureDecoder* decoder) {
    if (decoder == decoder_) {
        return;
    }
    decoder_ = decoder;
    for (auto& [name, entry] : cache_) {
        entry.pixels.reset();
        entry.decodeFailed = false;
        if (entry.users == 0) {
            letGo(entry);
        }
    }
    ++pixelReleases_;
}

// hold() comes last in the condition because it has effects: it reserves bytes or turns the entry
// into a fallback. It must run only when a decode would really follow.
void Assets::decode(const std::string& name, Entry& entry) {
    if (decoder_ == nullptr || !entry.readable || entry.decodeFailed || entry.pixels ||
        !hold(name, entry)) {
        return;
    }
    ++decodes_;
    entry.pixels = decoder_->decode(name, pathOf(name));
    // Said once by the decoder; not tried again until the cache is cleared.
    entry.decodeFailed = !entry.pixels;
}

// Null for an empty name, without a decoder, or for a picture that is unreadable, refused or
// failed. Asking does not count as a use, so pixels fetched without an acquire() go at the next
// releaseUnusedPictures().
std::shared_ptr<PicturePixels> Assets::pixels(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    Entry& entry = lookup(name);
    decode(name, entry);
    return entry.pixels;
}

void Assets::finishDecoding() {
    if (decoder_ != nullptr) {
        decoder_->finishPending();
    }
}

bool Assets::advanceDecoding() {
    // Without a decoder nothing can be pending, so the answer is true at once.
    return decoder_ == nullptr || decoder_->advancePending();
}

// Drops pixels but keeps the entries, so a picture used again needs no second header read. The
// failure has to be asked for before the pixels are reset.
void Assets::releaseUnusedPictures() {
    bool dropped = false;
    for (auto& [name, entry] : cache_) {
        if (entry.users == 0 && entry.pixels) {
            // A damaged file fails again at every try, after allocating all its header claims.
            entry.decodeFailed = entry.pixels->failed();
            entry.pixels.reset();
            letGo(entry);
            dropped = true;
        }
    }
    if (dropped) {
        ++pixelReleases_;
    }
}

std::size_t Assets::decodedPictureCount() const {
    std::size_t n = 0;
    for (const auto& [name, entry] : cache_) {
        n += entry.pixels ? 1 : 0;
    }
    return n;
}

std::size_t Assets::usesOf(const std::string& name) const {
    // Searches the cache directly instead of through lookup(), so that asking neither reads a file
    // nor adds an entry.
    const auto it = cache_.find(name);
    return it == cache_.end() ? 0 : it->second.users;
}

void Assets::acquire(const std::string& name) {
    Entry& entry = lookup(name);
    // Counted even when the picture is unreadable or about to be refused, so that each release()
    // has a use to match.
    ++entry.users;
    // Counted from its first use, drawn or not, so that every host refuses the same pictures.
    if (entry.readable && hold(name, entry) && decodeOnUse_) {
        decode(name, entry);
    }
}

void Assets::release(const std::string& name) {
    // An unknown name or a count already at zero is ignored, which keeps the unsigned count from
    // wrapping. When the last use goes but pixels remain, the bytes stay held: the pixels still
    // take memory, and a new use finds them ready.
    if (auto it = cache_.find(name); it != cache_.end() && it->second.users > 0) {
        Entry& entry = it->second;
        if (--entry.users == 0 && !entry.pixels) {
            letGo(entry);
        }
    }
}

bool Assets::hold(const std::string& name, Entry& entry) {
    if (entry.held) {
        return true;
    }
    const std::uint64_t bytes = pictureBytes(entry.size);
    // Written as a subtraction so that no sum can overflow; the first test ensures that `budget_ -
    // bytes` does not wrap. With a budget of 100 and 70 held, a picture of 30 just fits, and one
    // of 40 is refused because 70 is more than 60.
    if (bytes > budget_ || heldBytes_ > budget_ - bytes) {
        // As if the file were missing: nodes made from now on get the fallback box.
        logWarning(
            "picture \"%s\" (%.0f x %.0f) would pass the %s of decoded pictures held at once; "
            "using %gx%g instead",
            name.c_str(), static_cast<double>(entry.size.width),
            static_cast<double>(entry.size.height), byteCount(budget_).c_str(),
            static_cast<double>(kFallbackPictureSize.width),
            static_cast<double>(kFallbackPictureSize.height));
        // The refusal lasts until the cache is cleared, even if room comes free earlier. The size
        // may be replaced here because the entry is not held, so nothing was added for the old
        // one.
        entry.readable = false;
        entry.size = kFallbackPictureSize;
        return false;
    }
    entry.held = true;
    heldBytes_ += bytes;
    return true;
}

// Does nothing for an entry that is not held, so callers need not check. The size must not change
// while an entry is held, or the total would drift.
void Assets::letGo(Entry& entry) {
    if (entry.held) {
        entry.held = false;
        heldBytes_ -= pictureBytes(entry.size);
    }
}

// --- picture use ----------------------------------------------------------------------------

PictureUse::PictureUse(const std::string& name) : name_(name) {
    // An empty name stands for no picture and takes no use. The generation is kept to tell later
    // whether this use still counts.
    if (!name_.empty()) {
        Assets& assets = Assets::instance();
        assets.acquire(name_);
        generation_ = assets.generation_;
    }
}

PictureUse::~PictureUse() {
    release();
}

PictureUse::PictureUse(PictureUse&& other) noexcept
    : name_(std::move(other.name_)), generation_(other.generation_) {
    // A moved-from string may keep its text, so it is cleared; otherwise both objects would
    // release the one use.
    other.name_.clear();
    other.generation_ = 0;
}

PictureUse& PictureUse::operator=(PictureUse&& other) noexcept {
    // Moving onto itself must be skipped, as release() would give up the very use being moved.
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        generation_ = other.generation_;
        other.name_.clear();
        other.generation_ = 0;
    }
    return *this;
}

void PictureUse::release() {
    // A use from before the cache was cleared counts for nothing now.
    if (!name_.empty() && generation_ == Assets::instance().generation_) {
        Assets::instance().release(name_);
    }
    // With the name cleared, a second release() does nothing, so the destructor may follow an
    // earlier call.
    name_.clear();
    generation_ = 0;
}

// Reads a header once per name and caches failures too, so a bad picture is warned about once, not
// at each use, until clearCache().
Assets::Entry& Assets::lookup(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) {
        return it->second;
    }
    ++headerReads_;
    const std::string path = pathOf(name);
    Entry entry;
    entry.size = kFallbackPictureSize;
    std::string problem;
    switch (readHeader(path, entry.size, problem)) {
        case HeaderRead::Ok:
            entry.readable = true;
            break;
        case HeaderRead::Unreadable:
            logWarning("picture \"%s\" cannot be read (%s: %s); using %gx%g instead", name.c_str(),
                       path.c_str(), problem.c_str(),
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
            // readHeader() overwrote the size with the header's figures, so the fallback has to be
            // put back here, unlike in the other failing cases.
            entry.size = kFallbackPictureSize;
            break;
    }
    return cache_.emplace(name, entry).first->second;
}

}  // namespace engine
