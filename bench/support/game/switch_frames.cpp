// Switch frames timed one by one; figures are medians, so that one slow frame of a busy machine
// does not decide.
#include "bench/support/game/switch_frames.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/sdl/scene_renderer.h"

namespace bench {

using engine::ScreenManager;

namespace {

// Scene time advances by this fixed step however long a frame really took, so a slow machine goes
// through the same animation steps.
constexpr double kFrame = 1.0 / 60.0;
// A switch whose pictures never come in is a failure, not an endless benchmark.
constexpr int kMostFrames = 3000;

}  // namespace

// Both events use the same touch id, so the end belongs to the beginning, and both arrive before
// the next frame is stepped.
void tap(engine::Vec2 at) {
    auto& screens = ScreenManager::instance();
    screens.touchBegan(1, at);
    screens.touchEnded(1, at);
}

DesktopFrames::DesktopFrames(int width, int height)
    // As the window's software renderer: its surface has no alpha, and the scene renderer
    // writes it directly.
    : target_(width, height, SDL_PIXELFORMAT_RGB888),
      renderer_(std::make_unique<engine::sdl::SceneRenderer>(target_.renderer.get(),
                                                             target_.surface.get())) {}

DesktopFrames::~DesktopFrames() {
    renderer_.reset();  // textures before their renderer
}

// Returns the seconds one whole frame took. The input runs inside the timed span, so work done
// directly by a tap counts towards that frame, as does the flush that completes the drawing.
double DesktopFrames::frame(const std::function<void()>& input) {
    const auto start = std::chrono::steady_clock::now();
    if (input) {
        input();
    }
    ScreenManager::instance().stepFrame(kFrame);
    renderer_->drawFrame();
    SDL_RenderFlush(target_.renderer.get());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DesktopFrames::show(engine::Scene* scene, int settle) {
    auto& screens = ScreenManager::instance();
    screens.replaceScene(scene);
    // The new scene need not be running at once, so frames are stepped until it is, up to the
    // limit; the settling frames then run either way.
    for (int i = 0; i < kMostFrames && screens.runningScene() != scene; ++i) {
        frame();
    }
    for (int i = 0; i < settle; ++i) {
        frame();
    }
}

std::vector<SwitchFrame> timeSwitch(DesktopFrames& frames, const std::function<void()>& ask,
                                    int before, int after) {
    auto& screens = ScreenManager::instance();
    // After the switch starts this pointer may dangle, so it is only compared with the running
    // scene and never dereferenced.
    engine::Scene* old = screens.runningScene();
    if (old == nullptr) {
        return {};
    }
    // Not kept alive here: the old scene must go when the switch lets it go.
    const std::weak_ptr<engine::Node> watched = old->weak_from_this();
    std::vector<SwitchFrame> out;
    bool asked = false;
    int afterCount = 0;
    for (int i = 0; i < kMostFrames && afterCount < after; ++i) {
        // Without a callback nothing is asked for here, and the loop just watches for a switch
        // that begins by itself.
        const bool asking = ask && i == before;
        const double seconds = frames.frame(asking ? ask : nullptr);
        SwitchPhase phase = SwitchPhase::Before;
        int look = 0;
        if (!asked) {
            // The lock lives only in this block: held into the next frame, it would keep the old
            // scene alive and move the cost of destroying it.
            const std::shared_ptr<engine::Node> node = watched.lock();
            // The phase is judged after the frame has run. The first frame that finds the old
            // scene gone or being left is the request, even if that comes later than frame
            // `before`.
            asked = node == nullptr || screens.isBeingLeft(*node);
            phase = asked ? SwitchPhase::Request : SwitchPhase::Before;
        } else if (screens.inTransition()) {
            phase = SwitchPhase::Fading;
            // Splits a fade at its midpoint, 0 for the first half and 1 for the second, so
            // judgeSwitch() can compare each frame with others of its own half. Other transitions
            // stay at 0.
            look = screens.currentTransition().kind == engine::Transition::Kind::Fade &&
                           screens.transitionProgress() >= 0.5f
                       ? 1
                       : 0;
        } else if (screens.runningScene() == old) {
            phase = SwitchPhase::Waiting;
        } else {
            phase = SwitchPhase::After;
            ++afterCount;
        }
        out.push_back({phase, seconds, look});
    }
    return out;
}

SwitchRatios judgeSwitch(const std::vector<SwitchFrame>& frames, int steady, int settle) {
    std::vector<double> before;
    std::vector<double> fading[2];
    std::vector<double> after;
    for (const SwitchFrame& f : frames) {
        if (f.phase == SwitchPhase::Before) {
            before.push_back(f.seconds);
        } else if (f.phase == SwitchPhase::Fading) {
            fading[f.look].push_back(f.seconds);
        } else if (f.phase == SwitchPhase::After) {
            after.push_back(f.seconds);
        }
    }
    SwitchRatios r;
    // Needs old-scene frames, at least one transition frame and more than `settle` frames
    // afterwards; otherwise the result goes back unmeasured.
    if (before.empty() || (fading[0].empty() && fading[1].empty()) ||
        static_cast<int>(after.size()) <= settle) {
        return r;
    }
    if (static_cast<int>(before.size()) > steady) {
        // Keeps only the last `steady` frames, those nearest the switch: with 50 frames and
        // `steady` 30, the first 20 are dropped.
        before.erase(before.begin(), before.end() - steady);
    }
    r.measured = true;
    r.steadyOld = median(before);
    r.steadyNew = median(std::vector<double>(after.begin() + settle, after.end()));
    // The slower of the two scenes is the yardstick, so a switch to a heavier scene is not charged
    // for that scene's normal cost.
    const double oneScene = std::max(r.steadyOld, r.steadyNew);
    // A half without frames has a median of 0, but no frame is ever divided by it, since each
    // frame uses the half it belongs to.
    const double fade[2] = {median(fading[0]), median(fading[1])};
    r.steadyFade = std::max(fade[0], fade[1]);
    r.fadeVsScene = r.steadyFade / oneScene;
    // Places: the request, the worst waiting frame (0 without one), each transition frame, the
    // first frame after it.
    double worstWaiting = 0.0;
    bool waitingPlaced = false;
    bool firstAfter = true;
    for (const SwitchFrame& f : frames) {
        if (f.phase == SwitchPhase::Request) {
            r.perPlace.push_back(f.seconds / oneScene);
        } else if (f.phase == SwitchPhase::Waiting) {
            ++r.waitingFrames;
            worstWaiting = std::max(worstWaiting, f.seconds / oneScene);
        } else if (f.phase == SwitchPhase::Fading) {
            if (!waitingPlaced) {
                // Placed just before the first transition frame even when nothing waited, so index
                // 1 always means waiting. One request, no wait and three transition frames give
                // request, 0, three ratios and then the first frame after.
                r.perPlace.push_back(worstWaiting);
                waitingPlaced = true;
            }
            r.perPlace.push_back(f.seconds / fade[f.look]);
        } else if (f.phase == SwitchPhase::After && firstAfter) {
            r.perPlace.push_back(f.seconds / oneScene);
            firstAfter = false;
        }
    }
    return r;
}

SwitchFigure summarise(const std::vector<SwitchRatios>& repetitions) {
    SwitchFigure f;
    std::size_t places = 0;
    std::vector<double> old;
    std::vector<double> fresh;
    std::vector<double> fade;
    std::vector<double> waits;
    for (const SwitchRatios& r : repetitions) {
        if (!r.measured) {
            return f;  // a switch that did not finish fails the figure
        }
        places = std::max(places, r.perPlace.size());
        old.push_back(r.steadyOld * 1e3);
        fresh.push_back(r.steadyNew * 1e3);
        fade.push_back(r.steadyFade * 1e3);
        waits.push_back(r.waitingFrames);
    }
    // A switch with a request and a transition has at least three places: request, waiting and one
    // transition frame.
    if (places < 3) {
        return f;
    }
    f.measured = true;
    f.steadyOld = median(old);
    f.steadyNew = median(fresh);
    f.steadyFade = median(fade);
    f.waitingFrames = median(waits);
    // Takes the median across repetitions at each place, then the maximum over places. A single
    // slow frame in one of five repetitions drops out, while a place that is slow in most of them
    // shows in `worst`.
    for (std::size_t i = 0; i < places; ++i) {
        std::vector<double> at;
        for (const SwitchRatios& r : repetitions) {
            if (i < r.perPlace.size()) {
                at.push_back(r.perPlace[i]);
            }
        }
        const double m = median(at);
        if (i == 0) {
            f.request = m;
        } else if (i == 1) {
            f.waiting = m;
        } else if (i + 1 == places) {
            f.after = m;
        } else {
            f.fading = std::max(f.fading, m);
        }
        f.worst = std::max(f.worst, m);
    }
    return f;
}

void reportSwitches(Goals& goals, const SwitchNames& names,
                    const std::vector<std::vector<SwitchRatios>>& byLevel, double limit) {
    std::printf(
        "\n%s (%zu interleaved repetitions; each frame against a steady frame of what it draws, "
        "medians by place in the switch):\n",
        names.heading, byLevel.empty() ? std::size_t{0} : byLevel.front().size());
    double worst = 0.0;
    bool allMeasured = !byLevel.empty();
    for (std::size_t i = 0; i < byLevel.size(); ++i) {
        const SwitchFigure f = summarise(byLevel[i]);
        // One unfinished switch at any level withholds the verdict for the whole goal; the
        // remaining levels are still printed.
        allMeasured = allMeasured && f.measured;
        std::printf(
            "  level %2zu: %s %.2f, waiting %.2f (%.0f frames), %s %.2f, after %.2f; steady ms: "
            "%s %.2f, %s %.2f, %s %.2f\n",
            i + 1, names.request, f.request, f.waiting, f.waitingFrames, names.transition, f.fading,
            f.after, names.oldScene, f.steadyOld, names.newScene, f.steadyNew, names.transition,
            f.steadyFade);
        worst = std::max(worst, f.worst);
    }
    if (allMeasured) {
        // The goal is judged on the worst level, not on an average that could hide it.
        goals.atMost(names.goal, worst, limit);
    } else {
        goals.unmeasured(names.goal, "a switch did not finish");
    }
}

void reportTransitionCost(Goals& goals, const char* goal, const char* heading,
                          const std::vector<std::vector<SwitchRatios>>& byLevel, double limit) {
    std::printf("\n%s, by level:", heading);
    double worst = 0.0;
    bool allMeasured = !byLevel.empty();
    for (const std::vector<SwitchRatios>& repetitions : byLevel) {
        std::vector<double> ratios;
        for (const SwitchRatios& r : repetitions) {
            allMeasured = allMeasured && r.measured;
            ratios.push_back(r.fadeVsScene);
        }
        // The median is taken within a level and the largest of these is judged: level medians of
        // 1.1, 1.4 and 1.2 are tested as 1.4.
        const double m = median(ratios);
        std::printf(" %.2f", m);
        worst = std::max(worst, m);
    }
    std::printf("\n");
    if (allMeasured) {
        goals.atMost(goal, worst, limit);
    } else {
        goals.unmeasured(goal, "a switch did not finish");
    }
}

}  // namespace bench
