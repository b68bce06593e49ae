// The game against its written tables, copied here as fixed values: what the level and the
// puzzle scenes build (pictures, places, particle files, log lines) and which second-row object
// each first-row find opens. The game's own tables are not read, so a changed value in them shows
// here as a difference.
#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/screen_manager.h"
#include "game/level/level_scene.h"
#include "game/puzzle/puzzle_scene.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// A place in design coordinates, on a 1024 by 768 picture whose centre is {512, 384}. The tables
// keep whole numbers, and scaling to the view happens only when a value is compared or touched.
struct Point {
    int x, y;
};

// The pattern must hold exactly one conversion that takes an int, because it is a run-time string
// and snprintf trusts it. "level1_small%d.png" with 3 gives "level1_small3.png". The buffer takes
// 63 characters and the terminator; longer text is cut without an error, so a longer pattern in a
// table needs a larger buffer.
std::string formatted(const char* pattern, int number) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

// Both sizes scale design points, by different factors on the two axes.
constexpr float kWidth = 1280, kHeight = 720;
// The factors come to 1.25 across and 0.9375 down, so the design centre {512, 384} lies at {640,
// 360} in the view. Being unequal, they also expose a swap of the axes. The tests hand the same
// two constants to useView, which keeps the expected places and the view in step.
constexpr float kFactorX = kWidth / 1024, kFactorY = kHeight / 768;

// The fatal check on the node leaves only this function, not the test that called it, so a caller
// that goes on to use the node needs a check of its own. Failures are reported at these lines for
// all callers alike, which is why each caller passes a text that names the thing compared. The
// float comparison allows for rounding in the scaling.
void expectAtDesignPoint(const engine::Node* node, Point p, const std::string& what) {
    ASSERT_NE(node, nullptr) << what;
    EXPECT_FLOAT_EQ(node->position().x, static_cast<float>(p.x) * kFactorX) << what;
    EXPECT_FLOAT_EQ(node->position().y, static_cast<float>(p.y) * kFactorY) << what;
}

// --- the level rows -------------------------------------------------------------------------

struct LevelRowAsDesigned {
    // Selects the scene to build and also forms the test's name, so no two rows may share a
    // number: googletest refuses duplicate names within a suite.
    int level;
    const char* background;
    const char* decoration;
    const char* sceneObjectPattern;  // one %d: the object number 1 .. 10
    const char* panelIconPattern;
    const char* hintParticle;
    const char* hintLogLine;
    const char* scoreLogFormat;  // one %d: the level's score after a find
    // Index 0 holds object 1, while the view's arrays are read from index 1. The test therefore
    // pairs view slot k with entry k - 1.
    std::array<Point, 10> sceneObjects;
    // Icons 6 to 10 take over the slots of icons 1 to 5, so their places nearly repeat: in level 1
    // both icon 1 and icon 6 are at {222, 56}. Small differences, such as 804 against 796 for
    // icons 5 and 10 there, are part of the expected values.
    std::array<Point, 10> panelIcons;
};

// clang-format off
const LevelRowAsDesigned kLevelRows[] = {
    {1, "level1Bg.png", "level1Decorate.png", "level1_small%d.png", "Level1_big_%d.png", "Untitled 1.plist", "level1hint", "Is_Level_1_Score=%d",
     {{{199, 199}, {805, 312}, {560, 469}, {786, 180}, {506, 211}, {36, 150}, {650, 191}, {971, 167}, {383, 195}, {49, 258}}},
     {{{222, 56}, {368, 56}, {515, 56}, {656, 56}, {804, 56}, {222, 56}, {368, 56}, {515, 56}, {656, 56}, {796, 56}}}},
    {2, "level_2.png", "level_2Decorate.png", "level2bigobj%d.png", "level2smallobj%d.png", "level8.plist", "level2hint", "Is_Level_2_Score=%d",
     {{{986, 261}, {123, 202}, {836, 317}, {510, 377}, {352, 174}, {634, 320}, {411, 260}, {162, 315}, {763, 214}, {630, 187}}},
     {{{222, 56}, {368, 56}, {515, 56}, {656, 56}, {804, 56}, {222, 56}, {368, 56}, {515, 56}, {656, 56}, {807, 56}}}},
    {3, "level3Bg.png", "level3Decorate.png", "level3smallobj%d.png", "level3bigobj%d.png", "level7.plist", "level3hint", "Is_Level_3_Score=%d",
     {{{733, 388}, {190, 196}, {714, 301}, {504, 382}, {608, 164}, {250, 279}, {560, 316}, {350, 262}, {1003, 328}, {402, 342}}},
     {{{224, 57}, {368, 56}, {515, 56}, {656, 56}, {804, 56}, {222, 56}, {368, 56}, {515, 56}, {656, 56}, {807, 56}}}},
    {4, "level4Bg.png", "level4Decorate.png", "level4smallobj%d.png", "level4bigobj%d.png", "level5.plist", "level4hint", "Is_Level_4_Score=%d",
     {{{586, 215}, {934, 168}, {20, 242}, {224, 416}, {35, 396}, {141, 588}, {1005, 481}, {457, 181}, {174, 294}, {628, 328}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {515, 56}, {656, 56}, {807, 56}}}},
    {5, "level5Bg.png", "level5Decorate.png", "level5smallobj%d.png", "level5bigobj%d.png", "level5.plist", "level5hint", "Is_Level_5_Score=%d",
     {{{781, 282}, {397, 497}, {967, 180}, {506, 298}, {365, 218}, {928, 290}, {602, 197}, {205, 306}, {131, 159}, {787, 199}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {520, 56}, {660, 56}, {805, 56}}}},
    {6, "level6Bg.png", "level6Decorate.png", "level6smallobj%d.png", "level6bigobject%d.png", "level6.plist", "level6hint", "Is_Level_6_Score=%d",
     {{{939, 304}, {186, 562}, {722, 444}, {299, 264}, {531, 335}, {639, 203}, {1000, 200}, {426, 221}, {634, 301}, {848, 321}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {520, 56}, {660, 56}, {805, 56}}}},
    {7, "level7BG.png", "level7Decorate.png", "level7smallobj%d.png", "level7bigobj%d.png", "level7.plist", "level7hint", "Is_Level_7_Score=%d",
     {{{790, 325}, {219, 292}, {999, 185}, {402, 389}, {585, 368}, {671, 541}, {466, 354}, {280, 145}, {924, 357}, {652, 321}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}}},
    {8, "level8Bg.png", "level8Decorate.png", "level8smallobj%d.png", "level8bigobj%d.png", "level8.plist", "level8hint", "Is_Level_8_Score=%d",
     {{{619, 247}, {839, 235}, {726, 145}, {557, 175}, {215, 141}, {971, 167}, {458, 254}, {115, 506}, {73, 239}, {758, 307}}},
     {{{222, 55}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}}},
    {9, "level9Bg.png", "level9Decorate.png", "level9smallobj%d.png", "level9bigobj%d.png", "level9.plist", "level9hint", "Is_Level_9_Score=%d",
     {{{1003, 325}, {336, 532}, {985, 138}, {492, 357}, {641, 271}, {81, 331}, {760, 179}, {224, 210}, {842, 505}, {27, 372}}},
     {{{226, 56}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}}},
    {10, "level10Bg.png", "level10Decorate.png", "level10smallobj%d.png", "level10bigobj%d.png", "level11particle.plist", "hint", "Is_Level_10_Score=%d",
     {{{632, 255}, {144, 150}, {781, 240}, {52, 536}, {18, 230}, {577, 309}, {997, 404}, {613, 193}, {197, 278}, {1005, 235}}},
     {{{226, 56}, {368, 56}, {515, 56}, {658, 58}, {804, 56}, {223, 56}, {368, 56}, {516, 56}, {660, 56}, {805, 56}}}},
};
// clang-format on

void PrintTo(const LevelRowAsDesigned& row, std::ostream* os) {
    *os << "level " << row.level;
}

// GameFixture already supplies the googletest base class, so only the parameter interface is added
// here; TestWithParam would bring in that base a second time.
class LevelRowTest : public GameFixture,
                     public ::testing::WithParamInterface<LevelRowAsDesigned> {};

// First compares the freshly built scene with its row, then plays one hint and one find. The order
// matters: the hint is expected on object 1, which holds only while nothing has been found.
TEST_P(LevelRowTest, TheLevelBuildsItsRow) {
    const LevelRowAsDesigned& row = GetParam();
    // The expected places are worked out for this size, so the view is set before the scene is
    // built.
    useView(kWidth, kHeight);
    // The scene is handled through HiddenObjectLevel, the type that serves all ten rows, so one
    // test body covers each of them.
    auto* level = runScreen<HiddenObjectLevel>(createLevelScene(row.level));
    ASSERT_NE(level, nullptr);
    const Point centre{512, 384};
    EXPECT_EQ(level->view().background->picture(), row.background);
    expectAtDesignPoint(level->view().background, centre, "background");
    EXPECT_EQ(level->view().decoration->picture(), row.decoration);
    expectAtDesignPoint(level->view().decoration, centre, "decoration");
    // Runs over object numbers, not array indices: i goes into the picture names, k is the slot in
    // the view, and k - 1 is the entry in the row.
    for (int i = 1; i <= 10; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::string n = std::to_string(i);
        EXPECT_EQ(level->view().sceneObjects[k]->picture(), formatted(row.sceneObjectPattern, i))
            << n;
        expectAtDesignPoint(level->view().sceneObjects[k], row.sceneObjects[k - 1],
                            "scene object " + n);
        EXPECT_EQ(level->view().panelIcons[k]->picture(), formatted(row.panelIconPattern, i)) << n;
        expectAtDesignPoint(level->view().panelIcons[k], row.panelIcons[k - 1], "panel icon " + n);
    }

    // The first hint goes to object 1; the first find logs the score.
    tap(level->view().hintButton->position());
    // Fatal, because the next line reads the particle's file through this pointer.
    ASSERT_NE(level->view().lastHintParticle, nullptr);
    EXPECT_EQ(level->view().lastHintParticle->file(), row.hintParticle);
    // Entry 0 is object 1, so this checks that the hint appears over the object itself. In level 1
    // that is {199, 199} in the design, or {248.75, 186.5625} in the view.
    expectAtDesignPoint(level->view().lastHintParticle, row.sceneObjects[0], "hint particle");
    EXPECT_EQ(log.count(row.hintLogLine), 1);
    // The object is tapped where it stands in the view, so no scaling is needed. The find comes
    // after a hint and is still expected to bring the score to 10, which gives the line
    // "Is_Level_1_Score=10" exactly once in level 1.
    tap(level->view().sceneObjects[1]->position());
    EXPECT_EQ(log.count(formatted(row.scoreLogFormat, 10)), 1);
}

// Makes one test per row, so a wrong value in one level fails under that level's name and the
// other levels still run.
INSTANTIATE_TEST_SUITE_P(AsDesigned, LevelRowTest, ::testing::ValuesIn(kLevelRows),
                         [](const auto& tested) {
                             return "Level" + std::to_string(tested.param.level);
                         });

// --- the puzzle rows ------------------------------------------------------------------------

struct PuzzlePartAsDesigned {
    Point start;   // where it waits
    Point marker;  // its drop marker
    // Usually not the marker's own place: part 1 of puzzle 1 is dropped on {212, 468} and set at
    // {218, 439}. The two must stay separate values.
    Point snap;    // where a drop on the marker sets it
    // Mostly equal to the start, but not in all rows: part 3 of puzzle 1 waits at {830, 632} and
    // returns to {853, 651}. Taking the start for both would make the expectation wrong there.
    Point back;    // where a drop elsewhere sets it
};

// The parts are in a vector because their number differs from puzzle to puzzle, from 6 to 10 in
// this table.
struct PuzzleRowAsDesigned {
    int level;
    const char* outline;
    const char* finished;
    // Not always the centre: puzzle 6 has {526, 364}. The outline has no such field, since the
    // test expects it at {512, 384} for each row.
    Point finishedAt;
    const char* partPattern;  // one %d: the part number
    // Part k is entry k - 1. The length is itself an expected value, compared with the scene's
    // part count.
    std::vector<PuzzlePartAsDesigned> parts;
};

// clang-format off
const PuzzleRowAsDesigned kPuzzleRows[] = {
    {1, "level1Outline.png", "Ladder.png", {514, 393}, "ladderpart%d.png", {
        {{159, 131}, {212, 468}, {218, 439}, {159, 131}},
        {{507, 637}, {217, 296}, {242, 316}, {507, 634}},
        {{830, 632}, {505, 468}, {486, 453}, {853, 651}},
        {{489, 94}, {505, 296}, {548, 329}, {489, 94}},
        {{162, 643}, {799, 468}, {781, 441}, {162, 643}},
        {{832, 111}, {802, 296}, {822, 318}, {832, 111}},
    }},
    {2, "hammerOutline.png", "Hammer.png", {512, 384}, "hammerpart%d.png", {
        {{300, 88}, {246, 385}, {248, 381}, {300, 88}},
        {{141, 655}, {335, 385}, {339, 381}, {141, 655}},
        {{846, 655}, {479, 385}, {490, 381}, {846, 655}},
        {{129, 88}, {603, 385}, {605, 381}, {129, 88}},
        {{535, 88}, {723, 509}, {723, 483}, {535, 88}},
        {{352, 650}, {723, 385}, {723, 375}, {352, 650}},
        {{599, 648}, {723, 295}, {723, 291}, {599, 648}},
        {{778, 88}, {723, 247}, {723, 252}, {778, 88}},
    }},
    {3, "penOutluine.png", "Pen.png", {512, 384}, "penpart%d.png", {
        {{895, 687}, {291, 384}, {273, 381}, {895, 687}},
        {{140, 53}, {373, 384}, {368, 381}, {140, 53}},
        {{137, 687}, {479, 384}, {484, 381}, {137, 687}},
        {{476, 687}, {595, 384}, {594, 381}, {476, 687}},
        {{500, 53}, {691, 384}, {695, 381}, {500, 53}},
        {{808, 53}, {774, 384}, {777, 381}, {808, 53}},
    }},
    {4, "cardOutline.png", "Card.png", {512, 384}, "cardpart%d.png", {
        {{505, 84}, {331, 491}, {366, 462}, {505, 84}},
        {{169, 626}, {394, 412}, {408, 421}, {169, 626}},
        {{313, 84}, {579, 491}, {601, 478}, {313, 84}},
        {{121, 113}, {698, 450}, {684, 429}, {121, 113}},
        {{437, 647}, {653, 299}, {657, 348}, {437, 647}},
        {{677, 648}, {510, 388}, {519, 400}, {677, 648}},
        {{893, 641}, {484, 267}, {504, 304}, {893, 641}},
        {{779, 85}, {345, 285}, {357, 307}, {779, 85}},
    }},
    {5, "gogglesOUtline.png", "Goggles.png", {511, 381}, "goglespart%d.png", {
        {{505, 84}, {353, 435}, {366, 418}, {505, 84}},
        {{169, 626}, {439, 436}, {447, 417}, {169, 626}},
        {{313, 84}, {455, 360}, {383, 368}, {313, 84}},
        {{121, 113}, {375, 369}, {454, 365}, {121, 113}},
        {{437, 647}, {543, 423}, {534, 394}, {437, 647}},
        {{677, 648}, {625, 439}, {623, 420}, {677, 648}},
        {{893, 641}, {592, 374}, {598, 367}, {893, 641}},
        {{779, 85}, {661, 361}, {658, 377}, {779, 85}},
    }},
    {6, "binocularoutline.png", "Binocular.png", {526, 364}, "binocular%d.png", {
        {{519, 84}, {451, 526}, {458, 522}, {519, 84}},
        {{88, 655}, {571, 522}, {575, 506}, {88, 655}},
        {{374, 105}, {511, 415}, {512, 416}, {374, 105}},
        {{185, 88}, {448, 458}, {442, 459}, {185, 88}},
        {{275, 650}, {586, 439}, {586, 431}, {275, 650}},
        {{510, 653}, {431, 390}, {439, 402}, {510, 653}},
        {{730, 664}, {590, 374}, {590, 363}, {730, 664}},
        {{702, 85}, {593, 276}, {598, 268}, {702, 85}},
        {{915, 648}, {422, 247}, {432, 251}, {915, 648}},
        {{886, 85}, {427, 328}, {429, 319}, {886, 85}},
    }},
    {7, "paperOutline.png", "Paper.png", {512, 384}, "paper%d.png", {
        {{497, 94}, {382, 491}, {402, 479}, {497, 94}},
        {{246, 102}, {439, 436}, {426, 440}, {246, 102}},
        {{186, 639}, {636, 474}, {626, 465}, {186, 639}},
        {{440, 637}, {378, 314}, {392, 309}, {440, 637}},
        {{688, 642}, {483, 319}, {509, 318}, {688, 642}},
        {{914, 640}, {553, 405}, {565, 402}, {914, 640}},
        {{768, 120}, {638, 308}, {621, 331}, {768, 120}},
    }},
    {8, "timerOutline.png", "Timer.png", {512, 384}, "timerpart%d.png", {
        {{497, 94}, {512, 533}, {512, 509}, {497, 94}},
        {{246, 102}, {551, 403}, {569, 393}, {246, 102}},
        {{186, 639}, {593, 342}, {581, 345}, {186, 639}},
        {{440, 637}, {556, 269}, {570, 263}, {440, 637}},
        {{688, 642}, {465, 267}, {454, 263}, {688, 642}},
        {{914, 640}, {427, 339}, {446, 341}, {914, 640}},
        {{768, 120}, {480, 410}, {457, 390}, {768, 120}},
    }},
    {9, "cupOutline.png", "Cup.png", {512, 384}, "cuppart%d.png", {
        {{505, 84}, {625, 490}, {599, 462}, {505, 84}},
        {{169, 626}, {391, 490}, {429, 461}, {169, 626}},
        {{313, 84}, {514, 526}, {514, 516}, {313, 84}},
        {{121, 113}, {516, 448}, {512, 445}, {121, 113}},
        {{437, 647}, {510, 324}, {514, 328}, {437, 647}},
        {{677, 648}, {514, 382}, {517, 387}, {677, 648}},
        {{893, 641}, {514, 268}, {514, 258}, {893, 641}},
        {{779, 85}, {510, 219}, {514, 233}, {779, 85}},
    }},
    {10, "helmetOutline.png", "Helmet.png", {512, 384}, "helmetpart%d.png", {
        {{497, 94}, {566, 492}, {575, 482}, {497, 94}},
        {{246, 102}, {641, 414}, {638, 407}, {246, 102}},
        {{186, 639}, {592, 351}, {613, 370}, {186, 639}},
        {{410, 637}, {470, 445}, {497, 450}, {410, 637}},
        {{688, 642}, {396, 296}, {512, 309}, {688, 642}},
        {{914, 640}, {493, 352}, {498, 350}, {914, 640}},
        {{768, 120}, {404, 367}, {412, 364}, {768, 120}},
    }},
};
// clang-format on

void PrintTo(const PuzzleRowAsDesigned& row, std::ostream* os) {
    *os << "puzzle of level " << row.level;
}

class PuzzleRowTest : public GameFixture,
                      public ::testing::WithParamInterface<PuzzleRowAsDesigned> {
  protected:
    // Sends a whole touch to the screen manager under one touch id: down at the first point, one
    // move straight to the second, then up at that same point. Both points are in view
    // coordinates. The first must lie on the part to be dragged, so callers pass the part's
    // current position.
    static void drag(engine::Vec2 from, engine::Vec2 to) {
        auto& screens = engine::ScreenManager::instance();
        screens.touchBegan(1, from);
        screens.touchMoved(1, to);
        screens.touchEnded(1, to);
    }
};

// All waiting places, pictures and drawing orders are checked before the first drag, because the
// drags move the parts. The second loop then misses and hits with each part in turn, and the
// puzzle must end complete.
TEST_P(PuzzleRowTest, ThePuzzleBuildsItsRowAndSetsPartsWhereItSays) {
    const PuzzleRowAsDesigned& row = GetParam();
    useView(kWidth, kHeight);
    // createScene takes no level number, so the level has to be chosen before the scene is
    // created.
    selectLevel(row.level);
    auto* puzzle = runScreen<All_Puzzle_View>(All_Puzzle_View::createScene());
    ASSERT_NE(puzzle, nullptr);
    // Fatal, because the loops below use the row's length to index the scene's parts and markers.
    ASSERT_EQ(puzzle->partCount(), static_cast<int>(row.parts.size()));
    EXPECT_EQ(puzzle->view().outlinePicture->picture(), row.outline);
    expectAtDesignPoint(puzzle->view().outlinePicture, {512, 384}, "outline");
    EXPECT_EQ(puzzle->view().outlinePicture->zOrder(), 0);
    EXPECT_EQ(puzzle->view().finishedPicture->picture(), row.finished);
    expectAtDesignPoint(puzzle->view().finishedPicture, row.finishedAt, "finished picture");
    EXPECT_EQ(puzzle->view().finishedPicture->zOrder(), 0);
    // Reads the slot from the view at each call and takes the part number as it is, since the
    // scene's parts are counted from 1 here.
    const auto part = [&](int k) {
        return puzzle->view().puzzleParts[static_cast<std::size_t>(k)];
    };
    // The table is counted from 0, hence k - 1 for the row but plain k for the scene and the
    // picture name: part 3 of puzzle 3 is entry 2 and "penpart3.png".
    for (int k = 1; k <= static_cast<int>(row.parts.size()); ++k) {
        const PuzzlePartAsDesigned& p = row.parts[static_cast<std::size_t>(k - 1)];
        const std::string n = "part " + std::to_string(k);
        EXPECT_EQ(part(k)->picture(), formatted(row.partPattern, k)) << n;
        expectAtDesignPoint(part(k), p.start, n + " waiting");
        // Parts and markers share order 10, above the outline and the finished picture at 0.
        EXPECT_EQ(part(k)->zOrder(), 10) << n;
        const engine::Sprite* marker = puzzle->view().dropMarkers[static_cast<std::size_t>(k)];
        ASSERT_NE(marker, nullptr) << n;
        EXPECT_EQ(marker->picture(), "CloseNormal.png") << n;
        expectAtDesignPoint(marker, p.marker, n + "'s drop marker");
        EXPECT_EQ(marker->zOrder(), 10) << n;
    }
    // Each part dropped far off its marker, then on it.
    const engine::Vec2 faraway{-2000, -2000};
    // The missed drop comes first, while the part is still loose; after the second drag it is set
    // in its place.
    for (int k = 1; k <= static_cast<int>(row.parts.size()); ++k) {
        const PuzzlePartAsDesigned& p = row.parts[static_cast<std::size_t>(k - 1)];
        const std::string n = "part " + std::to_string(k);
        // The target is a plain view point far outside the 1280 by 720 view, and well away from
        // the markers in the table.
        drag(part(k)->position(), faraway);
        expectAtDesignPoint(part(k), p.back, n + " after a missed drop");
        // The position is read again, so this drag starts from where the missed drop left the
        // part, not from its waiting place. The marker's design point is scaled by hand because
        // touches are in view coordinates: {212, 468} becomes {265, 438.75}.
        drag(part(k)->position(), {static_cast<float>(p.marker.x) * kFactorX,
                                   static_cast<float>(p.marker.y) * kFactorY});
        // The part must end at its snap place and not where the finger was lifted: for part 1 of
        // puzzle 1 that is {272.5, 411.5625} in the view.
        expectAtDesignPoint(part(k), p.snap, n + " after a drop on its marker");
    }
    // No time passes after the last drop, so the puzzle has to count as complete at once. The
    // earlier misses must not stand in the way.
    EXPECT_TRUE(puzzle->isComplete());
}

INSTANTIATE_TEST_SUITE_P(AsDesigned, PuzzleRowTest, ::testing::ValuesIn(kPuzzleRows),
                         [](const auto& tested) {
                             return "Level" + std::to_string(tested.param.level);
                         });

// --- the second row -------------------------------------------------------------------------

// Which second-row object a first-row find opens: its slot's successor, and no other.
struct Opening {
    int found;  // 0: none yet
    int opens;  // 0: none
};

// Gives failure messages a readable parameter, with a separate text for 0, which is no object
// number.
void PrintTo(const Opening& c, std::ostream* os) {
    if (c.found == 0) {
        *os << "nothing found";
    } else {
        *os << "object " << c.found << " found";
    }
}

class SecondRowTest : public GameFixture, public ::testing::WithParamInterface<Opening> {};

// Checks the opening from two sides: the icon that appears in the panel, and whether the object
// itself can then be found by a tap. Level_3 stands in for the rule here; the test does not repeat
// it for other levels.
TEST_P(SecondRowTest, AFirstRowFindOpensExactlyItsSuccessor) {
    const Opening& c = GetParam();
    auto* level = runScreen<Level_3>(Level_3::createScene());
    ASSERT_NE(level, nullptr);
    // With found at 0 nothing is tapped, and the loops below then expect the whole second row to
    // be closed.
    if (c.found != 0) {
        tap(level->view().sceneObjects[static_cast<std::size_t>(c.found)]->position());
        // Fatal, because without a recorded find the checks of the second row would say nothing
        // about the opening.
        ASSERT_EQ(level->view().found[static_cast<std::size_t>(c.found)], 1);
    }
    // The icon of the opened object grows into the found one's slot; the others stay away.
    seconds(3.0);
    // The scale is compared exactly with 1 or 0, so the growth must have ended by now. After a
    // find of object 2, icon 7 must be at 1 and icons 6, 8, 9 and 10 at 0. When opens is 0 no j
    // matches, so all five must be at 0.
    for (int j = 6; j <= 10; ++j) {
        EXPECT_EQ(level->view().panelIcons[static_cast<std::size_t>(j)]->scaleX(),
                  j == c.opens ? 1 : 0)
            << "icon " << j;
    }
    // Each second-row object alone on an empty point of the picture: found only if opened.
    const engine::Vec2 empty{900, 500};
    // Moving the objects to one clear point keeps an overlapping neighbour from taking the tap.
    // This depends on {900, 500} being free of other objects, so a change in the picture's layout
    // may call for another point.
    for (int j = 6; j <= 10; ++j) {
        engine::Sprite* object = level->view().sceneObjects[static_cast<std::size_t>(j)];
        // Remembered so that the object can leave the test point before the next one is put there;
        // otherwise two objects would lie under the same tap.
        const engine::Vec2 home = object->position();
        object->setPosition(empty);
        tap(empty);
        object->setPosition(home);
        // The flag is read straight after the tap, with no time let pass. An object that was not
        // opened must stay at 0 although the tap hit it squarely.
        EXPECT_EQ(level->view().found[static_cast<std::size_t>(j)], j == c.opens ? 1 : 0)
            << "object " << j;
    }
}

// The pairs follow one rule, opens = found + 5, from 1 and 6 up to 5 and 10. The pair of zeros is
// the control case without a find.
INSTANTIATE_TEST_SUITE_P(AsDesigned, SecondRowTest,
                         ::testing::Values(Opening{0, 0}, Opening{1, 6}, Opening{2, 7},
                                           Opening{3, 8}, Opening{4, 9}, Opening{5, 10}),
                         [](const auto& tested) {
                             // The names come from the found object alone, so each value of found
                             // may appear only once in the list: 3 gives "Found3", and 0 gets a
                             // name of its own.
                             return tested.param.found == 0
                                        ? std::string("NothingFound")
                                        : "Found" + std::to_string(tested.param.found);
                         });

}  // namespace
}  // namespace game::testing
