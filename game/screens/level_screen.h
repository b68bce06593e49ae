// Level select: two pages of five level thumbnails, page arrows, and the start of a level.
#pragma once

#include <array>

#include "engine/core/layer.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"
#include "game/app/game_state.h"

namespace game {

class LevelScreen : public engine::Layer {
  public:
    static engine::Scene* createScene();
    static LevelScreen* create();

    bool init() override;
    void onEnter() override;
    bool onTouchBegan(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchMoved(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchEnded(engine::Touch& touch, engine::TouchEvent& event) override;

    // Page 1 (levels 1 .. 5) and page 2 (levels 6 .. 10).
    void level5method();
    void level6method();

  private:
    // Shown thumbnails (and locks) get the design factors, the others scale 0.
    void showPage(int page);

  public:
    DesignSpace designSpace;
    engine::Sprite* background = nullptr;
    engine::Sprite* nextArrow = nullptr;
    engine::Sprite* previousArrow = nullptr;
    engine::Sprite* title = nullptr;
    std::array<engine::Sprite*, kLevelCount + 1> thumbnails{};  // by level number; 0 unused
    std::array<engine::Sprite*, kLevelCount + 1> locks{};       // by lock number; 0 unused
    engine::TouchListenerHandle touchListener;
};

}  // namespace game
