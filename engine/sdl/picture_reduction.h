// Pictures far larger than the screen are reduced once, as they are decoded: drawing one then
// costs what the screen can show, not what the file holds. Nodes keep the picture's own size
// (boxes, hit tests, dumps); only the texture has fewer pixels, drawn over the same quad.
#pragma once

#include <SDL.h>

#include "engine/core/geometry.h"

namespace engine::sdl {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// No picture is kept larger than this many screens in either direction: enough for one drawn
// at twice its size, or for a smooth reduction when it is drawn smaller.
constexpr int kScreensPerPictureSide = 2;

// The largest picture kept on a screen of `screen` pixels; 0 x 0 (no limit) without a screen.
PixelSize pictureSizeLimit(SizeF screen);

// `picture` itself when it lies within `limit` (or there is no limit); otherwise scaled down to
// fit it, its aspect kept, at least one pixel each way.
PixelSize reducedPictureSize(PixelSize picture, PixelSize limit);

// Each pixel of `out` is the mean of the box of `source` pixels it covers, the colours weighted
// by their opacity, so that the colour of transparent pixels does not bleed in. Both surfaces
// hold 32-bit pixels with the alpha in the fourth byte; `out` is no larger than `source`.
void boxReduce(const SDL_Surface& source, SDL_Surface& out);

}  // namespace engine::sdl
