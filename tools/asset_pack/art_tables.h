// The game's asset names and design points that the placeholder pictures are drawn around.
#pragma once

#include <array>
#include <string>

namespace asset_pack {

// A point of the 1024 x 768 design space, origin bottom left, y up.
struct DesignPoint {
    int x = 0;
    int y = 0;
};

inline constexpr int kDesignWidth = 1024;
inline constexpr int kDesignHeight = 768;

struct LevelArt {
    int level = 0;
    const char* background = "";
    const char* decoration = "";
    const char* sceneObjectPattern = "";
    const char* panelIconPattern = "";
    const char* hintParticle = "";
    std::array<DesignPoint, 10> sceneObjectPoints{};
};

extern const std::array<LevelArt, 10> kLevelArt;

// Formats a one-"%d" file name pattern with a number.
std::string formatName(const char* pattern, int number);

}  // namespace asset_pack
