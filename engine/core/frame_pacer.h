// Frame pacing on the wall clock: each drawn frame runs the fixed game steps that have come due
// since the last, so game time keeps to real seconds however long a frame takes to draw.
#pragma once

namespace engine {

class FramePacer {
  public:
    // The most game time one frame catches up; the rest of a longer gap (a stall) is dropped, so
    // the game never races to make up for it.
    static constexpr double kMaxCatchUpSeconds = 0.25;

    explicit FramePacer(double maxCatchUpSeconds = kMaxCatchUpSeconds)
        : maxCatchUp_(maxCatchUpSeconds) {}

    // Starts afresh at `now` (seconds on any steady clock): the next step is due at once and no
    // time before `now` is owed. Also what the first stepsDue does.
    void restart(double now);
    // The steps of `interval` seconds (> 0) a frame beginning at `now` runs: every step due by
    // then, at most kMaxCatchUpSeconds of them (at least one). 0 when the frame is early.
    int stepsDue(double now, double interval);
    // Seconds from `now` until the next step is due; 0 when it already is.
    double secondsUntilDue(double now) const;

  private:
    double maxCatchUp_;
    double due_ = 0.0;  // when the next step is due
    bool started_ = false;
};

}  // namespace engine
