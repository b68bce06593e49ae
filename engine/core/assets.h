// Asset folder, picture sizes and decoded pictures. A picture's pixel size comes from its PNG
// header, read once per file. A missing or unreadable picture gets one log line and the fallback
// size. Nodes hold a PictureUse on each picture they draw; a back end's decoder turns the file
// into pixels when the first use is taken, so that building a scene decodes and drawing never
// does, and pixels no node uses are dropped once the scene that used them is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/geometry.h"

namespace engine {

// Decoded pixels of one picture, made by a back end; opaque here.
class PicturePixels {
  public:
    virtual ~PicturePixels() = default;
};

class PictureDecoder {
  public:
    virtual ~PictureDecoder() = default;
    // The decoding may go on in the background until finishPending(); a file that cannot be
    // decoded is said in one log line naming it, and then draws nothing.
    virtual std::shared_ptr<PicturePixels> decode(const std::string& name,
                                                  const std::string& path) = 0;
    virtual void finishPending() {}
    // Moves started decodings on without waiting: pictures whose pixels are ready are handed to
    // the drawing side, at most one frame's worth of them. True once none is left unfinished.
    virtual bool advancePending() { return true; }
};

// A node's claim on a picture, by asset name; movable, not copyable.
class PictureUse {
  public:
    PictureUse() = default;
    explicit PictureUse(const std::string& name);
    ~PictureUse();
    PictureUse(PictureUse&& other) noexcept;
    PictureUse& operator=(PictureUse&& other) noexcept;
    PictureUse(const PictureUse&) = delete;
    PictureUse& operator=(const PictureUse&) = delete;

  private:
    void release();
    std::string name_;
    std::uint64_t generation_ = 0;
};

class Assets {
  public:
    static Assets& instance();

    void setRoot(std::string folder);
    const std::string& root() const { return root_; }
    // Path of an asset file name inside the asset folder.
    std::string pathOf(std::string_view name) const;

    static constexpr SizeF kFallbackPictureSize{64.0f, 64.0f};
    // Pixel size of a picture; cached per file name.
    SizeF pictureSize(const std::string& name);
    bool pictureIsReadable(const std::string& name);
    std::size_t headerReads() const { return headerReads_; }
    // Forgets sizes and pixels (uses taken before no longer count).
    void clearCache();

    // Not owned; nullptr drops every decoded picture. Installed by a back end that draws.
    void setPictureDecoder(PictureDecoder* decoder);
    // When set, a picture is decoded as soon as a node starts using it (a window that draws
    // every frame); otherwise on the first pixels() call (screenshots only).
    void setDecodeOnUse(bool eager) { decodeOnUse_ = eager; }
    bool decodesOnUse() const { return decodeOnUse_; }
    // Decoded pixels, decoding now if they are not yet; nullptr for a picture that cannot be
    // drawn (said once) or without a decoder.
    std::shared_ptr<PicturePixels> pixels(const std::string& name);
    // Waits for decodings still running (a scene is built and about to be shown).
    void finishDecoding();
    // Once a frame: moves decodings on without waiting; true once none is unfinished, so that
    // a scene built since can be shown without a stall. Always true without a decoder.
    bool advanceDecoding();
    // Drops the pixels of pictures no live use holds (the screen manager calls it once an old
    // scene is gone).
    void releaseUnusedPictures();
    // Decodings started so far.
    std::size_t pictureDecodes() const { return decodes_; }
    std::size_t decodedPictureCount() const;
    std::size_t usesOf(const std::string& name) const;
    // Bumped whenever pixels are dropped, so that renderers know to drop their textures.
    std::uint64_t pixelReleases() const { return pixelReleases_; }

  private:
    friend class PictureUse;
    struct Entry {
        SizeF size;
        bool readable = false;
        bool decodeFailed = false;
        std::size_t users = 0;
        std::shared_ptr<PicturePixels> pixels;
    };
    Entry& lookup(const std::string& name);
    void decode(const std::string& name, Entry& entry);
    void acquire(const std::string& name);
    void release(const std::string& name);

    std::string root_ = ".";
    std::unordered_map<std::string, Entry> cache_;
    std::size_t headerReads_ = 0;
    PictureDecoder* decoder_ = nullptr;
    bool decodeOnUse_ = false;
    std::size_t decodes_ = 0;
    std::uint64_t generation_ = 1;
    std::uint64_t pixelReleases_ = 0;
};

// Largest picture the engine decodes: beyond this a file costs gigabytes to decode.
constexpr std::uint32_t kMaxPictureSide = 8192;
constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// Reads width and height from a PNG file's IHDR chunk; false when it is not a PNG or its size
// is past the bounds above (`out` is then left alone).
bool readPngSize(const std::string& path, SizeF& out);

}  // namespace engine
