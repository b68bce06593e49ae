// Playing a level: the hit test, scoring, the countdown, hints and the found-object effects.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"
#include "engine/core/sprite.h"
#include "game/level/level_scene.h"
#include "game/tables/level_data.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// A point of level 3 that lies in the play area on no scene object.
constexpr engine::Vec2 kEmptyPoint{900, 500};

// Runs real level screens with the recorded log and audio of the game fixture. Tests drive them by
// taps and simulated time and read the result from the level's view and the game's globals. Tables
// of cases call fresh() between rows, because the score, hint stock and sound switch are global
// and would carry over.
class LevelPlayTest : public GameFixture {
  protected:
    // Level 3 is the default, which is why most checks read Level_3_Score. Globals that set-up
    // reads, such as MUSIC or HINTS, must be set before this call; set-up itself puts the level's
    // own score back to 0.
    template <class L = Level_3>
    L* start() {
        auto* level = runScreen<L>(L::createScene());
        EXPECT_NE(level, nullptr);
        return level;
    }
    // The object's current position, so after a setPosition() it gives the moved place. Objects
    // count from 1.
    static engine::Vec2 at(const HiddenObjectLevel& level, int object) {
        return level.view().sceneObjects[static_cast<std::size_t>(object)]->position();
    }
    // Ends the scenes and starts again from a fresh game state (between the cases of a table).
    void fresh(float width = 1024, float height = 768) {
        // The scenes go first, while the view and state they were built with still stand. A level
        // pointer obtained before this call must not be used after it.
        engine::ScreenManager::instance().reset();
        useView(width, height);
        resetGameState();
        log.lines.clear();
        audio.effects.clear();
    }
    // The order of the list matters: objects 6 to 10 sit behind gates that finding 1 to 5 opens (1
    // opens 6, 2 opens 7, and so on). An object listed before its opener would count as a miss.
    static void findAll(HiddenObjectLevel& level, const std::vector<int>& objects) {
        for (int i : objects) {
            tap(at(level, i));
        }
    }
    int effectCount(const std::string& file) const {
        int n = 0;
        for (const auto& e : audio.effects) {
            // The comparison adds 1 or 0.
            n += e.file == file;
        }
        return n;
    }
    static engine::Touch touchAt(engine::Vec2 p) {
        engine::Touch t;
        t.location = p;
        return t;
    }
    // Calls the level's handler directly, past the dispatcher. That exposes the return value,
    // which tells whether the level claims the touch, and sends no touch end, so no end line is
    // logged. It also reaches the level when its listener is unregistered, so tests of blocked
    // touches use tap() instead.
    static bool began(HiddenObjectLevel& level, engine::Vec2 p) {
        engine::Touch t = touchAt(p);
        engine::TouchEvent e;
        return level.onTouchBegan(t, e);
    }
    static int foundCount(const HiddenObjectLevel& level) {
        int n = 0;
        for (int i = 1; i <= kHiddenObjects; ++i) {
            // Entries are 0 or 1, so their sum is the number of objects found.
            n += level.view().found[static_cast<std::size_t>(i)];
        }
        return n;
    }
};

// --- the data table -------------------------------------------------------------------------

TEST(LevelDataTest, FileNamesAreFormattedExactlyAsWritten) {
    struct Case {
        int level;
        int object;
        const char* sceneObject;
        const char* panelIcon;
    };
    // The names follow no common pattern: level 2 uses "big" files in the scene and "small" ones
    // in the panel, the reverse of level 3, level 1 has underscores and a capital in one name
    // only, and level 6 says "bigobject". Each row therefore has to carry its own formats, and
    // tidying a name would break the match with the expected file.
    const Case cases[] = {{3, 10, "level3smallobj10.png", "level3bigobj10.png"},
                          {2, 1, "level2bigobj1.png", "level2smallobj1.png"},
                          {1, 4, "level1_small4.png", "Level1_big_4.png"},
                          {6, 2, "level6smallobj2.png", "level6bigobject2.png"}};
    for (const Case& c : cases) {
        EXPECT_EQ(sceneObjectFile(levelData(c.level), c.object), c.sceneObject);
        EXPECT_EQ(panelIconFile(levelData(c.level), c.object), c.panelIcon);
    }
    EXPECT_STREQ(levelData(7).backgroundFile, "level7BG.png");
    EXPECT_STREQ(levelData(2).backgroundFile, "level_2.png");
    EXPECT_STREQ(levelData(1).hintParticleFile, "Untitled 1.plist");
    // Level 10 names a file with 11 in it; the expectation pins the name as the table has it and
    // not as the level number suggests.
    EXPECT_STREQ(levelData(10).hintParticleFile, "level11particle.plist");
    EXPECT_STREQ(levelData(10).hintLogText, "hint");
    // Two levels share one particle file. The texts are compared, not the pointers.
    EXPECT_STREQ(levelData(4).hintParticleFile, levelData(5).hintParticleFile);
}

TEST(LevelDataTest, RowsAreKeyedByLevelAndEveryScenePointLiesInThePlayArea) {
    for (int n = 1; n <= kLevelRows; ++n) {
        const LevelData& row = levelData(n);
        EXPECT_EQ(row.levelNumber, n);
        EXPECT_EQ(row.scoreLogFormat, "Is_Level_" + std::to_string(n) + "_Score=%d");
        for (std::size_t i = 0; i < row.sceneObjectPoints.size(); ++i) {
            const DesignPoint p = row.sceneObjectPoints[i];
            // The limits are strict and are those of the play area in design units, where a touch
            // at y 120 or 600 is already outside. A point on or past them would put the object's
            // centre where no touch is accepted. The message adds 1 to i to give the object's
            // number.
            EXPECT_TRUE(p.x > 0 && p.x < 1024 && p.y > 120 && p.y < 600) << n << "/" << i + 1;
            // Compares each point with the earlier ones, so each pair is tested once. Two objects
            // on one point would hide each other from the hit test.
            for (std::size_t j = 0; j < i; ++j) {
                const DesignPoint q = row.sceneObjectPoints[j];
                EXPECT_FALSE(p.x == q.x && p.y == q.y) << n << ": " << i + 1 << " and " << j + 1;
            }
        }
    }
}

// --- set-up ---------------------------------------------------------------------------------

TEST_F(LevelPlayTest, SetUpBuildsTheStartingState) {
    // Leftovers from earlier play, chosen different from the starting values so that a reset that
    // does not happen is visible.
    Level_2_Score = 35;
    Level_3_Score = 20;
    counter = 4;
    audio.musicVolume = 0.3f;
    auto* level = start();
    EXPECT_EQ(Level_3_Score, 0);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(Level_2_Score, 35) << "only the level's own score is reset";
    EXPECT_EQ(audio.backgroundMusicVolume(), 1.0f);
    EXPECT_EQ(audio.effectsVolume(), 1.0f);
    // The label shows a placeholder with spaces until the first tick, although 60 seconds are
    // already on the clock.
    EXPECT_EQ(level->view().timeLabel->text(), " 00:00 ");
    EXPECT_EQ(level->view().scoreLabel->text(), "00");
    EXPECT_EQ(level->view().hintCountLabel->text(), "0");
    EXPECT_EQ(level->view().timeLeft, 60);
    for (int i = 1; i <= kHiddenObjects; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(level->view().sceneObjects[k]->zOrder(), 5);
        EXPECT_EQ(level->view().sceneObjects[k]->scaleX(), 1.0f);
        EXPECT_EQ(level->view().sceneObjects[k]->opacity(), 255);
        // Icons 6 to 10 are in place but at scale 0; each grows in after the object five numbers
        // lower has been found.
        EXPECT_EQ(level->view().panelIcons[k]->scaleX(), i <= 5 ? 1.0f : 0.0f) << i;
    }
    for (engine::Node* hidden : {static_cast<engine::Node*>(level->view().pauseBackground),
                                 static_cast<engine::Node*>(level->view().pauseTitle),
                                 static_cast<engine::Node*>(level->view().outBackground)}) {
        // Closed panels are hidden by scale 0 while remaining children, so opening one is a matter
        // of setting its scale.
        EXPECT_EQ(hidden->scaleX(), 0.0f);
        EXPECT_EQ(hidden->scaleY(), 0.0f);
        EXPECT_EQ(hidden->zOrder(), 10);
        // Added after the icons: drawn over them once shown.
        EXPECT_GT(hidden->arrivalOrder(), level->view().panelIcons[10]->arrivalOrder());
    }
    // This menu is hidden by place and not by scale: x 1200 lies beyond the 1024 wide view.
    // Opening the panel moves it to x 390.
    EXPECT_EQ(level->view().outHomeMenu->position(), (engine::Vec2{1200, 350}));
    EXPECT_EQ(level->view().outHomeItem->scaleX(), 1.0f);
    EXPECT_FALSE(level->view().outOfHints);
    // The stock reaches the label in the first frame's update; until then it reads "0".
    frames(1);
    EXPECT_EQ(level->view().hintCountLabel->text(), "10");
}

TEST_F(LevelPlayTest, SetUpWithSoundOffSilencesBothVolumes) {
    // Has to come before start(), since set-up takes the volumes from the switch.
    MUSIC = 0;
    start<Level_7>();
    EXPECT_EQ(audio.backgroundMusicVolume(), 0.0f);
    EXPECT_EQ(audio.effectsVolume(), 0.0f);
}

TEST_F(LevelPlayTest, AFailedLayerSetUpChangesNoGlobal) {
    Level_6_Score = 15;
    counter = 3;
    // Makes the next layer's set-up fail. A scene is still returned, but without a layer in it,
    // and the globals must keep their old values because the level never came to exist.
    engine::Layer::failNextInits(1);
    engine::Scene* scene = Level_6::createScene();
    EXPECT_EQ(scene->childCount(), 0u);
    EXPECT_EQ(Level_6_Score, 15);
    EXPECT_EQ(counter, 3);
}

// --- hit test -------------------------------------------------------------------------------

TEST_F(LevelPlayTest, PlayAreaBoundsLieOutside) {
    struct Case {
        float width, height;
        float x, y;
        bool inside;
    };
    // At 1280 x 720 the vertical limits scale by 720 / 768 = 0.9375: 120 becomes 112.5 and 600
    // becomes 562.5, hence the half units. The limits themselves are outside, and the nearest
    // whole unit within is inside.
    const Case cases[] = {
        {1024, 768, 0, 450, false},      {1024, 768, 1024, 450, false},
        {1024, 768, 500, 120, false},    {1024, 768, 500, 600, false},
        {1024, 768, 500, 119, false},    {1024, 768, 500, 121, true},
        {1024, 768, 1, 450, true},       {1024, 768, 1023, 450, true},
        {1280, 720, 1280, 450, false},   {1280, 720, 1279, 450, true},
        {1280, 720, 500, 112.5f, false}, {1280, 720, 500, 113, true},
        {1280, 720, 500, 562.5f, false}, {1280, 720, 500, 562, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " at " +
                     std::to_string(c.width));
        fresh(c.width, c.height);
        auto* level = start();
        EXPECT_EQ(began(*level, {c.x, c.y}), c.inside);
        // The score tells the two apart without relying on the return value: set-up leaves it at
        // 0, a claimed touch on no object costs 5, and an unclaimed one must cost nothing.
        EXPECT_EQ(Level_3_Score, c.inside ? -5 : 0) << "a miss inside, nothing outside";
        // Also puts the view back to 1024 x 768.
        fresh();
    }
}

TEST_F(LevelPlayTest, ATouchOnTheBoxEdgeFindsTheObject) {
    struct Case {
        float fx, fy;  // place in the box, in box widths / heights from its bottom left
        float ex, ey;  // then these points further
        bool finds;
    };
    // Unlike the play area's limits, the box's edges and corners belong to the object. A step of
    // 0.05 beyond an edge is enough to lose it.
    const Case cases[] = {{0, 0, 0, 0, true},          {1, 1, 0, 0, true},
                          {0, 1, 0, 0, true},          {0.5f, 0, 0, 0, true},
                          {0, 0.5f, -0.05f, 0, false}, {1, 0.5f, 0.05f, 0, false},
                          {0.5f, 1, 0, 0.05f, false}};
    for (const Case& c : cases) {
        auto* level = start();
        const engine::RectF box = level->view().sceneObjects[1]->boundingBox();
        // Measured from the real bounding box, so the cases do not depend on the size of the
        // image.
        const engine::Vec2 p{box.x + c.fx * box.width + c.ex, box.y + c.fy * box.height + c.ey};
        began(*level, p);
        EXPECT_EQ(level->view().found[1], c.finds ? 1 : 0) << p.x << "," << p.y;
        fresh();
    }
}

// Objects are moved onto one point to build the overlap each case needs.
TEST_F(LevelPlayTest, FirstRowChainAndSecondRowGates) {
    struct Case {
        const char* name;
        std::vector<int> foundBefore;
        std::vector<int> stacked;  // placed on one point, touched there
        std::vector<int> foundByTouch;
        int scoreChange;
    };
    // Objects 1 to 5 form a chain that stops at its first find: with 2 and 4 stacked, one touch
    // finds 2 alone. Objects 6 to 10 are then tested one by one, each behind its own gate, so
    // several can be found at once. With 3 and 8 stacked, finding 3 opens the gate of 8 within the
    // same touch, giving two finds and 20 points.
    const std::vector<Case> cases = {
        {"two first-row objects: the lower one", {}, {2, 4}, {2}, 10},
        {"the first found, the next touch finds the other", {2}, {2, 4}, {4}, 10},
        {"a second-row object behind a closed gate is a miss", {}, {7}, {}, -5},
        {"an open gate lets it be found", {2}, {7}, {7}, 10},
        {"a gate opened earlier in the same touch counts", {}, {3, 8}, {3, 8}, 20},
        {"every findable second-row object", {1, 2}, {6, 7}, {6, 7}, 20},
        {"a found object is not found again", {1}, {1}, {}, -5},
        {"a found object does not stop the chain", {1}, {1, 5}, {5}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* level = start();
        // Must happen before the objects are stacked, as it taps them at their original places.
        // The score and the found count are read afterwards, so that these preparations do not
        // enter the differences checked below.
        findAll(*level, c.foundBefore);
        const int scoreBefore = Level_3_Score;
        const engine::Vec2 p = kEmptyPoint;
        for (int i : c.stacked) {
            level->view().sceneObjects[static_cast<std::size_t>(i)]->setPosition(p);
        }
        const int before = foundCount(*level);
        log.lines.clear();
        EXPECT_TRUE(began(*level, p));
        // Together with the loop below this fixes the exact set: the listed objects are found and
        // the number leaves no room for others.
        EXPECT_EQ(foundCount(*level) - before, static_cast<int>(c.foundByTouch.size()));
        for (int i : c.foundByTouch) {
            EXPECT_EQ(level->view().found[static_cast<std::size_t>(i)], 1) << i;
        }
        EXPECT_EQ(Level_3_Score - scoreBefore, c.scoreChange);
        // One such line is expected per find, which holds because no case finds object 1 by the
        // tested touch; that object writes none.
        EXPECT_EQ(log.count("11"), static_cast<int>(c.foundByTouch.size()));
        EXPECT_EQ(level->view().hitFlag, 0) << "cleared at the end of every touch";
        fresh();
    }
}

TEST_F(LevelPlayTest, FindSoundAndLogLinesFollowTheSoundSwitch) {
    for (const int music : {1, 0}) {
        SCOPED_TRACE(music);
        auto* level = start();
        // Switched after set-up, so the test shows that finds and hints read the switch at the
        // moment of the tap. The value 1 or 0 then serves as a factor in the expected counts
        // below.
        MUSIC = music;
        audio.effects.clear();
        log.lines.clear();
        tap(at(*level, 1));
        EXPECT_EQ(log.count("11"), 0) << "object 1 writes no line";
        tap(at(*level, 2));
        // Two objects are found by now but one line is expected, because object 1 contributes
        // nothing.
        EXPECT_EQ(log.count("11"), music);
        EXPECT_EQ(effectCount("Correct_tap1.wav"), 2 * music);
        // Written whatever the switch says, like the score and touch lines further down.
        EXPECT_EQ(log.count("rightcount=2"), 1);
        tap(level->view().hintButton->position());
        EXPECT_EQ(log.count("level3hint"), music);
        EXPECT_EQ(effectCount("nautical005.mp3"), music);
        EXPECT_EQ(HINTS, 9) << "the hint is spent either way";
        EXPECT_EQ(log.count("Is_Level_3_Score=20"), 1);
        // The touch's end is logged with the six decimals that std::to_string produces, so the
        // expected text is built by the same function.
        EXPECT_EQ(log.count("Touch: " + std::to_string(at(*level, 2).x) + " " +
                            std::to_string(at(*level, 2).y)),
                  1);
        fresh();
    }
}

TEST_F(LevelPlayTest, MovesAreLoggedInEveryLevelButTheFirst) {
    for (const int n : {1, 2, 10}) {
        SCOPED_TRACE(n);
        // The level class depends on n at run time, so the screen is asked for as a plain layer.
        runScreen<engine::Layer>(createLevelScene(n));
        auto& screens = engine::ScreenManager::instance();
        log.lines.clear();
        // Goes through the screen manager and not through began(), because moves and ends are
        // delivered only for a touch that the level claimed. Three different points make it clear
        // which phase wrote which line.
        screens.touchBegan(1, kEmptyPoint);
        screens.touchMoved(1, {901, 501});
        screens.touchEnded(1, {902, 502});
        EXPECT_EQ(log.count("Touch: 901.000000 501.000000"), n == 1 ? 0 : 1);
        EXPECT_EQ(log.count("Touch: 902.000000 502.000000"), 1);
        // Outside the play area the touch is not claimed: nothing more of it is logged.
        log.lines.clear();
        screens.touchBegan(1, {500, 100});
        screens.touchEnded(1, {500, 100});
        EXPECT_TRUE(log.lines.empty());
        fresh();
    }
}

// --- scoring --------------------------------------------------------------------------------

TEST_F(LevelPlayTest, ScoreLabelTexts) {
    struct Case {
        std::vector<char> moves;  // 'f' find, 'm' miss
        const char* label;
        int score;
    };
    // The texts behave like the printf format %02d: 5 becomes "05", while "-5" already fills two
    // places and "100" exceeds them. In the fourth case 10 - 5 - 5 - 5 gives -5, which does not
    // yet end the level.
    const Case cases[] = {{{}, "00", 0},
                          {{'f', 'm'}, "05", 5},
                          {{'m'}, "-5", -5},
                          {{'f', 'm', 'm', 'm'}, "-5", -5},
                          {{'m', 'm'}, "-10", -10},
                          {{'f', 'f', 'f', 'f', 'f', 'f', 'f', 'f', 'f', 'f'}, "100", 100}};
    // Ascending, so each second-row object comes after the one that opens its gate.
    const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const Case& c : cases) {
        auto* level = start();
        int next = 0;
        for (char move : c.moves) {
            tap(move == 'f' ? at(*level, order[next++]) : kEmptyPoint);
        }
        EXPECT_EQ(level->view().scoreLabel->text(), c.label);
        EXPECT_EQ(Level_3_Score, c.score);
        fresh();
    }
}

TEST_F(LevelPlayTest, ScorePopupsRiseByTheDesignFactorAndVanish) {
    for (const auto size : {engine::SizeF{1024, 768}, engine::SizeF{2048, 1536}}) {
        fresh(size.width, size.height);
        const float sy = size.height / 768;
        auto* level = start();
        // One factor serves both axes because the two sizes have the same proportions as the
        // design: it is 1 for 1024 x 768 and 2 for 2048 x 1536.
        const engine::Vec2 p{kEmptyPoint.x * sy, kEmptyPoint.y * sy};
        tap(p);
        engine::TextLabel* popup = level->view().lastPenaltyPopup;
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->text(), "-5");
        EXPECT_EQ(popup->color(), (engine::Color3B{255, 0, 0}));
        EXPECT_EQ(popup->zOrder(), 5);
        EXPECT_EQ(popup->scaleY(), sy);
        seconds(0.55);
        // The rise is 51 design units, so 51 at the first size and 102 at the second. At 0.55 s
        // both the rise and the fade are over, yet the node is still there to be read.
        EXPECT_NEAR(popup->position().y, p.y + 51 * sy, 0.01);
        EXPECT_EQ(popup->opacity(), 0);
        tap(at(*level, 1));
        ASSERT_NE(level->view().lastBonusPopup, nullptr);
        EXPECT_EQ(level->view().lastBonusPopup->text(), "+10");
        EXPECT_EQ(level->view().lastBonusPopup->color(), (engine::Color3B{255, 255, 0}));
        fresh();
    }
}

TEST_F(LevelPlayTest, TheLosingMissOpensOneGameOverPanel) {
    auto* level = start();
    tap(kEmptyPoint);
    seconds(0.5);
    EXPECT_EQ(level->view().gameOverBackground, nullptr) << "a miss down to -5 opens nothing";
    // The score goes from -5 to -10 here, and this miss asks for the panel 0.1 s later.
    tap(kEmptyPoint);
    EXPECT_EQ(level->view().scoreLabel->text(), "-10");
    tap(kEmptyPoint);  // within the 0.1 s: a further miss, no second request
    EXPECT_EQ(Level_3_Score, -15);
    EXPECT_EQ(effectCount("beep9.mp3"), 3) << "every miss sounds";
    // Completes the delay counted from the second miss. Had the third miss restarted it, the panel
    // could still be missing.
    seconds(0.1);
    ASSERT_NE(level->view().gameOverBackground, nullptr);
    EXPECT_EQ(log.count("gameover"), 1);
    EXPECT_EQ(effectCount("Level fail.mp3"), 1);
    EXPECT_EQ(level->view().gameOverBackground->zOrder(), 20);
    EXPECT_FALSE(level->isScheduled(kCountdownTimer));
    // Only the panel's two buttons take touches now.
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 2u);
    // Remembered so that the taps below can be shown to be silent as well as without effect on the
    // score.
    const int effects = static_cast<int>(audio.effects.size());
    for (const engine::Vec2 p : {kEmptyPoint, at(*level, 1), level->view().hintButton->position(),
                                 level->view().pauseButton->position()}) {
        tap(p);
    }
    EXPECT_EQ(static_cast<int>(audio.effects.size()), effects);
    EXPECT_EQ(Level_3_Score, -15);
    // Long enough for a second request to have shown itself.
    seconds(1);
    EXPECT_EQ(log.count("gameover"), 1);
}

TEST_F(LevelPlayTest, GameOverWithSoundOffOpensSilently) {
    auto* level = start();
    MUSIC = 0;
    Level_3_Score = -5;
    tap(kEmptyPoint);
    seconds(0.2);
    ASSERT_NE(level->view().gameOverBackground, nullptr);
    // The log line depends on sound as well, so with sound off the panel's node is the one proof
    // that the level ended. Other tests count this line because their sound is on.
    EXPECT_EQ(log.count("gameover"), 0);
    EXPECT_TRUE(audio.effects.empty());
}

TEST_F(LevelPlayTest, TheTenthFindCompletesTheLevel) {
    selectLevel(3);
    // One marker below and one above the level played, to show that completing level 3 clears the
    // lower one, sets its own and leaves the higher one.
    getlevelno1 = 1;
    getlevelno5 = 1;
    auto* level = start();
    // Costs 5 points, so ten finds end at 95 and not at the full 100. The 3.05 s that follow give
    // three ticks, from 60 to 57.
    tap(kEmptyPoint);
    seconds(3.05);
    EXPECT_EQ(level->view().timeLabel->text(), "00:57");
    findAll(*level, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(level->view().scoreLabel->text(), "95");
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(IS_levelcomlete, 3);
    EXPECT_EQ(getlevelno3, 1);
    EXPECT_EQ(getlevelno1, 0);
    EXPECT_EQ(getlevelno5, 1) << "higher markers are left alone";
    EXPECT_FALSE(
        engine::EventDispatcher::instance().isRegistered(level->view().levelTouchListener));
    EXPECT_EQ(log.count("rightcount=10"), 1);
    const std::size_t effects = audio.effects.size();
    tap(kEmptyPoint);
    tap(level->view().pauseButton->position());
    tap(level->view().hintButton->position());
    EXPECT_EQ(audio.effects.size(), effects) << "no touch reaches the level any more";
    EXPECT_EQ(Level_3_Score, 95);
    // The switch to the next screen comes about 2.5 s after the last find: nothing has changed at
    // 2.4 s, and the transition runs at 2.6 s. The label still shows 57, so the countdown stopped
    // with the find.
    seconds(2.4);
    EXPECT_EQ(level->view().timeLabel->text(), "00:57");
    EXPECT_EQ(runningScreenName(), "Level_3");
    seconds(0.2);
    EXPECT_TRUE(engine::ScreenManager::instance().inTransition());
    finishTransition();
    EXPECT_EQ(runningScreenName(), "All_Puzzle_View");
}

// A game-over requested just before the tenth find must not open over the cleared level.
TEST_F(LevelPlayTest, TheTenthFindCancelsAPendingGameOver) {
    struct Case {
        const char* name;
        bool byTime;
    };
    for (const Case c : {Case{"losing miss", false}, Case{"time up", true}}) {
        SCOPED_TRACE(c.name);
        auto* level = start();
        findAll(*level, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        if (c.byTime) {
            // One tick takes the time to zero and requests the panel 0.5 s later. The other branch
            // sets the score so that one miss requests it after 0.1 s, since nine finds have
            // brought it to 90.
            level->setTimeLeft(1);
            seconds(1.0);
            ASSERT_EQ(level->view().timeLabel->text(), "00:00");
        } else {
            Level_3_Score = -5;
            tap(kEmptyPoint);
        }
        // Without this the test could pass for the wrong reason, with no request pending at all.
        ASSERT_TRUE(level->isScheduled(kGameOverTimer));
        tap(at(*level, 10));
        // Longer than either delay, so a request that was not cancelled would have opened the
        // panel by now.
        seconds(1.0);
        EXPECT_EQ(level->view().gameOverBackground, nullptr);
        EXPECT_EQ(log.count("gameover"), 0);
        // Adds up to 2.6 s since the tenth find, past the point where the level starts its switch.
        seconds(1.6);
        finishTransition();
        EXPECT_EQ(runningScreenName(), "All_Puzzle_View");
        EXPECT_GT(engine::EventDispatcher::instance().touchListenerCount(), 0u);
        fresh();
    }
}

// --- countdown ------------------------------------------------------------------------------

TEST_F(LevelPlayTest, CountdownTicksEverySecondAndEndsInGameOver) {
    auto* level = start();
    // A second is 60 frames here: the label keeps its placeholder for 59 and changes on the 60th.
    frames(59);
    EXPECT_EQ(level->view().timeLabel->text(), " 00:00 ");
    frames(1);
    EXPECT_EQ(level->view().timeLabel->text(), "00:59");
    // The other 59 ticks, which bring the time from 59 to 0.
    frames(59 * 60);
    EXPECT_EQ(level->view().timeLabel->text(), "00:00");
    EXPECT_FALSE(level->isScheduled(kCountdownTimer));
    // The panel is due half a second, or 30 frames, after time is up. Checking at 28 and at 31
    // leaves room for rounding in the summed frame times.
    frames(28);
    EXPECT_EQ(level->view().gameOverBackground, nullptr);
    frames(3);
    EXPECT_NE(level->view().gameOverBackground, nullptr);
    EXPECT_EQ(level->view().timeLabel->text(), "00:00");
    EXPECT_EQ(level->view().timeLeft, 0);
}

TEST_F(LevelPlayTest, ResumeCountsAFullSecondAfresh) {
    auto* level = start();
    level->setTimeLeft(38);
    seconds(1.0);
    ASSERT_EQ(level->view().timeLabel->text(), "00:37");
    // Leaves 0.3 s of the running second. If pausing merely froze the timer, the next tick would
    // come 0.3 s after Resume; the checks at 0.99 s and 1.01 s require a full new second.
    seconds(0.7);
    tap(level->view().pauseButton->position());
    seconds(10);
    EXPECT_EQ(level->view().timeLabel->text(), "00:37");
    tap(level->view().resumeMenu->position());
    seconds(0.99);
    EXPECT_EQ(level->view().timeLabel->text(), "00:37");
    seconds(0.02);
    EXPECT_EQ(level->view().timeLabel->text(), "00:36");
}

TEST_F(LevelPlayTest, TheHalfSecondAfterTimeUp) {
    struct Case {
        const char* name;
        bool pause;
        bool resume;
        bool losingMiss;
        double panelAfter;  // seconds after the tick that showed 00:00
    };
    // The due time is the same in each case: neither a find, a pause, a Resume nor a losing miss
    // may move or drop the request made when time ran out. The miss would by itself ask for a
    // panel after 0.1 s, but the request already pending stands.
    const Case cases[] = {{"a find still counts", false, false, false, 0.5},
                          {"a pause does not cancel it", true, false, false, 0.5},
                          {"Resume's restarted countdown is stopped by it", true, true, false, 0.5},
                          {"a losing miss keeps the first due time", false, false, true, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* level = start();
        level->setTimeLeft(1);
        seconds(1.0);
        ASSERT_EQ(level->view().timeLabel->text(), "00:00");
        tap(at(*level, 1));
        EXPECT_EQ(Level_3_Score, 10);
        if (c.losingMiss) {
            Level_3_Score = -5;
            tap(kEmptyPoint);
        }
        if (c.pause) {
            tap(level->view().pauseButton->position());
        }
        if (c.resume) {
            tap(level->view().resumeMenu->position());
            // Resume starts the countdown again even with no time left. Its first tick would come
            // after 1 s, and the panel opens sooner and stops it, so the time stays at 0 and does
            // not fall below.
            EXPECT_TRUE(level->isScheduled(kCountdownTimer));
        }
        // Looks at 0.45 s and then at 0.52 s, on either side of the due time.
        seconds(c.panelAfter - 0.05);
        EXPECT_EQ(level->view().gameOverBackground, nullptr);
        seconds(0.07);
        ASSERT_NE(level->view().gameOverBackground, nullptr);
        EXPECT_FALSE(level->isScheduled(kCountdownTimer));
        EXPECT_EQ(level->view().timeLeft, 0);
        seconds(2);
        EXPECT_EQ(log.count("gameover"), 1);
        fresh();
    }
}

TEST_F(LevelPlayTest, ATickReachingZeroAfterALosingMissAddsNoSecondPanel) {
    auto* level = start();
    level->setTimeLeft(1);
    // The miss falls at 0.95 s and its panel is due at 1.05 s. The tick at 1.00 s brings the time
    // to zero and would ask for a panel at 1.50 s, but must leave the pending request alone. The
    // looks at 1.01 s and 1.07 s enclose the earlier due time, and the last second passes the
    // later one.
    seconds(0.95);
    Level_3_Score = -5;
    tap(kEmptyPoint);
    seconds(0.06);
    ASSERT_EQ(level->view().timeLabel->text(), "00:00");
    EXPECT_EQ(level->view().gameOverBackground, nullptr);
    seconds(0.06);
    EXPECT_NE(level->view().gameOverBackground, nullptr) << "0.1 s after the miss";
    seconds(1);
    EXPECT_EQ(log.count("gameover"), 1);
}

// --- pause panel ----------------------------------------------------------------------------

TEST_F(LevelPlayTest, PauseTakesOnlyTheLevelsTouchesAndResumeGivesThemBack) {
    // Before start(), as the level is laid out for the view it finds. The factors are 1280 / 1024
    // = 1.25 across and 720 / 768 = 0.9375 up, so a mix-up of the axes shows.
    useView(1280, 720);
    auto* level = start();
    auto& dispatcher = engine::EventDispatcher::instance();
    // Repeated because each pause makes new buttons: listeners left over from an earlier round
    // would raise the counts of 4 and 2 in the next.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        audio.effects.clear();
        EXPECT_FALSE(began(*level, level->view().pauseButton->position())) << "not claimed";
        EXPECT_EQ(effectCount("button-09.mp3"), 1);
        EXPECT_FALSE(
            engine::EventDispatcher::instance().isRegistered(level->view().levelTouchListener));
        EXPECT_FALSE(level->isScheduled(kCountdownTimer));
        EXPECT_EQ(level->view().pauseBackground->scaleX(), 1.25f);
        EXPECT_EQ(level->view().pauseTitle->scaleY(), 0.9375f);
        // The out-of-hints Home button and the three new buttons.
        EXPECT_EQ(dispatcher.touchListenerCount(), 4u);
        const int score = Level_3_Score;
        // These taps go through the dispatcher, where the level's listener is now absent, so
        // neither a find nor a hint may come of them.
        tap(at(*level, 1));
        tap(level->view().hintButton->position());
        EXPECT_EQ(Level_3_Score, score);
        EXPECT_EQ(HINTS, 10);
        seconds(0.35);
        EXPECT_FLOAT_EQ(level->view().pauseButton->scaleX(), 1.25f)
            << "the pulse ends at the factors";
        EXPECT_FLOAT_EQ(level->view().pauseButton->scaleY(), 0.9375f);
        tap(level->view().resumeMenu->position());
        EXPECT_EQ(level->view().resumeMenu->scaleX(), 0.0f);
        EXPECT_EQ(level->view().pauseBackground->scaleX(), 0.0f);
        EXPECT_TRUE(level->isScheduled(kCountdownTimer));
        ASSERT_TRUE(
            engine::EventDispatcher::instance().isRegistered(level->view().levelTouchListener));
        // The level's and the out-of-hints Home button's: earlier pause buttons answer no more.
        EXPECT_EQ(dispatcher.touchListenerCount(), 2u);
    }
    // Where Resume stood, the level takes the touch (a miss).
    const int score = Level_3_Score;
    // Proves that the hidden Resume button no longer swallows touches at its old place. The point
    // is given in design units and converted to the view.
    tap(level->view().designSpace.point(511, 450));
    EXPECT_EQ(Level_3_Score, score - 5);
}

TEST_F(LevelPlayTest, PausePulseAtTheDesignSizeGoesToHalfAndBack) {
    auto* level = start();
    tap(level->view().pauseButton->position());
    // The lowest point of the pulse; by 0.35 s it has returned to full size.
    seconds(0.1);
    EXPECT_NEAR(level->view().pauseButton->scaleX(), 0.5f, 0.01f);
    seconds(0.25);
    EXPECT_FLOAT_EQ(level->view().pauseButton->scaleX(), 1.0f);
}

// --- hints ----------------------------------------------------------------------------------

TEST_F(LevelPlayTest, HintsSpendTheStoredStockThenOpenTheOutOfHintsPanel) {
    // Set before the level starts, to show that it takes the stock as it finds it and does not
    // refill it.
    HINTS = 3;
    auto* level = start<Level_5>();
    frames(1);
    log.lines.clear();
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(began(*level, level->view().hintButton->position()));
    }
    EXPECT_EQ(HINTS, 0);
    // The default of -1 tells a stored 0 from a missing entry.
    EXPECT_EQ(engine::SettingsStore::instance().getInt(kKeyHints, -1), 0);
    EXPECT_FALSE(engine::SettingsStore::instance().isDirty()) << "flushed";
    EXPECT_EQ(level->view().hintCountLabel->text(), "0");
    EXPECT_EQ(log.count("level5hint"), 3);
    int particles = 0;
    for (const auto& child : level->children()) {
        if (child->kind() == engine::NodeKind::Particles) {
            ++particles;
            // Each of the three hints points at object 1, since nothing has been found in between.
            EXPECT_EQ(child->position(), at(*level, 1));
            EXPECT_EQ(child->zOrder(), 11);
            EXPECT_EQ(static_cast<engine::ParticleNode*>(child.get())->file(), "level5.plist");
        }
    }
    EXPECT_EQ(particles, 3);
    // Lets a tick replace the placeholder, so that the text remembered next is a real time that
    // would change if the countdown went on.
    seconds(1);
    const std::string time = level->view().timeLabel->text();
    // The fourth request, with no stock left: it opens the panel, and the stock stays at 0 in
    // memory and in the settings.
    began(*level, level->view().hintButton->position());
    EXPECT_TRUE(level->view().outOfHints);
    EXPECT_EQ(level->view().outBackground->scaleX(), 1.0f);
    EXPECT_EQ(level->view().outHomeMenu->position(), (engine::Vec2{390, 350}));
    EXPECT_EQ(HINTS, 0);
    EXPECT_EQ(engine::SettingsStore::instance().getInt(kKeyHints, -1), 0);
    seconds(3);
    EXPECT_EQ(level->view().timeLabel->text(), time) << "the countdown stands still";
    // Every other touch is claimed and ignored; its end is still logged.
    audio.effects.clear();
    log.lines.clear();
    // Normally the level does not claim a touch on the pause button. Once out of hints it claims
    // it and does nothing, which keeps the pause panel from opening over this one.
    EXPECT_TRUE(began(*level, level->view().pauseButton->position()));
    tap(at(*level, 1));
    tap(level->view().hintButton->position());
    EXPECT_TRUE(audio.effects.empty());
    EXPECT_EQ(Level_5_Score, 0);
    EXPECT_EQ(log.count("Touch: " + std::to_string(at(*level, 1).x) + " " +
                        std::to_string(at(*level, 1).y)),
              1);
    // This button has a listener of its own, so it answers while the level ignores touches.
    tap(level->view().outHomeMenu->position());
    EXPECT_EQ(effectCount("button-09.mp3"), 1);
    finishTransition();
    EXPECT_EQ(runningScreenName(), "HelloWorld");
}

TEST_F(LevelPlayTest, LevelOneOpensTheOutOfHintsPanelToo) {
    HINTS = 0;
    auto* level = start<Level_1>();
    began(*level, level->view().hintButton->position());
    EXPECT_TRUE(level->view().outOfHints);
    EXPECT_FALSE(level->isScheduled(kCountdownTimer));
}

TEST_F(LevelPlayTest, HintsPointAtTheLowestObjectNotYetFound) {
    struct Case {
        std::vector<int> foundBefore;
        int pointsAt;  // 0: "no hint"
    };
    // "Lowest" refers to the number, not to the order of finding: in the last case 6 and 7 are
    // already found along with 1 to 5, so the hint goes to 8.
    const Case cases[] = {{{}, 1}, {{1, 2}, 3}, {{1, 2, 3, 4, 5}, 6}, {{1, 6, 2, 3, 4, 5, 7}, 8}};
    for (const Case& c : cases) {
        auto* level = start();
        for (int i : c.foundBefore) {
            tap(at(*level, i));
        }
        tap(level->view().hintButton->position());
        ASSERT_NE(level->view().lastHintParticle, nullptr);
        EXPECT_EQ(level->view().lastHintParticle->position(), at(*level, c.pointsAt));
        fresh();
    }
    auto* level = start();
    findAll(*level, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    log.lines.clear();
    // Called directly because the level takes no more touches after the tenth find, so a tap on
    // the button would not get here.
    level->showhint();
    EXPECT_EQ(log.count("no hint"), 1);
    EXPECT_EQ(level->view().lastHintParticle, nullptr);
}

TEST_F(LevelPlayTest, TheHintStockCarriesOverLevelsAndRestarts) {
    auto* level = start<Level_2>();
    tap(level->view().hintButton->position());
    tap(level->view().hintButton->position());
    // Two hints off the starting stock of 10. This is the value that must survive the restart and
    // then the change to another level, as set-up resets the score but not the stock.
    EXPECT_EQ(HINTS, 8);
    tap(level->view().pauseButton->position());
    tap(level->view().restartMenu->position());
    finishTransition();
    auto* restarted = screenOf<Level_2>(engine::ScreenManager::instance().runningScene());
    ASSERT_NE(restarted, nullptr);
    ASSERT_NE(restarted, level);
    EXPECT_EQ(restarted->view().hintCountLabel->text(), "8");
    EXPECT_EQ(restarted->view().lastHintParticle, nullptr);
    engine::ScreenManager::instance().replaceScene(Level_9::createScene());
    // The first frame carries out the scene change, the one after lets the new level write the
    // stock into its label.
    frames(1);
    auto* next = screenOf<Level_9>(engine::ScreenManager::instance().runningScene());
    ASSERT_NE(next, nullptr);
    frames(1);
    EXPECT_EQ(next->view().hintCountLabel->text(), "8");
}

TEST_F(LevelPlayTest, OutOfHintsHomeAnswersAfterAnyNumberOfPauses) {
    HINTS = 0;
    auto* level = start<Level_4>();
    // Each pause and Resume takes away and gives back listeners. The out-of-hints Home button's
    // was made at set-up and has to outlast them all, or the panel opened below could not be left.
    for (int k = 0; k < 3; ++k) {
        tap(level->view().pauseButton->position());
        tap(level->view().resumeMenu->position());
    }
    tap(level->view().hintButton->position());
    ASSERT_TRUE(level->view().outOfHints);
    tap(level->view().outHomeMenu->position());
    finishTransition();
    EXPECT_EQ(runningScreenName(), "HelloWorld");
}

// --- found-object effects -------------------------------------------------------------------

TEST_F(LevelPlayTest, FoundObjectEffectsFollowTheDesignFactors) {
    struct Case {
        float width, height;
    };
    // The last size has unequal factors, 1.25 and 0.9375, so an animation that ended at scale 1 or
    // used one factor for both axes would fail there.
    for (const Case c : {Case{1024, 768}, Case{2048, 1536}, Case{1280, 720}}) {
        SCOPED_TRACE(c.width);
        fresh(c.width, c.height);
        const float sx = c.width / 1024;
        const float sy = c.height / 768;
        auto* level = start();
        engine::Sprite* object = level->view().sceneObjects[2];
        engine::Sprite* icon = level->view().panelIcons[2];
        // Finding object n brings in icon n + 5, here icon 7 for object 2.
        engine::Sprite* successor = level->view().panelIcons[7];
        tap(at(*level, 2));
        EXPECT_EQ(object->zOrder(), 12);
        EXPECT_TRUE(level->view().successorGate[2]);
        EXPECT_EQ(level->view().hintDone[2], 123);
        // The checks follow one timeline from the find: the icon is enlarged at 0.1 s, the object
        // is at half size at 0.5 s and gone at 1.7 s, the icon is gone at 2.05 s, and the
        // successor's icon is at full size at 2.85 s. Changing one duration shifts the checks
        // after it.
        seconds(0.1);
        EXPECT_NEAR(icon->scaleX(), 1.1f * sx, 0.01f);
        EXPECT_NEAR(icon->scaleY(), 1.1f * sy, 0.01f);
        seconds(0.4);
        EXPECT_NEAR(object->scaleX(), 0.5f * sx, 0.02f);
        // The icon turns while it shrinks or grows, so whole turns are taken off before comparing.
        EXPECT_NEAR(std::fmod(icon->rotation(), 360.0f), 0.0f, 0.5f);
        seconds(1.2);
        EXPECT_EQ(object->scaleX(), 0.0f);
        EXPECT_EQ(successor->scaleX(), 0.0f) << "waits 1.8 s";
        seconds(0.35);
        EXPECT_EQ(icon->scaleX(), 0.0f);
        EXPECT_EQ(object->position(), level->view().designSpace.point(190, 196));
        seconds(0.8);
        EXPECT_FLOAT_EQ(successor->scaleX(), sx);
        EXPECT_FLOAT_EQ(successor->scaleY(), sy);
        fresh();
    }
}

// The successor found before its icon has grown in: its icon still ends at scale 0.
TEST_F(LevelPlayTest, ASuccessorFoundEarlyLeavesItsIconAtZero) {
    auto* level = start();
    // Puts 8 under 3 so that one touch finds both. The icon of 8 then has two effects at work: its
    // own for being found, and the delayed growing-in that finding 3 starts. The second must not
    // bring the icon back.
    level->view().sceneObjects[8]->setPosition(at(*level, 3));
    tap(at(*level, 3));
    EXPECT_EQ(level->view().found[8], 1);
    // Past the end of a normal growing-in, which is over by 2.85 s.
    seconds(3.0);
    EXPECT_EQ(level->view().panelIcons[8]->scaleX(), 0.0f);
    EXPECT_EQ(level->view().panelIcons[3]->scaleX(), 0.0f);
}

// --- switch rules ---------------------------------------------------------------------------

TEST_F(LevelPlayTest, OnceASwitchHasBegunNothingOfTheLevelOpensAPanel) {
    struct Case {
        const char* name;
        const char* button;  // "home" or "restart" on the pause panel
        const char* incoming;
    };
    const Case cases[] = {{"Home", "home", "HelloWorld"}, {"Restart", "restart", "Level_3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* level = start();
        // Observes the level without keeping it alive, so the test can tell whether it was really
        // destroyed. The raw pointer stays usable until the transition ends.
        const std::weak_ptr<engine::Node> alive = level->weak_from_this();
        Level_3_Score = -5;
        tap(kEmptyPoint);  // game-over due in 0.1 s
        // Pausing does not cancel the pending game-over, so it is still due when the button below
        // starts the switch.
        tap(level->view().pauseButton->position());
        tap(std::string(c.button) == "home" ? level->view().homeMenu->position()
                                            : level->view().restartMenu->position());
        // Nothing of the level being left opens a panel, whoever asks.
        level->outofhint();
        EXPECT_FALSE(level->view().outOfHints);
        seconds(0.5);
        level->showgo(0);
        EXPECT_EQ(level->view().gameOverBackground, nullptr);
        EXPECT_EQ(log.count("gameover"), 0);
        finishTransition();
        // Needed for Restart above all: the incoming screen has the same name as the one left, so
        // the name alone would not show that the old level is gone.
        EXPECT_TRUE(alive.expired());
        EXPECT_EQ(runningScreenName(), c.incoming);
        // The new screen must answer touches, so the old level's clean-up may not take the new
        // listeners with it.
        EXPECT_GT(engine::EventDispatcher::instance().touchListenerCount(), 0u);
        fresh();
    }
}

}  // namespace
}  // namespace game::testing
