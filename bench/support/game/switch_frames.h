// Scene switches of the game timed frame by frame as the desktop host makes its frames: touch
// input, the frame step, drawing into a software target of the window's size, with the pictures
// of a scene decoded on the decoding worker as it is built.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/draw_comparison.h"
#include "bench/support/goals.h"
#include "engine/core/geometry.h"

namespace engine {
class Scene;
namespace sdl {
class SceneRenderer;
}
}  // namespace engine

namespace bench {

// A finger down and up at `at` between two frames, as a tap reaches the game.
void tap(engine::Vec2 at);

class DesktopFrames {
  public:
    DesktopFrames(int width, int height);
    ~DesktopFrames();
    DesktopFrames(const DesktopFrames&) = delete;
    DesktopFrames& operator=(const DesktopFrames&) = delete;

    // One frame: `input` (touches, before the step, as the host polls events), the frame step,
    // drawing; its wall time in seconds.
    double frame(const std::function<void()>& input = nullptr);
    // Shows `scene` instead of the running one (no transition) once its pictures are in, then
    // `settle` more frames.
    void show(engine::Scene* scene, int settle = 10);

  private:
    SoftwareTarget target_;
    std::unique_ptr<engine::sdl::SceneRenderer> renderer_;
};

// What a frame of a switch showed, judged after its step.
enum class SwitchPhase {
    Before,   // the old scene, nothing asked yet
    Request,  // the frame in which the switch was asked for (a tap's, a timer's)
    Waiting,  // the old scene still, the new one's pictures going in
    Fading,   // the transition
    After,    // the new scene alone; the first of these lets the old scene go
};

struct SwitchFrame {
    SwitchPhase phase;
    double seconds;
    // Transition frames that draw alike: a fade through black draws the old scene up to its
    // midpoint (0) and the new one after it (1); a cross-fade draws the new one and the old
    // one's picture in every frame (0).
    int look = 0;
};

// The frames of one switch away from the running scene. `ask` runs before the frame after
// `before` frames (a tap); without it the scene asks by itself in one of its frames (a timer),
// and every frame until then is a Before frame. `after` frames of the new scene end it.
std::vector<SwitchFrame> timeSwitch(DesktopFrames& frames, const std::function<void()>& ask,
                                    int before, int after);

// The figure of one switch: each frame from the request to the first frame after the
// transition against a steady frame of what it draws. A frame that shows one scene is set
// against the steady frame of the scene going out or coming in, the slower of the two (the
// median of the last `steady` Before frames, and of the After frames past the first `settle`).
// A transition frame is set against the steady frame of the transition itself, the median of
// its frames that draw alike: the transition's own cost (two scenes into textures and two
// full-screen blend for a cross-fade in software) is the transition's, not a stall.
struct SwitchRatios {
    std::vector<double> perPlace;  // request, worst waiting frame, each fading frame, first after
    double steadyOld = 0.0;        // seconds
    double steadyNew = 0.0;
    double steadyFade = 0.0;  // the slowest look's
    // The transition's steady frame against the slower scene's: what the transition costs.
    double fadeVsScene = 0.0;
    int waitingFrames = 0;
    bool measured = false;
};
// `steady` Before frames (the last ones) make the old scene's steady frame.
SwitchRatios judgeSwitch(const std::vector<SwitchFrame>& frames, int steady, int settle);

// Medians over repetitions of one switch, place by place: the request's frame, the worst
// waiting frame, the worst transition frame, the first frame after, and the worst of all.
struct SwitchFigure {
    double request = 0.0;
    double waiting = 0.0;
    double fading = 0.0;
    double after = 0.0;
    double worst = 0.0;
    double steadyOld = 0.0;  // milliseconds, medians
    double steadyNew = 0.0;
    double steadyFade = 0.0;
    double waitingFrames = 0.0;
    bool measured = false;
};
SwitchFigure summarise(const std::vector<SwitchRatios>& repetitions);

// How a program names its switch in the report: the goal, the heading line, the request's
// frame ("tap"), the transition ("fade") and the scenes going out and coming in.
struct SwitchNames {
    const char* goal;
    const char* heading;
    const char* request;
    const char* transition;
    const char* oldScene;
    const char* newScene;
};
// One line per level (its repetitions summarised), then the goal: the worst place over the
// levels at most `limit`; missed when a switch did not finish.
void reportSwitches(Goals& goals, const SwitchNames& names,
                    const std::vector<std::vector<SwitchRatios>>& byLevel, double limit);

// The transition's steady frame against the steady frame of the slower of its two scenes, the
// median over the repetitions for each level: one line of them, then the goal: the worst level
// at most `limit`.
void reportTransitionCost(Goals& goals, const char* goal, const char* heading,
                          const std::vector<std::vector<SwitchRatios>>& byLevel, double limit);

}  // namespace bench
