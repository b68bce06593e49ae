// Scene-graph node: transform, draw order, children, timed actions and timers.
//
// Ownership: nodes are shared objects. A factory (`create`) hands a new node to the release
// pool, which drops it at the end of the current frame unless a parent (or the screen manager,
// for a scene) has taken a reference. Screens keep plain non-owning pointers to their children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/scheduler.h"

namespace engine {

class TimedAction;

enum class NodeKind {
    Node,
    Scene,
    Layer,
    Sprite,
    Label,
    Menu,
    ImageButton,
    ProgressBar,
    Particles
};

class Node : public std::enable_shared_from_this<Node> {
  public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static Node* create();

    virtual NodeKind kind() const { return NodeKind::Node; }
    // Name shown by the scene dump: the kind, or a screen's class name.
    virtual std::string displayName() const;

    // --- tree -------------------------------------------------------------------------------
    // The parent takes a reference. Adding to a running parent enters the child at once.
    void addChild(Node* child, int z = 0);
    void removeChild(Node* child);
    void removeFromParent();
    void removeAllChildren();
    Node* parent() const { return parent_; }
    // Children in draw order: by z, and at equal z in the order they were added (or re-ordered).
    const std::vector<std::shared_ptr<Node>>& children() const;
    std::size_t childCount() const { return children_.size(); }
    // Changing z puts the child last among its new equals, as if it were added again.
    void setZOrder(int z);
    int zOrder() const { return z_; }
    std::uint64_t arrivalOrder() const { return arrival_; }

    // --- transform (the anchor is fixed per kind: the centre for pictures and labels) -------
    void setPosition(Vec2 p) { position_ = p; }
    void setPosition(float x, float y) { position_ = {x, y}; }
    Vec2 position() const { return position_; }
    void setScale(float s) { scaleX_ = scaleY_ = s; }
    void setScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
    void setScaleX(float sx) { scaleX_ = sx; }
    void setScaleY(float sy) { scaleY_ = sy; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    // Degrees, clockwise.
    void setRotation(float degrees) { rotation_ = degrees; }
    float rotation() const { return rotation_; }
    void setOpacity(std::uint8_t o) { opacity_ = o; }
    std::uint8_t opacity() const { return opacity_; }
    void setColor(Color3B c) { color_ = c; }
    Color3B color() const { return color_; }
    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    SizeF contentSize() const { return contentSize_; }
    Vec2 anchor() const { return anchor_; }

    // Content size times scale, centred on the anchor point, in the parent's coordinates.
    // Rotation is not taken into account.
    RectF boundingBox() const;
    // Node space -> parent space.
    Affine localTransform() const;
    // Node space -> screen (the scene's) space.
    Affine worldTransform() const;
    // Screen point -> node space (origin at the bottom-left of the content).
    Vec2 convertToNodeSpace(Vec2 screenPoint) const;
    // True when this node and every ancestor is visible with non-zero scale.
    bool isShownOnScreen() const;

    // --- life in the running scene ----------------------------------------------------------
    // Enter: the node (and its subtree) starts running its actions, timers and listeners.
    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Drops everything the node runs or is called back through: timers, actions, touch listeners
    // and (in subclasses) stored callbacks. The screen manager does this to the whole tree of a
    // scene it lets go of, so that a callback holding its own screen cannot keep the scene alive.
    virtual void releaseCallbacks();
    void releaseCallbacksRecursive();

    // --- timed actions ----------------------------------------------------------------------
    // The action starts on the next step from the values the node has then.
    TimedAction* runAction(std::unique_ptr<TimedAction> action);
    void stopAllActions();
    std::size_t runningActionCount() const;

    // --- timers (identified by key per node) ------------------------------------------------
    // Repeating timer: first run `interval` after it starts. Starting a key that is already
    // scheduled changes nothing but the interval.
    void schedule(const std::string& key, std::function<void(float)> callback, float interval) {
        timers_.schedule(key, std::move(callback), interval);
    }
    // One-shot timer. Delay 0 runs on the next scheduler pass. A key that already waits keeps
    // its first due time.
    void scheduleOnce(const std::string& key, std::function<void(float)> callback, float delay) {
        timers_.scheduleOnce(key, std::move(callback), delay);
    }
    void unschedule(const std::string& key) { timers_.unschedule(key); }
    void unscheduleAll() { timers_.unscheduleAll(); }
    bool isScheduled(const std::string& key) const { return timers_.isScheduled(key); }
    std::size_t timerCount() const { return timers_.count(); }
    // Per-frame step: update(dt) runs every scheduler pass while the node runs.
    void scheduleUpdate() { updateScheduled_ = true; }
    void unscheduleUpdate() { updateScheduled_ = false; }
    bool isUpdateScheduled() const { return updateScheduled_; }
    virtual void update(float dt);

    // Scheduler passes, called by the screen manager on the running scene's tree.
    void stepActionsRecursive(float dt);
    void stepUpdatesRecursive(float dt);
    void stepTimersRecursive(float dt);

    // --- bookkeeping ------------------------------------------------------------------------
    static std::size_t liveCount();
    // Index of this node in the last draw-order traversal of the running scene (touch priority).
    std::uint64_t visitIndex() const { return visitIndex_; }
    void setVisitIndex(std::uint64_t i) { visitIndex_ = i; }

  protected:
    void setContentSize(SizeF s) { contentSize_ = s; }
    void setAnchor(Vec2 a) { anchor_ = a; }
    // Hands a new node to the release pool and returns a plain pointer to it.
    template <class T>
    static T* autorelease(std::shared_ptr<T> node);

  private:
    struct ActionSlot {
        std::unique_ptr<TimedAction> action;
        bool started = false;
        bool stopped = false;
    };
    // A pass walking this node's children by index; removals shift the walk so that no child
    // is skipped or stepped twice. Nested walks chain through `outer`.
    struct ChildWalk {
        std::ptrdiff_t index = 0;
        std::ptrdiff_t end = 0;
        ChildWalk* outer = nullptr;
    };
    template <class Step>
    void walkChildren(Step&& step);
    void sortChildrenIfNeeded() const;
    void stepActions(float dt);

    Node* parent_ = nullptr;
    // Sorted into draw order lazily, on the first read after a change of z: the order is part of
    // what a reader sees, not of the node's state.
    mutable std::vector<std::shared_ptr<Node>> children_;
    mutable bool childrenDirty_ = false;
    ChildWalk* childWalk_ = nullptr;
    int z_ = 0;
    std::uint64_t arrival_ = 0;
    std::uint64_t visitIndex_ = 0;

    Vec2 position_{};
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    std::uint8_t opacity_ = 255;
    Color3B color_{};
    bool visible_ = true;
    SizeF contentSize_{};
    Vec2 anchor_{0.5f, 0.5f};

    bool running_ = false;
    bool updateScheduled_ = false;
    bool steppingActions_ = false;
    std::vector<ActionSlot> actions_;
    TimerList timers_;
};

// Holds new nodes until the end of the frame; whatever nothing else keeps is released then.
class ReleasePool {
  public:
    static ReleasePool& instance();
    void add(std::shared_ptr<Node> node);
    void drain();
    std::size_t size() const { return pending_.size(); }

  private:
    std::vector<std::shared_ptr<Node>> pending_;
};

template <class T>
T* Node::autorelease(std::shared_ptr<T> node) {
    T* raw = node.get();
    if (raw != nullptr) {
        ReleasePool::instance().add(std::move(node));
    }
    return raw;
}

namespace detail {
// A shared reference to a node made by a factory; empty, with one log line, otherwise.
std::shared_ptr<Node> sharedNodeForBinding(Node* node);
}  // namespace detail

// A callback that calls `method` (a member function or any callable taking T& first) on `node`
// while the node lives, and does nothing once it is gone (returning a default value). It holds
// no reference, so a node's own callbacks never keep it alive.
//     ImageButton::create("a.png", "b.png", engine::bindWeak(this, &MyScreen::onPlay));
template <class T, class F>
auto bindWeak(T* node, F method) {
    std::weak_ptr<T> weak = std::static_pointer_cast<T>(detail::sharedNodeForBinding(node));
    return [weak = std::move(weak), method = std::move(method)](auto&&... args) {
        using Result = std::invoke_result_t<const F&, T&, decltype(args)...>;
        if (const std::shared_ptr<T> self = weak.lock()) {
            return std::invoke(method, *self, std::forward<decltype(args)>(args)...);
        }
        if constexpr (!std::is_void_v<Result>) {
            return Result{};
        }
    };
}

// A scene: the root of one screen's tree, sized to the visible area, lying at the origin.
class Scene : public Node {
  public:
    explicit Scene(SizeF size);
    // Sized to the screen manager's visible area.
    static Scene* create();
    static Scene* create(SizeF size);
    NodeKind kind() const override { return NodeKind::Scene; }
};

}  // namespace engine
