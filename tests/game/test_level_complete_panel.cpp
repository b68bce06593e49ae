// The level-complete panel on the puzzle scene: widgets, star bands and lighting, the score label
// and the three ways on.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "game/level/level_scene.h"
#include "game/panels/level_complete_panel.h"
#include "game/puzzle/puzzle_scene.h"
#include "game/screens/hello_world.h"
#include "game/screens/level_screen.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// Builds a LevelCompletePanel on a running puzzle scene and checks its nodes, star animation,
// sounds, log lines and the screen switch each button starts. `show` goes through `host`, so
// marker and score are in place before the puzzle and then the panel are created. StarBandTest and
// PanelWayTest run tables of scores and buttons through the same helpers. A tap only asks for a
// switch: the tests step a frame before they look for the transition, and let `seconds` pass
// before they judge a star or a pulse.
class PanelTest : public GameFixture {
  protected:
    // The puzzle of `level` as the panel's host, the level cleared with `score`.
    All_Puzzle_View* host(int level, int score = 100) {
        // Marker and score come first: the puzzle picks its level from the markers while it is
        // created, and the panel later shows the score stored here.
        selectLevel(level);
        levelScore(level) = score;
        puzzle = runScreen<All_Puzzle_View>(All_Puzzle_View::createScene());
        return puzzle;
    }
    // A panel of `level` on that level's puzzle, kept by the fixture (as the puzzle keeps its own)
    // for as long as the puzzle's layer lives.
    LevelCompletePanel* show(int level, int score = 100) {
        // Passing the null on lets the caller's ASSERT_NE end the test before `*puzzle` is
        // dereferenced.
        if (host(level, score) == nullptr) {
            return nullptr;
        }
        // `emplace` destroys a panel already held and builds the new one in place. The returned
        // pointer leads into the optional, so it is good only until the next `emplace` or the end
        // of the fixture.
        return &panel.emplace(*puzzle, level);
    }
    // File names in the order they were recorded, so one comparison with a list checks which
    // sounds played, how many and in what order.
    std::vector<std::string> effects() const {
        std::vector<std::string> files;
        for (const auto& e : audio.effects) {
            files.push_back(e.file);
        }
        return files;
    }
    float sx() const { return puzzle->view().designSpace.designScaleX; }
    float sy() const { return puzzle->view().designSpace.designScaleY; }
    void expectScale(const engine::Node* node, float x, float y) const {
        // A fatal assertion in a helper leaves only the helper. The test that called it goes on,
        // but the null node is not read.
        ASSERT_NE(node, nullptr);
        EXPECT_FLOAT_EQ(node->scaleX(), x);
        EXPECT_FLOAT_EQ(node->scaleY(), y);
    }
    // Taps the button and reports the transition it starts: (kind, seconds).
    engine::Transition pressAndWatch(engine::ButtonMenu* menu) {
        tap(menu->position());
        frames(1);
        return engine::ScreenManager::instance().currentTransition();
    }

    All_Puzzle_View* puzzle = nullptr;
    // Optional because a panel needs a host, which exists only after `host` has run.
    std::optional<LevelCompletePanel> panel;
};

TEST_F(PanelTest, WidgetsInOrderAtTheDesignPointsOverThePuzzle) {
    // Unequal factors, 1280 / 1024 = 1.25 and 720 / 768 = 0.9375, make a mix-up of x and y show in
    // positions and scales.
    useView(1280, 720);
    ASSERT_NE(host(3, 70), nullptr);
    // Taken before the panel exists: the panel's nodes are then found from this index on, behind
    // the puzzle's own children.
    const std::size_t before = puzzle->childCount();
    panel.emplace(*puzzle, 3);

    struct Expected {
        const engine::Node* node;
        std::string file;
        engine::Vec2 at;
    };
    std::vector<Expected> expected = {
        {panel->background(), "levelclearBG.png", {640, 360}},
        {panel->title(), "levelclearLevel-Clear.png", {511 * 1.25f, 552 * 0.9375f}},
        {panel->scoreTitle(), "levelclearScore.png", {511 * 1.25f, 462 * 0.9375f}}};
    // Index 0 of the star arrays is not looked at, as stars are numbered from 1. All outlines are
    // listed before the first star, so at equal z order each star is added later than its outline.
    for (int i = 1; i <= kStarCount; ++i) {
        const engine::Vec2 p = kStarPoints[static_cast<std::size_t>(i)];
        expected.push_back({panel->starOutlines()[static_cast<std::size_t>(i)],
                            "levelclearStar-Outline.png",
                            {p.x * 1.25f, p.y * 0.9375f}});
    }
    for (int i = 1; i <= kStarCount; ++i) {
        const engine::Vec2 p = kStarPoints[static_cast<std::size_t>(i)];
        expected.push_back({panel->stars()[static_cast<std::size_t>(i)],
                            "levelclearStar.png",
                            {p.x * 1.25f, p.y * 0.9375f}});
    }
    // Home sits a little higher than the other two: 192 * 0.9375 = 180 against 187 * 0.9375 =
    // 175.3125.
    expected.push_back({panel->home().menu, "", {319 * 1.25f, 192 * 0.9375f}});
    expected.push_back({panel->restart().menu, "", {512 * 1.25f, 187 * 0.9375f}});
    expected.push_back({panel->next().menu, "", {705 * 1.25f, 187 * 0.9375f}});
    expected.push_back({panel->scoreLabel(), "", {511 * 1.25f, 376 * 0.9375f}});

    // Three pictures, five outlines, five stars, three menus and the label make 17. The check is
    // fatal because the loop below indexes the children by this count.
    ASSERT_EQ(puzzle->childCount(), before + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(puzzle->children()[before + i].get(), e.node) << "added in this order";
        EXPECT_EQ(e.node->zOrder(), 10);
        EXPECT_EQ(e.node->opacity(), 255);
        EXPECT_FLOAT_EQ(e.node->position().x, e.at.x);
        EXPECT_FLOAT_EQ(e.node->position().y, e.at.y);
        // Menus and the label are no sprites, so the cast gives null and their empty file name is
        // not compared.
        if (const auto* sprite = dynamic_cast<const engine::Sprite*>(e.node)) {
            EXPECT_EQ(sprite->picture(), e.file);
        }
    }
    // The first eight entries are the three pictures and the five outlines. The stars follow
    // separately because they start at scale 0, and the buttons and the label have checks of their
    // own below.
    for (std::size_t i = 0; i < 8; ++i) {
        expectScale(expected[i].node, 1.25f, 0.9375f);
    }
    for (int i = 1; i <= kStarCount; ++i) {
        expectScale(panel->stars()[static_cast<std::size_t>(i)], 0, 0);
    }
    struct Button {
        engine::ImageButton* item;
        engine::ButtonMenu* menu;
        const char* file;
    };
    for (const Button& b :
         {Button{panel->home().item, panel->home().menu, "levelclearHome.png"},
          Button{panel->restart().item, panel->restart().menu, "levelclearRestart.png"},
          Button{panel->next().item, panel->next().menu, "levelclearNext.png"}}) {
        SCOPED_TRACE(b.file);
        EXPECT_EQ(b.item->normalPicture(), b.file);
        EXPECT_EQ(b.item->selectedPicture(), b.file);
        // The design factors sit on the item, while the menu around it stays at 1. Code that
        // scales a button has to work on the item.
        expectScale(b.item, 1.25f, 0.9375f);
        expectScale(b.menu, 1, 1);
    }
    EXPECT_EQ(panel->scoreLabel()->text(), "70");
    EXPECT_EQ(panel->scoreLabel()->fontFile(), "fonts/Marker Felt.ttf");
    EXPECT_FLOAT_EQ(panel->scoreLabel()->fontSize(), 50);
    EXPECT_EQ(panel->scoreLabel()->color(), (engine::Color3B{255, 255, 255}));
    expectScale(panel->scoreLabel(), 1.25f, 0.9375f);

    EXPECT_EQ(effects(), (std::vector<std::string>{"Level_Finish.wav", "button-3 (1).mp3"}));
    EXPECT_EQ(log.count("levelcomplete"), 1);
    // Only the panel's three buttons take touches now.
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 3u);
}

struct Band {
    int score;
    int rating;
    const char* label;
};

// GoogleTest finds this by argument-dependent lookup and prints the row with it when a case fails,
// instead of dumping its bytes.
void PrintTo(const Band& c, std::ostream* os) {
    *os << "score " << c.score << ", " << c.rating << (c.rating == 1 ? " star" : " stars");
}

// The rows stand on both sides of each step: 81 gives five stars and 80 four, 61 four and 60
// three, 21 two and 20 one. Negative scores still give one star. The label has at least two
// characters, so 5 reads "05" and 0 reads "00", while -5 already has two.
const Band kBands[] = {{100, 5, "100"}, {85, 5, "85"}, {81, 5, "81"}, {80, 4, "80"},
                       {65, 4, "65"},   {61, 4, "61"}, {60, 3, "60"}, {45, 3, "45"},
                       {40, 2, "40"},   {25, 2, "25"}, {21, 2, "21"}, {20, 1, "20"},
                       {5, 1, "05"},    {0, 1, "00"},  {-5, 1, "-5"}, {-10, 1, "-10"}};

class StarBandTest : public PanelTest, public ::testing::WithParamInterface<Band> {};

// Stars light from the right and end over their outlines at the design factors.
TEST_P(StarBandTest, ScoreLightsItsStarsFromTheRight) {
    const Band& band = GetParam();
    useView(2048, 1536);
    // The rule is checked apart from the panel, so a failure tells a wrong rating from wrongly lit
    // stars.
    EXPECT_EQ(starRating(band.score), band.rating);
    ASSERT_NE(show(6, band.score), nullptr);
    EXPECT_EQ(panel->scoreLabel()->text(), band.label);
    // Star 1, the last to grow, has its full size by 3.9 s, so after 4 s each star is at its final
    // scale.
    seconds(4);
    for (int star = 1; star <= kStarCount; ++star) {
        SCOPED_TRACE(star);
        // With a rating of 2 this is star > 3, so stars 4 and 5 are lit. A rating of 5 gives star
        // > 0, which lights them all.
        const bool lit = star > kStarCount - band.rating;
        const float want = lit ? 2.0f : 0.0f;
        expectScale(panel->stars()[static_cast<std::size_t>(star)], want, want);
        expectScale(panel->starOutlines()[static_cast<std::size_t>(star)], 2, 2);
    }
    EXPECT_EQ(effects(), (std::vector<std::string>{"Level_Finish.wav", "button-3 (1).mp3"}));
}

// A test name must be unique and cannot hold a minus sign, so -5 becomes "minus5" and stays apart
// from "5".
INSTANTIATE_TEST_SUITE_P(Bands, StarBandTest, ::testing::ValuesIn(kBands), [](const auto& tested) {
    const int s = tested.param.score;
    return (s < 0 ? "minus" : "") + std::to_string(s < 0 ? -s : s);
});

// Star 5 grows first and star 1 last. Each sample time falls where one star is under way, those to
// its right are full and those to its left have not begun. The view is left at its default here,
// so a full star reads 1.
TEST_F(PanelTest, EachStarKeepsItsOwnWaitAndGrowsForOneSecond) {
    ASSERT_NE(show(2, 100), nullptr);
    auto scaleOf = [&](int star) {
        return panel->stars()[static_cast<std::size_t>(star)]->scaleX();
    };
    struct Sample {
        double at;
        // Entry 0 is filler, so that the star's number is its index.
        std::array<float, 6> scales;  // stars 1 .. 5; -1: between 0 and 1
    };
    const Sample samples[] = {
        {0.05, {0, 0, 0, 0, 0, 0}}, {0.6, {0, 0, 0, 0, 0, -1}}, {1.2, {0, 0, 0, 0, -1, 1}},
        {1.8, {0, 0, 0, -1, 1, 1}}, {2.5, {0, 0, -1, 1, 1, 1}}, {3.3, {0, -1, 1, 1, 1, 1}},
        {3.9, {0, 1, 1, 1, 1, 1}},
    };
    double now = 0;
    for (const Sample& s : samples) {
        // Sample times count from the start, but `seconds` takes a step: 0.05 first, then 0.6 -
        // 0.05 = 0.55, then 0.6 and so on.
        seconds(s.at - now);
        now = s.at;
        for (int star = 1; star <= kStarCount; ++star) {
            SCOPED_TRACE(std::to_string(s.at) + " s, star " + std::to_string(star));
            const float want = s.scales[static_cast<std::size_t>(star)];
            if (want < 0) {
                // Wide bounds prove only that the star is between its two end scales; the exact
                // curve is left open.
                EXPECT_GT(scaleOf(star), 0.05f);
                EXPECT_LT(scaleOf(star), 0.95f);
            } else {
                EXPECT_FLOAT_EQ(scaleOf(star), want);
            }
        }
    }
}

TEST_F(PanelTest, SoundOffBuildsTheSamePanelSilently) {
    // This has to come before `show`, because the panel starts its sounds while it is being built.
    MUSIC = 0;
    ASSERT_NE(show(8, 55), nullptr);
    EXPECT_TRUE(audio.effects.empty());
    // The log line goes with the sounds, so it is missing here too.
    EXPECT_FALSE(log.has("levelcomplete"));
    seconds(4);
    // A score of 55 earns three stars, 3 to 5. Star 3 is the lowest lit one and star 2 the highest
    // dark one, so these two checks pin the border.
    EXPECT_FLOAT_EQ(panel->stars()[3]->scaleX(), 1.0f);
    EXPECT_FLOAT_EQ(panel->stars()[2]->scaleX(), 0.0f);
    tap(panel->next().menu->position());
    EXPECT_TRUE(audio.effects.empty()) << "Next switches without a click";
    frames(1);
    EXPECT_TRUE(engine::ScreenManager::instance().inTransition());
}

struct Way {
    const char* name;
    int level;
    // Index into the `menus` array of the test below; both must keep the same order.
    int button;  // 0 Home, 1 Restart, 2 Next
    const char* arrives;
    float seconds;
};

void PrintTo(const Way& c, std::ostream* os) {
    *os << c.name;
}

// Next leads to the level select up to level 9 and to the main menu from 10. Home takes two
// seconds from level 1 but one from level 2, while Restart takes one second from level 1 as well.
// The names become test names, hence the underscores.
const Way kWays[] = {
    {"Next_from_3_to_the_level_select", 3, 2, "LevelScreen", 1.0f},
    {"Next_from_9_to_the_level_select", 9, 2, "LevelScreen", 1.0f},
    {"Next_from_10_to_the_main_menu", 10, 2, "HelloWorld", 1.0f},
    {"Home_from_1_fades_two_seconds", 1, 0, "HelloWorld", 2.0f},
    {"Home_from_2", 2, 0, "HelloWorld", 1.0f},
    {"Restart_4", 4, 1, "Level_4", 1.0f},
    {"Restart_1", 1, 1, "Level_1", 1.0f},
};

class PanelWayTest : public PanelTest, public ::testing::WithParamInterface<Way> {};

// Each button cross-fades once with one click, however often it is pressed in the same frame;
// the level's score and marker stay (Restart alone clears the score, for the new level scene).
TEST_P(PanelWayTest, ButtonCrossFadesToItsScreen) {
    const Way& way = GetParam();
    ASSERT_NE(show(way.level, 75), nullptr);
    // Building the panel has already recorded two sounds; without this the single click could not
    // be compared on its own.
    audio.effects.clear();
    engine::ButtonMenu* menus[] = {panel->home().menu, panel->restart().menu, panel->next().menu};
    // Three taps with no frame between them: the same button twice, then its neighbour, for Next
    // (2 + 1) % 3 = 0, which is Home. The first one has to win, with its click and its target.
    tap(menus[way.button]->position());
    tap(menus[way.button]->position());
    tap(menus[(way.button + 1) % 3]->position());
    EXPECT_EQ(effects(), std::vector<std::string>{"button-09.mp3"});
    frames(1);
    auto& screens = engine::ScreenManager::instance();
    ASSERT_TRUE(screens.inTransition());
    EXPECT_EQ(screens.currentTransition().kind, engine::Transition::Kind::CrossFade);
    EXPECT_FLOAT_EQ(screens.currentTransition().duration, way.seconds);
    // Nothing below reads the puzzle or the panel's nodes, which belong to the scene that has been
    // replaced.
    finishTransition();
    EXPECT_EQ(runningScreenName(), way.arrives);
    EXPECT_EQ(levelScore(way.level), way.button == 1 ? 0 : 75);
    EXPECT_EQ(markersSet(), std::vector<int>{way.level});
}

INSTANTIATE_TEST_SUITE_P(Ways, PanelWayTest, ::testing::ValuesIn(kWays),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(PanelTest, NextPulseEndsAtTheDesignFactors) {
    useView(1280, 720);
    ASSERT_NE(show(5), nullptr);
    tap(panel->next().menu->position());
    // Three frames are enough to catch the item below its full size. Half a second later it must
    // be back at 1.25 by 0.9375; a pulse that ended at a plain 1 would fail here.
    frames(3);
    EXPECT_LT(panel->next().item->scaleX(), 1.25f);
    seconds(0.5);
    expectScale(panel->next().item, 1.25f, 0.9375f);
}

// Two panels on one host: the Next that is touched pulses its own panel's item.
TEST_F(PanelTest, NextPulsesTheItemOfThePanelThatWasTouched) {
    ASSERT_NE(show(4), nullptr);
    const LevelCompletePanel& first = *panel;
    // Both panels put Next at the same point, so the tap position cannot tell them apart. Only the
    // item that shrinks shows which panel answered.
    const LevelCompletePanel second(*puzzle, 4);
    tap(second.next().menu->position());
    frames(3);
    EXPECT_LT(second.next().item->scaleX(), 1.0f);
    EXPECT_FLOAT_EQ(first.next().item->scaleX(), 1.0f);
}

TEST_F(PanelTest, AButtonTappedBeforeTheStarsHaveGrownActsAtOnce) {
    ASSERT_NE(show(7, 100), nullptr);
    // No star is full yet: even star 5, the first to grow, is still under way at 0.6 s.
    seconds(0.3);
    tap(panel->restart().menu->position());
    frames(1);
    EXPECT_TRUE(engine::ScreenManager::instance().inTransition());
    finishTransition();
    EXPECT_EQ(runningScreenName(), "Level_7");
}

}  // namespace
}  // namespace game::testing
