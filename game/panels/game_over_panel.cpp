// The game-over panel of a level: it ends every touch handling before it and offers only
// Restart and Home.
#include "engine/core/log.h"
#include "engine/core/touch.h"
#include "game/app/game_state.h"
#include "game/level/hidden_object_level.h"
#include "game/panels/panel_button.h"

namespace game {
namespace {

constexpr int kGameOverZ = 20;

}  // namespace

void HiddenObjectLevel::showgo(float /*elapsed*/) {
    // A game-over that comes due while the level is being left would take the listeners of the
    // incoming screen with it.
    if (isBeingLeft()) {
        return;
    }
    engine::EventDispatcher::instance().removeAllListeners();
    levelTouchListener = {};
    if (playGuardedEffect(kGameOverSound)) {
        engine::logDebug("gameover");
    }

    gameOverBackground = addPicture("goBg.png", designSpace.centre(), kGameOverZ);
    gameOverTitle = addPicture("Gameover.png", designSpace.point(511, 552), kGameOverZ);

    const PanelButton restart =
        addPanelButton(*this, "Restart.png", 511, 358, kGameOverZ,
                       engine::bindWeak(this, &HiddenObjectLevel::replaymethod));
    restartItem = restart.item;
    restartMenu = restart.menu;
    const PanelButton home = addPanelButton(*this, "Home.png", 511, 263, kGameOverZ,
                                            engine::bindWeak(this, &HiddenObjectLevel::homemethod));
    homeItem = home.item;
    homeMenu = home.menu;

    unschedule(kCountdownTimer);
}

}  // namespace game
