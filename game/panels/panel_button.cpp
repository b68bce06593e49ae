// Panel buttons, shared by every panel.
#include "game/panels/panel_button.h"

namespace game {

// Wraps one image item in its own menu, with the design scale on the item and the position on the
// menu, so a button is moved through its menu and pulsed through its item.
PanelButton addPanelButton(PanelHost& host, const char* picture, DesignPoint at, int z,
                           std::function<void()> action) {
    const DesignSpace& space = host.panelDesignSpace();
    PanelButton button;
    button.item = engine::ImageButton::create(picture, picture, std::move(action));
    space.fit(*button.item);
    button.menu = engine::ButtonMenu::create(button.item);
    button.menu->setPosition(space.point(at));
    host.panelLayer().addChild(button.menu, z);
    return button;
}

}  // namespace game
