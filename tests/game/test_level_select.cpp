// Level select: pages and arrows, the locks, the ad at every build and starting a level.
#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"
#include "engine/core/sprite.h"
#include "game/level/level_scene.h"
#include "game/screens/level_screen.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// Runs the level-select screen and checks which thumbnails and locks a page shows, what a tap
// plays, marks and starts, and that each build asks for an ad. Both pages share these five slots,
// so level n stands on kSlots[(n - 1) % 5], and thumbnails of the other page are shrunk to scale 0
// rather than removed. The parameterized fixtures cover sequences of arrow taps and a start of
// each level. The points are design points: they serve as touch points only where the view is left
// at its default.
const engine::Vec2 kSlots[] = {{243, 447}, {505, 447}, {772, 447}, {354, 244}, {664, 244}};

class LevelSelectTest : public GameFixture {
  protected:
    LevelScreen* start() { return runScreen<LevelScreen>(LevelScreen::createScene()); }

    // Levels whose thumbnail is shown at the design factors; all others must be at scale 0.
    static std::vector<int> shownLevels(const LevelScreen& screen) {
        std::vector<int> shown;
        for (int n = 1; n <= kLevelCount; ++n) {
            const auto* t = screen.view().thumbnails[static_cast<std::size_t>(n)];
            // The comparison is exact, and any scale other than the design factors or 0 is
            // reported as a failure. The helper therefore suits a settled page, not one with a
            // thumbnail in the middle of its pulse.
            if (t->scaleX() == screen.view().designSpace.designScaleX &&
                t->scaleY() == screen.view().designSpace.designScaleY) {
                shown.push_back(n);
            } else {
                EXPECT_EQ(t->scaleX(), 0.0f) << "thumbnail " << n;
                EXPECT_EQ(t->scaleY(), 0.0f) << "thumbnail " << n;
            }
        }
        return shown;
    }
};

TEST_F(LevelSelectTest, BuildShowsPageOneWithPreviousDimmed) {
    useView(1280, 720);
    LevelScreen* screen = start();
    ASSERT_NE(screen, nullptr);

    EXPECT_EQ(shownLevels(*screen), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(screen->view().previousArrow->opacity(), 100);
    EXPECT_EQ(screen->view().nextArrow->opacity(), 255);
    // 833 * 1.25 = 1041.25 and 96 * 0.9375 = 90.
    EXPECT_EQ(screen->view().nextArrow->position(), (engine::Vec2{833 * 1.25f, 96 * 0.9375f}));
    for (int n = 1; n <= kLevelCount; ++n) {
        const auto* t = screen->view().thumbnails[static_cast<std::size_t>(n)];
        // Level 7 gives (7 - 1) % 5 = 1, the slot at {505, 447} that level 2 uses on page one.
        const engine::Vec2 slot = kSlots[(n - 1) % 5];
        EXPECT_EQ(t->position(), (engine::Vec2{slot.x * 1.25f, slot.y * 0.9375f})) << n;
        EXPECT_EQ(t->picture(), "levelscreen" + std::to_string(n) + ".png");
        EXPECT_EQ(t->zOrder(), 5);
    }
    EXPECT_EQ(ads.fullScreen, 1);
}

TEST_F(LevelSelectTest, EveryBuildAsksForAFullScreenAd) {
    start();
    engine::ScreenManager::instance().replaceScene(LevelScreen::createScene(),
                                                   engine::Transition::crossFade(1.0f));
    finishTransition();
    EXPECT_EQ(ads.fullScreen, 2);
    // The screen is fetched from the running scene, because the one `start` returned has been
    // replaced.
    EXPECT_EQ(shownLevels(*screenOf<LevelScreen>(engine::ScreenManager::instance().runningScene())),
              (std::vector<int>{1, 2, 3, 4, 5}))
        << "a new build starts on page 1";
}

TEST_F(LevelSelectTest, LocksAreBuiltInvisibleAndFollowThePage) {
    // Stored before the screen is built, which reads it then. The 2 in the global differs from the
    // stored 6, so the check below proves that the build overwrites it.
    engine::SettingsStore::instance().setInt("GET_LEVEL_NO", 6);
    IS_levelcomlete = 2;
    LevelScreen* screen = start();

    EXPECT_EQ(IS_levelcomlete, 6);
    EXPECT_TRUE(log.has("GET_LEVEL_NO==Level_SCreen=6"));
    auto lockScales = [&] {
        std::vector<float> v;
        // Counting starts at 1, so the first element of the expected lists is lock 1.
        for (int k = 1; k <= kLevelCount; ++k) {
            v.push_back(screen->view().locks[static_cast<std::size_t>(k)]->scaleX());
        }
        return v;
    };
    // Page one holds levels 4 and 5, whose locks are 1 and 2. After the page turn it is locks 3 to
    // 7, for levels 6 to 10. Scale follows the page, while opacity 0 keeps all of them unseen.
    EXPECT_EQ(lockScales(), (std::vector<float>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    screen->level6method();
    EXPECT_EQ(lockScales(), (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 0, 0, 0}));
    for (int k = 1; k <= kLevelCount; ++k) {
        EXPECT_EQ(screen->view().locks[static_cast<std::size_t>(k)]->opacity(), 0) << k;
    }
    // Lock k stands on the slot of level k + 3; locks 8 .. 10 are never placed.
    EXPECT_EQ(screen->view().locks[1]->position(), (engine::Vec2{354, 244}));
    // Lock 3 belongs to level 6, the first slot; lock 7 belongs to level 10, the last.
    EXPECT_EQ(screen->view().locks[3]->position(), (engine::Vec2{243, 447}));
    EXPECT_EQ(screen->view().locks[7]->position(), (engine::Vec2{664, 244}));
    EXPECT_EQ(screen->view().locks[8]->position(), (engine::Vec2{0, 0}));
}

// One sequence of arrow taps from a fresh page one, with the page and the dimming expected at its
// end.
struct ArrowCase {
    const char* name;
    std::vector<bool> taps;  // true = Next, false = Previous
    std::vector<int> shown;
    int nextOpacity;
    int previousOpacity;
};

void PrintTo(const ArrowCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelSelectArrowTest : public LevelSelectTest,
                             public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(LevelSelectArrowTest, ArrowsTurnThePageAndSwapTheDimming) {
    LevelScreen* screen = start();
    for (bool next : GetParam().taps) {
        tap((next ? screen->view().nextArrow : screen->view().previousArrow)->position());
    }
    EXPECT_EQ(shownLevels(*screen), GetParam().shown);
    EXPECT_EQ(screen->view().nextArrow->opacity(), GetParam().nextOpacity);
    EXPECT_EQ(screen->view().previousArrow->opacity(), GetParam().previousOpacity);
    // A tap on a dimmed arrow counts as well: in NextTwice the second tap leaves page two as it is
    // but still clicks.
    EXPECT_EQ(audio.effects.size(), GetParam().taps.size()) << "every arrow tap clicks";
    // Turning pages must not mark a level, since the marker decides which puzzle is built later.
    EXPECT_EQ(markersSet(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Taps, LevelSelectArrowTest,
    ::testing::Values(ArrowCase{"Next", {true}, {6, 7, 8, 9, 10}, 100, 255},
                      ArrowCase{"NextTwice", {true, true}, {6, 7, 8, 9, 10}, 100, 255},
                      ArrowCase{"PreviousOnPageOne", {false}, {1, 2, 3, 4, 5}, 255, 100},
                      ArrowCase{"NextThenPrevious", {true, false}, {1, 2, 3, 4, 5}, 255, 100}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct LevelTapCase {
    int level;
    int markerBefore;  // a level played before; 0 = none
};

void PrintTo(const LevelTapCase& c, std::ostream* os) {
    *os << "level " << c.level;
    if (c.markerBefore != 0) {
        *os << " after level " << c.markerBefore;
    }
}

class LevelSelectTapTest : public LevelSelectTest,
                           public ::testing::WithParamInterface<LevelTapCase> {};

TEST_P(LevelSelectTapTest, TapOnAThumbnailSetsOnlyItsMarkerAndFadesToItsLevel) {
    const int level = GetParam().level;
    // Set before the screen opens, as if that level had been played. The tap has to clear it:
    // level 3 after level 5 must leave only 3 marked, and level 10 after itself must stay marked.
    if (GetParam().markerBefore != 0) {
        levelMarker(GetParam().markerBefore) = 1;
    }
    LevelScreen* screen = start();
    // Levels 6 to 10 can be tapped only once page two is up.
    if (level > 5) {
        tap(screen->view().nextArrow->position());
    }
    // Drops the click of the arrow, which would otherwise be counted with the thumbnail's sound.
    audio.effects.clear();

    // The slot centre: the hidden thumbnail of the other page shrank to this very point.
    tap(kSlots[(level - 1) % 5]);

    EXPECT_EQ(markersSet(), std::vector<int>{level});
    ASSERT_EQ(audio.effects.size(), 1u);
    EXPECT_EQ(audio.effects[0].file, "button-28.mp3");
    auto& screens = engine::ScreenManager::instance();
    // The tap only asks for the switch; the transition is there after the next frame.
    frames(1);
    ASSERT_TRUE(screens.inTransition());
    EXPECT_EQ(screens.currentTransition().kind, engine::Transition::Kind::Fade);
    EXPECT_EQ(screens.currentTransition().duration, 1.0f);
    // Exactly the length of the fade, so it has just ended and the level is the running screen.
    seconds(1.0);
    EXPECT_FALSE(screens.inTransition());
    EXPECT_EQ(runningScreenName(), "Level_" + std::to_string(level));
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelSelectTapTest,
                         ::testing::Values(LevelTapCase{1, 0}, LevelTapCase{2, 0},
                                           LevelTapCase{3, 5}, LevelTapCase{4, 0},
                                           LevelTapCase{5, 0}, LevelTapCase{6, 1},
                                           LevelTapCase{7, 9}, LevelTapCase{8, 0},
                                           LevelTapCase{9, 0}, LevelTapCase{10, 10}),
                         test_support::PrintedName());

// Level 1 shrinks to 0.5 within 0.2 s and is back at 1.0 after another 0.4 s, half the times of
// the other levels.
TEST_F(LevelSelectTest, ThumbnailPulseOfLevelOneIsTwiceAsFast) {
    LevelScreen* screen = start();
    tap(kSlots[0]);
    seconds(0.2);  // the pulse starts with the first frame after the tap
    // The scale is a sum of frame steps, so it is compared with a tolerance.
    EXPECT_NEAR(screen->view().thumbnails[1]->scaleX(), 0.5f, 1e-4);
    seconds(0.4);
    EXPECT_NEAR(screen->view().thumbnails[1]->scaleX(), 1.0f, 1e-4);
}

TEST_F(LevelSelectTest, ThumbnailPulseOfOtherLevelsTakesPointFourAndPointEight) {
    // Factors of 2 tell absolute scales from relative ones: the thumbnail starts at 2.0 but grows
    // back towards 1.0. Halfway up it reads (0.5 + 1.0) / 2 = 0.75; on the way to 2.0 it would
    // read 1.25.
    useView(2048, 1536);
    LevelScreen* screen = start();
    tap(screen->view().thumbnails[2]->position());
    seconds(0.2);  // halfway from the fitted 2.0 to the absolute 0.5
    EXPECT_NEAR(screen->view().thumbnails[2]->scaleX(), 1.25f, 1e-4);
    seconds(0.2);
    EXPECT_NEAR(screen->view().thumbnails[2]->scaleY(), 0.5f, 1e-4);
    seconds(0.4);  // halfway back up to 1.0; the fade still shows the old screen
    EXPECT_NEAR(screen->view().thumbnails[2]->scaleX(), 0.75f, 1e-4);
}

TEST_F(LevelSelectTest, TapsOffTheThumbnailsStartNothing) {
    start();
    // A corner point that lies on no slot and no arrow. The touch is still logged, so the screen
    // did receive it.
    tap({5, 5});
    frames(1);
    EXPECT_EQ(markersSet(), std::vector<int>{});
    EXPECT_TRUE(audio.effects.empty());
    EXPECT_FALSE(engine::ScreenManager::instance().inTransition());
    EXPECT_TRUE(log.has("Touch: 5.000000 5.000000"));
}

}  // namespace
}  // namespace game::testing
