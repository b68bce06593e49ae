// The level's draw order: every node a level builds, from set-up to the game-over panel, at the
// z order the game's draw-order rules give it, and no node that the list below leaves out.
//
//   0 backgrounds and fixed buttons      3 labels                 5 scene objects, score popups
//   6 the decoration overlay             10 panel icons, the pause and out-of-hints panels
//   11 particle effects                  12 a found scene object  20 the game-over panel
#include <algorithm>
#include <string>
#include <vector>

#include "engine/headless/dump.h"
#include "game/level/level_scene.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// A point of level 3 that lies in the play area on no scene object.
constexpr engine::Vec2 kEmptyPoint{900, 500};

struct Drawn {
    std::string what;
    const engine::Node* node;
    int z;
};

class LevelDrawOrderTest : public GameFixture {
  protected:
    // The level's children are exactly `drawn`, each at its z.
    static void expectDrawOrder(const HiddenObjectLevel& level, const std::vector<Drawn>& drawn) {
        for (const Drawn& d : drawn) {
            ASSERT_NE(d.node, nullptr) << d.what;
            EXPECT_EQ(d.node->parent(), &level) << d.what;
            EXPECT_EQ(d.node->zOrder(), d.z) << d.what;
        }
        for (const auto& child : level.children()) {
            const bool listed = std::any_of(drawn.begin(), drawn.end(),
                                            [&](const Drawn& d) { return d.node == child.get(); });
            EXPECT_TRUE(listed) << "a node the level's draw order does not list: "
                                << engine::headless::describeNode(*child);
        }
        EXPECT_EQ(level.childCount(), drawn.size());
    }

    // What set-up builds.
    static std::vector<Drawn> builtBySetUp(const HiddenObjectLevel& level) {
        std::vector<Drawn> drawn = {
            {"background", level.background, 0},
            {"top bar", level.topBar, 0},
            {"bottom bar", level.bottomBar, 0},
            {"pause button", level.pauseButton, 0},
            {"hint button", level.hintButton, 0},
            {"hint count label", level.hintCountLabel, 3},
            {"score title label", level.scoreTitleLabel, 3},
            {"score label", level.scoreLabel, 3},
            {"time title label", level.timeTitleLabel, 3},
            {"time label", level.timeLabel, 3},
            {"decoration overlay", level.decoration, 6},
            {"pause background", level.pauseBackground, 10},
            {"pause title", level.pauseTitle, 10},
            {"out-of-hints background", level.outBackground, 10},
            {"out-of-hints Home button", level.outHomeMenu, 10},
        };
        for (int i = 1; i <= 10; ++i) {
            const auto k = static_cast<std::size_t>(i);
            drawn.push_back({"scene object " + std::to_string(i), level.sceneObjects[k], 5});
            drawn.push_back({"panel icon " + std::to_string(i), level.panelIcons[k], 10});
        }
        return drawn;
    }

    static void raise(std::vector<Drawn>& drawn, const engine::Node* node, int z) {
        for (Drawn& d : drawn) {
            if (d.node == node) {
                d.z = z;
            }
        }
    }
};

TEST_F(LevelDrawOrderTest, EveryNodeOfALevelLiesAtItsZFromSetUpToGameOver) {
    auto* level = runScreen<Level_3>(Level_3::createScene());
    ASSERT_NE(level, nullptr);
    std::vector<Drawn> drawn = builtBySetUp(*level);
    {
        SCOPED_TRACE("set-up");
        expectDrawOrder(*level, drawn);
        // Panels and effects that are not open yet have no node.
        for (const engine::Node* later :
             {static_cast<const engine::Node*>(level->gameOverBackground),
              static_cast<const engine::Node*>(level->gameOverTitle),
              static_cast<const engine::Node*>(level->resumeMenu),
              static_cast<const engine::Node*>(level->restartMenu),
              static_cast<const engine::Node*>(level->homeMenu),
              static_cast<const engine::Node*>(level->lastBonusPopup),
              static_cast<const engine::Node*>(level->lastPenaltyPopup),
              static_cast<const engine::Node*>(level->lastHintParticle)}) {
            EXPECT_EQ(later, nullptr);
        }
    }

    tap(level->hintButton->position());
    drawn.push_back({"hint particle", level->lastHintParticle, 11});
    tap(level->sceneObjects[2]->position());
    raise(drawn, level->sceneObjects[2], 12);
    drawn.push_back({"+10 popup", level->lastBonusPopup, 5});
    tap(level->sceneObjects[7]->position());
    raise(drawn, level->sceneObjects[7], 12);
    drawn.push_back({"second +10 popup", level->lastBonusPopup, 5});
    tap(kEmptyPoint);
    drawn.push_back({"-5 popup", level->lastPenaltyPopup, 5});
    {
        SCOPED_TRACE("a hint, two finds and a miss");
        expectDrawOrder(*level, drawn);
    }

    tap(level->pauseButton->position());
    drawn.push_back({"Resume button", level->resumeMenu, 10});
    drawn.push_back({"pause Restart button", level->restartMenu, 10});
    drawn.push_back({"pause Home button", level->homeMenu, 10});
    {
        SCOPED_TRACE("pause panel");
        expectDrawOrder(*level, drawn);
    }
    tap(level->resumeMenu->position());
    {
        SCOPED_TRACE("resumed: the pause panel's pieces stay, hidden");
        expectDrawOrder(*level, drawn);
    }

    // A miss at -5 ends the level: its popup, then the game-over panel 0.1 s later.
    Level_3_Score = -5;
    tap(kEmptyPoint);
    drawn.push_back({"losing -5 popup", level->lastPenaltyPopup, 5});
    seconds(0.2);
    ASSERT_NE(level->gameOverBackground, nullptr);
    drawn.push_back({"game-over background", level->gameOverBackground, 20});
    drawn.push_back({"game-over title", level->gameOverTitle, 20});
    drawn.push_back({"game-over Restart button", level->restartMenu, 20});
    drawn.push_back({"game-over Home button", level->homeMenu, 20});
    {
        SCOPED_TRACE("game-over panel");
        expectDrawOrder(*level, drawn);
    }
}

TEST_F(LevelDrawOrderTest, TheOutOfHintsPanelOpensAtItsZ) {
    HINTS = 0;
    auto* level = runScreen<Level_3>(Level_3::createScene());
    ASSERT_NE(level, nullptr);
    tap(level->hintButton->position());
    ASSERT_TRUE(level->outOfHints);
    expectDrawOrder(*level, builtBySetUp(*level));
}

}  // namespace
}  // namespace game::testing
