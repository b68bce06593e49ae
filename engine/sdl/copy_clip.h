// SDL's software renderer scales a copy whose destination crosses the edge of the output through
// a temporary surface of the whole destination, whatever part of it shows (and turns all of it
// for a quarter turn): a picture drawn far larger than the screen (an 8192 x 8192 button, say)
// costs a quarter of a gigabyte a frame. Such a copy is cut to the source pixels that reach the
// output first, so that it costs what the screen shows.
#pragma once

#include <SDL.h>

namespace engine::sdl {

// For a copy of `src` (texture pixels) over `dst`, mirrored as `flip` (SDL_RendererFlip bits)
// says, where `window` is the output as seen in the frame of `dst` (the output itself for an
// upright copy): when `dst` is more than twice the window in either direction, cuts both to the
// whole source pixels that reach the window (and one more on each side, so that filtering at
// the edge sees the same neighbours), at the same scale and place. False when nothing of the
// copy reaches the output.
bool clipLargeCopy(SDL_Rect& src, SDL_FRect& dst, int flip, const SDL_FRect& window);

// The output of `width` x `height` as seen from a copy centred on `centre` before SDL turns it
// a quarter clockwise about that centre.
SDL_FRect quarterTurnWindow(SDL_FPoint centre, int width, int height);

}  // namespace engine::sdl
