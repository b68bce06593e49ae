// The desktop back ends on asset files that are not what they should be: a FIFO in place of a
// picture, a font, an effect or the music returns at once with the line of a missing file, the
// desktop and the headless audio say the same line, and a picture past the decoded-picture
// budget draws nothing.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/sprite.h"
#include "engine/headless/recorders.h"
#include "engine/sdl/audio_player.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/offscreen.h"
#include "engine/sdl/picture_decoder.h"
#include "tests/engine/fifo_guard.h"
#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;

// Keeps the text of each logged message and drops the other two arguments, so the tests can
// compare whole lines.
class Lines : public engine::LogSink {
  public:
    void write(engine::LogPriority, std::string_view, std::string_view text) override {
        // Makes an owned string, because the view's characters need not outlive the call.
        lines.emplace_back(text);
    }
    std::vector<std::string> lines;
};

// Each test gets its own temporary folder as the asset root, and a log sink that starts empty.
class HostileAssets : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The reset comes first, so that the sink and the root set below hold for the test.
        engine::Runtime::instance().reset();
        engine::setLogSink(&log_);
        engine::Assets::instance().setRoot(folder_.path().string());
    }
    // Runs while log_ and folder_ still exist, since members are destroyed after TearDown.
    void TearDown() override { engine::Runtime::instance().reset(); }
    fs::path fifo(const std::string& name) {
        const fs::path path = folder_ / name;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a path.
        EXPECT_TRUE(filetest::makeFifo(path)) << path;
        return path;
    }
    // Gives "(none)" for no line and also for two or more, so a search in the result fails unless
    // exactly one line was logged.
    std::string onlyLine() const { return log_.lines.size() == 1 ? log_.lines[0] : "(none)"; }
    filetest::TempFolder folder_;
    Lines log_;
};

TEST_F(HostileAssets, APictureFifoIsNotDecoded) {
    const fs::path path = fifo("bg.png");
    engine::sdl::DecodedPicture decoded;
    // Opening a FIFO for reading normally waits for a writer, so a plain open in the reader would
    // hang. The reading therefore runs inside the guard.
    EXPECT_TRUE(filetest::returnsDespiteFifo(path, [&] {
        engine::sdl::PngReader reader("bg.png", path.string());
        decoded = reader.finish();
    }));
    EXPECT_EQ(decoded.surface, nullptr);
    EXPECT_EQ(decoded.problem, "picture \"bg.png\" cannot be decoded: not a regular file");
}

TEST_F(HostileAssets, AFontFifoFallsBackWithOneLine) {
    const fs::path path = fifo("font.ttf");
    TTF_Font* font = nullptr;
    EXPECT_TRUE(filetest::returnsDespiteFifo(path, [&] {
        // 20 twice and then 30: neither a repeated size nor a new size of the same font may add a
        // second line.
        for (const float size : {20.0f, 20.0f, 30.0f}) {
            font = engine::sdl::fontFor("font.ttf", size);
        }
    }));
    EXPECT_NE(font, nullptr) << "the fallback font";
    EXPECT_NE(onlyLine().find("font \"font.ttf\" is missing or unreadable"), std::string::npos)
        << onlyLine();
}

TEST_F(HostileAssets, AFontIsOpenedFromItsBytesAtEverySize) {
    // The copied font is the fallback itself, so text widths could not tell the file in the folder
    // from the fallback. The empty log at the end makes that distinction.
    fs::copy_file(engine::sdl::kFallbackFontPath, folder_ / "font.ttf");
    TTF_Font* small = engine::sdl::fontFor("font.ttf", 12.0f);
    TTF_Font* large = engine::sdl::fontFor("font.ttf", 40.0f);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // Different widths for the same word show that the two sizes did not end up sharing one opened
    // font.
    EXPECT_LT(engine::sdl::measureText(small, "Hint").width,
              engine::sdl::measureText(large, "Hint").width);
    EXPECT_TRUE(log_.lines.empty()) << onlyLine();
}

// The same sound files through the desktop's player and the headless one: the same lines.
TEST_F(HostileAssets, SoundsThatCannotBeReadGiveTheSameLineOnTheDesktopAndHeadless) {
    const fs::path effect = fifo("effect.wav");
    const fs::path music = fifo("music.mp3");
    // A directory with a sound's name: the path exists but is no regular file, unlike gone.wav,
    // which does not exist at all.
    fs::create_directory(folder_ / "folder.mp3");
    const std::vector<std::string> effects = {"effect.wav", "gone.wav", "folder.mp3"};

    engine::sdl::MixerAudioPlayer desktop;
    if (!desktop.open()) {
        GTEST_SKIP() << "no audio device: " << onlyLine();
    }
    EXPECT_TRUE(filetest::returnsDespiteFifo(effect, [&] {
        // The second pass asks for the same names again and must add no lines.
        for (int i = 0; i < 2; ++i) {
            for (const std::string& name : effects) {
                EXPECT_EQ(desktop.playEffect(name, false, 1.0f, 0.0f, 1.0f), 0u) << name;
            }
        }
    }));
    EXPECT_TRUE(filetest::returnsDespiteFifo(music, [&] {
        desktop.playBackgroundMusic("music.mp3", true);
        desktop.playBackgroundMusic("music.mp3", true);
    }));
    desktop.close();
    const std::vector<std::string> desktopLines = log_.lines;
    // Three effects and one piece of music, each asked for twice, give 3 + 1 = 4 lines. ASSERT
    // stops the test here, as the indexing below needs that size.
    ASSERT_EQ(desktopLines.size(), 4u);
    EXPECT_EQ(desktopLines[0], "sound \"effect.wav\" cannot be played: not a regular file");
    EXPECT_EQ(desktopLines[3], "music \"music.mp3\" cannot be played: not a regular file");

    std::ostringstream trace;
    std::ostringstream errors;
    {
        // The recorder lives in its own block, so it is gone before its error output is compared.
        // The calls inside go through engine::audio(), not through the recorder object.
        engine::headless::TraceRecorder recorder(trace, errors);
        EXPECT_TRUE(filetest::returnsDespiteFifo(effect, [&] {
            for (int i = 0; i < 2; ++i) {
                for (const std::string& name : effects) {
                    engine::audio().playEffect(name, false, 1.0f, 0.0f, 1.0f);
                }
            }
        }));
        EXPECT_TRUE(filetest::returnsDespiteFifo(music, [&] {
            engine::audio().playBackgroundMusic("music.mp3", true);
            engine::audio().playBackgroundMusic("music.mp3", true);
        }));
    }
    // The desktop's own lines serve as the expectation, each with "warning: " in front and a
    // newline after it. A change of wording on one side alone therefore fails here.
    std::string expected;
    for (const std::string& line : desktopLines) {
        expected += "warning: " + line + "\n";
    }
    EXPECT_EQ(errors.str(), expected);
}

TEST_F(HostileAssets, MusicPlaysFromTheBytesItWasReadFrom) {
    // A real music file from the assets, copied so that the test can delete it while it plays.
    fs::copy_file(fs::path(HO_ASSET_DIR) / "bg.mp3", folder_ / "bg.mp3");
    engine::sdl::MixerAudioPlayer desktop;
    if (!desktop.open()) {
        GTEST_SKIP() << "no audio device: " << onlyLine();
    }
    desktop.playBackgroundMusic("bg.mp3", true);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // The file may go: the music was read whole.
    fs::remove(folder_ / "bg.mp3");
    // Gives the mixer time to go on playing after the file is gone, so that the second check is
    // not answered from the same instant as the first.
    SDL_Delay(50);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    desktop.close();
    EXPECT_TRUE(log_.lines.empty()) << onlyLine();
}

// A picture past the budget draws nothing, as a missing one does, and the one before it draws.
TEST_F(HostileAssets, APicturePastTheBudgetDrawsNothing) {
    ASSERT_TRUE(engine::sdl::initOffscreen());
    engine::Assets::instance().setRoot(folder_.path().string());
    engine::Assets::instance().setDecodeOnUse(true);
    engine::sdl::dropOffscreenTextures();
    for (const char* name : {"first.png", "second.png"}) {
        engine::sdl::SurfacePtr s(
            SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        ASSERT_EQ(IMG_SavePNG(s.get(), (folder_ / name).c_str()), 0);
    }
    // 16 x 16 pixels at 4 bytes are 1024 bytes, exactly the first picture. The second would bring
    // the total to 2048.
    engine::Assets::instance().setPictureBudgetForTesting(16 * 16 * 4);
    // Two 16-point pictures side by side fill this 32 x 16 view: centred at x = 8 and x = 24, they
    // do not overlap.
    engine::ScreenManager::instance().setView(
        std::make_unique<engine::FixedSizeView>(engine::SizeF{32, 16}, "budget test"));
    engine::Scene* scene = engine::Scene::create();
    engine::ScreenManager::instance().runFirstScene(scene);
    for (const auto& [name, x] : {std::pair{"first.png", 8.0f}, std::pair{"second.png", 24.0f}}) {
        engine::Sprite* s = engine::Sprite::create(name);
        s->setPosition({x, 8.0f});
        scene->addChild(s);
    }
    SDL_Surface* frame = engine::sdl::renderOffscreenFrame();
    ASSERT_NE(frame, nullptr);
    // Reads the pixel at column x of row 8, the middle row. White sums to 765 and passes the limit
    // of 600; an undrawn black pixel sums to 0.
    auto lit = [frame](int x) {
        Uint8 r = 0;
        Uint8 g = 0;
        Uint8 b = 0;
        SDL_LockSurface(frame);
        Uint32 v = 0;
        // Copies four bytes, so the frame must have 4 bytes per pixel. The row offset uses pitch,
        // as rows may be padded.
        std::memcpy(&v, static_cast<const Uint8*>(frame->pixels) + 8 * frame->pitch + x * 4, 4);
        SDL_UnlockSurface(frame);
        SDL_GetRGB(v, frame->format, &r, &g, &b);
        return r + g + b > 600;
    };
    EXPECT_TRUE(lit(8));
    EXPECT_FALSE(lit(24));
    // onlyLine() also requires that first.png logged nothing, since a second line would turn the
    // result into "(none)".
    EXPECT_NE(onlyLine().find("\"second.png\" (16 x 16) would pass"), std::string::npos)
        << onlyLine();
    engine::sdl::shutdown();
}

}  // namespace
