// Picture nodes: their content size is the picture's pixel size.
#include "engine/core/sprite.h"

#include "engine/core/assets.h"

namespace engine {

Sprite* Sprite::create(const std::string& pictureFile) {
    auto sprite = std::make_shared<Sprite>();
    sprite->setPicture(pictureFile);
    return autorelease(std::move(sprite));
}

void Sprite::setPicture(const std::string& pictureFile) {
    picture_ = pictureFile;
    // The use first: a picture past the decoded-picture budget is refused there, and then has
    // the fallback size.
    use_ = PictureUse(pictureFile);
    setContentSize(Assets::instance().pictureSize(pictureFile));
}

}  // namespace engine
