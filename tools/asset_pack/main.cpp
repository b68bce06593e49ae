// make-asset-pack OUTDIR: writes the placeholder pictures, sounds, fonts and particle files.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/asset_pack/pack.h"

namespace {

constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The level's top bar centres each caption and its number 64 and 75 design points apart at 30
// points: only a condensed face keeps "SCORE : " clear of "-10" or "100" there.
constexpr const char* kCondensedFont =
    "/usr/share/fonts/opentype/yanone-kaffeesatz/YanoneKaffeesatz-Bold.otf";

struct FontSource {
    const char* path;
    const char* package;
};
constexpr FontSource kFontSources[] = {{kRegularFont, "fonts-dejavu-core"},
                                       {kBoldFont, "fonts-dejavu-core"},
                                       {kCondensedFont, "fonts-yanone-kaffeesatz"}};

int generate(const std::filesystem::path& folder) {
    for (const FontSource& font : kFontSources) {
        if (!std::filesystem::is_regular_file(font.path)) {
            std::fprintf(stderr, "make-asset-pack: font \"%s\" is missing (Debian package %s)\n",
                         font.path, font.package);
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "make-asset-pack: cannot create \"%s\": %s\n", folder.string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    asset_pack::Fonts fonts(kRegularFont, kBoldFont);
    asset_pack::Pack pack(folder, fonts);
    asset_pack::makeMenuPictures(pack);
    asset_pack::makeLevelPictures(pack);
    asset_pack::makePanelPictures(pack);
    asset_pack::makePuzzlePictures(pack);
    asset_pack::makeParticles(pack);
    // The game's two font names get stand-ins from Debian's fonts; the pictures above draw
    // their own words with DejaVu.
    pack.copy("fonts/Marker Felt.ttf", kCondensedFont);
    pack.copy("fonts/arial.ttf", kRegularFont);
    asset_pack::makeSounds(pack);
    pack.writeManifest();
    return pack.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-asset-pack OUTDIR\n");
        return 2;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "make-asset-pack: SDL_ttf does not start: %s\n", TTF_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    const int status = generate(argv[1]);
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
    return status;
}
