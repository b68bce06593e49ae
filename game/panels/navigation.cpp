// Scene switches away from a level: the next scene is built before the cross-fade starts. The
// scene-factory hub (see navigation.h): the one file of game/panels that includes game/level.
#include "game/panels/navigation.h"

#include "engine/core/screen_manager.h"
#include "game/app/game_state.h"
#include "game/level/level_scene.h"
#include "game/puzzle/puzzle_scene.h"
#include "game/screens/hello_world.h"

namespace game {
namespace {

constexpr float kSwitchSeconds = 1.0f;

bool leave(engine::Scene* next, float seconds) {
    engine::ScreenManager::instance().replaceScene(next, engine::Transition::crossFade(seconds));
    return true;
}

}  // namespace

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
