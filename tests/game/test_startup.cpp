// Start-up: native entry, context attributes, first-run settings, the first scene, app events.
#include <optional>

#include "engine/core/application.h"
#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"
#include "game/app/game_state.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

using StartupTest = GameFixture;

TEST_F(StartupTest, NativeEntryLogsItsNameAndCreatesTheApplication) {
    // Drop an application left by an earlier test in this process so the entry runs afresh.
    delete engine::Application::instance();
    // The old object has to be gone before the entry runs. Otherwise the not-null check further
    // down would pass on the leftover application and prove nothing.
    ASSERT_EQ(engine::Application::instance(), nullptr);

    startNativeGame(nullptr, nullptr);

    EXPECT_NE(engine::Application::instance(), nullptr);
    // A fatal assertion, because the checks below index lines[0], which must not be read from an
    // empty log. The exact count also rejects any extra line logged during start-up.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, engine::LogPriority::Debug);
    EXPECT_EQ(log.lines[0].tag, "main");
    EXPECT_EQ(log.lines[0].text, "startNativeGame");
}

TEST_F(StartupTest, ContextAttributesAreRgba8Depth24Stencil8) {
    // Values that differ from the expected ones in every field go in first, so the final
    // comparison cannot pass on attributes that were already set.
    engine::ContextAttributes other;
    other.redBits = other.greenBits = other.blueBits = other.alphaBits = 5;
    other.depthBits = 16;
    other.stencilBits = 0;
    engine::View::setContextAttributes(other);
    // An application may already exist from an earlier test in this process, so the entry runs
    // just when there is none.
    if (engine::Application::instance() == nullptr) {
        startNativeGame(nullptr, nullptr);
    }

    engine::Application::instance()->initContextAttributes();

    const engine::ContextAttributes expected{8, 8, 8, 8, 24, 8};
    EXPECT_EQ(engine::View::contextAttributes(), expected);
}

TEST_F(StartupTest, LaunchSetsFrameTimingAndRunsTheLoadingScreenWithoutTransition) {
    auto& screens = engine::ScreenManager::instance();
    // Both settings start away from what the launch should leave, so the checks below show that
    // the launch wrote them.
    screens.setShowFrameStats(true);
    screens.setFrameInterval(0.5);
    const engine::View* view = screens.view();

    EXPECT_TRUE(launch());

    EXPECT_EQ(screens.view(), view) << "an existing view is kept";
    EXPECT_FALSE(screens.showsFrameStats());
    // An exact comparison of doubles: the interval must be 1.0 / 60 in double precision, and a
    // value rounded through float would fail.
    EXPECT_EQ(screens.frameInterval(), 1.0 / 60);
    EXPECT_FALSE(screens.inTransition());
    EXPECT_EQ(runningScreenName(), "LoadingScreen");
    EXPECT_TRUE(screens.runningScene()->isRunning());
}

TEST_F(StartupTest, LaunchWithoutViewCreatesOneTitledMyGame) {
    auto& screens = engine::ScreenManager::instance();
    // With no view set, the launch has to build one through the factory installed below.
    screens.setView(nullptr);
    std::string title;
    engine::View::setFactory([&title](const std::string& t) {
        title = t;
        return std::make_unique<engine::FixedSizeView>(engine::SizeF{800, 600}, t);
    });

    launch();
    // The factory holds a reference to the local title, so it is removed before that string goes
    // out of scope.
    engine::View::setFactory(nullptr);

    EXPECT_EQ(title, "My Game");
    ASSERT_NE(screens.view(), nullptr);
    EXPECT_EQ(screens.visibleSize(), (engine::SizeF{800, 600}));
}

// One starting state of the store and its outcome. An empty stored value means the key is not
// written before the launch.
struct StoredSettingsCase {
    const char* name;
    std::optional<bool> storedRunBefore;
    std::optional<int> storedHints;
    int expectedHints;
    std::optional<int> expectedStoredHints;  // nullopt: the key stays absent
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const StoredSettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredSettingsTest : public GameFixture,
                           public ::testing::WithParamInterface<StoredSettingsCase> {};

// A run-before flag that is absent or false gives a stock of 10, even over a stored 3. With the
// flag true the stored number is kept, and a missing one loads as 0 without being written back.
TEST_P(StoredSettingsTest, FirstRunSeedsTheStockAndEveryStartLoadsIt) {
    const StoredSettingsCase& c = GetParam();
    auto& store = engine::SettingsStore::instance();
    if (c.storedRunBefore) {
        store.setBool("isRunMoreThanOnce", *c.storedRunBefore);
    }
    if (c.storedHints) {
        store.setInt("HINTS", *c.storedHints);
    }

    launch();

    EXPECT_EQ(HINTS, c.expectedHints);
    EXPECT_TRUE(store.getBool("isRunMoreThanOnce", false));
    // Presence is checked apart from the value, since a stored 0 and a missing key both give HINTS
    // of 0.
    EXPECT_EQ(store.contains("HINTS"), c.expectedStoredHints.has_value());
    if (c.expectedStoredHints) {
        EXPECT_EQ(store.getInt("HINTS", -1), *c.expectedStoredHints);
    }
    EXPECT_EQ(log.count("HINTS===" + std::to_string(c.expectedHints)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StoredSettingsTest,
    ::testing::Values(StoredSettingsCase{"FirstStart", std::nullopt, std::nullopt, 10, 10},
                      StoredSettingsCase{"FlagStoredFalse", false, 3, 10, 10},
                      StoredSettingsCase{"LaterStartKeepsStored", true, 3, 3, 3},
                      StoredSettingsCase{"StoredZeroIsNotRefilled", true, 0, 0, 0},
                      StoredSettingsCase{"MissingHintsGivesZero", true, std::nullopt, 0,
                                         std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(StartupTest, FirstStartWritesAreNotFlushed) {
    launch();
    EXPECT_TRUE(engine::SettingsStore::instance().isDirty());
}

TEST_F(StartupTest, BackgroundAndForegroundOnlyStopAndStartTheFrameLoop) {
    launch();
    seconds(11.5);  // on the main menu, music started at 0.3
    ASSERT_EQ(runningScreenName(), "HelloWorld");
    // The baseline is taken once the music is playing, so an equal count afterwards means that
    // neither event made a recorded audio call.
    const std::size_t audioCalls = audio.callCount();
    const float volume = audio.backgroundMusicVolume();
    auto& screens = engine::ScreenManager::instance();
    auto* app = engine::Application::instance();

    app->applicationDidEnterBackground();
    EXPECT_FALSE(screens.frameLoopRunning());
    app->applicationWillEnterForeground();
    EXPECT_TRUE(screens.frameLoopRunning());

    EXPECT_EQ(audio.callCount(), audioCalls);
    EXPECT_EQ(audio.backgroundMusicVolume(), volume);
    EXPECT_EQ(runningScreenName(), "HelloWorld");
}

}  // namespace
}  // namespace game::testing
