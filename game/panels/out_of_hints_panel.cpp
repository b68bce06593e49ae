// The out-of-hints panel of a level: shown over a level that then ignores every touch but its
// Home button's.
#include "game/level/hidden_object_level.h"

namespace game {

void HiddenObjectLevel::outofhint() {
    if (isBeingLeft()) {
        return;
    }
    outOfHints = true;
    designSpace.fit(*outBackground);
    outHomeMenu->setPosition(designSpace.point(390, 350));
    unschedule(kCountdownTimer);
}

}  // namespace game
