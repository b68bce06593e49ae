// Loading screen: a ten-second progress bar, then music, a banner ad and the main menu.
#pragma once

#include <array>

#include "engine/core/label.h"
#include "engine/core/layer.h"
#include "engine/core/progress_bar.h"
#include "engine/core/sprite.h"

namespace game {

class LoadingScreen : public engine::Layer {
  public:
    static engine::Scene* createScene();
    static LoadingScreen* create();

    bool init() override;
    bool onTouchBegan(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchMoved(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchEnded(engine::Touch& touch, engine::TouchEvent& event) override;

    // One progress tick every 0.1 s; the 101st hands over.
    void loadingProcess(float dt);
    void replaceScreen(float dt);

    // Only the two factors: the visible size is a local of the set-up step.
    float designScaleX = 0.0f;
    float designScaleY = 0.0f;
    engine::Sprite* background = nullptr;
    engine::Sprite* landscape = nullptr;
    std::array<engine::Sprite*, 3> dots{};
    engine::Sprite* barFrame = nullptr;
    engine::ProgressBar* loadingBar = nullptr;
    int shownPercent = 0;
    engine::TextLabel* percentLabel = nullptr;
    engine::TouchListenerHandle touchListener;
};

}  // namespace game
