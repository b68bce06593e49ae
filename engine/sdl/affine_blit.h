// A turned or sheared picture drawn straight into a software surface. SDL's software renderer
// draws such geometry through a per-pixel triangle rasteriser that costs 20 to 25 ms for one
// covering a 1024 x 768 screen; this draws the same pixels a row span at a time.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace engine::sdl {

// Whether a quad (screen positions, y down) covers enough of a `width` x `height` output to be
// worth drawing here: more than a quarter of it. Small turned pictures stay with SDL.
bool largeTurnedQuad(const SDL_Vertex (&quad)[4], int width, int height);

// Draws triangles 0-1-2 and 0-2-3 of `quad` from `texture` onto `target` as SDL's software
// geometry path does: the same corners (whole pixels), the same covered pixels (pixel centres,
// top-left rule), the same nearest texel and the same blend (colour and alpha modulated by
// `color`, then source over). False, drawing nothing, when a pixel format or a coordinate is
// beyond what it handles (32-bit pixels of 8-bit channels, with or
// without alpha, corners within a million pixels).
bool blitTurnedQuad(SDL_Surface* target, SDL_Surface* texture, const SDL_Vertex (&quad)[4],
                    SDL_Color color);

}  // namespace engine::sdl
