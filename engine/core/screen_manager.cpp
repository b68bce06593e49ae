// Screen manager: view settings, the frame step (scheduler passes, transitions), touch input.
#include "engine/core/screen_manager.h"

#include <algorithm>
#include <utility>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

constexpr double kTimeTolerance = 1e-6;

// A scene the manager lets go of is done: whatever its callbacks hold (its own screen, often)
// goes with them, so the scene is freed once nothing else keeps it.
void letGo(const std::shared_ptr<Scene>& scene) {
    if (!scene) {
        return;
    }
    if (scene->isRunning()) {
        scene->onExit();
    }
    scene->releaseCallbacksRecursive();
}

std::shared_ptr<Scene> sharedScene(Scene* scene) {
    if (scene == nullptr) {
        return nullptr;
    }
    return std::static_pointer_cast<Scene>(scene->weak_from_this().lock());
}

}  // namespace

// --- view -----------------------------------------------------------------------------------

void View::setContextAttributes(ContextAttributes attrs) {
    Runtime::instance().backends().contextAttributes = attrs;
}

ContextAttributes View::contextAttributes() {
    return Runtime::instance().backends().contextAttributes;
}

void View::setFactory(Factory factory) {
    Runtime::instance().backends().viewFactory = std::move(factory);
}

std::unique_ptr<View> View::create(const std::string& title) {
    // The size of a view is the host's business: without its factory there is none.
    if (const Factory& factory = Runtime::instance().backends().viewFactory) {
        return factory(title);
    }
    logWarning("no view for \"%s\": the host installed no view factory", title.c_str());
    return nullptr;
}

// --- screen manager -------------------------------------------------------------------------

void ScreenManager::setView(std::unique_ptr<View> view) {
    view_ = std::move(view);
}

SizeF ScreenManager::visibleSize() const {
    return view_ ? view_->frameSize() : SizeF{};
}

void ScreenManager::runFirstScene(Scene* scene) {
    std::shared_ptr<Scene> shared = sharedScene(scene);
    if (!shared) {
        logWarning("runFirstScene: no scene given");
        return;
    }
    if (running_) {
        logWarning("runFirstScene: a scene already runs; the new one replaces it");
        replaceScene(scene);
        return;
    }
    // Its pictures go on decoding side by side; its first frame waits for each as it draws it,
    // so that a window's drawing set-up can overlap them.
    enterScene(shared);
}

void ScreenManager::replaceScene(Scene* scene, Transition transition) {
    std::shared_ptr<Scene> shared = sharedScene(scene);
    if (!shared) {
        logWarning("replaceScene: no scene given");
        return;
    }
    if (shared == running_ || shared == outgoing_) {
        logWarning("replaceScene: the scene is already on screen; ignored");
        return;
    }
    // The latest request wins; it starts at the first frame in which its pictures are ready
    // (decoded and handed to the renderer), or when a running transition ends.
    if (pending_ != shared) {
        sceneLeft_ = sceneLeft_ || pending_ != nullptr;
        letGo(std::exchange(pending_, nullptr));
    }
    pending_ = std::move(shared);
    pendingTransition_ = transition;
}

bool ScreenManager::isBeingLeft(const Node& node) const {
    const Node* root = &node;
    while (root->parent() != nullptr) {
        root = root->parent();
    }
    return root != running_.get() || pending_ != nullptr;
}

Scene* ScreenManager::runningScene() const {
    return running_.get();
}

Scene* ScreenManager::outgoingScene() const {
    return outgoing_.get();
}

bool ScreenManager::inTransition() const {
    return transitioning_;
}

float ScreenManager::transitionProgress() const {
    if (!transitioning_ || transition_.duration <= 0.0f) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(transitionElapsed_ / transition_.duration, 0.0, 1.0));
}

void ScreenManager::enterScene(const std::shared_ptr<Scene>& scene) {
    running_ = scene;
    scene->onEnter();
    if (sceneEntered_) {
        sceneEntered_(scene.get());
    }
}

void ScreenManager::startSwitch() {
    std::shared_ptr<Scene> next = std::move(pending_);
    const Transition transition = pendingTransition_;
    pendingTransition_ = {};
    // Touches in progress belong to the scene being left.
    EventDispatcher::instance().forgetActiveTouches();
    std::shared_ptr<Scene> old = std::move(running_);
    if (transition.kind == Transition::Kind::None || transition.duration <= 0.0f) {
        letGo(old);
        sceneLeft_ = sceneLeft_ || old != nullptr;
        enterScene(next);
        return;  // `old` is released here
    }
    outgoing_ = std::move(old);
    transition_ = transition;
    transitionElapsed_ = 0.0;
    transitioning_ = true;
    enterScene(next);
}

void ScreenManager::finishTransition() {
    std::shared_ptr<Scene> old = std::move(outgoing_);
    transitioning_ = false;
    transition_ = {};
    transitionElapsed_ = 0.0;
    letGo(old);
    sceneLeft_ = sceneLeft_ || old != nullptr;
}

void ScreenManager::stepFrame(double dt) {
    if (!frameLoopRunning_) {
        return;
    }
    // The pictures of a scene being built decode on the back end's worker meanwhile: the
    // running scene goes on (and is drawn) until they are ready, instead of one frame stalling.
    const bool picturesReady = Assets::instance().advanceDecoding();
    if (pending_ && !transitioning_ && picturesReady) {
        startSwitch();
    }
    stepScenes(dt);
    ReleasePool::instance().drain();
    // Pictures only the old scene drew go with it (textures follow their pixels).
    if (sceneLeft_) {
        sceneLeft_ = false;
        Assets::instance().releaseUnusedPictures();
    }
    elapsed_ += dt;
    ++frames_;
}

void ScreenManager::stepScenes(double dt) {
    const auto step = static_cast<float>(dt);
    // Local references: a callback may ask for a switch, which must not free a scene mid-pass.
    const std::shared_ptr<Scene> incoming = running_;
    const std::shared_ptr<Scene> leaving = outgoing_;
    auto eachScene = [&](auto&& pass) {
        if (leaving) {
            pass(*leaving);
        }
        if (incoming) {
            pass(*incoming);
        }
    };
    eachScene([step](Node& scene) { scene.stepActionsRecursive(step); });
    eachScene([step](Node& scene) { scene.stepUpdatesRecursive(step); });
    eachScene([step](Node& scene) { scene.stepTimersRecursive(step); });
    if (transitioning_) {
        transitionElapsed_ += dt;
        if (transitionElapsed_ + kTimeTolerance >= transition_.duration) {
            finishTransition();
        }
    }
}

// --- touch input ----------------------------------------------------------------------------

bool ScreenManager::acceptsTouches() const {
    return !transitioning_ && !pending_ && running_;
}

bool ScreenManager::followTouch(int id, Vec2 location) {
    if (!acceptsTouches()) {
        return false;
    }
    touch_.id = id;
    touch_.previousLocation = touch_.location;
    touch_.location = location;
    return true;
}

void ScreenManager::touchBegan(int id, Vec2 location) {
    if (!acceptsTouches()) {
        return;
    }
    touch_ = Touch{id, location, location, location};
    const std::shared_ptr<Scene> scene = running_;
    EventDispatcher::instance().dispatchTouchBegan(scene.get(), touch_);
}

void ScreenManager::touchMoved(int id, Vec2 location) {
    if (followTouch(id, location)) {
        EventDispatcher::instance().dispatchTouchMoved(touch_);
    }
}

void ScreenManager::touchEnded(int id, Vec2 location) {
    if (followTouch(id, location)) {
        EventDispatcher::instance().dispatchTouchEnded(touch_);
    }
}

void ScreenManager::touchCancelled(int id, Vec2 location) {
    if (followTouch(id, location)) {
        EventDispatcher::instance().dispatchTouchCancelled(touch_);
    }
}

// --- shutdown -------------------------------------------------------------------------------

void ScreenManager::reset() {
    std::shared_ptr<Scene> running = std::move(running_);
    std::shared_ptr<Scene> leaving = std::move(outgoing_);
    std::shared_ptr<Scene> pending = std::move(pending_);
    transitioning_ = false;
    transition_ = {};
    pendingTransition_ = {};
    transitionElapsed_ = 0.0;
    sceneLeft_ = false;
    for (const auto& scene : {leaving, running, pending}) {
        letGo(scene);
    }
    running.reset();
    leaving.reset();
    pending.reset();
    ReleasePool::instance().drain();
    Assets::instance().releaseUnusedPictures();
    view_.reset();
    sceneEntered_ = nullptr;
    frameInterval_ = 1.0 / 60.0;
    showFrameStats_ = false;
    frameLoopRunning_ = true;
    elapsed_ = 0.0;
    frames_ = 0;
    touch_ = {};
    EventDispatcher::instance().reset();
}

}  // namespace engine
