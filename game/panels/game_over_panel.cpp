// The game-over panel of a level.
#include "game/panels/game_over_panel.h"

#include "engine/core/log.h"
#include "game/app/game_state.h"
#include "game/app/widgets.h"
#include "game/panels/panel_layout.h"

namespace game {
namespace {

// Over the pause panel, which may be open below it.
constexpr int kGameOverZ = 20;

}  // namespace

GameOverPanel::GameOverPanel(PanelHost& host, const Actions& actions) {
    if (playGuardedEffect(kGameOverSound)) {
        engine::logDebug("gameover");
    }
    const DesignSpace& space = host.panelDesignSpace();
    engine::Layer& layer = host.panelLayer();
    background_ = addPicture(layer, space, "goBg.png", space.centre(), kGameOverZ);
    title_ = addPicture(layer, space, "Gameover.png", space.point(kPanelTitlePoint), kGameOverZ);
    restart_ =
        addPanelButton(host, "Restart.png", kRestartButtonPoint, kGameOverZ, actions.restart);
    home_ = addPanelButton(host, "Home.png", kHomeButtonPoint, kGameOverZ, actions.home);
}

}  // namespace game
