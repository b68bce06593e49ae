// The shared screen pieces.
#include "game/app/widgets.h"

#include <cstdio>

namespace game {

// A hidden picture is still placed and added, at scale 0, so a later scale action is enough to
// reveal it.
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

std::string scoreText(int score) {
    // Room for the longest 32-bit int, 11 characters, plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", score);
    return text;
}

}  // namespace game
