// Pieces every screen builds the same way: a picture placed in the design space and the text a
// score label shows.
#pragma once

#include <string>

#include "engine/core/sprite.h"
#include "game/app/design_space.h"

namespace game {

// A picture from `file` at `at` (screen points; `space.point(x, y)` for a design point), scaled
// by the design factors, or to 0 when it is built hidden, and added to `parent` at `z`.
engine::Sprite* addPicture(engine::Node& parent, const DesignSpace& space, const char* file,
                           engine::Vec2 at, int z, bool shown = true);

// A score as its labels show it: at least two digits ("05", "-5", "120").
std::string scoreText(int score);

}  // namespace game
