// The ten hidden-object level scenes: one class template over the level number.
#pragma once

#include <array>

#include "engine/core/layer.h"
#include "engine/core/menu.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"
#include "game/app/game_state.h"

namespace game {

inline constexpr int kHiddenObjects = 10;
inline constexpr int kFirstRowObjects = 5;

template <int N>
class LevelScene : public engine::Layer {
    static_assert(N >= 1 && N <= kLevelCount, "levels are numbered 1 .. 10");

  public:
    static constexpr int kLevel = N;
    // "Level_N": the class name the scene dump and the trace show.
    static const char* screenClassName();
    static engine::Scene* createScene();
    static LevelScene* create();

    bool init() override;
    void onEnter() override;
    bool onTouchBegan(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchMoved(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchEnded(engine::Touch& touch, engine::TouchEvent& event) override;

    // Per-object members are indexed by the object number 1 .. 10 (gates 1 .. 5); index 0 is
    // unused. Widget members are plain pointers into the layer's children.
    DesignSpace designSpace;
    bool outOfHints = false;
    engine::Sprite* background = nullptr;
    engine::Sprite* topBar = nullptr;
    engine::Sprite* bottomBar = nullptr;
    engine::Sprite* decoration = nullptr;
    engine::Sprite* pauseButton = nullptr;
    engine::Sprite* hintButton = nullptr;
    engine::TextLabel* hintCountLabel = nullptr;
    int shownHints = 0;
    engine::TextLabel* scoreTitleLabel = nullptr;
    engine::TextLabel* scoreLabel = nullptr;
    engine::TextLabel* timeTitleLabel = nullptr;
    engine::TextLabel* timeLabel = nullptr;
    int timeLeft = 0;
    engine::Sprite* pauseBackground = nullptr;
    engine::Sprite* pauseTitle = nullptr;
    engine::Sprite* gameOverBackground = nullptr;
    engine::Sprite* gameOverTitle = nullptr;
    std::array<int, kHiddenObjects + 1> found{};
    std::array<int, kHiddenObjects + 1> touched{};
    std::array<bool, kFirstRowObjects + 1> successorGate{};
    std::array<int, kHiddenObjects + 1> hintDone{};
    int rightcount = 0;
    engine::TextLabel* lastBonusPopup = nullptr;
    engine::TextLabel* lastPenaltyPopup = nullptr;
    int hitFlag = 0;
    engine::ParticleNode* lastHintParticle = nullptr;
    std::array<engine::Sprite*, kHiddenObjects + 1> sceneObjects{};
    std::array<engine::Sprite*, kHiddenObjects + 1> panelIcons{};
    engine::ImageButton* homeItem = nullptr;
    engine::ButtonMenu* homeMenu = nullptr;
    engine::ImageButton* restartItem = nullptr;
    engine::ButtonMenu* restartMenu = nullptr;
    engine::ImageButton* resumeItem = nullptr;
    engine::ButtonMenu* resumeMenu = nullptr;
    engine::Sprite* outOfHintsBackground = nullptr;
    engine::ImageButton* outOfHintsHomeItem = nullptr;
    engine::ButtonMenu* outOfHintsHomeMenu = nullptr;
    // Owned by the event dispatcher once registered.
    engine::TouchListener* levelTouchListener = nullptr;
};

using Level_1 = LevelScene<1>;
using Level_2 = LevelScene<2>;
using Level_3 = LevelScene<3>;
using Level_4 = LevelScene<4>;
using Level_5 = LevelScene<5>;
using Level_6 = LevelScene<6>;
using Level_7 = LevelScene<7>;
using Level_8 = LevelScene<8>;
using Level_9 = LevelScene<9>;
using Level_10 = LevelScene<10>;

extern template class LevelScene<1>;
extern template class LevelScene<2>;
extern template class LevelScene<3>;
extern template class LevelScene<4>;
extern template class LevelScene<5>;
extern template class LevelScene<6>;
extern template class LevelScene<7>;
extern template class LevelScene<8>;
extern template class LevelScene<9>;
extern template class LevelScene<10>;

// A new scene of level n (1 .. 10) from that level's static scene factory; nullptr otherwise.
engine::Scene* createLevelScene(int n);

}  // namespace game
