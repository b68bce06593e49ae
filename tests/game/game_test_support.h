// Test doubles (audio, ads, log) and a fixture that runs the game's screens on the engine core.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/assets.h"
#include "engine/core/layer.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "engine/core/touch.h"
#include "game/app/game_state.h"
#include "game/app/native_entry.h"
#include "tests/engine/temp_files.h"
#include "tests/support/case_names.h"

namespace game::testing {

// A sound the game names must be one the asset pack holds: a misspelt name would play nothing on
// a phone, so any test in which the game plays one fails.
inline void expectInAssetPack(const std::string& file) {
    if (!std::filesystem::is_regular_file(std::filesystem::path(HO_ASSET_DIR) / file)) {
        // ADD_FAILURE marks the test as failed without ending it, so the player still records the
        // call and later expectations on it can be read.
        ADD_FAILURE() << "the game played \"" << file << "\", which the asset pack ("
                      << HO_ASSET_DIR << ") does not hold";
    }
}

// Plays nothing and keeps the calls in order for the test to read. The two volume getters answer
// with the last value set, starting at 1, so game code that reads a volume back sees its own
// change.
struct RecordingAudio final : engine::AudioPlayer {
    struct Music {
        std::string file;
        bool loop = false;
    };
    struct Effect {
        std::string file;
        bool loop = false;
        float pitch = 0, pan = 0, gain = 0;
    };
    std::vector<Music> music;
    std::vector<Effect> effects;
    std::vector<float> musicVolumeCalls;
    std::vector<float> effectsVolumeCalls;
    float musicVolume = 1.0f;
    float effectsVolume_ = 1.0f;

    void playBackgroundMusic(const std::string& file, bool loop) override {
        expectInAssetPack(file);
        music.push_back({file, loop});
    }
    void setBackgroundMusicVolume(float v) override {
        musicVolume = v;
        musicVolumeCalls.push_back(v);
    }
    float backgroundMusicVolume() const override { return musicVolume; }
    unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                        float gain) override {
        expectInAssetPack(file);
        effects.push_back({file, loop, pitch, pan, gain});
        // The number handed back is the count after the push, so the first effect gets 1, ids do
        // not repeat while the list is left alone, and effects[id - 1] is the matching record.
        return static_cast<unsigned>(effects.size());
    }
    void setEffectsVolume(float v) override {
        effectsVolume_ = v;
        effectsVolumeCalls.push_back(v);
    }
    float effectsVolume() const override { return effectsVolume_; }
    // Counts the plays and the volume changes, not the volume reads. Comparing it before and after
    // a step shows whether the game touched the audio at all.
    std::size_t callCount() const {
        return music.size() + effects.size() + musicVolumeCalls.size() + effectsVolumeCalls.size();
    }
};

struct RecordingAds final : engine::AdBridge {
    std::vector<int> banners;
    int hides = 0;
    int fullScreen = 0;
    void showBanner(int argument) override { banners.push_back(argument); }
    void hideBanner() override { ++hides; }
    void showFullScreenAd() override { ++fullScreen; }
};

struct RecordingLog final : engine::LogSink {
    struct Line {
        engine::LogPriority priority;
        std::string tag;
        std::string text;
    };
    std::vector<Line> lines;
    void write(engine::LogPriority priority, std::string_view tag, std::string_view text) override {
        // The views are copied into strings because the caller's text need not outlive this call.
        lines.push_back({priority, std::string(tag), std::string(text)});
    }
    // Matches the whole text exactly, whatever the tag or priority; a line that merely contains
    // the text is not counted.
    int count(std::string_view text) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const Line& l) { return l.text == text; }));
    }
    bool has(std::string_view text) const { return count(text) > 0; }
};

// The globals as a fresh process has them.
inline void resetGameState() {
    HINTS = 10;
    MUSIC = 1;
    IS_levelcomlete = 0;
    counter = 0;
    // Levels are numbered from 1, so the loop includes kLevelCount. The two accessors return
    // something assignable, and this writes straight into the game's globals.
    for (int n = 1; n <= kLevelCount; ++n) {
        levelScore(n) = 0;
        levelMarker(n) = 0;
    }
}

// Gives the level numbers in rising order, so a test can compare the result with a literal list.
inline std::vector<int> markersSet() {
    std::vector<int> set;
    for (int n = 1; n <= kLevelCount; ++n) {
        if (levelMarker(n) != 0) {
            set.push_back(n);
        }
    }
    return set;
}

// The screen layer of a scene (its only child), as T when it is one.
template <class T = engine::Layer>
T* screenOf(engine::Scene* scene) {
    // A missing scene, a scene without children and a first child of another type all give null,
    // so callers have to test the result before using it.
    if (scene == nullptr || scene->childCount() == 0) {
        return nullptr;
    }
    return dynamic_cast<T*>(scene->children().front().get());
}

inline std::string runningScreenName() {
    auto* layer = screenOf(engine::ScreenManager::instance().runningScene());
    return layer != nullptr ? layer->screenName() : std::string();
}

class GameFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes before the rest, so the view, asset root, settings store and doubles are
        // put in place on a cleared runtime and are not undone by it.
        engine::Runtime::instance().reset();
        useView(1024, 768);
        engine::Assets::instance().setRoot(HO_ASSET_DIR);
        engine::SettingsStore::instance().open((settingsFolder_ / "settings.txt").string(),
                                               "hidden-objects");
        engine::setAudioPlayer(&audio);
        engine::setAdBridge(&ads);
        engine::setLogSink(&log);
        resetGameState();
    }

    void TearDown() override {
        // Runs while audio, ads and log are still alive, since members are destroyed after
        // TearDown. Anything the engine does while resetting can still reach them.
        engine::Runtime::instance().reset();
        resetGameState();
    }

    // A test may call this again to replace the 1024 x 768 view from SetUp. Doing so before
    // building a screen makes the screen lay itself out for the new size.
    static void useView(float width, float height) {
        engine::ScreenManager::instance().setView(
            std::make_unique<engine::FixedSizeView>(engine::SizeF{width, height}, "test"));
    }

    // The host's start-up: native entry (once per process), attributes, launching finished.
    static bool launch() {
        // The application object outlives a single test, so later calls skip the native entry and
        // go straight to the attributes and the launch.
        if (engine::Application::instance() == nullptr) {
            startNativeGame(nullptr, nullptr);
        }
        engine::Application::instance()->initContextAttributes();
        return engine::Application::instance()->applicationDidFinishLaunching();
    }

    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine::ScreenManager::instance().stepFrame(1.0 / 60);
        }
    }
    // Adding 0.5 rounds to the nearest frame where the cast alone would cut off: 0.03 seconds are
    // 1.8 frames and become 2, and 3 seconds become 180.
    static void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

    // Steps until the running transition is over (and a pending switch has started).
    static void finishTransition() {
        auto& screens = engine::ScreenManager::instance();
        // One frame goes first so that a switch which is only pending can start; asked earlier,
        // inTransition could still say no and the loop would not run.
        frames(1);
        // Stops after 600 frames, or 10 seconds of game time, so a transition that does not end
        // cannot hang the test. The caller is not told which of the two happened.
        for (int i = 0; i < 600 && screens.inTransition(); ++i) {
            frames(1);
        }
    }

    // Press and release come at the same point with no frame between them, so whatever the test
    // reads next is what the touch handlers did at once.
    static void tap(engine::Vec2 at) {
        auto& screens = engine::ScreenManager::instance();
        screens.touchBegan(1, at);
        screens.touchEnded(1, at);
    }

    template <class T>
    T* runScreen(engine::Scene* scene) {
        // The pointer returned is a view into the running scene and is not the test's to delete.
        // It is null when the scene's layer is not a T.
        engine::ScreenManager::instance().runFirstScene(scene);
        return screenOf<T>(scene);
    }

    RecordingAudio audio;
    RecordingAds ads;
    RecordingLog log;

  private:
    // A folder of its own per case: the store's file, its temporaries and copies go with it.
    filetest::TempFolder settingsFolder_;
};

}  // namespace game::testing
