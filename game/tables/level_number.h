// The one answer to a level number outside 1 .. 10, for every per-level lookup.
#pragma once

namespace game {

// Such a number is a programming error. The level and puzzle rows, the level scenes, the scores
// and the current-level markers all answer it alike: one warning naming the number and what was
// looked up, then level 1's row or scene, or a scratch value in place of the state so that no
// write reaches a level's own.
// True for 1 .. 10; otherwise the warning, and false.
bool isLevelNumber(int n, const char* lookup);

}  // namespace game
