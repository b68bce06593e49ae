// The parts puzzle: set-up from the markers, selection, dragging, drop, snapping and completion.
#include <cctype>
#include <string>
#include <vector>

#include "engine/core/actions.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "game/level/level_scene.h"
#include "game/panels/navigation.h"
#include "game/puzzle/puzzle_scene.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// Drives the parts puzzle by touches and checks how it is built from the markers, which part a
// touch selects, where a dropped part ends, and how completion leads through Next to the panel.
// `open` marks a level and runs the scene, `drag` and `place` send whole touches through the
// screen manager, and the tests then read the scene's state, the recorded sounds and the log.
// Selection, placed flags and completion stay set for the life of a scene. The order of touches
// within a test therefore matters, and cases that need a clean start open a puzzle of their own.
class PuzzleTest : public GameFixture {
  protected:
    All_Puzzle_View* open(int level) {
        // Level 0 leaves the markers alone, for tests that set several themselves or none.
        if (level != 0) {
            selectLevel(level);
        }
        puzzle = runScreen<All_Puzzle_View>(All_Puzzle_View::createScene());
        return puzzle;
    }
    // Turns design points into screen points with the factors of the open puzzle, so `open` must
    // have succeeded first.
    engine::Vec2 design(float x, float y) const { return puzzle->view().designSpace.point(x, y); }
    engine::Vec2 design(DesignPoint p) const {
        return design(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    // Parts count from 1; a number above the level's part count gives null.
    engine::Sprite* part(int k) const {
        return puzzle->view().puzzleParts[static_cast<std::size_t>(k)];
    }
    engine::Sprite* marker(int k) const {
        return puzzle->view().dropMarkers[static_cast<std::size_t>(k)];
    }
    const PuzzlePartRow& row(int k) const { return puzzle->item()->part(k); }
    // Grabs part k where it lies and lets it go at `to` (screen points).
    void drag(int k, engine::Vec2 to) {
        auto& screens = engine::ScreenManager::instance();
        // The touch starts at the part's centre, but the highest-numbered part there is the one
        // picked. So k is dragged only if no part with a higher number covers that point. The move
        // puts the part's centre on `to`, and the end of the touch runs the drop test there.
        screens.touchBegan(1, part(k)->position());
        screens.touchMoved(1, to);
        screens.touchEnded(1, to);
    }
    // Aims at the marker and not at the snap point: the drop is judged by the marker's box, and
    // the two can lie far apart.
    void place(int k) { drag(k, design(row(k).marker)); }
    // A screen point that no part's box contains: touches there pick nothing new.
    engine::Vec2 emptySpot() const {
        // Walks leftwards at design height 400 in steps of 4 and tests the boxes where the parts
        // lie now. Hidden parts are included, because they still answer touches.
        for (float x = 1020; x > 0; x -= 4) {
            const engine::Vec2 at = design(x, 400);
            bool free = true;
            for (int k = 1; k <= puzzle->partCount(); ++k) {
                free = free && !part(k)->boundingBox().contains(at);
            }
            if (free) {
                return at;
            }
        }
        // This failure does not stop the test, which goes on with the origin as its point.
        ADD_FAILURE() << "no free spot";
        return {};
    }
    std::vector<std::string> effects() const {
        std::vector<std::string> files;
        for (const auto& e : audio.effects) {
            files.push_back(e.file);
        }
        return files;
    }
    int childrenShowing(const std::string& file) const {
        int n = 0;
        for (const auto& child : puzzle->children()) {
            const auto* sprite = dynamic_cast<const engine::Sprite*>(child.get());
            // The comparison adds 1 or 0. The null check has to stand first, as children that are
            // no sprites have no picture to read.
            n += sprite != nullptr && sprite->picture() == file;
        }
        return n;
    }
    static void expectAt(const engine::Node* node, engine::Vec2 at) {
        ASSERT_NE(node, nullptr);
        EXPECT_FLOAT_EQ(node->position().x, at.x);
        EXPECT_FLOAT_EQ(node->position().y, at.y);
    }

    All_Puzzle_View* puzzle = nullptr;
};

// Indexed by level, with a filler at 0. The counts are written out here rather than read from the
// item table, so a wrong count in the table is noticed.
constexpr int kPartCounts[] = {0, 6, 8, 6, 8, 8, 10, 7, 7, 8, 7};

class PuzzleLevelTest : public PuzzleTest, public ::testing::WithParamInterface<int> {};

// Background and Next first, then the builder's outline, finished picture, parts and markers.
TEST_P(PuzzleLevelTest, SetUpBuildsTheMarkedLevelsItemFromTheTable) {
    const int level = GetParam();
    ASSERT_NE(open(level), nullptr);
    const PuzzleItemRow& item = *puzzleItem(level);
    const int n = kPartCounts[level];
    ASSERT_EQ(puzzle->level(), level);
    ASSERT_EQ(puzzle->partCount(), n);
    // Four fixed children, then a part and a marker for each k: level 6 with ten parts has 4 + 20
    // = 24.
    ASSERT_EQ(puzzle->childCount(), static_cast<std::size_t>(4 + 2 * n));
    EXPECT_EQ(puzzle->children()[0].get(), puzzle->view().puzzleBackground);
    EXPECT_EQ(puzzle->children()[1].get(), puzzle->view().puzzleNextButton);
    EXPECT_EQ(puzzle->children()[2].get(), puzzle->view().outlinePicture);
    EXPECT_EQ(puzzle->children()[3].get(), puzzle->view().finishedPicture);
    EXPECT_EQ(puzzle->view().outlinePicture->picture(), item.outline);
    EXPECT_EQ(puzzle->view().finishedPicture->picture(), item.finished);
    EXPECT_FALSE(puzzle->view().finishedPicture->isVisible());
    expectAt(puzzle->view().finishedPicture, design(item.finishedAt));
    // Runs to the maximum and not to n, so that the slots a smaller puzzle leaves over are proved
    // to be null.
    for (int k = 1; k <= kMaxPuzzleParts; ++k) {
        SCOPED_TRACE(k);
        if (k > n) {
            EXPECT_EQ(part(k), nullptr);
            EXPECT_EQ(marker(k), nullptr);
            continue;
        }
        // Part 1 is child 4, right after the four fixed ones. Parts are added in order of their
        // number.
        EXPECT_EQ(puzzle->children()[static_cast<std::size_t>(3 + k)].get(), part(k));
        EXPECT_EQ(part(k)->picture(), puzzlePartPicture(item, k));
        EXPECT_EQ(part(k)->zOrder(), 10);
        EXPECT_TRUE(part(k)->isVisible());
        expectAt(part(k), design(row(k).start));
        EXPECT_EQ(marker(k)->picture(), "CloseNormal.png");
        EXPECT_FALSE(marker(k)->isVisible());
        expectAt(marker(k), design(row(k).marker));
    }
    EXPECT_EQ(puzzle->view().selectedPart, 0);
    EXPECT_EQ(puzzle->view().levelcompleteflag, 0);
    EXPECT_EQ(puzzle->view().completionEffect, nullptr);
    EXPECT_EQ(puzzle->view().placedFlags, (std::array<int, kMaxPuzzleParts + 1>{}));
    EXPECT_EQ(audio.effects.size(), 0u);
}

// The end of Range is exclusive, so this covers levels 1 to 10.
INSTANTIATE_TEST_SUITE_P(EveryLevel, PuzzleLevelTest, ::testing::Range(1, 11),
                         [](const auto& tested) {
                             return "level_" + std::to_string(tested.param);
                         });

TEST_F(PuzzleTest, DesignFactorsPlaceEveryPictureOnAWideScreen) {
    useView(1280, 720);
    ASSERT_NE(open(1), nullptr);
    EXPECT_FLOAT_EQ(puzzle->view().designSpace.designScaleX, 1.25f);
    EXPECT_FLOAT_EQ(puzzle->view().designSpace.designScaleY, 0.9375f);
    expectAt(puzzle->view().puzzleBackground, {640, 360});
    // The design point {950, 45}: 950 * 1.25 = 1187.5 and 45 * 0.9375 = 42.1875.
    expectAt(puzzle->view().puzzleNextButton, {1187.5f, 42.1875f});
    // Next waits for completion at opacity 0 while its visible flag is already set, so the flag
    // does not tell whether the player can see it.
    EXPECT_EQ(puzzle->view().puzzleNextButton->opacity(), 0);
    EXPECT_TRUE(puzzle->view().puzzleNextButton->isVisible());
    expectAt(puzzle->view().outlinePicture, {640, 360});
    // The marker is checked too although it is hidden: its scaled box is what a dropped part is
    // tested against.
    for (engine::Node* node :
         {static_cast<engine::Node*>(part(1)), static_cast<engine::Node*>(marker(6))}) {
        EXPECT_FLOAT_EQ(node->scaleX(), 1.25f);
        EXPECT_FLOAT_EQ(node->scaleY(), 0.9375f);
    }
    expectAt(part(1), {159 * 1.25f, 131 * 0.9375f});
}

// The level select and the completion leave one marker set; otherwise the lowest counts.
TEST_F(PuzzleTest, SeveralMarkersBuildOnlyTheLowestMarkedLevel) {
    // Set out of order, so that the lowest number has to win and not the first or the last one
    // written.
    levelMarker(7) = 1;
    levelMarker(4) = 1;
    levelMarker(9) = 1;
    ASSERT_NE(open(0), nullptr);
    EXPECT_EQ(puzzle->level(), 4);
    EXPECT_EQ(puzzle->childCount(), 4u + 2 * 8);
    EXPECT_EQ(puzzle->view().outlinePicture->picture(), "cardOutline.png");
}

TEST_F(PuzzleTest, NoMarkerGivesAnEmptyPuzzleThatStillTakesTouches) {
    ASSERT_NE(open(0), nullptr);
    EXPECT_EQ(puzzle->level(), 0);
    // Only the background and Next are built when no level is marked.
    EXPECT_EQ(puzzle->childCount(), 2u);
    auto& screens = engine::ScreenManager::instance();
    // The touch starts on the point of Next, which must not bring up a panel here.
    screens.touchBegan(1, {950, 45});
    screens.touchMoved(1, {500, 500});
    screens.touchEnded(1, {500, 500});
    frames(70);
    EXPECT_TRUE(log.has("Touch: 500.000000 500.000000"));
    EXPECT_EQ(audio.effects.size(), 0u);
    EXPECT_EQ(puzzle->panel(), nullptr);
}

TEST_F(PuzzleTest, FailedSetUpLeavesAnEmptySceneThatRunsAndTakesTouches) {
    selectLevel(3);
    // Placed right before the scene is created, so that the puzzle's own layer is the one whose
    // init fails. The scene is still returned, only without a child.
    engine::Layer::failNextInits(1);
    engine::Scene* scene = All_Puzzle_View::createScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->childCount(), 0u);
    engine::ScreenManager::instance().runFirstScene(scene);
    tap({100, 100});
    frames(5);
    EXPECT_EQ(engine::ScreenManager::instance().runningScene(), scene);
}

TEST_F(PuzzleTest, EnterHookRegistersOneSwallowingListener) {
    // Created but not run: the listener belongs to entering the scene, not to creating the layer.
    // This first view has none, which is why the count below is 1 although two views were made.
    All_Puzzle_View* view = All_Puzzle_View::create();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->view().touchListener.isSet());
    ASSERT_NE(open(2), nullptr);
    const engine::TouchListener* listener =
        engine::EventDispatcher::instance().find(puzzle->view().touchListener);
    ASSERT_NE(listener, nullptr);
    EXPECT_TRUE(listener->swallowTouches);
    EXPECT_EQ(listener->owner(), puzzle);
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 1u);
}

// --- selection and dragging ---------------------------------------------------------------

struct EdgeCase {
    const char* name;
    float dx;  // in units of the box's half width / height from its centre
    float dy;
    // Applied along dx and dy, so it has no effect on an axis whose factor is 0.
    float nudge;  // points beyond the edge, outward
    bool hits;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

const EdgeCase kEdgeCases[] = {
    {"left edge", -1, 0, 0, true},
    {"right edge", 1, 0, 0, true},
    {"top edge", 0, 1, 0, true},
    {"bottom edge", 0, -1, 0, true},
    {"corner", 1, 1, 0, true},
    {"centre", 0, 0, 0, true},
    {"past the left", -1, 0, 0.5f, false},
    {"past the top", 0, 1, 0.5f, false},
};

class EdgeTest : public PuzzleTest, public ::testing::WithParamInterface<EdgeCase> {};

// A fresh puzzle per case: a selection is never taken back, so a miss must follow no hit.
TEST_P(EdgeTest, TouchOnOrInsideAPartsBoxSelectsIt) {
    const EdgeCase& c = GetParam();
    useView(1280, 720);
    ASSERT_NE(open(3), nullptr);
    const engine::RectF box = part(4)->boundingBox();
    const engine::Vec2 centre = part(4)->position();
    // For "past the left" this is centre.x - width / 2 - 0.5, half a point outside the box, with y
    // on the centre line. With a nudge of 0 the point lies exactly on the edge, which still counts
    // as inside.
    const engine::Vec2 at = {centre.x + c.dx * (box.width / 2 + c.nudge),
                             centre.y + c.dy * (box.height / 2 + c.nudge)};
    engine::ScreenManager::instance().touchBegan(1, at);
    EXPECT_EQ(puzzle->view().selectedPart, c.hits ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(Box, EdgeTest, ::testing::ValuesIn(kEdgeCases),
                         test_support::PrintedName());

TEST_F(PuzzleTest, TheHighestNumberedPartUnderTheFingerWins) {
    ASSERT_NE(open(2), nullptr);
    const engine::Vec2 at = part(2)->position();
    part(5)->setPosition(at);
    engine::ScreenManager::instance().touchBegan(1, at);
    EXPECT_EQ(puzzle->view().selectedPart, 5);
    // Cancelled and not ended: an ended touch would run the drop test and could send part 5 away
    // from the shared point.
    engine::ScreenManager::instance().touchCancelled(1, at);
    // Whichever lies where: the number decides, as it decides the draw order.
    part(7)->setPosition(at);
    engine::ScreenManager::instance().touchBegan(1, at);
    EXPECT_EQ(puzzle->view().selectedPart, 7);
}

TEST_F(PuzzleTest, SelectionPersistsAcrossTouchesAndTheCentreJumpsToTheFinger) {
    ASSERT_NE(open(3), nullptr);
    auto& screens = engine::ScreenManager::instance();
    // First touch away from every part: nothing moves, nothing is tested.
    const engine::Vec2 empty = emptySpot();
    screens.touchBegan(1, empty);
    screens.touchMoved(1, {empty.x - 30, empty.y});
    screens.touchEnded(1, {empty.x - 30, empty.y});
    EXPECT_EQ(puzzle->view().selectedPart, 0);
    EXPECT_TRUE(audio.effects.empty());
    for (int k = 1; k <= 6; ++k) {
        expectAt(part(k), design(row(k).start));
    }

    // Part 3 grabbed near its corner jumps so that its centre lies under the finger.
    const engine::RectF box = part(3)->boundingBox();
    // One point inside the lower left corner, far from the centre, so a drag that kept the
    // finger's offset would miss {300, 300}.
    screens.touchBegan(1, {box.left() + 1, box.bottom() + 1});
    screens.touchMoved(1, {300, 300});
    expectAt(part(3), {300, 300});
    screens.touchEnded(1, {300, 300});
    // The expected place is the row's return point, which is a value of its own and not always the
    // start.
    expectAt(part(3), design(row(3).back));
    EXPECT_EQ(effects(), std::vector<std::string>{"button-19.mp3"});

    // A later drag away from every part still moves part 3, off screen as well.
    screens.touchBegan(1, empty);
    // The position is not clamped to the screen.
    screens.touchMoved(1, {-20, 900});
    expectAt(part(3), {-20, 900});
    EXPECT_EQ(puzzle->view().selectedPart, 3);
    screens.touchEnded(1, {-20, 900});
    EXPECT_TRUE(log.has("Touch: -20.000000 900.000000"));
}

// --- drop, snap, return ---------------------------------------------------------------------

struct DropCase {
    // A drop at `letGo` and the design point where the part must lie afterwards: its snap point if
    // placed, its return point if not.
    const char* name;
    int level;
    int part;
    DesignPoint letGo;
    bool placed;
    DesignPoint endsAt;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

// The rows pick out the table's special cases. On level 5 parts 3 and 4 snap to places near each
// other's markers: part 3 let go at {455, 360} ends at {383, 368}. On level 10 part 5 jumps from
// 396 to 512, which is 116 points. The level 2 row shows that another part's marker does not
// count.
const DropCase kDropCases[] = {
    {"level 1 part 2 returns 3 points below its start", 1, 2, {900, 400}, false, {507, 634}},
    {"level 1 part 3 returns away from its start", 1, 3, {900, 400}, false, {853, 651}},
    {"level 1 part 1 returns to its start", 1, 1, {900, 400}, false, {159, 131}},
    {"level 5 part 3 over its crossed marker", 5, 3, {455, 360}, true, {383, 368}},
    {"level 5 part 4 over its crossed marker", 5, 4, {375, 369}, true, {454, 365}},
    {"level 5 part 3 at part 4's snap point", 5, 3, {454, 365}, true, {383, 368}},
    {"level 10 part 5 snaps 116 points right", 10, 5, {396, 296}, true, {512, 309}},
    {"level 2 part 1 over part 8's marker", 2, 1, {723, 247}, false, {300, 88}},
    {"level 10 part 4 returns to its own start", 10, 4, {900, 700}, false, {410, 637}},
};

class DropTest : public PuzzleTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, LettingGoSnapsOrReturns) {
    const DropCase& c = GetParam();
    ASSERT_NE(open(c.level), nullptr);
    drag(c.part, design(c.letGo));
    expectAt(part(c.part), design(c.endsAt));
    EXPECT_EQ(puzzle->view().placedFlags[static_cast<std::size_t>(c.part)], c.placed ? 1 : 0);
    // This flag holds the number of the part placed last, not a yes or no; it stays 0 while
    // nothing has been placed.
    EXPECT_EQ(puzzle->view().levelcompleteflag, c.placed ? c.part : 0);
    EXPECT_EQ(effects(), std::vector<std::string>{c.placed ? "button-16.mp3" : "button-19.mp3"});
    EXPECT_EQ(log.has("levelcompleteflag =======" + std::to_string(c.part)), c.placed);
}

INSTANTIATE_TEST_SUITE_P(Table, DropTest, ::testing::ValuesIn(kDropCases), [](const auto& tested) {
    std::string name = tested.param.name;
    for (char& ch : name) {
        // Test names take only letters, digits and underscores, so spaces and the apostrophe are
        // replaced. The cast is needed because isalnum is undefined for negative char values.
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

struct OverlapCase {
    float dx, dy;  // side of the marker's box the part's box lies on
    float gap;     // points between the two boxes
    bool placed;
};

void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.dx << " " << c.dy << " gap " << c.gap;
}

const OverlapCase kOverlapCases[] = {{1, 0, 0, true},     {-1, 0, 0, true}, {0, 1, 0, true},
                                     {0, -1, 0, true},    {1, 1, 0, true},  {1, 0, 0.5f, false},
                                     {0, -1, 0.5f, false}};

class OverlapTest : public PuzzleTest, public ::testing::WithParamInterface<OverlapCase> {};

// The part's box just touching its marker's box counts; a hair further away does not. The tap
// that judges it lies away from every part: the selected part is tested where it lies. A fresh
// puzzle per case, as a placed flag is never taken back.
TEST_P(OverlapTest, BoxesThatShareOnlyAnEdgeOrCornerOverlap) {
    const OverlapCase& c = GetParam();
    ASSERT_NE(open(4), nullptr);
    // The part's centre is far from its marker, so this touch ends in a return. The two assertions
    // make sure the test starts with part 2 selected and not yet placed.
    tap(part(2)->position());  // selects part 2 (and sends it back where it started)
    ASSERT_EQ(puzzle->view().selectedPart, 2);
    ASSERT_EQ(puzzle->view().placedFlags[2], 0);
    const engine::RectF zone = marker(2)->boundingBox();
    const engine::RectF own = part(2)->boundingBox();
    const engine::Vec2 centre = marker(2)->position();
    // Two boxes touch when their centres are half the sum of their widths or heights apart. A gap
    // of 0 therefore shares an edge, a diagonal case shares one corner, and 0.5 leaves half a
    // point between them.
    part(2)->setPosition(centre.x + c.dx * ((zone.width + own.width) / 2 + c.gap),
                         centre.y + c.dy * ((zone.height + own.height) / 2 + c.gap));
    // The empty spot is looked up after the part was moved, so the touch picks nothing new and
    // part 2 stays the one tested.
    tap(emptySpot());
    EXPECT_EQ(puzzle->view().placedFlags[2], c.placed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, OverlapTest, ::testing::ValuesIn(kOverlapCases),
                         test_support::PrintedName());

// A touch the system cancels is not let go: no drop test, the part stays where it was moved.
TEST_F(PuzzleTest, ACancelledTouchLeavesThePartWhereItsLastMovePutIt) {
    ASSERT_NE(open(8), nullptr);
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, part(2)->position());
    // Moved right onto its marker, where an ended touch would have placed it. The flag staying 0
    // thus shows that the cancel skipped the drop test.
    screens.touchMoved(1, design(row(2).marker));
    screens.touchCancelled(1, design(row(2).marker));
    expectAt(part(2), design(row(2).marker));
    EXPECT_EQ(puzzle->view().placedFlags[2], 0);
    EXPECT_TRUE(audio.effects.empty());
    for (const auto& line : log.lines) {
        // A search from position 0 returns 0 only if the line starts with "Touch:", the line an
        // ended touch writes.
        EXPECT_NE(line.text.rfind("Touch:", 0), 0u) << line.text;
    }
}

TEST_F(PuzzleTest, BeforeAnyPickATouchEndOnlyLogsItsPlace) {
    ASSERT_NE(open(6), nullptr);
    tap({10, 400});
    EXPECT_TRUE(log.has("Touch: 10.000000 400.000000"));
    EXPECT_TRUE(audio.effects.empty());
    EXPECT_EQ(puzzle->view().placedFlags, (std::array<int, kMaxPuzzleParts + 1>{}));
}

TEST_F(PuzzleTest, APlacedPartMovedAwayReturnsAndStillCounts) {
    ASSERT_NE(open(3), nullptr);
    place(2);
    ASSERT_EQ(puzzle->view().placedFlags[2], 1);
    expectAt(part(2), design(row(2).snap));
    // The part is let go away from its marker and goes back, but its flag and the number of the
    // last placed part remain. Completion looks at the flags, not at where the parts lie.
    drag(2, design(900, 400));
    expectAt(part(2), design(row(2).back));
    EXPECT_EQ(puzzle->view().placedFlags[2], 1);
    EXPECT_EQ(puzzle->view().levelcompleteflag, 2);
    // The puzzle completes with part 2 lying at its return point, and hides it with the others.
    for (const int k : {1, 3, 4, 5, 6}) {
        place(k);
    }
    EXPECT_TRUE(puzzle->isComplete());
    EXPECT_FALSE(part(2)->isVisible());
    expectAt(part(2), design(row(2).back));
}

// --- completion -------------------------------------------------------------------------------

TEST_F(PuzzleTest, PlacingTheLastPartCompletesOnTheSameTouchEnd) {
    useView(1280, 720);
    ASSERT_NE(open(3), nullptr);
    // Placed from 6 down, so that part 1 comes last: completion does not depend on the highest
    // number being the final one.
    for (int k = 6; k >= 2; --k) {
        place(k);
        ASSERT_FALSE(puzzle->isComplete()) << k;
    }
    // Leaves only the sounds of the last drop: first the snap, then the completion.
    audio.effects.clear();
    place(1);
    EXPECT_EQ(effects(), (std::vector<std::string>{"button-16.mp3", "Right_object_found_3.mp3"}));
    EXPECT_TRUE(log.has("levelcompleteflag =======1"));
    EXPECT_TRUE(puzzle->view().finishedPicture->isVisible());
    EXPECT_FALSE(puzzle->view().outlinePicture->isVisible());
    for (int k = 1; k <= 6; ++k) {
        EXPECT_FALSE(part(k)->isVisible()) << k;
        EXPECT_FLOAT_EQ(part(k)->scaleX(), 1.25f) << "hidden by the flag, not by scale";
    }
    EXPECT_EQ(puzzle->view().puzzleNextButton->opacity(), 255);
    ASSERT_NE(puzzle->view().completionEffect, nullptr);
    EXPECT_EQ(puzzle->view().completionEffect->file(), "complete1.plist");
    EXPECT_EQ(puzzle->view().completionEffect->zOrder(), 0);
    expectAt(puzzle->view().completionEffect, {640, 360});
    EXPECT_FLOAT_EQ(puzzle->view().completionEffect->scaleX(), 1.25f);
    EXPECT_FLOAT_EQ(puzzle->view().completionEffect->scaleY(), 0.9375f);
    // Last at z 0: drawn over the background, the Next button and the finished picture.
    const auto& children = puzzle->children();
    std::size_t lastAtZeroIndex = 0;
    // The last match wins, which gives the topmost child at z 0. The parts have z order 10 and are
    // passed over.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i]->zOrder() == 0) {
            lastAtZeroIndex = i;
        }
    }
    EXPECT_EQ(children[lastAtZeroIndex].get(), puzzle->view().completionEffect);
}

// Completion plays once per scene: later touch ends re-test the selected part but add no
// completion sound and no second effect.
TEST_F(PuzzleTest, TouchEndsAfterCompletionDoNotRepeatTheCompletion) {
    ASSERT_NE(open(7), nullptr);
    for (int k = 1; k <= 7; ++k) {
        place(k);
    }
    ASSERT_TRUE(puzzle->isComplete());
    engine::ParticleNode* effect = puzzle->view().completionEffect;
    const std::size_t children = puzzle->childCount();
    // Drops the sounds of the seven placements and the completion, so that the list below holds
    // only the later touches.
    audio.effects.clear();
    for (int i = 0; i < 5; ++i) {
        tap(emptySpot());
    }
    // Part 7, still selected and still on its snap point, is placed again each time.
    EXPECT_EQ(effects(), std::vector<std::string>(5, "button-16.mp3"));
    EXPECT_EQ(puzzle->view().completionEffect, effect);
    EXPECT_EQ(puzzle->childCount(), children);
    // A hidden part still answers and can be dragged unseen.
    drag(3, design(900, 400));
    EXPECT_EQ(puzzle->view().selectedPart, 3);
    expectAt(part(3), design(row(3).back));
    EXPECT_FALSE(part(3)->isVisible());
}

TEST_F(PuzzleTest, TenPartsCompleteOnlyWhenAllTenArePlaced) {
    ASSERT_NE(open(6), nullptr);
    // Nine of ten flags set must not be enough; the tenth is the only thing missing until the next
    // drop.
    for (int k = 1; k <= 9; ++k) {
        place(k);
    }
    EXPECT_FALSE(puzzle->isComplete());
    EXPECT_EQ(puzzle->view().puzzleNextButton->opacity(), 0);
    place(10);
    EXPECT_TRUE(puzzle->isComplete());
}

TEST_F(PuzzleTest, FewerPartsNeverLookAtTheFlagsAboveTheirCount) {
    ASSERT_NE(open(1), nullptr);
    // Nothing sets a flag above the item's six parts: were they read, completion could not come.
    ASSERT_EQ(puzzle->view().placedFlags[7], 0);
    for (int k = 1; k <= 6; ++k) {
        place(k);
    }
    EXPECT_TRUE(puzzle->isComplete());
}

TEST_F(PuzzleTest, SoundOffPlaysNothingAndChangesNothingElse) {
    MUSIC = 0;
    ASSERT_NE(open(3), nullptr);
    // One failed drop before the six good ones, so the return, the snap and the completion all
    // pass with sound off.
    drag(1, design(900, 400));
    for (int k = 1; k <= 6; ++k) {
        place(k);
    }
    EXPECT_TRUE(puzzle->isComplete());
    EXPECT_TRUE(audio.effects.empty());
    EXPECT_TRUE(log.has("levelcompleteflag =======6"));
}

// --- the Next button --------------------------------------------------------------------------

TEST_F(PuzzleTest, NextBeforeCompletionStartsNothingButStillSelects) {
    ASSERT_NE(open(3), nullptr);
    // A part is laid over Next so that one touch meets both. Before completion the button starts
    // no timer, yet the part below the finger is selected as usual.
    part(2)->setPosition(puzzle->view().puzzleNextButton->position());
    tap(puzzle->view().puzzleNextButton->position());
    EXPECT_EQ(puzzle->view().selectedPart, 2);
    EXPECT_FALSE(puzzle->isScheduled(kShowPanelTimer));
    // Twice the one-second wait, so a panel that was going to appear would be there by now.
    seconds(2);
    EXPECT_EQ(puzzle->panel(), nullptr);
}

TEST_F(PuzzleTest, OnePanelOneSecondAfterTheFirstTouchOnNextHoweverOftenItIsTouched) {
    ASSERT_NE(open(3), nullptr);
    for (int k = 1; k <= 6; ++k) {
        place(k);
    }
    const engine::Vec2 next = puzzle->view().puzzleNextButton->position();
    // A long action that would still be running unless the touch on Next stops the layer's
    // actions.
    puzzle->runAction(engine::actions::delay(5));
    tap(next);
    EXPECT_EQ(puzzle->runningActionCount(), 0u) << "the layer's own actions stop";
    seconds(0.5);
    // If this second touch restarted the wait, the panel would come 1.5 s after the first one
    // instead of 1.0 s.
    tap(next);
    // Parts can still be picked and dragged while the panel is waiting.
    drag(4, design(900, 400));
    EXPECT_EQ(puzzle->view().selectedPart, 4);
    // 0.5 + 0.45 = 0.95 s, just before the panel is due; the next step of 0.1 s reaches 1.05 s,
    // just after it.
    seconds(0.45);
    EXPECT_EQ(puzzle->panel(), nullptr);
    seconds(0.1);
    ASSERT_NE(puzzle->panel(), nullptr);
    EXPECT_EQ(puzzle->panel()->level(), 3);
    EXPECT_EQ(childrenShowing("levelclearBG.png"), 1);
    EXPECT_EQ(log.count("levelcomplete"), 1);
    // The panel took every listener: more touches reach neither the puzzle nor a second panel.
    const std::size_t lines = log.lines.size();
    for (int i = 0; i < 3; ++i) {
        tap(next);
        tap(part(1)->position());
    }
    seconds(2);
    EXPECT_EQ(childrenShowing("levelclearBG.png"), 1);
    EXPECT_EQ(log.lines.size(), lines);
    EXPECT_EQ(puzzle->view().selectedPart, 4);
}

TEST_F(PuzzleTest, ATouchStillDownWhenThePanelIsBuiltGetsNoFurtherHandling) {
    ASSERT_NE(open(3), nullptr);
    for (int k = 1; k <= 6; ++k) {
        place(k);
    }
    auto& screens = engine::ScreenManager::instance();
    tap(puzzle->view().puzzleNextButton->position());
    // The finger goes down while the panel is still waiting, so the puzzle takes this touch and
    // selects part 5. The panel is then built before the finger is lifted.
    screens.touchBegan(1, part(5)->position());
    ASSERT_EQ(puzzle->view().selectedPart, 5);
    seconds(1.1);
    ASSERT_NE(puzzle->panel(), nullptr);
    const engine::Vec2 before = part(5)->position();
    // The finger is lifted over the panel's Next, the spot where a button that took over a foreign
    // touch would give itself away by starting a switch.
    const engine::Vec2 onNext = puzzle->panel()->next().menu->position();
    screens.touchMoved(1, onNext);
    screens.touchEnded(1, onNext);
    expectAt(part(5), before);
    // `to_string` writes six decimals, the same form the log line uses.
    EXPECT_FALSE(log.has("Touch: " + std::to_string(onNext.x) + " " + std::to_string(onNext.y)));
    frames(2);
    EXPECT_FALSE(screens.inTransition()) << "the panel's Next did not take the touch";
}

// The hand-over from a cleared level: built at once from the markers, a silent 1.0 s cross-fade.
TEST_F(PuzzleTest, PuzzlelevelCrossFadesOnceToThePuzzleOfTheMarkedLevel) {
    auto* level = runScreen<Level_3>(Level_3::createScene());
    ASSERT_NE(level, nullptr);
    // Set before the hand-over, which builds the puzzle at once and would find no marked level
    // otherwise.
    levelMarker(3) = 1;
    audio.effects.clear();
    EXPECT_TRUE(puzzlelevel(*level));
    EXPECT_FALSE(puzzlelevel(*level)) << "a switch has begun";
    // Both ways out of a level respect a switch that has begun, so whichever is called first
    // decides the target.
    EXPECT_FALSE(homemethod(3, *level));
    EXPECT_TRUE(audio.effects.empty());
    frames(1);
    auto& screens = engine::ScreenManager::instance();
    ASSERT_TRUE(screens.inTransition());
    EXPECT_EQ(screens.currentTransition().kind, engine::Transition::Kind::CrossFade);
    EXPECT_FLOAT_EQ(screens.currentTransition().duration, 1.0f);
    finishTransition();
    auto* shown = screenOf<All_Puzzle_View>(screens.runningScene());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->level(), 3);
    // The puzzle registers its listener on entering the scene, so this shows that the new screen
    // really takes touches after the fade.
    EXPECT_TRUE(engine::EventDispatcher::instance().isRegistered(shown->view().touchListener));
    EXPECT_TRUE(audio.effects.empty());
}

}  // namespace
}  // namespace game::testing
