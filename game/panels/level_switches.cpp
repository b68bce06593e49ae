// The ways out of a level: the hand-over to the puzzle, Home and Restart.
#include "game/level/hidden_object_level.h"
#include "game/panels/navigation.h"

namespace game {

void HiddenObjectLevel::puzzlelevel(float /*elapsed*/) {
    game::puzzlelevel(*this);
}

void HiddenObjectLevel::homemethod() {
    game::homemethod(level_, *this);
}

void HiddenObjectLevel::replaymethod() {
    game::replaymethod(level_, *this);
}

}  // namespace game
