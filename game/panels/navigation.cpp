// The scene-factory hub (see navigation.h): each next scene is built before its transition starts.
#include "game/panels/navigation.h"

#include "engine/core/screen_manager.h"
#include "game/app/game_state.h"
#include "game/level/level_scene.h"
#include "game/puzzle/puzzle_scene.h"
#include "game/screens/hello_world.h"
#include "game/screens/level_screen.h"
#include "game/screens/loading_screen.h"

namespace game {
namespace {

// Turns each navigation request into one replaceScene call, with the next scene created as an
// argument and so complete before the transition is requested. Moves between the menu screens and
// into a level go through fadeTo, while the exits from a level or its puzzle cross-fade through
// leave. The exits that take a `from` node refuse when its scene is already being left;
// leaveLevelComplete relies on its caller for that check.
constexpr float kSwitchSeconds = 1.0f;
constexpr float kLevelSelectFadeSeconds = 0.5f;

void fadeTo(engine::Scene* next, float seconds) {
    engine::ScreenManager::instance().replaceScene(next, engine::Transition::fade(seconds));
}

// The result is always true, so a guarded exit can return it directly to report that a switch has
// begun.
bool leave(engine::Scene* next, float seconds) {
    engine::ScreenManager::instance().replaceScene(next, engine::Transition::crossFade(seconds));
    return true;
}

}  // namespace

void runLoadingScreen() {
    engine::ScreenManager::instance().runFirstScene(LoadingScreen::createScene());
}

void showMainMenu() {
    fadeTo(HelloWorld::createScene(), kSwitchSeconds);
}

void showLevelSelect() {
    fadeTo(LevelScreen::createScene(), kLevelSelectFadeSeconds);
}

void showLevel(int level) {
    fadeTo(createLevelScene(level), kSwitchSeconds);
}

void leaveLevelComplete(int level) {
    leave(level == kLevelCount ? HelloWorld::createScene() : LevelScreen::createScene(),
          kSwitchSeconds);
}

float homeFadeSeconds(int level) {
    return level == 1 ? 2.0f : kSwitchSeconds;
}

bool homemethod(int level, const engine::Node& from) {
    if (engine::ScreenManager::instance().isBeingLeft(from)) {
        return false;
    }
    playGuardedEffect(kPanelClickSound);
    return leave(HelloWorld::createScene(), homeFadeSeconds(level));
}

bool replaymethod(int level, const engine::Node& from) {
    if (engine::ScreenManager::instance().isBeingLeft(from)) {
        return false;
    }
    playGuardedEffect(kPanelClickSound);
    // levelScore gives access to the stored score itself, so this assignment changes global state.
    // Both resets come before createLevelScene, so the new scene is built with them already at 0.
    levelScore(level) = 0;
    counter = 0;
    return leave(createLevelScene(level), kSwitchSeconds);
}

bool puzzlelevel(const engine::Node& from) {
    if (engine::ScreenManager::instance().isBeingLeft(from)) {
        return false;
    }
    return leave(All_Puzzle_View::createScene(), kSwitchSeconds);
}

}  // namespace game
