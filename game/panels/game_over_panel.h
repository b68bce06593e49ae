// The game-over panel of a level: its sound and log line, a background, a title and the Restart
// and Home buttons, all built when it opens.
#pragma once

#include <functional>

#include "engine/core/sprite.h"
#include "game/panels/panel_button.h"
#include "game/panels/panel_host.h"

namespace game {

inline constexpr const char* kGameOverSound = "Level fail.mp3";

class GameOverPanel {
  public:
    struct Actions {
        std::function<void()> restart;
        std::function<void()> home;
    };

    // Opens the panel on `host`, which outlives it. The host ends every other touch handling
    // first: the panel's buttons are meant to be the only ones left.
    GameOverPanel(PanelHost& host, const Actions& actions);

    engine::Sprite* background() const { return background_; }
    engine::Sprite* title() const { return title_; }
    const PanelButton& restart() const { return restart_; }
    const PanelButton& home() const { return home_; }

  private:
    engine::Sprite* background_ = nullptr;
    engine::Sprite* title_ = nullptr;
    PanelButton restart_;
    PanelButton home_;
};

}  // namespace game
