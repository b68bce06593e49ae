// Layer: the base of every screen, sized to the visible area, with overridable touch handlers.
#include "engine/core/layer.h"

#include "engine/core/screen_manager.h"

namespace engine {
namespace {

int gFailingInits = 0;

}  // namespace

Layer::Layer(SizeF size) {
    setAnchor({0.0f, 0.0f});
    setContentSize(size);
}

SizeF Layer::visibleSize() {
    return ScreenManager::instance().visibleSize();
}

std::string Layer::displayName() const {
    return screenName_.empty() ? "Layer" : screenName_;
}

bool Layer::init() {
    if (gFailingInits > 0) {
        --gFailingInits;
        return false;
    }
    return true;
}

bool Layer::onTouchBegan(Touch&, TouchEvent&) {
    return false;
}
void Layer::onTouchMoved(Touch&, TouchEvent&) {}
void Layer::onTouchEnded(Touch&, TouchEvent&) {}
void Layer::onTouchCancelled(Touch&, TouchEvent&) {}

TouchListenerHandle Layer::registerTouchHandlers() {
    auto listener = TouchListener::create();
    listener->swallowTouches = true;
    // The dispatcher drops the listener when this layer is destroyed, so `this` stays valid.
    listener->onTouchBegan = [this](Touch& t, TouchEvent& e) { return onTouchBegan(t, e); };
    listener->onTouchMoved = [this](Touch& t, TouchEvent& e) { onTouchMoved(t, e); };
    listener->onTouchEnded = [this](Touch& t, TouchEvent& e) { onTouchEnded(t, e); };
    listener->onTouchCancelled = [this](Touch& t, TouchEvent& e) { onTouchCancelled(t, e); };
    return EventDispatcher::instance().addTouchListener(std::move(listener), this);
}

void Layer::failNextInits(int count) {
    gFailingInits = count > 0 ? count : 0;
}

}  // namespace engine
