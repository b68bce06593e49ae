// A panel button: an image item whose normal and selected pictures are one file, scaled by the
// host's design factors, in a one-item menu of its own placed at a design point. The menu
// registers its own swallowing touch listener when it is made.
#pragma once

#include <functional>

#include "engine/core/menu.h"
#include "game/panels/panel_host.h"
#include "game/tables/design_point.h"

namespace game {

struct PanelButton {
    engine::ImageButton* item = nullptr;
    engine::ButtonMenu* menu = nullptr;
};

PanelButton addPanelButton(PanelHost& host, const char* picture, DesignPoint at, int z,
                           std::function<void()> action);

}  // namespace game
