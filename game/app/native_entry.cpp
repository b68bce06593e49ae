// The native entry: one log line, then the application object for the life of the process.
#include "game/app/native_entry.h"

#include "engine/core/log.h"
#include "game/app/game_application.h"

extern "C" void startNativeGame(void* /*hostEnvironment*/, void* /*hostActivity*/) {
    engine::logTagged(engine::LogPriority::Debug, "main", "%s", __func__);
    // Never freed: the engine reaches it through Application::instance() until the process ends.
    new game::GameApplication();
}
