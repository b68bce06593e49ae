// Bar-type progress indicator drawn from a sprite's picture.
#pragma once

#include <memory>

#include "engine/core/node.h"
#include "engine/core/sprite.h"

namespace engine {

class ProgressBar : public Node {
  public:
    ProgressBar() = default;
    static ProgressBar* create(Sprite* picture);
    NodeKind kind() const override { return NodeKind::ProgressBar; }

    Sprite* sprite() const { return sprite_.get(); }
    void setMidpoint(Vec2 m) { midpoint_ = m; }
    Vec2 midpoint() const { return midpoint_; }
    void setBarChangeRate(Vec2 r) { rate_ = r; }
    Vec2 barChangeRate() const { return rate_; }
    // 0..100, clamped.
    void setPercentage(float p);
    float percentage() const { return percentage_; }
    // Shown part of the picture as fractions of its size (origin bottom-left).
    RectF shownFraction() const;

  private:
    std::shared_ptr<Sprite> sprite_;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 rate_{1.0f, 1.0f};
    float percentage_ = 0.0f;
};

}  // namespace engine
