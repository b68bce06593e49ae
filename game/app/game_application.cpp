// Start-up: frame timing, first-run settings, the hint stock and the first scene.
#include "game/app/game_application.h"

#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"
#include "game/app/game_state.h"
#include "game/panels/navigation.h"

namespace game {
namespace {

constexpr double kFrameInterval = 1.0 / 60;
constexpr const char* kViewTitle = "My Game";

}  // namespace

bool GameApplication::applicationDidFinishLaunching() {
    auto& screens = engine::ScreenManager::instance();
    if (screens.view() == nullptr) {
        screens.setView(engine::View::create(kViewTitle));
    }
    screens.setShowFrameStats(false);
    screens.setFrameInterval(kFrameInterval);

    // The first start seeds the hint stock; later starts keep whatever is stored.
    auto& settings = engine::SettingsStore::instance();
    if (!settings.getBool(kKeyRunMoreThanOnce, false)) {
        settings.setBool(kKeyRunMoreThanOnce, true);
        settings.setInt(kKeyHints, HINTS);
    }
    HINTS = settings.getInt(kKeyHints, 0);
    engine::logDebug("HINTS===%d", HINTS);

    runLoadingScreen();
    return true;
}

// Music is left alone on both events: it keeps its state across the pause.
void GameApplication::applicationDidEnterBackground() {
    engine::ScreenManager::instance().stopFrameLoop();
}

void GameApplication::applicationWillEnterForeground() {
    engine::ScreenManager::instance().startFrameLoop();
}

void GameApplication::initContextAttributes() {
    engine::ContextAttributes attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    engine::View::setContextAttributes(attrs);
}

}  // namespace game
