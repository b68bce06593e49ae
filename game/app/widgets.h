// Pieces every screen builds the same way: a picture placed in the design space, the press pulse
// of a button and the text a score label shows.
#pragma once

#include <memory>
#include <string>

#include "engine/core/actions.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"

namespace game {

// A picture from `file` at `at` (screen points; `space.point(x, y)` for a design point), scaled
// by the design factors, or to 0 when it is built hidden, and added to `parent` at `z`.
engine::Sprite* addPicture(engine::Node& parent, const DesignSpace& space, const char* file,
                           engine::Vec2 at, int z, bool shown = true);

// The pulse of a pressed button: to half the design factors in 0.1 s, back to them in 0.2 s.
std::unique_ptr<engine::TimedAction> pressPulse(const DesignSpace& space);

// A score as its labels show it: at least two digits ("05", "-5", "120").
std::string scoreText(int score);

}  // namespace game
