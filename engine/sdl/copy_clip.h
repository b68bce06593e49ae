// SDL's software renderer scales a copy whose destination crosses the edge of the output through
// a temporary surface of the whole destination, whatever part of it shows: a picture drawn far
// larger than the screen (an 8192 x 8192 button, say) costs a quarter of a gigabyte a frame. Such
// a copy is cut to the source pixels that reach the output first, so that it costs the screen.
#pragma once

#include <SDL.h>

namespace engine::sdl {

// For an upright copy of `src` (texture pixels) over `dst` (output pixels), mirrored as `flip`
// (SDL_RendererFlip bits) says, on an output of `width` x `height`: when `dst` is more than twice
// the output in either direction, cuts both to the whole source pixels that reach the output
// (and one more on each side, so that filtering at the output's edge sees the same neighbours),
// at the same scale and place. False when nothing of the copy reaches the output.
bool clipLargeCopy(SDL_Rect& src, SDL_FRect& dst, int flip, int width, int height);

}  // namespace engine::sdl
