// Advertising bridge for hosts without an ad service: each request becomes a debug log line.
#pragma once

#include "engine/core/services.h"

namespace engine::sdl {

class LogAdBridge final : public AdBridge {
  public:
    void showBanner(int argument) override;
    void hideBanner() override;
    void showFullScreenAd() override;
};

}  // namespace engine::sdl
