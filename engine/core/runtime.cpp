// The runtime and the accessors that read from it.
#include "engine/core/runtime.h"

#include <new>

#include "engine/core/layer.h"
#include "engine/core/log.h"

namespace engine {

Runtime::Runtime() {
    screens_.emplace();
    settings_.emplace();
}

Runtime& Runtime::instance() {
    alignas(Runtime) static unsigned char storage[sizeof(Runtime)];
    static Runtime* const runtime = ::new (static_cast<void*>(storage)) Runtime();
    return *runtime;
}

void Runtime::reset() {
    // Flushed first, while the run's clock and back ends are still there to report it.
    settings_->close();
    screens_->reset();
    dispatcher_.reset();
    releasePool_.drain();
    // Made anew in place: references taken before the reset see the fresh objects.
    settings_.emplace();
    screens_.emplace();
    // Kept, not made anew: picture uses still held (by nodes outside any scene) carry the
    // cache generation, which must only grow.
    assets_.setPictureDecoder(nullptr);
    assets_.setDecodeOnUse(false);
    assets_.setRoot(".");
    assets_.setPictureBudgetForTesting(Assets::kPictureBudget);
    backends_ = Backends{};
    for (const StateEntry& entry : states_) {
        entry.state->reset();
    }
    Layer::failNextInits(0);
    setLogSink(nullptr);
}

EventDispatcher& EventDispatcher::instance() {
    return Runtime::instance().dispatcher();
}

ReleasePool& ReleasePool::instance() {
    return Runtime::instance().releasePool();
}

ScreenManager& ScreenManager::instance() {
    return Runtime::instance().screens();
}

Assets& Assets::instance() {
    return Runtime::instance().assets();
}

SettingsStore& SettingsStore::instance() {
    return Runtime::instance().settings();
}

}  // namespace engine
