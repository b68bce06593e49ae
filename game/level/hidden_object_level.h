// One hidden-object level: the state and the rules every level shares, built from the level's
// row of the level data table, and the panels it opens. The ten level classes are thin shells
// over it (level_scene.h), so this compiles once.
#pragma once

#include <array>
#include <optional>

#include "engine/core/label.h"
#include "engine/core/layer.h"
#include "engine/core/menu.h"
#include "engine/core/particle_node.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"
#include "game/panels/game_over_panel.h"
#include "game/panels/out_of_hints_panel.h"
#include "game/panels/panel_host.h"
#include "game/panels/pause_panel.h"
#include "game/tables/level_data.h"

namespace game {

inline constexpr int kHiddenObjects = kObjectsPerLevel;
inline constexpr int kFirstRowObjects = 5;
inline constexpr int kLevelSeconds = 60;

// Timer keys on the level layer.
inline constexpr const char* kCountdownTimer = "timeshow";
inline constexpr const char* kGameOverTimer = "showgo";
inline constexpr const char* kPuzzleTimer = "puzzlelevel";

// Sounds of a level.
inline constexpr const char* kHintSound = "nautical005.mp3";
inline constexpr const char* kFindSound = "Correct_tap1.wav";
inline constexpr const char* kMissSound = "beep9.mp3";

// What a level counts and holds, kept once: the level's one member of it, and the base of its
// view. Per-object members are indexed by the object number 1 .. 10 (gates 1 .. 5); index 0 is
// unused. Widgets are plain pointers into the layer's children.
struct LevelState {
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
    // A handle, not the listener: the event dispatcher owns the listener, and once it is removed
    // the handle names nothing. Reset to unset whenever the level removes its listener itself
    // (pause, completion, game over).
    engine::TouchListenerHandle levelTouchListener;
};

// What a level shows and counts, read-only: a snapshot HiddenObjectLevel::view() hands out as
// const, the level's state plus the widgets of its panels. Counters and flags are copies; the
// widget pointers are the level's own nodes, which the layer's child list hands out as well (a
// test may move one). A panel's widgets stay null until that panel is built; Home and Restart
// are the game-over panel's once it is open, else the latest pause panel's.
struct LevelView : LevelState {
    engine::Sprite* pauseBackground = nullptr;
    engine::Sprite* pauseTitle = nullptr;
    engine::Sprite* gameOverBackground = nullptr;
    engine::Sprite* gameOverTitle = nullptr;
    engine::ImageButton* homeItem = nullptr;
    engine::ButtonMenu* homeMenu = nullptr;
    engine::ImageButton* restartItem = nullptr;
    engine::ButtonMenu* restartMenu = nullptr;
    engine::ImageButton* resumeItem = nullptr;
    engine::ButtonMenu* resumeMenu = nullptr;
    engine::Sprite* outBackground = nullptr;
    engine::ImageButton* outHomeItem = nullptr;
    engine::ButtonMenu* outHomeMenu = nullptr;
};

class HiddenObjectLevel : public engine::Layer, public PanelHost {
  public:
    explicit HiddenObjectLevel(int level);

    int level() const { return level_; }
    const LevelData& row() const { return *row_; }
    // Const, so that a write through it (view().timeLeft = 1) fails to compile instead of
    // changing a copy.
    const LevelView view() const;
    // Sets the seconds left on the clock; the label follows at the next tick. For tests and
    // benchmarks that need not wait out a minute.
    void setTimeLeft(int seconds) { state_.timeLeft = seconds; }

    // --- engine hooks ---------------------------------------------------------------------
    bool init() override;
    // Also run again by Resume: a new level listener replaces the one the level removed when it
    // opened the pause panel.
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

    // --- panels and the ways out ----------------------------------------------------------
    void showpause();
    void resumeplaymethod();
    void outofhint();
    void showgo(float elapsed);
    void puzzlelevel(float elapsed);
    void homemethod();
    void replaymethod();

    // PanelHost
    engine::Layer& panelLayer() override { return *this; }
    const DesignSpace& panelDesignSpace() const override { return state_.designSpace; }

    // True once a switch away from this level has begun: from then on nothing of it opens a
    // panel or starts a switch.
    bool isBeingLeft() const;

  private:
    // Set-up pieces.
    void buildFrame();
    void buildHiddenObjects();
    void buildButtonsAndLabels();
    void buildPanels();  // the hidden pause and out-of-hints pieces
    // Find of object i inside the touch-began handler.
    void find(int object, const engine::Touch& touch);
    void scorePopup(const engine::Touch& touch, const char* text, engine::Color3B colour,
                    engine::TextLabel*& member);
    void completeLevel();
    void removeLevelListener();

    int level_;
    const LevelData* row_;

    LevelState state_;

    // Built by the set-up (pause, out of hints) or when it opens (game over).
    std::optional<PausePanel> pausePanel_;
    std::optional<OutOfHintsPanel> outOfHintsPanel_;
    std::optional<GameOverPanel> gameOverPanel_;
};

}  // namespace game
