// The out-of-hints panel of a level: a background built hidden with the level and a Home button
// parked off screen at full size, which answers from the start and through any pause.
#pragma once

#include <functional>

#include "engine/core/sprite.h"
#include "game/panels/panel_button.h"
#include "game/panels/panel_host.h"

namespace game {

class OutOfHintsPanel {
  public:
    // Builds the hidden background and the parked Home button on `host`, which outlives the panel.
    OutOfHintsPanel(PanelHost& host, std::function<void()> home);

    // Shows the background and brings the Home button on screen.
    void open();

    engine::Sprite* background() const { return background_; }
    const PanelButton& home() const { return home_; }

  private:
    PanelHost& host_;
    engine::Sprite* background_ = nullptr;
    PanelButton home_;
};

}  // namespace game
