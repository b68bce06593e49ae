// Pictures for the render tests: written as PNG files for the asset table to read, and the
// colours read back from a frame.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "engine/sdl/handles.h"

namespace rendertest {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Writes a `width` x `height` picture; `paint` gives the colour of each pixel (row 0 is the top).
inline void writePicture(const std::filesystem::path& path, int width, int height,
                         const std::function<SDL_Color(int x, int y)>& paint) {
    engine::sdl::SurfacePtr s(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const SDL_Color c = paint(x, y);
            const SDL_Rect px{x, y, 1, 1};
            SDL_FillRect(s.get(), &px, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        }
    }
    ASSERT_EQ(IMG_SavePNG(s.get(), path.string().c_str()), 0) << IMG_GetError();
}

}  // namespace rendertest
