// The whole road of one level, by touches only: level select, level 3, its ten finds, the parts
// puzzle, the level-complete panel and back to the level select.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/screen_manager.h"
#include "game/level/level_scene.h"
#include "game/panels/level_complete_panel.h"
#include "game/puzzle/puzzle_scene.h"
#include "game/screens/hello_world.h"
#include "game/screens/level_screen.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

class WholeRoadTest : public GameFixture {
  protected:
    template <class T>
    static T* running() {
        return screenOf<T>(engine::ScreenManager::instance().runningScene());
    }
    static double now() { return engine::ScreenManager::instance().elapsedTime(); }
    std::vector<std::string> effectsSince(std::size_t first) const {
        std::vector<std::string> files;
        for (std::size_t i = first; i < audio.effects.size(); ++i) {
            files.push_back(audio.effects[i].file);
        }
        return files;
    }
};

TEST_F(WholeRoadTest, LevelSelectLevelThreePuzzlePanelAndBack) {
    useView(1280, 720);
    auto& screens = engine::ScreenManager::instance();
    LevelScreen* select = runScreen<LevelScreen>(LevelScreen::createScene());
    ASSERT_NE(select, nullptr);

    tap(select->view().thumbnails[3]->position());
    finishTransition();
    Level_3* level = running<Level_3>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(markersSet(), std::vector<int>{3});

    // Ten finds, each object tapped where it lies; the next row's objects open as the first
    // row's are found.
    double cleared = 0;
    for (int object = 1; object <= kHiddenObjects; ++object) {
        tap(level->view().sceneObjects[static_cast<std::size_t>(object)]->position());
        cleared = now();
        frames(30);
    }
    ASSERT_EQ(IS_levelcomlete, 3) << "all ten found";
    EXPECT_EQ(levelScore(3), 100);
    EXPECT_EQ(markersSet(), std::vector<int>{3});

    // 2.5 s after the tenth find, a 1.0 s cross-fade to the puzzle of level 3.
    while (!screens.inTransition() && now() < cleared + 10) {
        frames(1);
    }
    ASSERT_TRUE(screens.inTransition());
    EXPECT_NEAR(now() - cleared, 2.5, 0.05);
    EXPECT_EQ(screens.currentTransition().kind, engine::Transition::Kind::CrossFade);
    EXPECT_FLOAT_EQ(screens.currentTransition().duration, 1.0f);
    finishTransition();
    All_Puzzle_View* puzzle = running<All_Puzzle_View>();
    ASSERT_NE(puzzle, nullptr);
    ASSERT_EQ(puzzle->level(), 3);
    ASSERT_EQ(puzzle->partCount(), 6);

    // Each part dragged from where it waits onto its place.
    const std::size_t beforeParts = audio.effects.size();
    for (int k = 1; k <= 6; ++k) {
        engine::Sprite* part = puzzle->view().puzzleParts[static_cast<std::size_t>(k)];
        const engine::Vec2 target =
            puzzle->view().dropMarkers[static_cast<std::size_t>(k)]->position();
        screens.touchBegan(1, part->position());
        screens.touchMoved(1, {(part->position().x + target.x) / 2, target.y});
        screens.touchMoved(1, target);
        screens.touchEnded(1, target);
        frames(10);
        const DesignPoint snap = puzzle->item()->part(k).snap;
        EXPECT_FLOAT_EQ(part->position().x, snap.x * 1.25f) << k;
        EXPECT_FLOAT_EQ(part->position().y, snap.y * 0.9375f) << k;
    }
    EXPECT_EQ(effectsSince(beforeParts),
              (std::vector<std::string>{"button-16.mp3", "button-16.mp3", "button-16.mp3",
                                        "button-16.mp3", "button-16.mp3", "button-16.mp3",
                                        "Right_object_found_3.mp3"}));
    ASSERT_TRUE(puzzle->isComplete());
    EXPECT_TRUE(puzzle->view().finishedPicture->isVisible());

    // Next, and 1.0 s later the panel of level 3 over the finished puzzle.
    tap(puzzle->view().puzzleNextButton->position());
    const double nextAt = now();
    while (puzzle->panel() == nullptr && now() < nextAt + 3) {
        frames(1);
    }
    ASSERT_NE(puzzle->panel(), nullptr);
    EXPECT_NEAR(now() - nextAt, 1.0, 0.02);
    const LevelCompletePanel& panel = *puzzle->panel();
    EXPECT_EQ(panel.scoreLabel()->text(), "100");
    seconds(4);
    for (int star = 1; star <= kStarCount; ++star) {
        EXPECT_FLOAT_EQ(panel.stars()[static_cast<std::size_t>(star)]->scaleX(), 1.25f) << star;
    }

    // The panel's Next: back to the level select, the level's score and marker kept.
    const std::size_t beforeNext = audio.effects.size();
    tap(panel.next().menu->position());
    frames(1);
    EXPECT_FLOAT_EQ(screens.currentTransition().duration, 1.0f);
    finishTransition();
    EXPECT_NE(running<LevelScreen>(), nullptr);
    EXPECT_EQ(effectsSince(beforeNext), std::vector<std::string>{"button-09.mp3"});
    EXPECT_EQ(levelScore(3), 100);
    EXPECT_EQ(markersSet(), std::vector<int>{3});

    // Part 6 stays selected: the tap on Next judged it again where it lay, on its place.
    EXPECT_EQ(log.count("levelcompleteflag =======6"), 2);
    EXPECT_EQ(log.count("levelcomplete"), 1);
    for (const auto& line : log.lines) {
        EXPECT_LT(line.priority, engine::LogPriority::Warning) << line.text;
    }
    for (const char* sound : {"Level_Finish.wav", "button-3 (1).mp3"}) {
        EXPECT_EQ(std::count_if(audio.effects.begin(), audio.effects.end(),
                                [&](const auto& e) { return e.file == sound; }),
                  1)
            << sound;
    }
}

}  // namespace
}  // namespace game::testing
