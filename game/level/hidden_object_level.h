// One hidden-object level: the state and the rules every level shares, built from the level's
// row of the level data table. The ten level classes are thin shells over it (level_scene.h), so
// this and the panels it opens compile once.
#pragma once

#include <array>

#include "engine/core/label.h"
#include "engine/core/layer.h"
#include "engine/core/menu.h"
#include "engine/core/particle_node.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"
#include "game/panels/panel_host.h"
#include "game/tables/level_data.h"

namespace game {

inline constexpr int kHiddenObjects = kObjectsPerLevel;
inline constexpr int kFirstRowObjects = 5;
inline constexpr int kLevelSeconds = 60;

// Timer keys on the level layer.
inline constexpr const char* kCountdownTimer = "timeshow";
inline constexpr const char* kGameOverTimer = "showgo";
inline constexpr const char* kPuzzleTimer = "puzzlelevel";

// Fonts and sounds of a level.
inline constexpr const char* kLevelFont = "fonts/Marker Felt.ttf";
inline constexpr const char* kHintSound = "nautical005.mp3";
inline constexpr const char* kFindSound = "Correct_tap1.wav";
inline constexpr const char* kMissSound = "beep9.mp3";
inline constexpr const char* kGameOverSound = "Level fail.mp3";

class HiddenObjectLevel : public engine::Layer, public PanelHost {
  public:
    explicit HiddenObjectLevel(int level);

    int level() const { return level_; }
    const LevelData& row() const { return *row_; }

    // --- engine hooks ---------------------------------------------------------------------
    bool init() override;
    // Also run again by Resume: a new level listener replaces the one the pause panel removed.
    void onEnter() override;
    void update(float dt) override;
    bool onTouchBegan(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchMoved(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchEnded(engine::Touch& touch, engine::TouchEvent& event) override;

    // --- the level's rules ----------------------------------------------------------------
    void setobjecttouch();
    void positivescore(const engine::Touch& touch);
    void nagativescore(const engine::Touch& touch);
    void timeshow(float elapsed);
    void hintclick();
    void showhint();

    // --- panels and switches (game/panels) ------------------------------------------------
    void showpause();
    void resumeplaymethod();
    void outofhint();
    void showgo(float elapsed);
    void puzzlelevel(float elapsed);
    void homemethod();
    void replaymethod();

    // PanelHost
    engine::Layer& panelLayer() override { return *this; }
    const DesignSpace& panelDesignSpace() const override { return designSpace; }

    // True once a switch away from this level has begun: from then on nothing of it opens a
    // panel or starts a switch.
    bool isBeingLeft() const;

    // Per-object members are indexed by the object number 1 .. 10 (gates 1 .. 5); index 0 is
    // unused. Widget members are plain pointers into the layer's children; panel members stay
    // null until their panel opens.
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
    engine::Sprite* outBackground = nullptr;
    engine::ImageButton* outHomeItem = nullptr;
    engine::ButtonMenu* outHomeMenu = nullptr;
    // Owned by the event dispatcher once registered; null once removed.
    engine::TouchListenerHandle levelTouchListener;

    // A picture at `at` (screen points) added at z, shown at the design factors or hidden at 0.
    engine::Sprite* addPicture(const char* file, engine::Vec2 at, int z, bool shown = true);

  private:
    // Set-up pieces.
    void buildFrame();
    void buildHiddenObjects();
    void buildButtonsAndLabels();
    void buildPanelPieces();  // game/panels: the hidden pause and out-of-hints pieces
    // Find of object i inside the touch-began handler.
    void find(int object, const engine::Touch& touch);
    void scorePopup(const engine::Touch& touch, const char* text, engine::Color3B colour,
                    engine::TextLabel*& member);
    void completeLevel();
    void removeLevelListener();

    int level_;
    const LevelData* row_;
};

}  // namespace game
