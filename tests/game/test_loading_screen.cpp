// Loading screen: the label across the ticks, the timer, the hand-over and its touches.
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "game/screens/hello_world.h"
#include "game/screens/loading_screen.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// Tests the loading screen in two ways: direct calls of loadingProcess() count ticks without a
// clock, while simulated frames, 60 to the second, check the timer, the dots and the hand-over. A
// tick writes the bar's present value into the label and then adds 1 to the bar. Once the bar is
// at 100, the next tick stops the ticking and schedules replaceScreen, after which the screen
// fades to the main menu. View size and MUSIC are set before start(), so that they hold for the
// whole life of the screen.
class LoadingScreenTest : public GameFixture {
  protected:
    LoadingScreen* start() { return runScreen<LoadingScreen>(LoadingScreen::createScene()); }
};

TEST_F(LoadingScreenTest, SetUpBuildsTheBarEmptyAndTheLabelUnscaled) {
    useView(1280, 720);
    LoadingScreen* screen = start();
    ASSERT_NE(screen, nullptr);

    EXPECT_FLOAT_EQ(screen->designScaleX, 1.25f);
    EXPECT_FLOAT_EQ(screen->designScaleY, 0.9375f);
    EXPECT_TRUE(log.has("1280"));
    // The initial text has two spaces and the text of a tick has one. The timer test relies on
    // this to tell no tick from the first tick, as both show 0.
    EXPECT_EQ(screen->percentLabel->text(), "0  %");
    EXPECT_EQ(screen->percentLabel->fontFile(), "fonts/arial.ttf");
    EXPECT_EQ(screen->percentLabel->fontSize(), 30.0f);
    // Only the label's position follows the design factors; its scale stays 1.0 although 1.25 and
    // 0.9375 are in force.
    EXPECT_EQ(screen->percentLabel->scaleX(), 1.0f);
    EXPECT_EQ(screen->percentLabel->scaleY(), 1.0f);
    EXPECT_EQ(screen->percentLabel->position(), (engine::Vec2{513 * 1.25f, 381 * 0.9375f}));
    EXPECT_EQ(screen->loadingBar->percentage(), 0.0f);
    EXPECT_EQ(screen->loadingBar->midpoint(), (engine::Vec2{0, 0}));
    EXPECT_EQ(screen->loadingBar->barChangeRate(), (engine::Vec2{1, 0}));
    EXPECT_EQ(screen->loadingBar->position(), (engine::Vec2{518 * 1.25f, 300 * 0.9375f}));
    EXPECT_EQ(screen->background->position(), (engine::Vec2{640, 360}));
    EXPECT_EQ(screen->landscape->scaleX(), 1.25f);
    EXPECT_EQ(screen->landscape->scaleY(), 0.9375f);
    // The bar is added last, over its frame.
    const auto& children = screen->children();
    // A wrong count has to end the test here, because the fixed indexes 6 and 7 would otherwise
    // name other children or run past the end.
    ASSERT_EQ(children.size(), 8u);
    EXPECT_EQ(children[6].get(), screen->barFrame);
    EXPECT_EQ(children[7].get(), screen->loadingBar);
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 1u);
}

struct TickCase {
    int ticks;
    const char* label;
    float bar;
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << "after " << c.ticks << " ticks";
}

class LoadingTicksTest : public LoadingScreenTest,
                         public ::testing::WithParamInterface<TickCase> {};

TEST_P(LoadingTicksTest, LabelShowsThePercentBeforeTheStep) {
    LoadingScreen* screen = start();
    for (int i = 0; i < GetParam().ticks; ++i) {
        // No frames run in this loop, so the scheduled timer adds no ticks of its own and the
        // count stays exact.
        screen->loadingProcess(0.1f);
    }
    EXPECT_EQ(screen->percentLabel->text(), GetParam().label);
    EXPECT_EQ(screen->loadingBar->percentage(), GetParam().bar);
    // This holds for the row of 100 ticks as well: the bar is full, but ticking goes on and no
    // hand-over is scheduled yet.
    EXPECT_TRUE(screen->isScheduled("loadingProcess"));
    EXPECT_FALSE(screen->isScheduled("replaceScreen"));
}

// The label trails the bar by one. Tick 2 finds the bar at 1, writes "1 %" and moves the bar to 2;
// tick 100 writes "99 %" and fills it.
INSTANTIATE_TEST_SUITE_P(Ticks, LoadingTicksTest,
                         ::testing::Values(TickCase{0, "0  %", 0}, TickCase{1, "0 %", 1},
                                           TickCase{2, "1 %", 2}, TickCase{50, "49 %", 50},
                                           TickCase{100, "99 %", 100}),
                         test_support::PrintedName());

TEST_F(LoadingScreenTest, TheHundredAndFirstTickStopsTheTicksAndSchedulesTheHandOver) {
    LoadingScreen* screen = start();
    // Ticks 1 to 100 fill the bar. Tick 101 finds it full and leaves the label as it was.
    for (int i = 0; i < 101; ++i) {
        screen->loadingProcess(0.1f);
    }
    EXPECT_EQ(screen->percentLabel->text(), "99 %") << "the label never shows 100";
    EXPECT_FALSE(screen->isScheduled("loadingProcess"));
    EXPECT_TRUE(screen->isScheduled("replaceScreen"));
}

TEST_F(LoadingScreenTest, TheTimerTicksEveryTenthOfASecond) {
    LoadingScreen* screen = start();
    // Five frames are 5 / 60 s, short of the 0.1 s interval; the sixth frame completes it and
    // brings the first tick.
    frames(5);
    EXPECT_EQ(screen->percentLabel->text(), "0  %");
    frames(1);
    EXPECT_EQ(screen->percentLabel->text(), "0 %");
    // With the 6 frames already run this makes 300 frames, or 5 s, and so 50 ticks.
    frames(60 * 5 - 6);
    EXPECT_EQ(screen->percentLabel->text(), "49 %");
    EXPECT_EQ(screen->loadingBar->percentage(), 50.0f);
}

TEST_F(LoadingScreenTest, DotsStartHiddenAndAppearOneAfterTheOther) {
    LoadingScreen* screen = start();
    auto shown = [&] {
        std::vector<bool> v;
        for (auto* dot : screen->dots) {
            v.push_back(dot->isVisible());
        }
        return v;
    };
    // This single frame starts the clock of the dots, so the checks below fall just after 0.6,
    // 0.9, 1.4 and 1.6 s, clear of the moments at which a dot changes.
    frames(1);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    seconds(0.6);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    seconds(0.3);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));
    seconds(0.5);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true}));
    seconds(0.2);  // 1.6 s: all gone together at 1.5 s
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
}

struct HandOverCase {
    int music;
    int musicStarts;  // loading screen and main menu each start it when sound is on
    float musicVolume;
};

void PrintTo(const HandOverCase& c, std::ostream* os) {
    *os << (c.music == 1 ? "sound on" : "sound off");
}

class HandOverTest : public LoadingScreenTest,
                     public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, FullBarStartsMusicShowsBannerAndFadesToTheMainMenu) {
    // Must come before start(), since the loading screen's own music start is among those counted.
    MUSIC = GetParam().music;
    start();
    auto& screens = engine::ScreenManager::instance();
    frames(600);  // 10 s: the bar is full but the 101st tick has not come
    EXPECT_FALSE(screens.inTransition());
    EXPECT_TRUE(ads.banners.empty());

    // The 101st tick is due 6 frames from here and the hand-over follows it. The limit of 12 keeps
    // a missing hand-over from looping forever, and stopping at the first frame of the fade leaves
    // its full second to run.
    for (int i = 0; i < 12 && !screens.inTransition(); ++i) {
        frames(1);
    }
    ASSERT_TRUE(screens.inTransition());
    EXPECT_EQ(screens.currentTransition().kind, engine::Transition::Kind::Fade);
    EXPECT_EQ(screens.currentTransition().duration, 1.0f);
    // The incoming menu counts as the running screen from the start of the fade, so its music
    // start is already in the list below.
    EXPECT_EQ(runningScreenName(), "HelloWorld");
    EXPECT_EQ(ads.banners, std::vector<int>{1});
    ASSERT_EQ(static_cast<int>(audio.music.size()), GetParam().musicStarts);
    for (const auto& m : audio.music) {
        EXPECT_EQ(m.file, "bg.mp3");
        EXPECT_TRUE(m.loop);
    }
    EXPECT_EQ(audio.backgroundMusicVolume(), GetParam().musicVolume);

    seconds(1.0);
    EXPECT_FALSE(screens.inTransition());
    // The loading screen must be let go once the fade is over.
    EXPECT_EQ(screens.outgoingScene(), nullptr);
    EXPECT_EQ(runningScreenName(), "HelloWorld");
}

INSTANTIATE_TEST_SUITE_P(Sound, HandOverTest,
                         ::testing::Values(HandOverCase{1, 2, 0.3f}, HandOverCase{0, 0, 0.0f}),
                         test_support::PrintedName());

TEST_F(LoadingScreenTest, TouchesAreClaimedAndMovesOnlyLog) {
    LoadingScreen* screen = start();
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, {100, 200});
    // The fraction does not reach the log: 300.4 is written as 300.
    screens.touchMoved(1, {300.4f, 45});
    screens.touchEnded(1, {300, 45});

    EXPECT_TRUE(log.has("300  45"));
    EXPECT_EQ(audio.callCount(), 0u);
    // The loading screen is still the first child of the running scene, so the touches have not
    // replaced it.
    EXPECT_EQ(screens.runningScene()->children().front().get(), screen);
}

}  // namespace
}  // namespace game::testing
