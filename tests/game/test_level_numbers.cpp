// A level number outside 1 .. 10: every per-level lookup answers it alike, with one warning that
// names the number and a defined fallback; numbers 1 .. 10 get their own entries and no warning.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/app/game_state.h"
#include "game/level/level_scene.h"
#include "game/tables/level_data.h"
#include "game/tables/puzzle_data.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// Calls the five per-level lookups with numbers inside and outside 1 .. 10 and checks what they
// return and what they log. `markEveryLevel` gives each level its own score and marker, so
// `expectEveryLevelUntouched` notices a stray write into a real entry. `warnings` reduces the
// recorded log to the lines that matter here.
class LevelNumberTest : public GameFixture {
  protected:
    std::vector<std::string> warnings() const {
        std::vector<std::string> texts;
        for (const RecordingLog::Line& line : log.lines) {
            // Everything from Warning upwards counts, so an unexpected line of a higher priority
            // fails the comparison too.
            if (line.priority >= engine::LogPriority::Warning) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }
    // Every level's score and marker set to a value of its own.
    static void markEveryLevel() {
        for (int n = 1; n <= kLevelCount; ++n) {
            // Scores run from 101 to 110 and markers from 201 to 210: no two are alike, and none
            // equals the 0, 1 or 55 used with the wrong numbers.
            levelScore(n) = 100 + n;
            levelMarker(n) = 200 + n;
        }
    }
    static void expectEveryLevelUntouched() {
        for (int n = 1; n <= kLevelCount; ++n) {
            EXPECT_EQ(levelScore(n), 100 + n) << "level " << n;
            EXPECT_EQ(levelMarker(n), 200 + n) << "level " << n;
        }
    }
};

struct Lookup {
    const char* what;  // as the warning names it
    // Returning void lets lookups with different result types share one table; the lambdas drop
    // the result.
    std::function<void(int)> call;
};

const std::vector<Lookup> kLookups = {
    {"row", [](int n) { levelData(n); }},          {"puzzle", [](int n) { puzzleItem(n); }},
    {"score", [](int n) { levelScore(n); }},       {"marker", [](int n) { levelMarker(n); }},
    {"scene", [](int n) { createLevelScene(n); }},
};

// 0 and 11 are the nearest misses on either side. For INT_MIN even n - 1 would overflow, so the
// range has to be checked before an index is worked out.
const int kWrongNumbers[] = {0, 11, -1, -10, INT_MIN, INT_MAX};

TEST_F(LevelNumberTest, EachLookupOfAWrongNumberGivesOneWarningNamingIt) {
    for (const Lookup& lookup : kLookups) {
        for (int n : kWrongNumbers) {
            // Cleared before each call, so that the one-element comparison below means exactly one
            // warning from this call.
            log.lines.clear();
            lookup.call(n);
            const std::string expected = std::string(lookup.what) + " of level " +
                                         std::to_string(n) + " requested; levels are 1 .. 10";
            EXPECT_EQ(warnings(), std::vector<std::string>{expected}) << lookup.what << " " << n;
        }
    }
}

TEST_F(LevelNumberTest, TheRowsAndScenesOfAWrongNumberAreLevelOnes) {
    for (int n : kWrongNumbers) {
        // Addresses are compared, not contents: the fallback has to be the table's own first row,
        // not an equal copy.
        EXPECT_EQ(&levelData(n), &kLevelData[0]) << n;
        EXPECT_EQ(puzzleItem(n), &kPuzzleItems[0]) << n;
        const auto* level = screenOf<HiddenObjectLevel>(createLevelScene(n));
        ASSERT_NE(level, nullptr) << n;
        EXPECT_EQ(level->screenName(), "Level_1") << n;
        EXPECT_EQ(level->level(), 1) << n;
    }
}

TEST_F(LevelNumberTest, TheStateOfAWrongNumberIsAScratchValueThatReadsZero) {
    markEveryLevel();
    for (int n : kWrongNumbers) {
        EXPECT_EQ(levelScore(n), 0) << n;
        EXPECT_EQ(levelMarker(n), 0) << n;
        // Both lookups return references. The score is read again at once; the 1 written to the
        // marker would show up in the loop's next round, which expects 0 first.
        levelScore(n) = 55;
        levelMarker(n) = 1;
        EXPECT_EQ(levelScore(n), 0) << "a write is not kept: " << n;
    }
    expectEveryLevelUntouched();
}

TEST_F(LevelNumberTest, EveryLevelNumberHasItsOwnEntriesAndNoWarning) {
    markEveryLevel();
    for (int n = 1; n <= kLevelCount; ++n) {
        EXPECT_EQ(levelData(n).levelNumber, n);
        EXPECT_EQ(puzzleItem(n)->level, n);
        EXPECT_EQ(levelScore(n), 100 + n);
        EXPECT_EQ(levelMarker(n), 200 + n);
        EXPECT_EQ(screenOf(createLevelScene(n))->screenName(), "Level_" + std::to_string(n));
    }
    // One comparison at the end covers all the lookups made in the loop.
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace game::testing
