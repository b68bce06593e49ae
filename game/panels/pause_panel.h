// The pause panel of a level: a background and a title built hidden with the level, and on every
// opening a new Resume, Restart and Home button.
#pragma once

#include <functional>

#include "engine/core/sprite.h"
#include "game/panels/panel_button.h"
#include "game/panels/panel_host.h"

namespace game {

class PausePanel {
  public:
    struct Actions {
        std::function<void()> resume;
        std::function<void()> restart;
        std::function<void()> home;
    };

    // Builds the hidden background and title on `host`, which outlives the panel.
    PausePanel(PanelHost& host, Actions actions);

    // Shows the background and title and adds the three buttons.
    void open();
    // Hides every piece and takes the touch handling of the latest buttons away; the pieces stay
    // in the host's layer.
    void close();

    engine::Sprite* background() const { return background_; }
    engine::Sprite* title() const { return title_; }
    // The buttons of the latest opening; null ones before the first.
    const PanelButton& resume() const { return resume_; }
    const PanelButton& restart() const { return restart_; }
    const PanelButton& home() const { return home_; }

  private:
    PanelHost& host_;
    Actions actions_;
    engine::Sprite* background_ = nullptr;
    engine::Sprite* title_ = nullptr;
    PanelButton resume_;
    PanelButton restart_;
    PanelButton home_;
};

}  // namespace game
