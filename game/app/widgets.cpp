// The shared screen pieces.
#include "game/app/widgets.h"

#include <cstdio>

namespace game {

engine::Sprite* addPicture(engine::Node& parent, const DesignSpace& space, const char* file,
                           engine::Vec2 at, int z, bool shown) {
    engine::Sprite* picture = engine::Sprite::create(file);
    picture->setPosition(at);
    if (shown) {
        space.fit(*picture);
    } else {
        space.hide(*picture);
    }
    parent.addChild(picture, z);
    return picture;
}

std::unique_ptr<engine::TimedAction> pressPulse(const DesignSpace& space) {
    const float sx = space.designScaleX;
    const float sy = space.designScaleY;
    // Both targets are absolute scales, not multiples of the current one, so repeated presses do
    // not shrink the button step by step.
    return engine::actions::sequence(engine::actions::scaleTo(0.1f, 0.5f * sx, 0.5f * sy),
                                     engine::actions::scaleTo(0.2f, sx, sy));
}

std::string scoreText(int score) {
    // The width of 2 counts the minus sign, so 5 is padded to 05 but -5 is not. The longest 32-bit
    // value takes 11 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", score);
    return text;
}

}  // namespace game
