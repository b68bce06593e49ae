// Level select: two pages of five level thumbnails, page arrows, and the start of a level.
#pragma once

#include <array>

#include "engine/core/layer.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"
#include "game/app/game_state.h"

namespace game {

// What the level select holds, kept once: the screen's one member of it, and its view. Widgets
// are plain pointers into the layer's children.
struct LevelScreenState {
    DesignSpace designSpace;
    engine::Sprite* background = nullptr;
    engine::Sprite* nextArrow = nullptr;
    engine::Sprite* previousArrow = nullptr;
    engine::Sprite* title = nullptr;
    std::array<engine::Sprite*, kLevelCount + 1> thumbnails{};  // by level number; 0 unused
    std::array<engine::Sprite*, kLevelCount + 1> locks{};       // by lock number; 0 unused
    // A handle, not the listener: the event dispatcher owns the listener, and once it is removed
    // the handle names nothing.
    engine::TouchListenerHandle touchListener;
};

// What the level select shows, read-only: a snapshot LevelScreen::view() hands out as const, the
// whole state. The widget pointers are the screen's own nodes, which the layer's child list hands
// out as well.
using LevelScreenView = LevelScreenState;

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

    // Const, so that a write through it fails to compile instead of changing a copy.
    const LevelScreenView view() const { return state_; }

  private:
    // Shown thumbnails (and locks) get the design factors, the others scale 0.
    void showPage(int page);

    LevelScreenState state_;
};

}  // namespace game
