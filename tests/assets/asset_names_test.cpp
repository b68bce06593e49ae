// The placeholder pack holds every asset file the game names, and each one loads.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/tables/level_data.h"

namespace {

// Builds one flat list of asset file names from the level data table and a fixed table of further
// names, then checks the files of the asset directory against it. One test looks up each name on
// disk and in the pack's manifest; others filter the list by file ending and open the matches with
// the library for that kind of file. The corner and centre check on shaped pictures uses its own
// literal names instead. Sound loading needs an open audio device, so it runs in a fixture that
// skips the test when there is none.
const std::filesystem::path kAssetDir = HO_ASSET_DIR;

// With count left at 0 the name is taken literally and never passes through a format call.
// Otherwise it is a printf pattern that must hold exactly one "%d": {"ladderpart%d.png", 6} yields
// ladderpart1.png to ladderpart6.png.
struct AssetName {
    const char* name;
    int count = 0;  // a "%d" name stands for the names with 1 .. count
};

// Every asset file the game names: its screens and panels, the level data table and the puzzle
// item table. Keep this the one list of names.
const AssetName kGameAssetNames[] = {
    // Loading screen, main menu, level select.
    {"mainBg.png"},
    {"loading_landscape.png"},
    {"Loadinddot.png"},
    {"Loadindbar_1.png"},
    {"Loadindbar_2.png"},
    {"Morvane.png"},
    {"Ship.png"},
    {"Brannick.png"},
    {"Play.png"},
    {"Wheel.png"},
    {"Sound.png"},
    {"Mute.png"},
    {"Small_Wheel.png"},
    {"mainMore.png"},
    {"mainparticle.plist"},
    {"levelscreenBg.png"},
    {"levelscreenNExt.png"},
    {"levelscreenPrevious.png"},
    {"Level-Screen.png"},
    {"levelscreen%d.png", 10},
    {"levelscreenLock.png"},
    {"levelscreen.plist"},
    // Level scenes: the frame and the buttons (the rows' names come from the level data table).
    {"Top-Panal.png"},
    {"Bottom_Panal.png"},
    {"Pause.png"},
    {"Hint.png"},
    // Panels.
    {"pauseBg.png"},
    {"Paused.png"},
    {"Resume.png"},
    {"Restart.png"},
    {"Home.png"},
    {"goBg.png"},
    {"Gameover.png"},
    {"outBg.png"},
    {"outHome.png"},
    {"levelclearBG.png"},
    {"levelclearLevel-Clear.png"},
    {"levelclearScore.png"},
    {"levelclearStar-Outline.png"},
    {"levelclearStar.png"},
    {"levelclearHome.png"},
    {"levelclearRestart.png"},
    {"levelclearNext.png"},
    // Puzzle scene and the puzzle item table.
    {"puzzleBg.png"},
    {"CloseNormal.png"},
    {"complete1.plist"},
    {"level1Outline.png"},
    {"Ladder.png"},
    {"ladderpart%d.png", 6},
    {"hammerOutline.png"},
    {"Hammer.png"},
    {"hammerpart%d.png", 8},
    {"penOutluine.png"},
    {"Pen.png"},
    {"penpart%d.png", 6},
    {"cardOutline.png"},
    {"Card.png"},
    {"cardpart%d.png", 8},
    {"gogglesOUtline.png"},
    {"Goggles.png"},
    {"goglespart%d.png", 8},
    {"binocularoutline.png"},
    {"Binocular.png"},
    {"binocular%d.png", 10},
    {"paperOutline.png"},
    {"Paper.png"},
    {"paper%d.png", 7},
    {"timerOutline.png"},
    {"Timer.png"},
    {"timerpart%d.png", 7},
    {"cupOutline.png"},
    {"Cup.png"},
    {"cuppart%d.png", 8},
    {"helmetOutline.png"},
    {"Helmet.png"},
    {"helmetpart%d.png", 7},
    // Sounds and fonts.
    {"bg.mp3"},
    {"button-28.mp3"},
    {"button-09.mp3"},
    {"button-16.mp3"},
    {"button-19.mp3"},
    {"button-3 (1).mp3"},
    {"beep9.mp3"},
    {"nautical005.mp3"},
    {"Level fail.mp3"},
    {"Right_object_found_3.mp3"},
    {"Correct_tap1.wav"},
    {"Level_Finish.wav"},
    {"fonts/Marker Felt.ttf"},
    {"fonts/arial.ttf"},
};

// Each level row adds three single names plus a scene object and a panel icon for every object
// index, then the fixed table is expanded. Duplicates are kept, so a file named twice is simply
// checked twice.
std::vector<std::string> gameAssetNames() {
    std::vector<std::string> names;
    for (const game::LevelData& row : game::kLevelData) {
        names.emplace_back(row.backgroundFile);
        names.emplace_back(row.decorationFile);
        names.emplace_back(row.hintParticleFile);
        // Object numbers start at 1, as sceneObjectFile and panelIconFile are called with 1-based
        // indexes.
        for (int i = 1; i <= game::kObjectsPerLevel; ++i) {
            names.push_back(game::sceneObjectFile(row, i));
            names.push_back(game::panelIconFile(row, i));
        }
    }
    for (const AssetName& entry : kGameAssetNames) {
        if (entry.count == 0) {
            names.emplace_back(entry.name);
            continue;
        }
        for (int i = 1; i <= entry.count; ++i) {
            char buffer[128];
            // The table entry itself is the format string. snprintf cuts a result longer than 127
            // characters, so a longer pattern would need a bigger buffer.
            std::snprintf(buffer, sizeof buffer, entry.name, i);
            names.emplace_back(buffer);
        }
    }
    return names;
}

// Matching is case-sensitive, and the full list is rebuilt on every call. A file type that no test
// asks for here gets only the existence, size and manifest checks.
std::vector<std::string> namesEndingIn(const std::string& suffix) {
    std::vector<std::string> out;
    for (const std::string& name : gameAssetNames()) {
        // The length test must come first: the sizes are unsigned, so the subtraction would wrap
        // for a name shorter than the suffix and compare would throw. For "bg.mp3" and ".mp3", 6 -
        // 4 = 2, and the four characters from index 2 match.
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(name);
        }
    }
    return out;
}

// Names may carry a subfolder, as "fonts/arial.ttf" does, and are joined to the asset directory
// unchanged.
std::string pathOf(const std::string& name) {
    return (kAssetDir / name).string();
}

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Returns null when the load or the conversion fails and leaves reporting to the caller. The
// deleter is a function pointer, so it has to be given even with a null surface. The surface first
// loaded is freed on return, once the converted copy exists.
Surface loadRgba(const std::string& name) {
    Surface loaded(IMG_Load(pathOf(name).c_str()), &SDL_FreeSurface);
    if (!loaded) {
        return {nullptr, &SDL_FreeSurface};
    }
    // RGBA32 stores the bytes as R, G, B, A in memory on any byte order, which is what lets
    // alphaAt read a fixed offset.
    return {SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface};
}

// Expects a surface from loadRgba and coordinates inside it; nothing is range-checked. Rows are
// stepped by pitch, which counts bytes and may include padding. With a pitch of 40, pixel (2, 1)
// has its alpha at byte 40 + 8 + 3 = 51.
std::uint8_t alphaAt(const SDL_Surface* s, int x, int y) {
    return static_cast<const std::uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3];
}

TEST(AssetPack, HoldsEveryFileTheGameNames) {
    std::set<std::string> manifest;
    std::ifstream list(kAssetDir / "manifest.txt");
    // Lines are stored whole, so an entry must equal the name exactly, subfolder and spaces
    // included. If the manifest can't be opened the set stays empty and every name fails its
    // lookup.
    for (std::string line; std::getline(list, line);) {
        manifest.insert(line);
    }
    for (const std::string& name : gameAssetNames()) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = kAssetDir / name;
        // Fatal because file_size below throws for a path that doesn't exist.
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_GT(std::filesystem::file_size(path), 0u);
        // Checked in one direction only: a manifest line that the game doesn't name goes
        // unnoticed.
        EXPECT_EQ(manifest.count(name), 1u);
    }
}

TEST(AssetPack, PicturesLoad) {
    for (const std::string& name : namesEndingIn(".png")) {
        SCOPED_TRACE(name);
        const Surface picture = loadRgba(name);
        ASSERT_NE(picture, nullptr) << IMG_GetError();
        EXPECT_GT(picture->w, 0);
        EXPECT_GT(picture->h, 0);
    }
}

// Objects, icons and buttons are shapes on a clear ground, so their boxes show no rectangle.
TEST(AssetPack, ShapedPicturesAreClearOutsideTheirShape) {
    std::vector<std::string> shaped = {"Pause.png",          "Hint.png",
                                       "Play.png",           "Sound.png",
                                       "Mute.png",           "Wheel.png",
                                       "Small_Wheel.png",    "mainMore.png",
                                       "Resume.png",         "Restart.png",
                                       "Home.png",           "outHome.png",
                                       "levelclearStar.png", "levelclearStar-Outline.png",
                                       "levelclearHome.png", "levelclearNext.png",
                                       "CloseNormal.png",    "levelscreenNExt.png"};
    // Four patterns with ten numbers each add 40 names to the 18 above. They are spelled out here
    // rather than read from the level table, so a rename there has to be repeated here.
    for (const char* pattern : {"level1_small%d.png", "Level1_big_%d.png", "level6bigobject%d.png",
                                "level10smallobj%d.png"}) {
        for (int i = 1; i <= 10; ++i) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, pattern, i);
            shaped.emplace_back(buffer);
        }
    }
    for (const std::string& name : shaped) {
        SCOPED_TRACE(name);
        const Surface picture = loadRgba(name);
        ASSERT_NE(picture, nullptr);
        // These are the last column and row, not the size: a picture 200 pixels wide has its right
        // corners at x = 199.
        const int w = picture->w - 1;
        const int h = picture->h - 1;
        EXPECT_EQ(alphaAt(picture.get(), 0, 0), 0);
        EXPECT_EQ(alphaAt(picture.get(), w, 0), 0);
        EXPECT_EQ(alphaAt(picture.get(), 0, h), 0);
        EXPECT_EQ(alphaAt(picture.get(), w, h), 0);
        // Without this a wholly transparent picture would pass the four corner checks. It also
        // means that each listed picture needs something visible at its centre.
        EXPECT_GT(alphaAt(picture.get(), picture->w / 2, picture->h / 2), 0);
    }
}

TEST(AssetPack, FontsOpen) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    for (const std::string& name : namesEndingIn(".ttf")) {
        SCOPED_TRACE(name);
        TTF_Font* font = TTF_OpenFont(pathOf(name).c_str(), 30);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        int w = 0;
        int h = 0;
        // Measures the text without drawing it; a width above zero shows that the font gives these
        // characters some advance.
        EXPECT_EQ(TTF_SizeUTF8(font, "SCORE : 00", &w, &h), 0);
        EXPECT_GT(w, 0);
        // Fonts have to be closed before TTF_Quit shuts the library down.
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

// The particle reader takes exactly these keys; emissionRate may be left out.
TEST(AssetPack, ParticleFilesAreDictionaryPlistsWithEveryEmitterKey) {
    const char* numberKeys[] = {"maxParticles",
                                "duration",
                                "particleLifespan",
                                "particleLifespanVariance",
                                "angle",
                                "angleVariance",
                                "speed",
                                "speedVariance",
                                "gravityx",
                                "gravityy",
                                "startColorRed",
                                "startColorGreen",
                                "startColorBlue",
                                "startColorAlpha",
                                "startColorVarianceRed",
                                "startColorVarianceGreen",
                                "startColorVarianceBlue",
                                "startColorVarianceAlpha",
                                "finishColorRed",
                                "finishColorGreen",
                                "finishColorBlue",
                                "finishColorAlpha",
                                "finishColorVarianceRed",
                                "finishColorVarianceGreen",
                                "finishColorVarianceBlue",
                                "finishColorVarianceAlpha",
                                "startParticleSize",
                                "startParticleSizeVariance",
                                "finishParticleSize",
                                "finishParticleSizeVariance",
                                "sourcePositionVariancex",
                                "sourcePositionVariancey"};
    // Element names accepted directly under the dictionary; a date or data element, for instance,
    // fails the last loop.
    const std::set<std::string> allowed = {"dict", "key",  "string", "integer",
                                           "real", "true", "false",  "array"};
    for (const std::string& name : namesEndingIn(".plist")) {
        SCOPED_TRACE(name);
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_file(pathOf(name).c_str());
        ASSERT_TRUE(parsed) << parsed.description();
        // A missing plist element gives an empty node here, whose name is "", so the next check
        // fails cleanly instead of crashing.
        const pugi::xml_node dict = doc.child("plist").first_child();
        ASSERT_STREQ(dict.name(), "dict");
        std::map<std::string, pugi::xml_node> values;
        // A plist dictionary is a flat run of key and value elements, so each value is the sibling
        // right after its key. For a speed key followed by a real element, values["speed"] is that
        // real node. A repeated key keeps its last value.
        for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
            values[key.text().get()] = key.next_sibling();
        }
        for (const char* key : numberKeys) {
            SCOPED_TRACE(key);
            // Has to precede the lookup below, because operator[] would insert an empty node for a
            // missing key.
            ASSERT_EQ(values.count(key), 1u);
            const std::string type = values[key].name();
            EXPECT_TRUE(type == "real" || type == "integer") << type;
        }
        ASSERT_EQ(values.count("blendAdditive"), 1u);
        // A plist boolean is the element itself, true or false, so its name is compared and not
        // its text.
        const std::string blend = values["blendAdditive"].name();
        EXPECT_TRUE(blend == "true" || blend == "false") << blend;
        ASSERT_EQ(values.count("textureFileName"), 1u);
        EXPECT_STREQ(values["textureFileName"].name(), "string");
        // as_int gives 0 for text that isn't a number, so that fails here as well.
        EXPECT_GT(values["maxParticles"].text().as_int(), 0);
        for (pugi::xml_node node : dict.children()) {
            EXPECT_EQ(allowed.count(node.name()), 1u) << node.name();
        }
    }
}

// Opens the audio device before the test and closes it afterwards. Chunks can only be loaded while
// the device is open, since the mixer converts them to its output format.
class AssetSounds : public testing::Test {
  protected:
    void SetUp() override {
        // The dummy driver unless the environment names another one.
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            GTEST_SKIP() << "no audio: " << SDL_GetError();
        }
        Mix_Init(MIX_INIT_MP3);
        // On failure the two earlier steps are undone here, because opened_ is still false and
        // TearDown will then do nothing.
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            GTEST_SKIP() << "no audio device: " << Mix_GetError();
        }
        opened_ = true;
    }
    // Runs even after a skipped SetUp or a failed assertion, hence the flag. Shutdown goes in the
    // reverse order of setup.
    void TearDown() override {
        if (opened_) {
            Mix_CloseAudio();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    bool opened_ = false;
};

TEST_F(AssetSounds, EffectsLoadAsChunksAndTheMusicAsMusic) {
    std::vector<std::string> sounds = namesEndingIn(".mp3");
    for (const std::string& wav : namesEndingIn(".wav")) {
        sounds.push_back(wav);
    }
    for (const std::string& name : sounds) {
        SCOPED_TRACE(name);
        // The one track loaded through the music interface; all other sounds are decoded whole
        // into memory as chunks.
        if (name == "bg.mp3") {
            Mix_Music* music = Mix_LoadMUS(pathOf(name).c_str());
            ASSERT_NE(music, nullptr) << Mix_GetError();
            // A loop for the menus and levels, not a blip.
            EXPECT_GT(Mix_MusicDuration(music), 5.0);
            Mix_FreeMusic(music);
            continue;
        }
        // Despite its name, Mix_LoadWAV also decodes the MP3 effects.
        Mix_Chunk* chunk = Mix_LoadWAV(pathOf(name).c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        // alen is the decoded length in bytes, so this catches a file that opens but holds no
        // sound data.
        EXPECT_GT(chunk->alen, 0u);
        Mix_FreeChunk(chunk);
    }
}

}  // namespace
