// Font cache and TrueType text measurement.
#include "engine/sdl/fonts.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "engine/core/assets.h"
#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/sdl/handles.h"

namespace engine::sdl {
namespace {

// Kept by the runtime, so that its reset (between tests, at shutdown) forgets what was reported.
struct FontCache final : Runtime::State {
    // Each file's bytes, read once and kept for as long as a font made from them is open
    // (declared first, so destroyed last); null for a file that could not be read.
    std::map<std::string, std::unique_ptr<const std::string>> files;
    // Keyed by resolved path and point size; a null entry remembers a file that failed.
    std::map<std::pair<std::string, int>, FontPtr> fonts;
    std::set<std::string> reported;

    void reset() override {
        fonts.clear();
        files.clear();
        reported.clear();
    }
};

FontCache& cache() {
    return Runtime::instance().state<FontCache>();
}

bool ensureTtf() {
    if (TTF_WasInit() > 0) {
        return true;
    }
    if (TTF_Init() != 0) {
        logWarning("cannot start the TrueType renderer: %s", TTF_GetError());
        return false;
    }
    return true;
}

// Far above any real font file.
constexpr std::size_t kMaxFontFileBytes = 64u * 1024 * 1024;

// Read as every asset is, so that a FIFO or a device in a font's place cannot block.
const std::string* fontBytes(const std::string& path) {
    auto& files = cache().files;
    auto it = files.find(path);
    if (it == files.end()) {
        FileContents file = readRegularFile(path, kMaxFontFileBytes);
        it = files
                 .emplace(path, file.ok ? std::make_unique<const std::string>(std::move(file.bytes))
                                        : nullptr)
                 .first;
    }
    return it->second.get();
}

TTF_Font* open(const std::string& path, int points) {
    auto& fonts = cache().fonts;
    const auto key = std::make_pair(path, points);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        FontPtr font;
        if (const std::string* bytes = fontBytes(path)) {
            SDL_RWops* stream = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
            if (stream != nullptr) {
                font.reset(TTF_OpenFontRW(stream, 1, points));
            }
        }
        it = fonts.emplace(key, std::move(font)).first;
    }
    return it->second.get();
}

}  // namespace

TTF_Font* fontFor(const std::string& fontFile, float size) {
    if (!ensureTtf()) {
        return nullptr;
    }
    const int points = std::max(1, static_cast<int>(std::lround(size)));
    FontCache& c = cache();
    if (!fontFile.empty()) {
        if (TTF_Font* f = open(Assets::instance().pathOf(fontFile), points)) {
            return f;
        }
    }
    TTF_Font* fallback = open(kFallbackFontPath, points);
    if (c.reported.insert(fontFile).second) {
        if (fallback != nullptr) {
            logWarning("font \"%s\" is missing or unreadable; using DejaVuSans", fontFile.c_str());
        } else {
            logWarning("font \"%s\" is missing or unreadable and so is %s; text is not drawn",
                       fontFile.c_str(), kFallbackFontPath);
        }
    }
    return fallback;
}

void closeFonts() {
    cache().reset();
}

SizeF measureText(TTF_Font* font, const std::string& text) {
    int lines = 0;
    int widest = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        int w = 0;
        int h = 0;
        if (!line.empty() && TTF_SizeUTF8(font, line.c_str(), &w, &h) == 0) {
            widest = std::max(widest, w);
        }
        ++lines;
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    const int height = lines == 1 ? TTF_FontHeight(font)
                                  : (lines - 1) * TTF_FontLineSkip(font) + TTF_FontHeight(font);
    return {static_cast<float>(widest), static_cast<float>(height)};
}

SizeF TrueTypeMeasurer::measure(const std::string& text, const std::string& fontFile,
                                float fontSize) {
    TTF_Font* font = fontFor(fontFile, fontSize);
    if (font == nullptr) {
        return estimateTextSize(text, fontSize);
    }
    return measureText(font, text);
}

}  // namespace engine::sdl
