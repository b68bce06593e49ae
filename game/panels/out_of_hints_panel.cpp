// The out-of-hints panel of a level.
#include "game/panels/out_of_hints_panel.h"

#include "game/app/widgets.h"
#include "game/panels/panel_layout.h"

namespace game {

// Opening creates nothing: the constructor adds both pieces to the host's layer, and open() gives
// the background its design scale and moves the button's menu from design x 1200 to 390.
OutOfHintsPanel::OutOfHintsPanel(PanelHost& host, std::function<void()> home) : host_(host) {
    const DesignSpace& space = host_.panelDesignSpace();
    background_ =
        addPicture(host_.panelLayer(), space, "outBg.png", space.centre(), kPanelZ, false);
    home_ = addPanelButton(host_, "outHome.png", {1200, 350}, kPanelZ, std::move(home));
}

void OutOfHintsPanel::open() {
    const DesignSpace& space = host_.panelDesignSpace();
    space.fit(*background_);
    home_.menu->setPosition(space.point(390, 350));
}

}  // namespace game
