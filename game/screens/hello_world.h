// Main menu: animated title, Play, the sound switch and the More button.
#pragma once

#include <array>

#include "engine/core/layer.h"
#include "engine/core/particle_node.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"

namespace game {

// Builds the main menu in init, starts listening for touches in onEnter and acts as soon as a
// touch begins: Play replaces the scene, the sound button goes through soundmethod, and More hides
// the ad banner. Moves are ignored and touch ends only logged.
class HelloWorld : public engine::Layer {
  public:
    static engine::Scene* createScene();
    static HelloWorld* create();

    bool init() override;
    void onEnter() override;
    bool onTouchBegan(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchMoved(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchEnded(engine::Touch& touch, engine::TouchEvent& event) override;

    // The only switch of MUSIC.
    void soundmethod();

    // Filled in init before the first picture is placed, since placement and the button squash
    // both read its factors.
    DesignSpace designSpace;
    engine::Sprite* background = nullptr;
    std::array<engine::Sprite*, 3> titles{};  // "Morvane.png", "Ship.png", "Brannick.png"
    engine::Sprite* playButton = nullptr;
    engine::Sprite* bigWheel = nullptr;
    engine::Sprite* soundButton = nullptr;
    engine::Sprite* soundWheel = nullptr;
    engine::Sprite* moreButton = nullptr;
    engine::Sprite* moreWheel = nullptr;
    engine::ParticleNode* particles = nullptr;
    engine::TouchListenerHandle touchListener;

  private:
    void runButtonSquash(engine::Sprite* button);
};

}  // namespace game
