// PNG pictures decoded by libpng straight into SDL surfaces, once per file when a node starts
// using it. libpng's own messages stay quiet: each bad file gets one line from us instead.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/sdl/handles.h"

namespace engine::sdl {

class SurfacePixels final : public PicturePixels {
  public:
    explicit SurfacePixels(SurfacePtr surface) : surface_(std::move(surface)) {}
    SDL_Surface* surface() const { return surface_.get(); }

  private:
    SurfacePtr surface_;
};

class PngDecoder final : public PictureDecoder {
  public:
    std::shared_ptr<PicturePixels> decode(const std::string& name,
                                          const std::string& path) override;
};

// Decodes one PNG file into a 32-bit surface with alpha; nullptr, with one log line naming
// `name`, when it cannot be decoded or is too large.
SurfacePtr decodePng(const std::string& name, const std::string& path);

}  // namespace engine::sdl
