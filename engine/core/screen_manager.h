// Screen manager: the view, the frame loop's settings, the running scene and transitions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/geometry.h"
#include "engine/core/touch.h"

namespace engine {

class Node;
class Scene;

struct ContextAttributes {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
    friend bool operator==(const ContextAttributes&, const ContextAttributes&) = default;
};

// The drawing surface a host provides. Its frame size is the visible size.
class View {
  public:
    virtual ~View() = default;
    virtual SizeF frameSize() const = 0;
    virtual const std::string& title() const = 0;

    // Attributes for every view created from now on.
    static void setContextAttributes(ContextAttributes attrs);
    static ContextAttributes contextAttributes();

    // Hosts install how a view is made (a window, or an offscreen size for the headless host).
    using Factory = std::function<std::unique_ptr<View>(const std::string& title)>;
    static void setFactory(Factory factory);
    static std::unique_ptr<View> create(const std::string& title);
};

// A view of a fixed size that draws nothing (the headless host, tests).
class FixedSizeView : public View {
  public:
    FixedSizeView(SizeF size, std::string title) : size_(size), title_(std::move(title)) {}
    SizeF frameSize() const override { return size_; }
    const std::string& title() const override { return title_; }

  private:
    SizeF size_;
    std::string title_;
};

struct Transition {
    enum class Kind { None, Fade, CrossFade };
    Kind kind = Kind::None;
    float duration = 0.0f;
    static Transition none() { return {}; }
    // Fade through black: the old scene darkens, then the new one appears from black.
    static Transition fade(float seconds) { return {Kind::Fade, seconds}; }
    static Transition crossFade(float seconds) { return {Kind::CrossFade, seconds}; }
};

class ScreenManager {
  public:
    static ScreenManager& instance();

    View* view() const { return view_.get(); }
    void setView(std::unique_ptr<View> view);
    // The view's frame size; 0 x 0 without a view.
    SizeF visibleSize() const;

    void setFrameInterval(double seconds) { frameInterval_ = seconds; }
    double frameInterval() const { return frameInterval_; }
    void setShowFrameStats(bool show) { showFrameStats_ = show; }
    bool showsFrameStats() const { return showFrameStats_; }
    // The host stops calling stepFrame while the loop is stopped.
    void stopFrameLoop() { frameLoopRunning_ = false; }
    void startFrameLoop() { frameLoopRunning_ = true; }
    bool frameLoopRunning() const { return frameLoopRunning_; }

    // The first scene enters at once.
    void runFirstScene(Scene* scene);
    // The switch starts at the next frame in which the new scene's pictures are ready (at once
    // without a decoding back end); until then the old scene runs on. The new scene enters
    // when the transition starts; the old one keeps running to the end and is released then.
    // A request made while a transition runs waits for it to end (the latest request wins).
    void replaceScene(Scene* scene, Transition transition = Transition::none());

    Scene* runningScene() const;
    // During a transition: the scene being left (nullptr otherwise).
    Scene* outgoingScene() const;
    bool inTransition() const;
    // True once a switch away from the scene holding `node` has been asked for: a replace is
    // waiting while it runs, or it is the scene a transition is leaving. Nodes outside the
    // running scene count as being left too.
    bool isBeingLeft(const Node& node) const;
    Transition currentTransition() const { return transition_; }
    // 0..1 through the running transition.
    float transitionProgress() const;

    // One frame: moves picture decodings on, starts a pending switch whose pictures are ready,
    // runs the scheduler pass (actions, per-frame steps, timers) on the running scenes,
    // advances the transition, then drains the release pool.
    void stepFrame(double dt);
    double elapsedTime() const { return elapsed_; }
    std::uint64_t frameCount() const { return frames_; }

    // Touch input from the host; ignored while a transition runs.
    void touchBegan(int id, Vec2 location);
    void touchMoved(int id, Vec2 location);
    void touchEnded(int id, Vec2 location);
    void touchCancelled(int id, Vec2 location);

    // Called whenever a new scene enters the running scene.
    void setSceneEnteredHook(std::function<void(Scene*)> hook) { sceneEntered_ = std::move(hook); }

    // Ends the scenes and forgets everything (host shutdown, tests).
    void reset();

  private:
    void enterScene(const std::shared_ptr<Scene>& scene);
    void startSwitch();
    void finishTransition();
    void stepScenes(double dt);
    bool acceptsTouches() const;
    // Moves the current touch on to `location`; false while touches are ignored.
    bool followTouch(int id, Vec2 location);

    std::unique_ptr<View> view_;
    double frameInterval_ = 1.0 / 60.0;
    bool showFrameStats_ = false;
    bool frameLoopRunning_ = true;

    std::shared_ptr<Scene> running_;
    std::shared_ptr<Scene> outgoing_;
    std::shared_ptr<Scene> pending_;
    Transition pendingTransition_{};
    Transition transition_{};
    bool transitioning_ = false;
    bool sceneLeft_ = false;  // an old scene was let go this frame
    double transitionElapsed_ = 0.0;

    double elapsed_ = 0.0;
    std::uint64_t frames_ = 0;
    Touch touch_{};
    std::function<void(Scene*)> sceneEntered_;
};

}  // namespace engine
