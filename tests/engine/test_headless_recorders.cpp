// Recording back ends of the headless host: the trace line each one writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "engine/core/layer.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "engine/headless/recorders.h"
#include "tests/engine/temp_files.h"

namespace {

// The trace shows the name passed to createScreenScene, so this class needs no body and its own
// name must not appear in the output.
class NamedScreen : public engine::Layer {};

class HeadlessRecorders : public ::testing::Test {
  protected:
    // gtest calls TearDown before it destroys the fixture, so the reset runs while the recorder
    // and its streams still exist.
    void TearDown() override { engine::Runtime::instance().reset(); }
    // Seconds for the time prefix. The recorder's lambda reads this field on each line, so a test
    // moves time by assigning to it.
    double now_ = 0.0;
    std::ostringstream out_;
    std::ostringstream err_;
    // Declared last: installed after the streams exist, removed before they go.
    engine::headless::TraceRecorder recorder_{out_, err_, [this] { return now_; }};
};

TEST_F(HeadlessRecorders, TimePrefixHasThreeDecimals) {
    recorder_.trace().line("a");
    // Chosen to tell rounding from cutting: 12.3456 must print as 12.346, not 12.345.
    now_ = 12.3456;
    recorder_.trace().line("b");
    now_ = 100.0;
    recorder_.trace().line("c d");
    EXPECT_EQ(out_.str(), "0.000 a\n12.346 b\n100.000 c d\n");
}

TEST_F(HeadlessRecorders, DebugLogGoesToTraceWarningsToErrors) {
    engine::logDebug("HINTS===%d", 10);
    engine::logTagged(engine::LogPriority::Debug, "main", "startNativeGame");
    engine::logWarning("cannot read \"%s\"", "x.png");
    engine::logTagged(engine::LogPriority::Error, "engine", "broken");
    engine::logTagged(engine::LogPriority::Verbose, "engine",
                      "schedule: timer \"%s\" is already waiting", "panel");  // nowhere
    // The tags "main" and "engine" are dropped from both streams. Error lines carry no time and
    // share the "warning:" prefix whatever their priority.
    EXPECT_EQ(out_.str(), "0.000 log HINTS===10\n0.000 log startNativeGame\n");
    EXPECT_EQ(err_.str(), "warning: cannot read \"x.png\"\nwarning: broken\n");
}

TEST_F(HeadlessRecorders, AudioLinesAndVolumes) {
    auto& audio = engine::audio();
    now_ = 1.5;
    audio.playBackgroundMusic("bg.mp3", true);
    audio.playBackgroundMusic("intro.mp3", false);
    audio.setBackgroundMusicVolume(0.3f);
    audio.setEffectsVolume(0.0f);
    // The trace line holds just the file name, not the loop flag or the numbers. The returned ids
    // must differ, which the last check relies on.
    const unsigned first = audio.playEffect("button-28.mp3", false, 1.0f, 0.0f, 1.0f);
    const unsigned second = audio.playEffect("Level fail.mp3", false, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(out_.str(),
              "1.500 music bg.mp3 loop\n"
              "1.500 music intro.mp3 once\n"
              "1.500 music-volume 0.30\n"
              "1.500 effects-volume 0.00\n"
              "1.500 effect button-28.mp3\n"
              "1.500 effect Level fail.mp3\n");
    EXPECT_FLOAT_EQ(audio.backgroundMusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.0f);
    EXPECT_NE(first, second);
}

TEST_F(HeadlessRecorders, AdLines) {
    engine::ads().showBanner(1);
    engine::ads().hideBanner();
    engine::ads().showFullScreenAd();
    EXPECT_EQ(out_.str(), "0.000 ad banner 1\n0.000 ad hide-banner\n0.000 ad fullscreen\n");
}

TEST_F(HeadlessRecorders, SettingsObserversWriteSetAndFlush) {
    const filetest::TempFolder folder;
    const std::filesystem::path file = folder / "settings.txt";
    auto& settings = engine::SettingsStore::instance();
    settings.open(file.string(), "recorder-test");
    settings.setInt("HINTS", 10);
    settings.flush();
    settings.close();
    // rfind with position 0 can match only at the start, so this is a prefix test: lines that
    // follow the flush, for instance from close(), do not fail it.
    EXPECT_EQ(out_.str().rfind("0.000 settings HINTS=10\n0.000 settings flush\n", 0), 0u)
        << out_.str();
}

TEST_F(HeadlessRecorders, SceneLineNamesTheFirstLayer) {
    auto& screens = engine::ScreenManager::instance();
    engine::Scene* named = engine::Layer::createScreenScene<NamedScreen>("HelloWorld");
    // A plain node before the layer does not hide it.
    named->addChild(engine::Node::create(), -1);
    screens.runFirstScene(named);
    engine::Scene* unnamed = engine::Scene::create();
    unnamed->addChild(engine::Node::create());
    screens.replaceScene(unnamed);
    // One frame is stepped before the trace is read, so a scene change that waits for a frame has
    // happened. The prefix stays 0.000 because the recorder reads now_, not the screen manager's
    // time.
    screens.stepFrame(screens.frameInterval());
    // The second scene holds a plain node and no layer, so its line falls back to "Scene".
    EXPECT_EQ(out_.str(), "0.000 scene HelloWorld\n0.000 scene Scene\n");
}

TEST(HeadlessRecorderInstall, DestructorRestoresDefaults) {
    std::ostringstream out;
    std::ostringstream err;
    { engine::headless::TraceRecorder recorder(out, err); }
    // The recorder is gone but `out` is still alive, so a hook left installed would show up as
    // text in it.
    engine::audio().playEffect("after.mp3", false, 1.0f, 0.0f, 1.0f);
    engine::ads().showBanner(1);
    EXPECT_FALSE(engine::SettingsStore::instance().onSet);
    EXPECT_FALSE(engine::SettingsStore::instance().onFlush);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
