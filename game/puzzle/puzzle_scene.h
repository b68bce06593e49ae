// The parts puzzle after a cleared level: the item's parts are dragged onto its outline; once
// every part is placed, the Next button leads to the level-complete panel.
#pragma once

#include <array>
#include <optional>

#include "engine/core/layer.h"
#include "engine/core/particle_node.h"
#include "engine/core/sprite.h"
#include "game/app/design_space.h"
#include "game/panels/level_complete_panel.h"
#include "game/panels/panel_host.h"
#include "game/tables/puzzle_data.h"

namespace game {

inline constexpr const char* kPartPlacedSound = "button-16.mp3";
inline constexpr const char* kPartMissedSound = "button-19.mp3";
inline constexpr const char* kPuzzleCompleteSound = "Right_object_found_3.mp3";
inline constexpr const char* kCompletionEffectFile = "complete1.plist";
// One-shot timer of the Next button; known by its key, so a second touch does not restart it.
inline constexpr const char* kShowPanelTimer = "showlevelcomplete";
inline constexpr float kShowPanelDelay = 1.0f;

// What the puzzle counts and holds, kept once: the scene's one member of it, and its view. Parts,
// markers and flags are indexed by the part number 1 .. 10; index 0 is unused. Widgets are plain
// pointers into the layer's children.
struct PuzzleState {
    DesignSpace designSpace;
    engine::Sprite* puzzleBackground = nullptr;
    engine::Sprite* puzzleNextButton = nullptr;
    engine::Sprite* outlinePicture = nullptr;
    std::array<engine::Sprite*, kMaxPuzzleParts + 1> puzzleParts{};
    engine::Sprite* finishedPicture = nullptr;
    std::array<int, kMaxPuzzleParts + 1> placedFlags{};
    std::array<engine::Sprite*, kMaxPuzzleParts + 1> dropMarkers{};
    int selectedPart = 0;
    int levelcompleteflag = 0;
    engine::ParticleNode* completionEffect = nullptr;
    // A handle, not the listener: the event dispatcher owns the listener, and once it is removed
    // the handle names nothing. Reset to unset when the panel removes every listener.
    engine::TouchListenerHandle touchListener;
};

// What the puzzle shows and counts, read-only: a snapshot All_Puzzle_View::view() hands out as
// const, the whole state (the level, the item and the panel have accessors of their own).
// Counters and flags are copies; the widget pointers are the scene's own nodes, which the layer's
// child list hands out as well.
using PuzzleView = PuzzleState;

class All_Puzzle_View : public engine::Layer, public PanelHost {
  public:
    static engine::Scene* createScene();
    static All_Puzzle_View* create();

    bool init() override;
    void onEnter() override;
    bool onTouchBegan(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchMoved(engine::Touch& touch, engine::TouchEvent& event) override;
    void onTouchEnded(engine::Touch& touch, engine::TouchEvent& event) override;

    engine::Layer& panelLayer() override { return *this; }
    const DesignSpace& panelDesignSpace() const override { return state_.designSpace; }

    // Const, so that a write through it fails to compile instead of changing a copy.
    const PuzzleView view() const;
    // The level whose puzzle this scene shows (0: no marker was set, an empty puzzle).
    int level() const { return level_; }
    const PuzzleItemRow* item() const { return item_; }
    int partCount() const { return item_ != nullptr ? item_->partCount : 0; }
    bool isComplete() const { return complete_; }
    // The panel built on this scene, once the Next button's timer has fired; null before.
    const LevelCompletePanel* panel() const { return panel_ ? &*panel_ : nullptr; }

  private:
    // Outline, hidden finished picture, the parts at their start points and invisible markers.
    void buildItem(const PuzzleItemRow& row);
    void dropTest(int part);
    void completePuzzle();
    void showPanel();

    int level_ = 0;
    const PuzzleItemRow* item_ = nullptr;
    bool complete_ = false;
    PuzzleState state_;
    std::optional<LevelCompletePanel> panel_;
};

}  // namespace game
