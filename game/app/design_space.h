// The 1024 x 768 design space every screen lays out in, and the box test for taps.
#pragma once

#include "engine/core/geometry.h"
#include "engine/core/node.h"
#include "game/tables/design_point.h"

namespace game {

inline constexpr float kDesignWidth = 1024.0f;
inline constexpr float kDesignHeight = 768.0f;

// First members of every design-space screen; filled once from the visible size.
struct DesignSpace {
    engine::SizeF visibleSize{};
    float designScaleX = 0.0f;
    float designScaleY = 0.0f;

    void fill(engine::SizeF size) {
        visibleSize = size;
        designScaleX = size.width / kDesignWidth;
        designScaleY = size.height / kDesignHeight;
    }
    // Where design point (x, y) lands on the screen.
    engine::Vec2 point(float x, float y) const { return {x * designScaleX, y * designScaleY}; }
    // The same for a point of the game's tables, whose integers become floats here.
    engine::Vec2 point(DesignPoint p) const {
        return point(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    // Full-screen pictures sit here.
    engine::Vec2 centre() const { return {visibleSize.width / 2, visibleSize.height / 2}; }
    // Each axis by its own factor: the aspect ratio of pictures is not kept.
    void fit(engine::Node& node) const { node.setScale(designScaleX, designScaleY); }
    void hide(engine::Node& node) const { node.setScale(0 * designScaleX, 0 * designScaleY); }
};

// Point-in-box with the edges inside. A node hidden by scale 0 covers no area, so a tap on the
// very point it shrank to does not reach it either.
inline bool boxHit(const engine::Node* node, engine::Vec2 location) {
    if (node == nullptr) {
        return false;
    }
    const engine::RectF box = node->boundingBox();
    return box.hasArea() && box.contains(location);
}

}  // namespace game
