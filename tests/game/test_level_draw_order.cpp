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

// One expected child of the level. `what` is the text a failed check prints, `node` is borrowed
// from the level's view and not owned here, and `z` is the order the node must have at the moment
// of the check, so a test may change it as play goes on.
struct Drawn {
    std::string what;
    const engine::Node* node;
    int z;
};

class LevelDrawOrderTest : public GameFixture {
  protected:
    // The level's children are exactly `drawn`, each at its z.
    static void expectDrawOrder(const HiddenObjectLevel& level, const std::vector<Drawn>& drawn) {
        // Two passes and a count together make "exactly". This pass proves that each listed node
        // is a direct child at its z, the next one that each child is listed. A null node ends the
        // helper before it is dereferenced, but ASSERT_NE returns from this function alone, so the
        // calling test carries on.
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
        // Catches a node listed twice, which both passes above would accept. Right after set-up
        // the list holds 15 named nodes and 2 x 10 objects and icons, so 35 children are expected.
        EXPECT_EQ(level.childCount(), drawn.size());
    }

    // What set-up builds.
    static std::vector<Drawn> builtBySetUp(const HiddenObjectLevel& level) {
        std::vector<Drawn> drawn = {
            {"background", level.view().background, 0},
            {"top bar", level.view().topBar, 0},
            {"bottom bar", level.view().bottomBar, 0},
            {"pause button", level.view().pauseButton, 0},
            {"hint button", level.view().hintButton, 0},
            {"hint count label", level.view().hintCountLabel, 3},
            {"score title label", level.view().scoreTitleLabel, 3},
            {"score label", level.view().scoreLabel, 3},
            {"time title label", level.view().timeTitleLabel, 3},
            {"time label", level.view().timeLabel, 3},
            {"decoration overlay", level.view().decoration, 6},
            {"pause background", level.view().pauseBackground, 10},
            {"pause title", level.view().pauseTitle, 10},
            {"out-of-hints background", level.view().outBackground, 10},
            {"out-of-hints Home button", level.view().outHomeMenu, 10},
        };
        // Objects and icons are numbered from 1, and the view's arrays are indexed by that same
        // number, so slot 0 is never read here.
        for (int i = 1; i <= 10; ++i) {
            const auto k = static_cast<std::size_t>(i);
            drawn.push_back({"scene object " + std::to_string(i), level.view().sceneObjects[k], 5});
            drawn.push_back({"panel icon " + std::to_string(i), level.view().panelIcons[k], 10});
        }
        return drawn;
    }

    // Changes the expected z of a node already in the list, for a node that play moves to another
    // layer. Pushing it a second time instead would break the count check. A node that is not in
    // the list changes nothing.
    static void raise(std::vector<Drawn>& drawn, const engine::Node* node, int z) {
        for (Drawn& d : drawn) {
            if (d.node == node) {
                d.z = z;
            }
        }
    }
};

// One list follows the level through its whole life: steps append nodes or raise a z and nothing
// is taken out, so each later check also proves that the earlier nodes are still children at their
// places. The order of the taps matters, since each state builds on the one before.
TEST_F(LevelDrawOrderTest, EveryNodeOfALevelLiesAtItsZFromSetUpToGameOver) {
    auto* level = runScreen<Level_3>(Level_3::createScene());
    ASSERT_NE(level, nullptr);
    std::vector<Drawn> drawn = builtBySetUp(*level);
    {
        SCOPED_TRACE("set-up");
        expectDrawOrder(*level, drawn);
        // Panels and effects that are not open yet have no node.
        for (const engine::Node* later :
             {static_cast<const engine::Node*>(level->view().gameOverBackground),
              static_cast<const engine::Node*>(level->view().gameOverTitle),
              static_cast<const engine::Node*>(level->view().resumeMenu),
              static_cast<const engine::Node*>(level->view().restartMenu),
              static_cast<const engine::Node*>(level->view().homeMenu),
              static_cast<const engine::Node*>(level->view().lastBonusPopup),
              static_cast<const engine::Node*>(level->view().lastPenaltyPopup),
              static_cast<const engine::Node*>(level->view().lastHintParticle)}) {
            EXPECT_EQ(later, nullptr);
        }
    }

    tap(level->view().hintButton->position());
    // Nodes made during play are read from the view right after the tap that makes them; before
    // that tap the field is null, as the loop above checks.
    drawn.push_back({"hint particle", level->view().lastHintParticle, 11});
    tap(level->view().sceneObjects[2]->position());
    raise(drawn, level->view().sceneObjects[2], 12);
    // Has to be read before the next find: the view keeps just the latest bonus popup, and the
    // second find puts its own node into the same field. Reading both afterwards would list one
    // node twice and miss the other.
    drawn.push_back({"+10 popup", level->view().lastBonusPopup, 5});
    tap(level->view().sceneObjects[7]->position());
    raise(drawn, level->view().sceneObjects[7], 12);
    drawn.push_back({"second +10 popup", level->view().lastBonusPopup, 5});
    // The score goes 10, 20, 15 over the two finds and this miss, well above the point where a
    // miss ends the level, so no game-over node appears in the next check.
    tap(kEmptyPoint);
    drawn.push_back({"-5 popup", level->view().lastPenaltyPopup, 5});
    {
        SCOPED_TRACE("a hint, two finds and a miss");
        expectDrawOrder(*level, drawn);
    }

    tap(level->view().pauseButton->position());
    // These three buttons are built when the pause panel opens, unlike the panel's background and
    // title, which set-up already made and the list already holds.
    drawn.push_back({"Resume button", level->view().resumeMenu, 10});
    drawn.push_back({"pause Restart button", level->view().restartMenu, 10});
    drawn.push_back({"pause Home button", level->view().homeMenu, 10});
    {
        SCOPED_TRACE("pause panel");
        expectDrawOrder(*level, drawn);
    }
    tap(level->view().resumeMenu->position());
    {
        SCOPED_TRACE("resumed: the pause panel's pieces stay, hidden");
        // The list is unchanged on purpose: Resume must neither remove the panel's nodes nor move
        // them to another z.
        expectDrawOrder(*level, drawn);
    }

    // A miss at -5 ends the level: its popup, then the game-over panel 0.1 s later.
    Level_3_Score = -5;
    tap(kEmptyPoint);
    drawn.push_back({"losing -5 popup", level->view().lastPenaltyPopup, 5});
    // Twice the 0.1 s delay, so the panel is surely open when the pointers below are read.
    seconds(0.2);
    ASSERT_NE(level->view().gameOverBackground, nullptr);
    drawn.push_back({"game-over background", level->view().gameOverBackground, 20});
    drawn.push_back({"game-over title", level->view().gameOverTitle, 20});
    // The panel makes its own Restart and Home buttons and the view's fields now point to them.
    // The pause panel's buttons remain children at z 10 under their earlier entries; if the fields
    // still held those, the z check would find 10 where 20 is expected.
    drawn.push_back({"game-over Restart button", level->view().restartMenu, 20});
    drawn.push_back({"game-over Home button", level->view().homeMenu, 20});
    {
        SCOPED_TRACE("game-over panel");
        expectDrawOrder(*level, drawn);
    }
}

TEST_F(LevelDrawOrderTest, TheOutOfHintsPanelOpensAtItsZ) {
    // With an empty stock the first tap on the hint button opens the panel instead of spending a
    // hint.
    HINTS = 0;
    auto* level = runScreen<Level_3>(Level_3::createScene());
    ASSERT_NE(level, nullptr);
    tap(level->view().hintButton->position());
    ASSERT_TRUE(level->view().outOfHints);
    // The list is the one for a fresh level, because opening this panel shows nodes that set-up
    // built and adds none. A hint particle made by the same tap would fail the check as an
    // unlisted child.
    expectDrawOrder(*level, builtBySetUp(*level));
}

}  // namespace
}  // namespace game::testing
