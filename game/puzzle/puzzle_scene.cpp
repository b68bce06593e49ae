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
    designSpace.fill(engine::ScreenManager::instance().visibleSize());

    puzzleBackground = addPicture(*this, designSpace, "puzzleBg.png", designSpace.centre(), 0);
    // Transparent but in place until the item is complete.
    puzzleNextButton =
        addPicture(*this, designSpace, "levelclearNext.png", designSpace.point(950, 45), 0);
    puzzleNextButton->setOpacity(0);

    selectedPart = 0;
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
    outlinePicture = addPicture(*this, designSpace, row.outline, designSpace.centre(), 0);
    finishedPicture =
        addPicture(*this, designSpace, row.finished, designSpace.point(row.finishedAt), 0);
    finishedPicture->setVisible(false);

    for (int k = 1; k <= row.partCount; ++k) {
        puzzleParts[static_cast<std::size_t>(k)] =
            addPicture(*this, designSpace, puzzlePartPicture(row, k).c_str(),
                       designSpace.point(row.part(k).start), kPartZ);
    }
    // Never drawn: only their boxes count, as the drop zones.
    for (int k = 1; k <= row.partCount; ++k) {
        engine::Sprite* marker = addPicture(*this, designSpace, kDropMarkerPicture,
                                            designSpace.point(row.part(k).marker), kPartZ);
        marker->setVisible(false);
        dropMarkers[static_cast<std::size_t>(k)] = marker;
    }
}

void All_Puzzle_View::onEnter() {
    engine::Layer::onEnter();
    touchListener = registerTouchHandlers();
}

bool All_Puzzle_View::onTouchBegan(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    const engine::Vec2 at = touch.location;
    // Every part is tested: the highest number under the finger is the one drawn on top. Placed
    // and hidden parts answer like the others.
    for (int k = 1; k <= partCount(); ++k) {
        if (boxHit(puzzleParts[static_cast<std::size_t>(k)], at)) {
            selectedPart = k;
        }
    }
    // Opaque only once the item is complete.
    if (puzzleNextButton->opacity() == kOpaque && boxHit(puzzleNextButton, at)) {
        stopAllActions();
        // A timer already waiting under this key keeps its due time: one panel, a second after
        // the first touch.
        scheduleOnce(
            kShowPanelTimer, [this](float /*dt*/) { showPanel(); }, kShowPanelDelay);
    }
    return true;
}

void All_Puzzle_View::onTouchMoved(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    if (selectedPart >= 1 && selectedPart <= partCount()) {
        // The part's centre jumps to the finger, wherever that is.
        puzzleParts[static_cast<std::size_t>(selectedPart)]->setPosition(touch.location);
    }
}

void All_Puzzle_View::onTouchEnded(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    engine::logDebug("Touch: %f %f", touch.location.x, touch.location.y);
    if (item_ == nullptr) {
        return;
    }
    // The selected part stays selected across touches, so every touch end judges it afresh
    // where it lies.
    if (selectedPart >= 1 && selectedPart <= partCount()) {
        dropTest(selectedPart);
    }
    bool allPlaced = true;
    for (int k = 1; k <= partCount(); ++k) {
        allPlaced = allPlaced && placedFlags[static_cast<std::size_t>(k)] == 1;
    }
    // The completion plays once per scene: later touch ends would only repeat its sound and
    // pile up effects.
    if (allPlaced && !complete_) {
        completePuzzle();
    }
}

void All_Puzzle_View::dropTest(int k) {
    const auto index = static_cast<std::size_t>(k);
    engine::Sprite* part = puzzleParts[index];
    const engine::RectF zone = dropMarkers[index]->boundingBox();
    if (part->boundingBox().overlaps(zone)) {
        playGuardedEffect(kPartPlacedSound);
        placedFlags[index] = 1;
        part->setPosition(designSpace.point(item_->part(k).snap));
        levelcompleteflag = k;
        engine::logDebug("levelcompleteflag =======%d", levelcompleteflag);
    } else {
        // A miss keeps the placed flag: a placed part taken off again still counts.
        playGuardedEffect(kPartMissedSound);
        part->setPosition(designSpace.point(item_->part(k).back));
    }
}

void All_Puzzle_View::completePuzzle() {
    complete_ = true;
    playGuardedEffect(kPuzzleCompleteSound);
    finishedPicture->setVisible(true);
    outlinePicture->setVisible(false);
    for (int k = 1; k <= partCount(); ++k) {
        puzzleParts[static_cast<std::size_t>(k)]->setVisible(false);
    }
    puzzleNextButton->setOpacity(kOpaque);
    completionEffect = engine::ParticleNode::create(kCompletionEffectFile);
    completionEffect->setPosition(designSpace.centre());
    designSpace.fit(*completionEffect);
    addChild(completionEffect, 0);
}

void All_Puzzle_View::showPanel() {
    panel_ = showlevelcomplete(level_, *this);
    touchListener = {};  // the panel removed it
}

}  // namespace game
