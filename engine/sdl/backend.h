// SDL2 back ends: software and window rendering, TrueType text, audio and screenshots.
#pragma once

#include <string>

#include "engine/core/geometry.h"

namespace engine::sdl {

// Starts SDL's video subsystem (dummy driver is fine) and SDL_ttf for drawing without a
// display; idempotent. False, with one log line, when SDL cannot start.
bool initOffscreen();
// Layout of labels through the real TrueType fonts (falls back to another font, with one log
// line, when a font file is missing).
void installTextMeasurer();
// Draws the current frame of the screen manager (running scene, or both scenes of a running
// transition) in software at the visible size and writes it as a PNG. False on failure, with
// one log line naming the file; `writeError`, when given, gets the errno of a failed write of
// the picture's bytes (0 when nothing was written). A FIFO or a device is written as it is and
// never blocks the caller unless a process reads it; a FIFO whose reader leaves gives EPIPE
// where SIGPIPE is ignored.
bool saveScreenshot(const std::string& pngPath, int* writeError = nullptr);
void shutdown();

}  // namespace engine::sdl
