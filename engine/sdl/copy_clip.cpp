// Cutting huge copies to the output, axis by axis.
#include "engine/sdl/copy_clip.h"

#include <algorithm>
#include <cmath>

namespace engine::sdl {
namespace {

// Source pixels [start, start + length) drawn over [to, to + across), mirrored or not, where the
// output is [from, from + out): keeps the ones that reach it.
bool clipAxis(int& start, int& length, float& to, float& across, bool mirrored, float from,
              float out) {
    if (length <= 0 || !(across > 0.0f)) {
        return false;
    }
    const double scale = static_cast<double>(across) / length;  // output pixels a source pixel
    const double shownFrom = std::max(static_cast<double>(from), static_cast<double>(to));
    const double shownTo =
        std::min(static_cast<double>(from) + out, static_cast<double>(to) + across);
    if (shownTo <= shownFrom) {
        return false;
    }
    // Source offsets (from `start`) of the shown part; a mirrored copy runs the other way.
    double first = (shownFrom - to) / scale;
    double last = (shownTo - to) / scale;
    if (mirrored) {
        first = length - (shownTo - to) / scale;
        last = length - (shownFrom - to) / scale;
    }
    const int keptFirst = std::clamp(static_cast<int>(std::floor(first)) - 1, 0, length);
    const int keptLast = std::clamp(static_cast<int>(std::ceil(last)) + 1, 0, length);
    if (keptLast <= keptFirst) {
        return false;
    }
    const int kept = keptLast - keptFirst;
    to = static_cast<float>(to + (mirrored ? length - keptLast : keptFirst) * scale);
    across = static_cast<float>(kept * scale);
    start += keptFirst;
    length = kept;
    return true;
}

}  // namespace

bool clipLargeCopy(SDL_Rect& src, SDL_FRect& dst, int flip, const SDL_FRect& window) {
    if (dst.w <= 2.0f * window.w && dst.h <= 2.0f * window.h) {
        return true;  // the renderer's own way is as cheap
    }
    return clipAxis(src.x, src.w, dst.x, dst.w, (flip & SDL_FLIP_HORIZONTAL) != 0, window.x,
                    window.w) &&
           clipAxis(src.y, src.h, dst.y, dst.h, (flip & SDL_FLIP_VERTICAL) != 0, window.y,
                    window.h);
}

SDL_FRect quarterTurnWindow(SDL_FPoint centre, int width, int height) {
    // Turned back a quarter about the centre (y runs down): a screen point (x, y) comes from
    // (c.x + (y - c.y), c.y - (x - c.x)).
    return {centre.x - centre.y, centre.y + centre.x - static_cast<float>(width),
            static_cast<float>(height), static_cast<float>(width)};
}

}  // namespace engine::sdl
