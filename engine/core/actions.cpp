// Timed actions: the interpolating kinds, instant show / hide, and the three composites.
#include "engine/core/actions.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/node.h"

namespace engine {
namespace {

// Frame times add up with rounding; an action this close to its end is over.
constexpr float kTimeTolerance = 1e-6f;
// Restarts of a repeated action within one step, in case its cycle is tiny against the step.
constexpr int kMaxCyclesPerStep = 64;

// At t = 1 the end value is returned as given, because from + (to - from) can miss it by a
// rounding error. Repeated or chained actions would otherwise carry that error on.
float lerp(float from, float to, float t) {
    return t >= 1.0f ? to : from + (to - from) * t;
}

// Scales both axes at a constant rate to fixed end values. Started again on a node that is already
// there, it runs its full time without a visible change.
class ScaleToAction final : public TimedAction {
  public:
    ScaleToAction(float duration, float sx, float sy) : TimedAction(duration), toX_(sx), toY_(sy) {}
    // The start values are read here and not in the constructor, since an action inside a sequence
    // is built long before its turn and must begin from what earlier members left.
    void start(Node* target) override {
        TimedAction::start(target);
        if (target != nullptr) {
            fromX_ = target->scaleX();
            fromY_ = target->scaleY();
        }
    }
    // The copy carries only the settings. It has no target and no elapsed time, and needs its own
    // start() before step() does anything.
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<ScaleToAction>(duration_, toX_, toY_);
    }

  protected:
    void apply(float t) override {
        if (target_ != nullptr) {
            target_->setScale(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t));
        }
    }

  private:
    float toX_;
    float toY_;
    float fromX_ = 1.0f;
    float fromY_ = 1.0f;
};

// Turns by a relative amount, so each restart adds the same angle again. Under repeatForever this
// gives a steady spin.
class RotateByAction final : public TimedAction {
  public:
    RotateByAction(float duration, float degrees) : TimedAction(duration), by_(degrees) {}
    void start(Node* target) override {
        TimedAction::start(target);
        // fmod keeps the sign: 725 becomes 5 and -370 becomes -10. Dropping whole turns leaves the
        // drawn angle as it was.
        if (target != nullptr) {
            // Within one turn, where a float still holds a small step: a node turning for ever
            // would otherwise lose its rate to rounding within hours.
            from_ = std::fmod(target->rotation(), 360.0f);
        }
    }
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<RotateByAction>(duration_, by_);
    }

  protected:
    void apply(float t) override {
        if (target_ != nullptr) {
            // The end may lie outside one turn: from 350 by 90 ends at 440, and a restart that
            // reads 440 goes on from 80.
            target_->setRotation(lerp(from_, from_ + by_, t));
        }
    }

  private:
    float by_;
    float from_ = 0.0f;
};

// Moves in a straight line to a fixed position. Both coordinates share one t, so they arrive
// together.
class MoveToAction final : public TimedAction {
  public:
    MoveToAction(float duration, Vec2 to) : TimedAction(duration), to_(to) {}
    void start(Node* target) override {
        TimedAction::start(target);
        if (target != nullptr) {
            from_ = target->position();
        }
    }
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<MoveToAction>(duration_, to_);
    }

  protected:
    void apply(float t) override {
        if (target_ != nullptr) {
            target_->setPosition(lerp(from_.x, to_.x, t), lerp(from_.y, to_.y, t));
        }
    }

  private:
    Vec2 to_;
    Vec2 from_{};
};

// Fades from the opacity found at the start down to 0. It leaves the node's visible flag alone.
class FadeOutAction final : public TimedAction {
  public:
    explicit FadeOutAction(float duration) : TimedAction(duration) {}
    void start(Node* target) override {
        TimedAction::start(target);
        if (target != nullptr) {
            from_ = target->opacity();
        }
    }
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<FadeOutAction>(duration_);
    }

  protected:
    void apply(float t) override {
        if (target_ != nullptr) {
            // From 200 at t = 0.25 this gives 150. Rounding, where a plain cast would cut off the
            // fraction, keeps the steps even, and the clamp keeps the value within what a
            // std::uint8_t holds.
            const float value = lerp(static_cast<float>(from_), 0.0f, t);
            target_->setOpacity(
                static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))));
        }
    }

  private:
    std::uint8_t from_ = 255;
};

// Only lets time pass: TimedAction::step() does the counting and there is nothing to apply. It
// still hands on its unused time, so a following member starts on time.
class DelayAction final : public TimedAction {
  public:
    explicit DelayAction(float duration) : TimedAction(duration) {}
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<DelayAction>(duration_);
    }

  protected:
    void apply(float) override {}
};

// A duration of 0 makes the first step() finish it, apply the flag and return the whole dt.
// start() alone changes nothing on the node.
class VisibilityAction final : public TimedAction {
  public:
    explicit VisibilityAction(bool visible) : TimedAction(0.0f), visible_(visible) {}
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<VisibilityAction>(visible_);
    }

  protected:
    void apply(float) override {
        if (target_ != nullptr) {
            target_->setVisible(visible_);
        }
    }

  private:
    bool visible_;
};

// Runs before a group is built, because the group constructors and cloneAll() dereference each
// member without a check. The order of the remaining members is kept.
std::vector<std::unique_ptr<TimedAction>> withoutNulls(
    std::vector<std::unique_ptr<TimedAction>> members, const char* what) {
    const auto nulls = std::erase(members, nullptr);
    if (nulls != 0) {
        logWarning("%s: %zu null member(s) ignored", what, static_cast<std::size_t>(nulls));
    }
    return members;
}

std::vector<std::unique_ptr<TimedAction>> cloneAll(
    const std::vector<std::unique_ptr<TimedAction>>& members) {
    std::vector<std::unique_ptr<TimedAction>> copies;
    copies.reserve(members.size());
    for (const auto& m : members) {
        copies.push_back(m->clone());
    }
    return copies;
}

// Members one after the other; each starts from the values the previous ones left.
class SequenceAction final : public TimedAction {
  public:
    // The base class is initialised before members_, so the durations are summed while the
    // argument still holds the actions, ahead of the move.
    explicit SequenceAction(std::vector<std::unique_ptr<TimedAction>> members)
        : TimedAction(totalDuration(members)), members_(std::move(members)) {}

    void start(Node* target) override {
        TimedAction::start(target);
        // Only the first member is started. The others still carry their state from an earlier run
        // until step() reaches them and starts them afresh.
        index_ = 0;
        if (!members_.empty()) {
            members_.front()->start(target);
        }
    }
    float step(float dt) override {
        if (!started_ || done_) {
            return dt;
        }
        float left = std::max(dt, 0.0f);
        // One step can cross several members. With members of 0.3 and 0.5 and dt = 0.4, the first
        // returns 0.1, and the second is started and advanced by that 0.1. The loop goes on even
        // when nothing is left, so a show or hide that comes next takes effect in the same step. A
        // member that never ends, such as a repeatForever, keeps later ones from starting.
        while (index_ < members_.size()) {
            left = members_[index_]->step(left);
            if (!members_[index_]->isDone()) {
                return 0.0f;
            }
            if (++index_ < members_.size()) {
                members_[index_]->start(target_);
            }
        }
        // An empty sequence gets here at once and returns all of dt.
        done_ = true;
        return left;
    }
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<SequenceAction>(cloneAll(members_));
    }

  protected:
    void apply(float) override {}

  private:
    static float totalDuration(const std::vector<std::unique_ptr<TimedAction>>& members) {
        float sum = 0.0f;
        for (const auto& m : members) {
            sum += m->duration();
        }
        return sum;
    }
    std::vector<std::unique_ptr<TimedAction>> members_;
    std::size_t index_ = 0;
};

// Members together; over when the longest one is.
class SpawnAction final : public TimedAction {
  public:
    explicit SpawnAction(std::vector<std::unique_ptr<TimedAction>> members)
        : TimedAction(longestDuration(members)), members_(std::move(members)) {}

    // All members read their start values now, before any of them has changed the node.
    void start(Node* target) override {
        TimedAction::start(target);
        for (const auto& m : members_) {
            m->start(target);
        }
    }
    float step(float dt) override {
        if (!started_ || done_) {
            return dt;
        }
        dt = std::max(dt, 0.0f);
        float left = dt;
        bool allDone = true;
        // The unused time of the group is that of the member finishing last. With members of 0.2
        // and 0.5 and dt = 0.6 they return 0.4 and 0.1, so the group returns 0.1. With no members,
        // the whole dt comes back.
        for (const auto& m : members_) {
            if (m->isDone()) {
                continue;
            }
            // The step is taken in a statement of its own: inside the && below, it would be
            // skipped for later members once one is still running.
            left = std::min(left, m->step(dt));
            allDone = allDone && m->isDone();
        }
        if (!allDone) {
            return 0.0f;
        }
        done_ = true;
        return left;
    }
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<SpawnAction>(cloneAll(members_));
    }

  protected:
    void apply(float) override {}

  private:
    static float longestDuration(const std::vector<std::unique_ptr<TimedAction>>& members) {
        float longest = 0.0f;
        for (const auto& m : members) {
            longest = std::max(longest, m->duration());
        }
        return longest;
    }
    std::vector<std::unique_ptr<TimedAction>> members_;
};

// Restarts its action whenever it ends, from the values it left; never over.
class RepeatForeverAction final : public TimedAction {
  public:
    // inner must not be null, which repeatForever() checks first. The reported duration is that of
    // a single cycle, and an enclosing sequence or spawn counts it as such.
    explicit RepeatForeverAction(std::unique_ptr<TimedAction> inner)
        : TimedAction(inner->duration()), inner_(std::move(inner)) {}

    void start(Node* target) override {
        TimedAction::start(target);
        inner_->start(target);
    }
    float step(float dt) override {
        // done_ is not tested because nothing in this class sets it, so isDone() stays false.
        if (!started_) {
            return dt;
        }
        float left = std::max(dt, 0.0f);
        // With a cycle of 0.1 and dt = 0.25, two cycles finish and the third is left at 0.05. With
        // a cycle of 0.001 and dt = 0.1, the limit of 64 ends the loop after about 0.064, and the
        // remaining time is dropped.
        for (int cycle = 0; cycle < kMaxCyclesPerStep; ++cycle) {
            left = inner_->step(left);
            if (!inner_->isDone()) {
                break;
            }
            // Restarting comes before the exit test, so the next step() always finds a running
            // action, even when this cycle ended exactly with the step.
            inner_->start(target_);
            // A cycle that takes no time runs once per step, not forever.
            if (inner_->duration() <= 0.0f || left <= 0.0f) {
                break;
            }
        }
        return 0.0f;
    }
    std::unique_ptr<TimedAction> clone() const override {
        return std::make_unique<RepeatForeverAction>(inner_->clone());
    }

  protected:
    void apply(float) override {}

  private:
    std::unique_ptr<TimedAction> inner_;
};

}  // namespace

// Also serves as the restart, so every field a run changes is set again here. The target is a
// borrowed pointer that must stay valid while the action is stepped. With a null target time still
// runs, but the node actions apply nothing.
void TimedAction::start(Node* target) {
    target_ = target;
    elapsed_ = 0.0f;
    started_ = true;
    done_ = false;
}

float TimedAction::step(float dt) {
    if (!started_ || done_) {
        return dt;
    }
    dt = std::max(dt, 0.0f);
    const float remaining = duration_ - elapsed_;
    // With a duration of 0.5, 0.4 elapsed and dt = 0.25, the action ends and returns 0.15. A
    // duration of 0 ends here on the first step, even for dt = 0.
    if (dt + kTimeTolerance >= remaining) {
        elapsed_ = duration_;
        done_ = true;
        apply(1.0f);
        // The tolerance can end an action slightly early, which makes dt - remaining negative. The
        // next member must not receive negative time.
        return std::max(dt - remaining, 0.0f);
    }
    elapsed_ += dt;
    // duration_ is above 0 here, since a zero duration has already taken the branch above.
    apply(elapsed_ / duration_);
    return 0.0f;
}

namespace actions {

std::unique_ptr<TimedAction> scaleTo(float duration, float scale) {
    return std::make_unique<ScaleToAction>(duration, scale, scale);
}
std::unique_ptr<TimedAction> scaleTo(float duration, float scaleX, float scaleY) {
    return std::make_unique<ScaleToAction>(duration, scaleX, scaleY);
}
std::unique_ptr<TimedAction> rotateBy(float duration, float degrees) {
    return std::make_unique<RotateByAction>(duration, degrees);
}
std::unique_ptr<TimedAction> moveTo(float duration, Vec2 position) {
    return std::make_unique<MoveToAction>(duration, position);
}
std::unique_ptr<TimedAction> fadeOut(float duration) {
    return std::make_unique<FadeOutAction>(duration);
}
std::unique_ptr<TimedAction> delay(float duration) {
    return std::make_unique<DelayAction>(duration);
}
std::unique_ptr<TimedAction> show() {
    return std::make_unique<VisibilityAction>(true);
}
std::unique_ptr<TimedAction> hide() {
    return std::make_unique<VisibilityAction>(false);
}
// An empty list is accepted and gives a group that is over on its first step.
std::unique_ptr<TimedAction> sequence(std::vector<std::unique_ptr<TimedAction>> members) {
    return std::make_unique<SequenceAction>(withoutNulls(std::move(members), "sequence"));
}
std::unique_ptr<TimedAction> spawn(std::vector<std::unique_ptr<TimedAction>> members) {
    return std::make_unique<SpawnAction>(withoutNulls(std::move(members), "spawn"));
}
// The null returned here may be passed straight to sequence() or spawn(), which drop it with a
// warning of their own.
std::unique_ptr<TimedAction> repeatForever(std::unique_ptr<TimedAction> action) {
    if (!action) {
        logWarning("repeatForever: null action ignored");
        return nullptr;
    }
    return std::make_unique<RepeatForeverAction>(std::move(action));
}

}  // namespace actions
}  // namespace engine
