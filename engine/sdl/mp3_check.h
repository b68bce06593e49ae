// A check of an MP3 file's frames before the mixer gets it. The mixer's MP3 decoder writes a note
// to standard error at every damaged frame, each time the music loops; a file that fails here is
// not handed to it.
#pragma once

#include <string>
#include <string_view>

namespace engine::sdl {

// True when every frame of an MP3 file's bytes follows the one before with a valid header;
// otherwise false and `problem` says what is wrong. Parses headers only (no decoding) and prints
// nothing.
bool mp3FramesAreSound(std::string_view bytes, std::string& problem);

// Whether a file name ends in ".mp3" (any case).
bool isMp3Name(const std::string& name);

}  // namespace engine::sdl
