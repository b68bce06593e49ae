// Asset folder and picture sizes. A picture's pixel size comes from its PNG header, read once
// per file. A missing or unreadable picture gets one log line and the fallback size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/geometry.h"

namespace engine {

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
    void clearCache();

  private:
    struct Entry {
        SizeF size;
        bool readable = false;
    };
    const Entry& lookup(const std::string& name);

    std::string root_ = ".";
    std::unordered_map<std::string, Entry> cache_;
    std::size_t headerReads_ = 0;
};

// Largest picture the engine decodes: beyond this a file costs gigabytes to decode.
constexpr std::uint32_t kMaxPictureSide = 8192;
constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// Reads width and height from a PNG file's IHDR chunk; false when it is not a PNG or its size
// is past the bounds above (`out` is then left alone).
bool readPngSize(const std::string& path, SizeF& out);

}  // namespace engine
