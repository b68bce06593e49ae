// The software renderer behind saveScreenshot, for tests and benchmarks that read pixels back.
#pragma once

#include <SDL.h>

namespace engine::sdl {

class SceneRenderer;

// The shared software renderer on a surface of this size (made again when the size changes);
// nullptr, with one log line, when SDL cannot provide one.
SceneRenderer* offscreenRenderer(int width, int height);
// Draws the current frame at the visible size; the surface stays valid until the next call or
// shutdown(). nullptr on failure.
SDL_Surface* renderOffscreenFrame();
SDL_Surface* offscreenSurface();
// After the asset folder changed: pictures are loaded again on the next draw.
void dropOffscreenTextures();

}  // namespace engine::sdl
