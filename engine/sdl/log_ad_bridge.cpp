// Advertising requests written to the debug log.
#include "engine/sdl/log_ad_bridge.h"

#include "engine/core/log.h"

namespace engine::sdl {

void LogAdBridge::showBanner(int argument) {
    logDebug("ad: show banner %d", argument);
}
void LogAdBridge::hideBanner() {
    logDebug("ad: hide banner");
}
void LogAdBridge::showFullScreenAd() {
    logDebug("ad: show full-screen ad");
}

}  // namespace engine::sdl
