// libpng's simplified reader: errors and warnings come back as text instead of going to stderr.
#include "engine/sdl/picture_decoder.h"

#include <png.h>

#include "engine/core/log.h"
#include "engine/sdl/scene_renderer.h"

namespace engine::sdl {

SurfacePtr decodePng(const std::string& name, const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        logWarning("picture \"%s\" cannot be decoded: %s", name.c_str(), image.message);
        png_image_free(&image);
        return nullptr;
    }
    // The header may have changed since its size was read; the bound holds for the decoder too.
    if (!pictureSizeAllowed(image.width, image.height)) {
        logWarning("picture \"%s\" is too large (%u x %u); it is not drawn", name.c_str(),
                   image.width, image.height);
        png_image_free(&image);
        return nullptr;
    }
    // B, G, R, A bytes: SDL's ARGB8888 on little-endian machines, the renderers' own format.
    image.format = PNG_FORMAT_BGRA;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                                      static_cast<int>(image.height), 32,
                                                      SDL_PIXELFORMAT_BGRA32));
    if (!surface) {
        logWarning("picture \"%s\" cannot be decoded: %s", name.c_str(), SDL_GetError());
        png_image_free(&image);
        return nullptr;
    }
    // The stride counts components, one byte each in this format.
    if (png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr) == 0) {
        logWarning("picture \"%s\" cannot be decoded: %s", name.c_str(), image.message);
        return nullptr;
    }
    if ((image.warning_or_error & PNG_IMAGE_WARNING) != 0) {
        logWarning("picture \"%s\" is damaged (%s); drawn as decoded", name.c_str(), image.message);
    }
    return surface;
}

std::shared_ptr<PicturePixels> PngDecoder::decode(const std::string& name,
                                                  const std::string& path) {
    SurfacePtr surface = decodePng(name, path);
    if (!surface) {
        return nullptr;
    }
    std::shared_ptr<PicturePixels> pixels = std::make_shared<SurfacePixels>(std::move(surface));
    SceneRenderer::pictureDecoded(name, pixels);
    return pixels;
}

}  // namespace engine::sdl
