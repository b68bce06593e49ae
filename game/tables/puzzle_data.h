// The puzzle that follows each cleared level: one item row per level and one row per part. The
// game builds its puzzle scene from these rows, and the placeholder asset pack draws the item's
// pictures around the same points, so the two cannot drift apart. Of the engine only its log.
#pragma once

#include <array>
#include <string>

#include "game/tables/design_point.h"

namespace game {

inline constexpr int kPuzzleLevels = 10;
inline constexpr int kMaxPuzzleParts = 10;

// One picture serves as the drop marker of every part of every level; it is never drawn.
inline constexpr const char* kDropMarkerPicture = "CloseNormal.png";

struct PuzzlePartRow {
    DesignPoint start;   // where the part waits when the puzzle opens
    DesignPoint marker;  // centre of its drop zone
    DesignPoint snap;    // where it is set when dropped on its zone
    DesignPoint back;    // where it is set when the drop misses
};

struct PuzzleItemRow {
    int level = 0;
    const char* item = "";
    const char* outline = "";   // centred on the screen
    const char* finished = "";  // at finishedAt, hidden until the item is complete
    DesignPoint finishedAt;
    const char* partPattern = "";  // one "%d": the part number, without leading zeros
    int partCount = 0;
    std::array<PuzzlePartRow, kMaxPuzzleParts> parts{};  // parts 1 .. partCount at 0 .. partCount-1

    const PuzzlePartRow& part(int number) const {
        return parts[static_cast<std::size_t>(number - 1)];
    }
};

extern const std::array<PuzzleItemRow, kPuzzleLevels> kPuzzleItems;

// Row of level 1 .. 10, never null: for any other number a warning and level 1's row
// (level_number.h).
const PuzzleItemRow* puzzleItem(int level);
// Picture file of part `number` of `row`.
std::string puzzlePartPicture(const PuzzleItemRow& row, int number);

}  // namespace game
