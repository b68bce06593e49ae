// A point of the 1024 x 768 design space, as the game's tables give it.
#pragma once

namespace game {

// Origin bottom left, y up.
struct DesignPoint {
    int x = 0;
    int y = 0;
};

}  // namespace game
