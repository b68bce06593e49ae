// The scene switches that leave a level (or the puzzle scene that follows it). They read and
// write only global game state, so any screen can run them for level `level` (1 .. 10).
//
// The scene-factory hub: navigation.cpp is the one file of game/panels that includes game/level
// (for Restart), next to the puzzle and the main menu, so that every way out of a level goes
// through one place.
#pragma once

#include "engine/core/node.h"

namespace game {

// Once a switch away from `from`'s scene has begun, none of these starts another one and they
// return false.
// Home: panel click, then a cross-fade to a new main menu (1.0 s; 2.0 s from level 1).
bool homemethod(int level, const engine::Node& from);
// Restart: panel click, the level's score and `counter` to 0, a cross-fade (1.0 s) to a new scene
// of the same level.
bool replaymethod(int level, const engine::Node& from);
// The hand-over to the puzzle after a cleared level: a cross-fade (1.0 s) to a new puzzle scene,
// no sound. The puzzle learns the level from the current-level markers.
bool puzzlelevel(const engine::Node& from);

// Cross-fade duration of Home from level `level`.
float homeFadeSeconds(int level);

}  // namespace game
