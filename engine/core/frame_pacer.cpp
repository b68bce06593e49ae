// Steps owed are counted against due times advanced by whole intervals, so a fraction of a step
// left over from one frame carries into the next.
#include "engine/core/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// A step due this little after `now` counts as due: clock readings and sums of intervals differ
// by rounding, and a frame that lands on its due time must not wait a step longer for it.
constexpr double kDueSlack = 1e-6;

}  // namespace

void FramePacer::restart(double now) {
    due_ = now;
    started_ = true;
}

int FramePacer::stepsDue(double now, double interval) {
    if (!started_) {
        restart(now);
    }
    const double behind = now + kDueSlack - due_;
    if (behind < 0.0) {
        return 0;
    }
    const double owed = std::floor(behind / interval) + 1.0;
    const double most = std::max(1.0, std::floor((maxCatchUp_ + kDueSlack) / interval));
    if (owed > most) {
        due_ = now + interval;  // the stall's rest is dropped: time goes on from now
        return static_cast<int>(most);
    }
    due_ += owed * interval;
    return static_cast<int>(owed);
}

double FramePacer::secondsUntilDue(double now) const {
    return std::max(0.0, due_ - now);
}

}  // namespace engine
