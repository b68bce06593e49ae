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
    // True once the decoding is known to have failed (said once by the decoder): the picture
    // has nothing to draw, and decoding it again would fail the same way.
    virtual bool failed() const { return false; }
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
    // scene is gone). A picture whose decoding failed is remembered: it is not decoded again
    // until the cache is cleared (a new asset folder).
    void releaseUnusedPictures();
    // Decodings started so far.
    std::size_t pictureDecodes() const { return decodes_; }
    std::size_t decodedPictureCount() const;
    std::size_t usesOf(const std::string& name) const;
    // Bumped whenever the cache is cleared (a new asset folder): what was said about a picture
    // may be said again after it.
    std::uint64_t cacheGeneration() const { return generation_; }
    // Bumped whenever pixels are dropped, so that renderers know to drop their textures.
    std::uint64_t pixelReleases() const { return pixelReleases_; }

    // Bytes of decoded pictures (width x height x 4) that may be held at once: the pictures
    // live nodes use, and pixels not yet dropped. A picture that would pass it is refused with
    // one line and is from then on a missing picture (until the cache is cleared); pictures no
    // longer held give their bytes back. Half a gigabyte, since a renderer may keep a texture of
    // the same size beside each picture: about 1 GiB of pictures in all.
    static constexpr std::uint64_t kPictureBudget = 512ull << 20;
    std::uint64_t heldPictureBytes() const { return heldBytes_; }
    std::uint64_t pictureBudget() const { return budget_; }
    // For tests, which prove the budget with small pictures; the runtime's reset restores it.
    void setPictureBudgetForTesting(std::uint64_t bytes) { budget_ = bytes; }

  private:
    friend class PictureUse;
    struct Entry {
        SizeF size;
        bool readable = false;
        bool decodeFailed = false;
        bool held = false;  // its bytes count against the budget
        std::size_t users = 0;
        std::shared_ptr<PicturePixels> pixels;
    };
    Entry& lookup(const std::string& name);
    void decode(const std::string& name, Entry& entry);
    void acquire(const std::string& name);
    void release(const std::string& name);
    // Counts the picture against the budget; false (said once) when it does not fit.
    bool hold(const std::string& name, Entry& entry);
    void letGo(Entry& entry);

    std::string root_ = ".";
    std::unordered_map<std::string, Entry> cache_;
    std::size_t headerReads_ = 0;
    PictureDecoder* decoder_ = nullptr;
    bool decodeOnUse_ = false;
    std::size_t decodes_ = 0;
    std::uint64_t generation_ = 1;
    std::uint64_t pixelReleases_ = 0;
    std::uint64_t heldBytes_ = 0;
    std::uint64_t budget_ = kPictureBudget;
};

// Largest picture the engine decodes: beyond this a file costs gigabytes to decode.
constexpr std::uint32_t kMaxPictureSide = 8192;
constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height);
// What a picture of this size costs decoded: 4 bytes a pixel.
std::uint64_t pictureBytes(SizeF size);

// Reads width and height from a PNG file's IHDR chunk; false when it is not a PNG or its size
// is past the bounds above (`out` is then left alone).
bool readPngSize(const std::string& path, SizeF& out);

}  // namespace engine
