// Puzzle scene: set-up from the current-level marker, selection, dragging, drop and completion.
#include "game/puzzle/puzzle_scene.h"

#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "game/app/game_state.h"
#include "game/app/widgets.h"

namespace game {
namespace {

constexpr int kPartZ = 10;
constexpr std::uint8_t kOpaque = 255;

// The level and the completion each leave one marker set; should several be set anyway, the
// lowest is the puzzle shown.
int markedLevel() {
    for (int level = 1; level <= kLevelCount; ++level) {
        if (levelMarker(level) == 1) {
            return level;
        }
    }
    return 0;
}

}  // namespace

engine::Scene* All_Puzzle_View::createScene() {
    return engine::Layer::createScreenScene<All_Puzzle_View>("All_Puzzle_View");
}

All_Puzzle_View* All_Puzzle_View::create() {
    return engine::Layer::createScreen<All_Puzzle_View>("All_Puzzle_View");
}

bool All_Puzzle_View::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    DesignSpace& space = state_.designSpace;
    space.fill(engine::ScreenManager::instance().visibleSize());

    state_.puzzleBackground = addPicture(*this, space, "puzzleBg.png", space.centre(), 0);
    // Transparent but in place until the item is complete.
    state_.puzzleNextButton =
        addPicture(*this, space, "levelclearNext.png", space.point(950, 45), 0);
    state_.puzzleNextButton->setOpacity(0);

    state_.selectedPart = 0;
    level_ = markedLevel();
    // No marker is no level at all (not a wrong number): the scene stays without an item.
    if (level_ == 0) {
        engine::logWarning("puzzle scene: no current-level marker is set; no item to assemble");
        return true;
    }
    item_ = puzzleItem(level_);
    buildItem(*item_);
    return true;
}

void All_Puzzle_View::buildItem(const PuzzleItemRow& row) {
    const DesignSpace& space = state_.designSpace;
    state_.outlinePicture = addPicture(*this, space, row.outline, space.centre(), 0);
    state_.finishedPicture = addPicture(*this, space, row.finished, space.point(row.finishedAt), 0);
    state_.finishedPicture->setVisible(false);

    for (int k = 1; k <= row.partCount; ++k) {
        state_.puzzleParts[static_cast<std::size_t>(k)] =
            addPicture(*this, space, puzzlePartPicture(row, k).c_str(),
                       space.point(row.part(k).start), kPartZ);
    }
    // Never drawn: only their boxes count, as the drop zones.
    for (int k = 1; k <= row.partCount; ++k) {
        engine::Sprite* marker =
            addPicture(*this, space, kDropMarkerPicture, space.point(row.part(k).marker), kPartZ);
        marker->setVisible(false);
        state_.dropMarkers[static_cast<std::size_t>(k)] = marker;
    }
}

void All_Puzzle_View::onEnter() {
    engine::Layer::onEnter();
    state_.touchListener = registerTouchHandlers();
}

bool All_Puzzle_View::onTouchBegan(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    const engine::Vec2 at = touch.location;
    // Every part is tested: the highest number under the finger is the one drawn on top. Placed
    // and hidden parts answer like the others.
    for (int k = 1; k <= partCount(); ++k) {
        if (boxHit(state_.puzzleParts[static_cast<std::size_t>(k)], at)) {
            state_.selectedPart = k;
        }
    }
    // Opaque only once the item is complete.
    if (state_.puzzleNextButton->opacity() == kOpaque && boxHit(state_.puzzleNextButton, at)) {
        stopAllActions();
        // A timer already waiting under this key keeps its due time: one panel, a second after
        // the first touch.
        scheduleOnce(
            kShowPanelTimer, [this](float /*dt*/) { showPanel(); }, kShowPanelDelay);
    }
    return true;
}

void All_Puzzle_View::onTouchMoved(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    if (state_.selectedPart >= 1 && state_.selectedPart <= partCount()) {
        // The part's centre jumps to the finger, wherever that is.
        state_.puzzleParts[static_cast<std::size_t>(state_.selectedPart)]->setPosition(
            touch.location);
    }
}

void All_Puzzle_View::onTouchEnded(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    engine::logDebug("Touch: %f %f", touch.location.x, touch.location.y);
    if (item_ == nullptr) {
        return;
    }
    // The selected part stays selected across touches, so every touch end judges it afresh
    // where it lies.
    if (state_.selectedPart >= 1 && state_.selectedPart <= partCount()) {
        dropTest(state_.selectedPart);
    }
    bool allPlaced = true;
    for (int k = 1; k <= partCount(); ++k) {
        allPlaced = allPlaced && state_.placedFlags[static_cast<std::size_t>(k)] == 1;
    }
    // The completion plays once per scene: later touch ends would only repeat its sound and
    // pile up effects.
    if (allPlaced && !complete_) {
        completePuzzle();
    }
}

void All_Puzzle_View::dropTest(int k) {
    const auto index = static_cast<std::size_t>(k);
    engine::Sprite* part = state_.puzzleParts[index];
    const engine::RectF zone = state_.dropMarkers[index]->boundingBox();
    if (part->boundingBox().overlaps(zone)) {
        playGuardedEffect(kPartPlacedSound);
        state_.placedFlags[index] = 1;
        part->setPosition(state_.designSpace.point(item_->part(k).snap));
        state_.levelcompleteflag = k;
        engine::logDebug("levelcompleteflag =======%d", state_.levelcompleteflag);
    } else {
        // A miss keeps the placed flag: a placed part taken off again still counts.
        playGuardedEffect(kPartMissedSound);
        part->setPosition(state_.designSpace.point(item_->part(k).back));
    }
}

void All_Puzzle_View::completePuzzle() {
    complete_ = true;
    playGuardedEffect(kPuzzleCompleteSound);
    state_.finishedPicture->setVisible(true);
    state_.outlinePicture->setVisible(false);
    for (int k = 1; k <= partCount(); ++k) {
        state_.puzzleParts[static_cast<std::size_t>(k)]->setVisible(false);
    }
    state_.puzzleNextButton->setOpacity(kOpaque);
    state_.completionEffect = engine::ParticleNode::create(kCompletionEffectFile);
    state_.completionEffect->setPosition(state_.designSpace.centre());
    state_.designSpace.fit(*state_.completionEffect);
    addChild(state_.completionEffect, 0);
}

// Once per scene: the panel removes every listener, the puzzle's included, so no touch can start
// the timer again.
void All_Puzzle_View::showPanel() {
    panel_.emplace(*this, level_);
    state_.touchListener = {};
}

const PuzzleView All_Puzzle_View::view() const {
    return state_;
}

}  // namespace game
