// Definitions of the global game state and its per-level accessors.
#include "game/app/game_state.h"

#include <array>
#include <cstdint>
#include <type_traits>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/tables/level_data.h"
#include "game/tables/level_number.h"

// Holds the game's global numbers and gives numbered access to the per-level ones. Two pointer
// tables map level n to its global, so code that uses the name and code that calls an accessor
// change the same variable. Both accessors go through one range check before a table is indexed.
static_assert(std::is_same_v<int, std::int32_t>, "the game state is 32-bit signed");

// A first start stores this value as the hint stock; later starts replace it with the stored
// number.
int HINTS = 10;
int MUSIC = 1;
int IS_levelcomlete = 0;
int counter = 0;
int Level_1_Score = 0;
int Level_2_Score = 0;
int Level_3_Score = 0;
int Level_4_Score = 0;
int Level_5_Score = 0;
int Level_6_Score = 0;
int Level_7_Score = 0;
int Level_8_Score = 0;
int Level_9_Score = 0;
int Level_10_Score = 0;
int getlevelno1 = 0;
int getlevelno2 = 0;
int getlevelno3 = 0;
int getlevelno4 = 0;
int getlevelno5 = 0;
int getlevelno6 = 0;
int getlevelno7 = 0;
int getlevelno8 = 0;
int getlevelno9 = 0;
int getlevelno10 = 0;

namespace game {
namespace {

const std::array<int*, kLevelCount> kScores = {
    &Level_1_Score, &Level_2_Score, &Level_3_Score, &Level_4_Score, &Level_5_Score,
    &Level_6_Score, &Level_7_Score, &Level_8_Score, &Level_9_Score, &Level_10_Score};
const std::array<int*, kLevelCount> kMarkers = {
    &getlevelno1, &getlevelno2, &getlevelno3, &getlevelno4, &getlevelno5,
    &getlevelno6, &getlevelno7, &getlevelno8, &getlevelno9, &getlevelno10};

static_assert(kLevelCount == kLevelRows, "one row per level");

// A wrong level number gets the warning and a scratch value, never a write past the table.
int& pick(const std::array<int*, kLevelCount>& table, int n, const char* what) {
    if (!isLevelNumber(n, what)) {
        static int scratch = 0;
        // Cleared on each bad call, so a value written through an earlier bad reference is not
        // read back.
        scratch = 0;
        return scratch;
    }
    return *table[static_cast<std::size_t>(n - 1)];
}

}  // namespace

int& levelScore(int n) {
    return pick(kScores, n, "score");
}
int& levelMarker(int n) {
    return pick(kMarkers, n, "marker");
}

void selectLevel(int n) {
    for (int level = 1; level <= kLevelCount; ++level) {
        // With n = 3, marker 3 becomes 1 and the rest 0; an n outside 1 to 10 matches no level and
        // clears them all.
        levelMarker(level) = level == n ? 1 : 0;
    }
}

bool playGuardedEffect(const char* file) {
    if (MUSIC != 1) {
        return false;
    }
    engine::audio().playEffect(file, false, 1.0f, 0.0f, 1.0f);
    return true;
}

}  // namespace game
