// The engine's process-wide state in one place: the screen manager, the event dispatcher, the
// release pool, the asset folder, the settings store, the installed back ends and the state a
// back end keeps beside them (a font cache), with one reset for hosts and tests. The classes'
// own instance() accessors read from here.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/node.h"
#include "engine/core/particle_node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "engine/core/touch.h"

namespace engine {

class Runtime {
  public:
    // Made on first use and never destroyed: nodes released during static destruction still
    // unregister their listeners.
    static Runtime& instance();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    EventDispatcher& dispatcher() { return dispatcher_; }
    ReleasePool& releasePool() { return releasePool_; }
    ScreenManager& screens() { return *screens_; }
    Assets& assets() { return assets_; }
    SettingsStore& settings() { return *settings_; }

    // What the host installs. None of them is owned; an empty entry means the built-in default.
    struct Backends {
        AudioPlayer* audio = nullptr;                       // silent
        AdBridge* ads = nullptr;                            // drops every request
        TextMeasurer* textMeasurer = nullptr;               // estimates from the font size
        ParticleEmitterFactory particleEmitters = nullptr;  // particle nodes stay empty
        View::Factory viewFactory;                          // no view can be made
        ContextAttributes contextAttributes{};
    };
    Backends& backends() { return backends_; }

    // State a back end keeps for the run (the core does not know its type): made on first use,
    // owned here, and reset with everything else.
    class State {
      public:
        virtual ~State() = default;
        virtual void reset() = 0;
    };
    template <class T>
    T& state();

    // Back to the state of a fresh process: the settings store is closed (and so flushed), the
    // scenes end (their exit hooks still see the back ends), every listener and pending node
    // goes, the store, the asset folder and the back ends are forgotten, back-end state is
    // reset, the log goes to standard error again.
    void reset();

  private:
    Runtime();

    // Declared first, so destroyed last: dying scenes unregister their listeners here.
    EventDispatcher dispatcher_;
    ReleasePool releasePool_;
    std::optional<ScreenManager> screens_;
    Assets assets_;
    std::optional<SettingsStore> settings_;
    Backends backends_;
    struct StateEntry {
        const void* type = nullptr;
        std::unique_ptr<State> state;
    };
    std::vector<StateEntry> states_;
};

namespace detail {
template <class T>
inline constexpr char kRuntimeStateTag = 0;
}  // namespace detail

template <class T>
T& Runtime::state() {
    const void* type = &detail::kRuntimeStateTag<T>;
    for (const StateEntry& entry : states_) {
        if (entry.type == type) {
            return static_cast<T&>(*entry.state);
        }
    }
    states_.push_back({type, std::make_unique<T>()});
    return static_cast<T&>(*states_.back().state);
}

}  // namespace engine
