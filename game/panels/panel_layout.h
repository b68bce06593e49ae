// Where the panels put their pieces: the z order in the host's layer and the design points that
// several panels share.
#pragma once

#include "game/tables/design_point.h"

namespace game {

inline constexpr int kPanelZ = 10;

// The title of the pause, game-over and level-complete panels.
inline constexpr DesignPoint kPanelTitlePoint{511, 552};
// Restart and Home of the pause and the game-over panel; the game-over panel opens over an open
// pause panel, so its buttons lie over the pause panel's.
inline constexpr DesignPoint kRestartButtonPoint{511, 358};
inline constexpr DesignPoint kHomeButtonPoint{511, 263};

}  // namespace game
