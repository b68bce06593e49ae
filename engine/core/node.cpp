// Scene-graph node: tree, draw order, transforms, enter/exit, timed actions, release pool.
#include "engine/core/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"

namespace engine {
namespace {

// Keeps the scene graph and runs its passes. Parents own children through shared pointers, while
// children point back with a plain parent_ that is cleared on removal or when the parent dies.
// Adding to or removing from a running parent calls the enter and exit hooks, and the recursive
// action, update and timer passes skip nodes that are not running. Those passes use walkChildren,
// whose ChildWalk records let a removal correct a walk in progress, while sorting waits until no
// walk is active. Children are ordered by z, then by arrival.
std::size_t gLiveNodes = 0;
std::uint64_t gArrivalCounter = 0;

const char* kindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::Node:
            return "Node";
        case NodeKind::Scene:
            return "Scene";
        case NodeKind::Layer:
            return "Layer";
        case NodeKind::Sprite:
            return "Sprite";
        case NodeKind::Label:
            return "Label";
        case NodeKind::Menu:
            return "Menu";
        case NodeKind::ImageButton:
            return "ImageButton";
        case NodeKind::ProgressBar:
            return "ProgressBar";
        case NodeKind::Particles:
            return "Particles";
    }
    return "Node";
}

}  // namespace

Node::Node() {
    ++gLiveNodes;
}

Node::~Node() {
    --gLiveNodes;
    // A child kept alive elsewhere (by a running pass) must not point back at us.
    for (const auto& child : children_) {
        child->parent_ = nullptr;
    }
    // Listeners are tied to this node, so they must go before their callbacks could reach a
    // destroyed object.
    EventDispatcher::instance().removeListenersFor(this);
}

Node* Node::create() {
    return autorelease(std::make_shared<Node>());
}

std::string Node::displayName() const {
    return kindName(kind());
}

std::size_t Node::liveCount() {
    return gLiveNodes;
}

// --- tree -----------------------------------------------------------------------------------

void Node::addChild(Node* child, int z) {
    // Each refusal below leaves both nodes unchanged and returns nothing, so a caller that needs
    // to know must check the child's parent.
    if (child == nullptr) {
        logWarning("addChild: null child ignored");
        return;
    }
    if (child->parent_ != nullptr) {
        logWarning("addChild: %s already has a parent; ignored", child->displayName().c_str());
        return;
    }
    // The climb starts at this node itself, so adding a node to itself is refused too. A cycle
    // would make loops over parent_, such as worldTransform, run forever.
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        if (n == child) {
            logWarning("addChild: %s cannot be added below itself; ignored",
                       child->displayName().c_str());
            return;
        }
    }
    std::shared_ptr<Node> ref = child->weak_from_this().lock();
    if (!ref) {
        logWarning("addChild: %s was not made by a factory; ignored", child->displayName().c_str());
        return;
    }
    child->z_ = z;
    child->arrival_ = ++gArrivalCounter;
    child->parent_ = this;
    // Appending keeps the order sorted unless the new child sorts before the current last one.
    if (!children_.empty() && children_.back()->z_ > z) {
        // With z values 0 and 5 present, adding 3 needs a sort; adding another 5 does not, as its
        // later arrival puts it last anyway.
        childrenDirty_ = true;
    }
    children_.push_back(std::move(ref));
    // Entering comes last, so the hook finds the child fully linked to its parent.
    if (running_) {
        child->onEnter();
    }
}

void Node::removeChild(Node* child) {
    if (child == nullptr || child->parent_ != this) {
        return;
    }
    auto find = [&]() {
        return std::find_if(children_.begin(), children_.end(),
                            [child](const std::shared_ptr<Node>& c) { return c.get() == child; });
    };
    auto it = find();
    if (it == children_.end()) {
        return;
    }
    // Our copy keeps the child alive until it is fully detached.
    std::shared_ptr<Node> keep = *it;
    if (keep->running_) {
        // The exit hook runs while parent_ is still set, so it can still reach the tree above.
        keep->onExit();
        it = find();  // the exit hook may have changed the children
        if (it == children_.end()) {
            // The hook has already removed the child, and that nested call did the rest.
            return;
        }
    }
    const std::ptrdiff_t index = it - children_.begin();
    children_.erase(it);
    // Corrects each walk over this vector, nested ones included. For a walk at index 2 with end 5,
    // removing child 2 gives index 1 and end 4, and the loop's increment then lands on the child
    // that slid into place 2. Removing child 4 lowers only the end; a child appended during the
    // walk lies past the end and changes neither.
    for (ChildWalk* w = childWalk_; w != nullptr; w = w->outer) {
        if (index < w->end) {
            --w->end;
        }
        if (index <= w->index) {
            --w->index;
        }
    }
    keep->parent_ = nullptr;
}

void Node::removeFromParent() {
    if (parent_ != nullptr) {
        parent_->removeChild(this);
    }
}

void Node::removeAllChildren() {
    std::vector<std::shared_ptr<Node>> removed;
    // Emptied before the hooks run: a removeChild from an exit hook finds nothing to erase, and a
    // child added by a hook goes into the fresh vector and stays.
    removed.swap(children_);
    childrenDirty_ = false;
    for (ChildWalk* w = childWalk_; w != nullptr; w = w->outer) {
        // An end of 0 stops a walk after its current step, even if hooks add new children.
        w->end = 0;
    }
    for (const auto& child : removed) {
        if (child->running_) {
            child->onExit();
        }
        child->parent_ = nullptr;
    }
}

const std::vector<std::shared_ptr<Node>>& Node::children() const {
    // During a walk the sort is put off, so the order returned then may be out of date.
    sortChildrenIfNeeded();
    return children_;
}

void Node::sortChildrenIfNeeded() const {
    // A pass walking the vector by index must see it unchanged; the sort waits for the next call.
    if (!childrenDirty_ || childWalk_ != nullptr) {
        return;
    }
    // Arrival numbers are unique, so no two siblings compare equal and the order is fixed although
    // std::sort is not stable.
    std::sort(children_.begin(), children_.end(),
              [](const std::shared_ptr<Node>& l, const std::shared_ptr<Node>& r) {
                  return l->z_ != r->z_ ? l->z_ < r->z_ : l->arrival_ < r->arrival_;
              });
    childrenDirty_ = false;
}

void Node::setZOrder(int z) {
    z_ = z;
    if (parent_ != nullptr) {
        // A fresh arrival number moves the node behind siblings of equal z, even when z itself did
        // not change. Without a parent there is nothing to order, and addChild will set both
        // values.
        arrival_ = ++gArrivalCounter;
        parent_->childrenDirty_ = true;
    }
}

template <class Step>
void Node::walkChildren(Step&& step) {
    // The end is fixed now, so children appended by a step wait for the next pass. The index is
    // signed because removing child 0 during its own step takes it to -1 before the increment.
    ChildWalk walk{0, static_cast<std::ptrdiff_t>(children_.size()), childWalk_};
    childWalk_ = &walk;
    for (; walk.index < walk.end; ++walk.index) {
        // A copy: the step may remove the child (or everything) from this vector.
        std::shared_ptr<Node> child = children_[static_cast<std::size_t>(walk.index)];
        step(*child);
    }
    childWalk_ = walk.outer;
}

// --- transform ------------------------------------------------------------------------------

RectF Node::boundingBox() const {
    // The box is in the parent's space and ignores rotation. A width of 100 at scale -2 with
    // anchor 0.5 and position 300 gives a width of 200 starting at 200.
    const float w = contentSize_.width * std::fabs(scaleX_);
    const float h = contentSize_.height * std::fabs(scaleY_);
    return {position_.x - anchor_.x * w, position_.y - anchor_.y * h, w, h};
}

Affine Node::localTransform() const {
    const double radians = static_cast<double>(rotation_) * std::numbers::pi / 180.0;
    const auto cosR = static_cast<float>(std::cos(radians));
    const auto sinR = static_cast<float>(std::sin(radians));
    Affine m;
    // Clockwise rotation with y upward, applied after the scale.
    m.a = cosR * scaleX_;
    // At 90 degrees and scale 1, a and d are about 0, b is -1 and c is 1, so the point (1, 0) goes
    // to (0, -1): clockwise.
    m.b = -sinR * scaleX_;
    m.c = sinR * scaleY_;
    m.d = cosR * scaleY_;
    const float ax = anchor_.x * contentSize_.width;
    const float ay = anchor_.y * contentSize_.height;
    // The translation makes the anchor point land on position_. For a width of 100, anchor 0.5,
    // scale 2 and position 300, tx is 200, and the middle at 50 maps to 300.
    m.tx = position_.x - (m.a * ax + m.c * ay);
    m.ty = position_.y - (m.b * ax + m.d * ay);
    return m;
}

Affine Node::worldTransform() const {
    Affine t = localTransform();
    for (const Node* p = parent_; p != nullptr; p = p->parent_) {
        // The parent goes on the left because the right-hand transform is applied first.
        t = p->localTransform() * t;
    }
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 screenPoint) const {
    // If this node or an ancestor is scaled to 0, inverse() gives the identity and the screen
    // point comes back unchanged.
    return worldTransform().inverse().apply(screenPoint);
}

bool Node::isShownOnScreen() const {
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        if (!n->visible_ || n->scaleX_ == 0.0f || n->scaleY_ == 0.0f) {
            return false;
        }
    }
    return true;
}

// --- enter / exit ---------------------------------------------------------------------------

void Node::onEnter() {
    running_ = true;
    // A snapshot: enter hooks may add children, which addChild enters by itself.
    const std::vector<std::shared_ptr<Node>> snapshot = children_;
    for (const auto& child : snapshot) {
        // An earlier hook may have taken this child away; entering it then would leave a detached
        // node marked as running.
        if (child->parent_ == this) {
            child->onEnter();
        }
    }
}

void Node::onExit() {
    // Cleared before the children exit, so a child added by one of their hooks is not entered.
    running_ = false;
    const std::vector<std::shared_ptr<Node>> snapshot = children_;
    for (const auto& child : snapshot) {
        if (child->parent_ == this) {
            child->onExit();
        }
    }
}

void Node::releaseCallbacks() {
    // Timers, actions and listeners may hold callbacks that capture nodes. Called from inside an
    // action's step, stopAllActions only marks the actions, and they go when that pass ends.
    unscheduleAll();
    stopAllActions();
    unscheduleUpdate();
    EventDispatcher::instance().removeListenersFor(this);
}

void Node::releaseCallbacksRecursive() {
    releaseCallbacks();
    // A snapshot: a dropped callback may have held the last reference to a child.
    const std::vector<std::shared_ptr<Node>> snapshot = children_;
    for (const auto& child : snapshot) {
        child->releaseCallbacksRecursive();
    }
}

namespace detail {

std::shared_ptr<Node> sharedNodeForBinding(Node* node) {
    // The lock fails for a node that no shared pointer owns, such as one on the stack; the caller
    // then gets an empty pointer.
    std::shared_ptr<Node> shared = node != nullptr ? node->weak_from_this().lock() : nullptr;
    if (!shared) {
        logWarning("bindWeak: %s was not made by a factory; the callback does nothing",
                   node != nullptr ? node->displayName().c_str() : "a null node");
    }
    return shared;
}

}  // namespace detail

// --- timed actions --------------------------------------------------------------------------

TimedAction* Node::runAction(std::unique_ptr<TimedAction> action) {
    if (!action) {
        logWarning("runAction: null action ignored on %s", displayName().c_str());
        return nullptr;
    }
    // The returned pointer stays good while the vector grows, but dies with the action once it is
    // done or stopped.
    TimedAction* raw = action.get();
    actions_.push_back(ActionSlot{std::move(action)});
    return raw;
}

void Node::stopAllActions() {
    if (steppingActions_) {
        // The pass is inside one of them; it drops them all when it ends.
        for (auto& slot : actions_) {
            slot.stopped = true;
        }
        return;
    }
    actions_.clear();
}

std::size_t Node::runningActionCount() const {
    // An action not yet started counts as running, and isDone is asked only after start.
    return static_cast<std::size_t>(std::count_if(
        actions_.begin(), actions_.end(),
        [](const ActionSlot& s) { return !s.stopped && !(s.started && s.action->isDone()); }));
}

void Node::stepActions(float dt) {
    if (actions_.empty()) {
        return;
    }
    // While this is set, stopAllActions marks slots instead of clearing them, which keeps the
    // indexes and count below valid.
    steppingActions_ = true;
    // Actions run during this pass start on the next one.
    const std::size_t count = actions_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Re-read each time: runAction may grow the vector; the actions themselves stay put.
        TimedAction* action = actions_[i].action.get();
        if (actions_[i].stopped) {
            continue;
        }
        if (!actions_[i].started) {
            actions_[i].started = true;
            action->start(this);
        }
        // A new action also gets its first step in the pass that starts it, unless start already
        // finished it.
        if (!action->isDone()) {
            action->step(dt);
        }
    }
    steppingActions_ = false;
    // Erasing waits until the loop is over. Actions added during the pass are not started yet, so
    // they stay unless stopped.
    std::erase_if(actions_, [](const ActionSlot& s) {
        return s.stopped || (s.started && s.action->isDone());
    });
}

void Node::stepActionsRecursive(float dt) {
    if (!running_) {
        return;
    }
    stepActions(dt);
    // An action may have taken this node out of the running tree; each child then sees that it is
    // no longer running and returns at once.
    walkChildren([dt](Node& child) { child.stepActionsRecursive(dt); });
}

// --- per-frame step -------------------------------------------------------------------------

void Node::update(float) {}

void Node::stepUpdatesRecursive(float dt) {
    if (!running_) {
        return;
    }
    if (updateScheduled_) {
        // update may detach this node; in a parent's walk, the copy held there keeps it alive for
        // the lines that follow.
        update(dt);
    }
    walkChildren([dt](Node& child) { child.stepUpdatesRecursive(dt); });
}

// --- timers ---------------------------------------------------------------------------------

void Node::stepTimersRecursive(float dt) {
    const TimerPass pass;
    if (running_) {
        timers_.step(dt);
        walkChildren([dt](Node& child) { child.stepTimersRecursive(dt); });
    }
}

// --- release pool ---------------------------------------------------------------------------

void ReleasePool::add(std::shared_ptr<Node> node) {
    if (node) {
        pending_.push_back(std::move(node));
    }
}

void ReleasePool::drain() {
    // Destructors may hand new nodes to the pool; those wait for the next drain.
    std::vector<std::shared_ptr<Node>> batch;
    // The batch is destroyed on return, when pending_ is already empty and ready for new nodes. A
    // node with no other owner dies then; one that was added to a parent lives on.
    batch.swap(pending_);
}

// --- scene ----------------------------------------------------------------------------------

Scene::Scene(SizeF size) {
    // With the anchor at the corner, position_ is where the scene's bottom-left corner lands.
    setAnchor({0.0f, 0.0f});
    setContentSize(size);
}

Scene* Scene::create() {
    return create(ScreenManager::instance().visibleSize());
}

Scene* Scene::create(SizeF size) {
    return autorelease(std::make_shared<Scene>(size));
}

}  // namespace engine
