// The pause panel of a level.
#include "game/panels/pause_panel.h"

#include "engine/core/touch.h"
#include "game/app/widgets.h"
#include "game/panels/panel_layout.h"

namespace game {
namespace {

// Takes the touch handling of a closed panel's buttons away; they stay in the layer, hidden.
void retire(engine::ButtonMenu* menu) {
    // The menus are null until the first opening, so a close() before any open() passes through
    // here without effect.
    if (menu != nullptr) {
        engine::EventDispatcher::instance().removeListenersFor(menu);
    }
}

}  // namespace

PausePanel::PausePanel(PanelHost& host, Actions actions)
    : host_(host), actions_(std::move(actions)) {
    const DesignSpace& space = host_.panelDesignSpace();
    engine::Layer& layer = host_.panelLayer();
    background_ = addPicture(layer, space, "pauseBg.png", space.centre(), kPanelZ, false);
    title_ = addPicture(layer, space, "Paused.png", space.point(kPanelTitlePoint), kPanelZ, false);
}

void PausePanel::open() {
    const DesignSpace& space = host_.panelDesignSpace();
    space.fit(*background_);
    space.fit(*title_);
    // Each opening overwrites these three members, so close() reaches only the latest buttons. The
    // callbacks are passed as copies, which keeps actions_ intact for the next opening.
    resume_ = addPanelButton(host_, "Resume.png", {511, 450}, kPanelZ, actions_.resume);
    restart_ = addPanelButton(host_, "Restart.png", kRestartButtonPoint, kPanelZ, actions_.restart);
    home_ = addPanelButton(host_, "Home.png", kHomeButtonPoint, kPanelZ, actions_.home);
}

void PausePanel::close() {
    // The casts give the list a single element type, since sprites and menus have different
    // pointer types.
    for (engine::Node* piece :
         {static_cast<engine::Node*>(background_), static_cast<engine::Node*>(title_),
          static_cast<engine::Node*>(restart_.menu), static_cast<engine::Node*>(resume_.menu),
          static_cast<engine::Node*>(home_.menu)}) {
        if (piece != nullptr) {
            piece->setScale(0);
        }
    }
    // Scale 0 hides a menu but leaves its touch listener registered, so hiding alone would not
    // stop the old buttons from taking touches.
    retire(resume_.menu);
    retire(restart_.menu);
    retire(home_.menu);
}

}  // namespace game
