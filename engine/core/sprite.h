// Picture nodes: a picture file drawn at the node's content size.
#pragma once

#include <string>

#include "engine/core/assets.h"
#include "engine/core/node.h"

namespace engine {

class Sprite : public Node {
  public:
    Sprite() = default;
    static Sprite* create(const std::string& pictureFile);
    NodeKind kind() const override { return NodeKind::Sprite; }

    // Swaps the picture; the content size follows the new picture.
    void setPicture(const std::string& pictureFile);
    const std::string& picture() const { return picture_; }

  private:
    std::string picture_;
    PictureUse use_;
};

}  // namespace engine
