// Engine runtime: one reset brings back the state of a fresh process, whatever was installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/layer.h"
#include "engine/core/runtime.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/temp_files.h"

namespace {

using engine::Runtime;

// Answers with values a default player is not expected to give. If it stayed installed after the
// reset, `playEffect` would return 7 instead of the 0 checked below.
struct LoudAudio final : engine::AudioPlayer {
    void playBackgroundMusic(const std::string&, bool) override {}
    void setBackgroundMusicVolume(float) override {}
    float backgroundMusicVolume() const override { return 0.25f; }
    unsigned playEffect(const std::string&, bool, float, float, float) override { return 7; }
    void setEffectsVolume(float) override {}
    float effectsVolume() const override { return 0.25f; }
};
// The count is read through the local object itself, so a banner that still reaches this bridge
// after the reset shows up as 1.
struct CountingAds final : engine::AdBridge {
    int banners = 0;
    void showBanner(int) override { ++banners; }
    void hideBanner() override {}
    void showFullScreenAd() override {}
};
// Gives 500 by 10 for whatever text it gets, so a label measured after the reset reveals whether
// this measurer or the built-in estimate was used.
struct WideMeasurer final : engine::TextMeasurer {
    engine::SizeF measure(const std::string&, const std::string&, float) override {
        return {500, 10};
    }
};
std::unique_ptr<engine::ParticleEmitter> noEmitter(const std::string&, const std::string&) {
    return nullptr;
}
// Back-end state the core knows nothing about.
struct Remembered final : Runtime::State {
    int value = 0;
    // Reached through `Runtime::reset`, which must clear registered state without knowing its
    // type; the test sets 5 and expects 0 back.
    void reset() override { value = 0; }
};

class RuntimeTest : public coretest::CoreTest {};

TEST_F(RuntimeTest, OneResetForgetsEverythingARunInstalled) {
    filetest::TempFolder folder;
    Runtime& runtime = Runtime::instance();
    engine::ScreenManager& screens = engine::ScreenManager::instance();
    LoudAudio audio;
    CountingAds ads;
    WideMeasurer measurer;
    // The setters receive addresses of locals on this test's stack, so the engine must have let go
    // of them before the test returns.
    engine::setAudioPlayer(&audio);
    engine::setAdBridge(&ads);
    engine::setTextMeasurer(&measurer);
    engine::setParticleEmitterFactory(&noEmitter);
    engine::View::setFactory([](const std::string& title) {
        return std::make_unique<engine::FixedSizeView>(engine::SizeF{10, 10}, title);
    });
    engine::ContextAttributes attrs;
    attrs.depthBits = 16;
    engine::View::setContextAttributes(attrs);
    engine::Assets::instance().setRoot(folder.path().string());
    engine::Assets::instance().setDecodeOnUse(true);
    const std::string settingsFile = (folder.path() / "settings.txt").string();
    engine::SettingsStore::instance().open(settingsFile, "runtime-test");
    // Nothing here flushes the store. The key is looked for in the file only after the reset,
    // which has to write pending values before it closes the store.
    engine::SettingsStore::instance().setInt("kept", 3);
    // Arms two failures for later layers. One left over would make the `createScreen` call near
    // the end return null.
    engine::Layer::failNextInits(2);
    runtime.state<Remembered>().value = 5;
    engine::Scene* scene = runScene();
    engine::EventDispatcher::instance().addTouchListener(engine::TouchListener::create(), scene);
    // Moves the frame counter off zero, so the later check for 0 means something.
    frames(3);

    runtime.reset();
    engine::setLogSink(&log);  // the reset sent the log back to standard error

    EXPECT_EQ(screens.runningScene(), nullptr);
    EXPECT_EQ(screens.view(), nullptr);
    EXPECT_EQ(screens.frameCount(), 0u);
    // The live count and the pool size are checked before the label, particle node and layer below
    // are created, because those add nodes of their own.
    EXPECT_EQ(engine::Node::liveCount(), baseline);
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 0u);
    EXPECT_EQ(engine::ReleasePool::instance().size(), 0u);
    EXPECT_EQ(engine::audio().playEffect("a.wav", false, 1, 0, 1), 0u);
    engine::ads().showBanner(1);
    EXPECT_EQ(ads.banners, 0);
    EXPECT_EQ(engine::TextLabel::create("abc", "f.ttf", 10)->contentSize(),
              engine::estimateTextSize("abc", 10));
    EXPECT_EQ(engine::ParticleNode::create("p.plist")->emitter(), nullptr);
    EXPECT_EQ(engine::View::create("x"), nullptr);
    EXPECT_EQ(engine::View::contextAttributes(), engine::ContextAttributes{});
    EXPECT_EQ(engine::Assets::instance().root(), ".");
    EXPECT_FALSE(engine::Assets::instance().decodesOnUse());
    EXPECT_TRUE(engine::SettingsStore::instance().path().empty());
    EXPECT_NE(filetest::readText(settingsFile).find("kept"), std::string::npos)
        << "the store was flushed on its way out";
    EXPECT_NE(engine::Layer::createScreen<engine::Layer>("Layer"), nullptr);
    EXPECT_EQ(runtime.state<Remembered>().value, 0);
    // Lets go of the nodes created after the reset.
    engine::ReleasePool::instance().drain();
}

TEST_F(RuntimeTest, ScenesAndLayersTakeTheSizeTheyAreGiven) {
    engine::Scene* scene = engine::Scene::create({300, 200});
    EXPECT_EQ(scene->contentSize(), (engine::SizeF{300, 200}));
    auto* layer = engine::Layer::createScreen<engine::Layer>("Layer", {300, 200});
    // Asserts rather than expects, since the next line dereferences the pointer.
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->contentSize(), (engine::SizeF{300, 200}));
    // Without a size: the screen manager's visible area.
    EXPECT_EQ(engine::Scene::create()->contentSize(), (engine::SizeF{1024, 768}));
}

}  // namespace
