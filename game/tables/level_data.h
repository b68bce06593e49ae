// The per-level data of the ten hidden-object levels: pictures, design points and log texts.
// Plain data (of the engine only its log, for a wrong level number): the game, the placeholder
// asset pack and the asset tests all read this one table.
#pragma once

#include <array>
#include <string>

#include "game/tables/design_point.h"

namespace game {

inline constexpr int kLevelRows = 10;
inline constexpr int kObjectsPerLevel = 10;

struct LevelData {
    int levelNumber = 0;
    const char* backgroundFile = "";
    const char* decorationFile = "";
    // One "%d", formatted with the object number 1 .. 10 (no leading zeros).
    const char* sceneObjectPattern = "";
    const char* panelIconPattern = "";
    // Object i at index i - 1.
    std::array<DesignPoint, kObjectsPerLevel> sceneObjectPoints{};
    std::array<DesignPoint, kObjectsPerLevel> panelIconPoints{};
    const char* hintParticleFile = "";
    const char* hintLogText = "";
    // One "%d", formatted with the level's score after each find.
    const char* scoreLogFormat = "";
};

// Row k - 1 is level k.
extern const std::array<LevelData, kLevelRows> kLevelData;

// The row of level n (1 .. 10); for anything else a warning and level 1's row (level_number.h).
const LevelData& levelData(int n);

// Picture of scene object / panel icon `object` (1 .. 10) of a row.
std::string sceneObjectFile(const LevelData& row, int object);
std::string panelIconFile(const LevelData& row, int object);

}  // namespace game
