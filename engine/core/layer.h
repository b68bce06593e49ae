// Layer: the base of every screen. Its set-up step and touch handlers are overridable hooks.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "engine/core/node.h"
#include "engine/core/touch.h"

namespace engine {

class Layer : public Node {
  public:
    // Screens are made by createScreen, which gives them their size before set-up.
    explicit Layer(SizeF size = {});
    NodeKind kind() const override { return NodeKind::Layer; }
    std::string displayName() const override;

    // The set-up step. The base fails only when the failure seam below is armed.
    virtual bool init();
    virtual bool onTouchBegan(Touch& touch, TouchEvent& event);
    virtual void onTouchMoved(Touch& touch, TouchEvent& event);
    virtual void onTouchEnded(Touch& touch, TouchEvent& event);
    virtual void onTouchCancelled(Touch& touch, TouchEvent& event);

    // Class name shown by the dump and the trace's "scene" lines.
    void setScreenName(std::string name) { screenName_ = std::move(name); }
    const std::string& screenName() const { return screenName_; }

    // A single-touch listener bound to this layer's handlers, swallowing, registered at this
    // layer's scene-graph priority.
    TouchListenerHandle registerTouchHandlers();

    // Test seam: the next `count` base set-ups fail.
    static void failNextInits(int count);

    // The two-step factory shared by all screen classes: non-throwing allocation, construction
    // (every member starts at zero through its initialiser), set-up; on success the layer goes to
    // the release pool, on failure it is destroyed and nullptr is returned.
    // The layer is shared and sized before its set-up, so that set-up can bind callbacks to it
    // weakly and lay itself out. The size defaults to the screen manager's visible area.
    template <class T>
    static T* createScreen(const char* name) {
        return createScreen<T>(name, visibleSize());
    }
    template <class T>
    static T* createScreen(const char* name, SizeF size) {
        T* raw = new (std::nothrow) T();
        if (raw == nullptr) {
            return nullptr;
        }
        std::shared_ptr<T> screen = shareNew(raw);
        if (!screen) {
            return nullptr;
        }
        screen->setScreenName(name);
        screen->setContentSize(size);
        if (!screen->init()) {
            return nullptr;
        }
        return autorelease(std::move(screen));
    }
    // Static scene factory: a new scene holding a new screen (or nothing, when set-up failed).
    template <class T>
    static Scene* createScreenScene(const char* name) {
        return createScreenScene<T>(name, visibleSize());
    }
    template <class T>
    static Scene* createScreenScene(const char* name, SizeF size) {
        Scene* scene = Scene::create(size);
        if (T* screen = createScreen<T>(name, size)) {
            scene->addChild(screen);
        }
        return scene;
    }

  private:
    static SizeF visibleSize();
    // Takes ownership; an empty pointer (and `raw` destroyed) when no control block can be had.
    template <class T>
    static std::shared_ptr<T> shareNew(T* raw) noexcept {
        try {
            return std::shared_ptr<T>(raw);
        } catch (const std::bad_alloc&) {
            return nullptr;  // the constructor has already deleted `raw`
        }
    }

    std::string screenName_;
};

}  // namespace engine
