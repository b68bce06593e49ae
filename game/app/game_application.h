// The game's application object: start-up and the background / foreground events.
#pragma once

#include "engine/core/application.h"

namespace game {

// The engine only ever reaches it through its base, so the base stays private.
class GameApplication : private engine::Application {
  public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initContextAttributes() override;
};

}  // namespace game
