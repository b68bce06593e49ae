// Timed actions: constant rate, starting from the value the node has when the action begins.
// step() returns the time it did not use, so the next member of a sequence starts on time.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/geometry.h"

namespace engine {

class Node;

class TimedAction {
  public:
    explicit TimedAction(float duration) : duration_(duration < 0.0f ? 0.0f : duration) {}
    virtual ~TimedAction() = default;

    virtual void start(Node* target);
    // Advances by dt; returns the unused part of dt (0 while the action still runs).
    virtual float step(float dt);
    virtual bool isDone() const { return done_; }
    virtual std::unique_ptr<TimedAction> clone() const = 0;
    float duration() const { return duration_; }
    Node* target() const { return target_; }

  protected:
    // t in 0..1
    virtual void apply(float t) = 0;
    float duration_ = 0.0f;
    float elapsed_ = 0.0f;
    bool started_ = false;
    bool done_ = false;
    Node* target_ = nullptr;
};

namespace actions {

std::unique_ptr<TimedAction> scaleTo(float duration, float scale);
std::unique_ptr<TimedAction> scaleTo(float duration, float scaleX, float scaleY);
std::unique_ptr<TimedAction> rotateBy(float duration, float degrees);
std::unique_ptr<TimedAction> moveTo(float duration, Vec2 position);
std::unique_ptr<TimedAction> fadeOut(float duration);
std::unique_ptr<TimedAction> delay(float duration);
std::unique_ptr<TimedAction> show();
std::unique_ptr<TimedAction> hide();
std::unique_ptr<TimedAction> sequence(std::vector<std::unique_ptr<TimedAction>> members);
std::unique_ptr<TimedAction> spawn(std::vector<std::unique_ptr<TimedAction>> members);
std::unique_ptr<TimedAction> repeatForever(std::unique_ptr<TimedAction> action);

namespace detail {
// The members of a group, in order (a braced list cannot hold move-only actions).
template <class... A>
std::vector<std::unique_ptr<TimedAction>> members(std::unique_ptr<TimedAction> first, A&&... rest) {
    std::vector<std::unique_ptr<TimedAction>> v;
    v.push_back(std::move(first));
    (v.push_back(std::forward<A>(rest)), ...);
    return v;
}
}  // namespace detail

template <class... A>
std::unique_ptr<TimedAction> sequence(std::unique_ptr<TimedAction> first, A&&... rest) {
    return sequence(detail::members(std::move(first), std::forward<A>(rest)...));
}
template <class... A>
std::unique_ptr<TimedAction> spawn(std::unique_ptr<TimedAction> first, A&&... rest) {
    return spawn(detail::members(std::move(first), std::forward<A>(rest)...));
}

}  // namespace actions
}  // namespace engine
