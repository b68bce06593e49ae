// TrueType fonts opened once per file and size, with a fallback font for missing files.
#pragma once

#include <SDL_ttf.h>

#include <string>

#include "engine/core/geometry.h"
#include "engine/core/label.h"

namespace engine::sdl {

inline constexpr const char* kFallbackFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font for an asset font file at a size (rounded to whole points). A missing or unreadable
// file gets one log line and the fallback; nullptr when neither can be opened.
TTF_Font* fontFor(const std::string& fontFile, float size);
// Closes every font (before TTF_Quit).
void closeFonts();

// Size of the text as the label renderer draws it: one line per '\n', the widest line wins.
SizeF measureText(TTF_Font* font, const std::string& text);

class TrueTypeMeasurer final : public TextMeasurer {
  public:
    SizeF measure(const std::string& text, const std::string& fontFile, float fontSize) override;
};

}  // namespace engine::sdl
