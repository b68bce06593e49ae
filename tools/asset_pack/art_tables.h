// Design-space helpers of the placeholder pictures; the level and puzzle pictures are drawn
// around the points of the game's own tables (game/tables).
#pragma once

#include <string>

namespace asset_pack {

inline constexpr int kDesignWidth = 1024;
inline constexpr int kDesignHeight = 768;

// Formats a one-"%d" file name pattern with a number.
std::string formatName(const char* pattern, int number);

}  // namespace asset_pack
