// The application object and the host-side handling of the background / foreground events.
#include "engine/core/application.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/touch.h"

namespace engine {

Application* Application::instance_ = nullptr;

Application::Application() {
    if (instance_ != nullptr) {
        logWarning("a second application object replaces the first");
    }
    instance_ = this;
}

Application::~Application() {
    if (instance_ == this) {
        instance_ = nullptr;
    }
}

Application* Application::instance() {
    return instance_;
}

void notifyEnteredBackground() {
    // Stored values must survive the process being killed in the background.
    SettingsStore::instance().flush();
    EventDispatcher::instance().dispatchCustomEvent("engine.background");
    if (Application* app = Application::instance()) {
        app->applicationDidEnterBackground();
    }
}

void notifyWillEnterForeground() {
    EventDispatcher::instance().dispatchCustomEvent("engine.foreground");
    if (Application* app = Application::instance()) {
        app->applicationWillEnterForeground();
    }
}

}  // namespace engine
