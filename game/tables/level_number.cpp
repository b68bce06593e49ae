// The warning for a level number outside the tables.
#include "game/tables/level_number.h"

#include "engine/core/log.h"
#include "game/tables/level_data.h"

namespace game {

bool isLevelNumber(int n, const char* lookup) {
    if (n >= 1 && n <= kLevelRows) {
        return true;
    }
    engine::logWarning("%s of level %d requested; levels are 1 .. %d", lookup, n, kLevelRows);
    return false;
}

}  // namespace game
