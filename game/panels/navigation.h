// The scene-factory hub: the first scene and every scene switch of the game. navigation.cpp is
// the one file of game/ that includes the screens (loading screen, main menu, level select, the
// levels, the puzzle); each screen reaches the others only through these functions. They read and
// write only global game state, so any screen can run them.
#pragma once

#include "engine/core/node.h"

namespace game {

// The loading screen as the first scene, without a transition.
void runLoadingScreen();
// The loading screen's hand-over: a fade (1.0 s) to a new main menu.
void showMainMenu();
// The main menu's Play: a fade (0.5 s) to a new level select.
void showLevelSelect();
// A thumbnail of the level select: a fade (1.0 s) to a new scene of level `level` (1 .. 10).
void showLevel(int level);
// The level-complete panel's Next: a cross-fade (1.0 s) to a new level select, from level 10 to
// a new main menu.
void leaveLevelComplete(int level);

// The ways out of a level (or the puzzle scene that follows it), for level `level` (1 .. 10).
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
