// A hidden-object level: set-up, hit test, found-object effects, scoring, countdown, hints, its
// panels and the ways out.
#include "game/level/hidden_object_level.h"

#include <cstdio>

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "game/app/game_state.h"
#include "game/app/widgets.h"
#include "game/panels/navigation.h"

namespace game {
namespace {

namespace act = engine::actions;

constexpr int kFindPoints = 10;
constexpr int kMissPoints = 5;
constexpr int kLosingScore = -5;
constexpr float kGameOverAfterMiss = 0.1f;
constexpr float kGameOverAfterTimeUp = 0.5f;
constexpr float kPuzzleAfterCompletion = 2.5f;
constexpr float kCountdownInterval = 1.0f;

// The play area in design points; the bounds themselves lie outside.
constexpr float kPlayBottom = 120.0f;
constexpr float kPlayTop = 600.0f;

constexpr engine::Color3B kWhite{255, 255, 255};
constexpr engine::Color3B kBlack{0, 0, 0};
constexpr engine::Color3B kYellow{255, 255, 0};
constexpr engine::Color3B kRed{255, 0, 0};

// Popups rise 51 points at the design size and follow the vertical factor elsewhere.
constexpr float kPopupRise = 51.0f;

bool isFirstRow(int object) {
    return object <= kFirstRowObjects;
}

// The hint button's count: the number alone.
void showHintCount(engine::TextLabel& label, int hints) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", hints);
    label.setText(text);
}

}  // namespace

HiddenObjectLevel::HiddenObjectLevel(int level) : level_(level), row_(&levelData(level)) {}

bool HiddenObjectLevel::isBeingLeft() const {
    return engine::ScreenManager::instance().isBeingLeft(*this);
}

// --- set-up ---------------------------------------------------------------------------------

bool HiddenObjectLevel::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    state_.outOfHints = false;
    levelScore(level_) = 0;
    counter = 0;
    state_.timeLeft = kLevelSeconds;
    scheduleUpdate();
    state_.successorGate.fill(false);
    state_.touched.fill(0);
    state_.found.fill(0);
    state_.designSpace.fill(engine::ScreenManager::instance().visibleSize());

    buildFrame();
    buildHiddenObjects();
    buildButtonsAndLabels();
    buildPanels();

    schedule(
        kCountdownTimer, [this](float dt) { timeshow(dt); }, kCountdownInterval);
    const float volume = MUSIC == 1 ? 1.0f : 0.0f;
    engine::audio().setBackgroundMusicVolume(volume);
    engine::audio().setEffectsVolume(volume);
    return true;
}

void HiddenObjectLevel::buildFrame() {
    const DesignSpace& space = state_.designSpace;
    const float middle = space.visibleSize.width / 2;
    state_.background = addPicture(*this, space, row_->backgroundFile, space.centre(), 0);
    state_.topBar =
        addPicture(*this, space, "Top-Panal.png", {middle, 641 * space.designScaleY}, 0);
    state_.bottomBar =
        addPicture(*this, space, "Bottom_Panal.png", {middle, 61 * space.designScaleY}, 0);
}

// The overlay is added first but drawn over the objects (z 6 over z 5). Icons 6 .. 10 wait at
// scale 0 in the slots of their predecessors.
void HiddenObjectLevel::buildHiddenObjects() {
    const DesignSpace& space = state_.designSpace;
    state_.decoration = addPicture(*this, space, row_->decorationFile, space.centre(), 6);

    for (int i = 1; i <= kHiddenObjects; ++i) {
        const auto index = static_cast<std::size_t>(i);
        state_.sceneObjects[index] = addPicture(*this, space, sceneObjectFile(*row_, i).c_str(),
                                                space.point(row_->sceneObjectPoints[index - 1]), 5);
        state_.sceneObjects[index]->setOpacity(255);
    }
    for (int i = 1; i <= kHiddenObjects; ++i) {
        const auto index = static_cast<std::size_t>(i);
        state_.panelIcons[index] =
            addPicture(*this, space, panelIconFile(*row_, i).c_str(),
                       space.point(row_->panelIconPoints[index - 1]), 10, isFirstRow(i));
        state_.panelIcons[index]->setOpacity(255);
    }
}

void HiddenObjectLevel::buildButtonsAndLabels() {
    const DesignSpace& space = state_.designSpace;
    state_.pauseButton = addPicture(*this, space, "Pause.png", space.point(81, 56), 0);
    state_.hintButton = addPicture(*this, space, "Hint.png", space.point(949, 61), 0);

    struct LabelSpec {
        engine::TextLabel* LevelState::*member;
        const char* text;
        float size;
        float x, y;
        engine::Color3B colour;
    };
    const LabelSpec labels[] = {
        {&LevelState::hintCountLabel, "0", 20, 944, 66, kBlack},
        {&LevelState::scoreTitleLabel, "SCORE : ", 30, 102, 637, kWhite},
        {&LevelState::scoreLabel, "00", 30, 166, 637, kWhite},
        {&LevelState::timeTitleLabel, "TIME : ", 30, 858, 637, kWhite},
        {&LevelState::timeLabel, " 00:00 ", 30, 933, 637, kWhite},
    };
    for (const LabelSpec& spec : labels) {
        engine::TextLabel* label = engine::TextLabel::create(spec.text, kLabelFont, spec.size);
        label->setPosition(space.point(spec.x, spec.y));
        space.fit(*label);
        label->setColor(spec.colour);
        addChild(label, 3);
        state_.*spec.member = label;
    }
}

// --- enter hook and touch handling ----------------------------------------------------------

void HiddenObjectLevel::onEnter() {
    engine::Layer::onEnter();
    state_.levelTouchListener = registerTouchHandlers();
}

void HiddenObjectLevel::removeLevelListener() {
    engine::EventDispatcher::instance().removeTouchListener(state_.levelTouchListener);
    state_.levelTouchListener = {};
}

bool HiddenObjectLevel::onTouchBegan(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    if (state_.outOfHints) {
        return true;
    }
    const engine::Vec2 at = touch.location;
    if (boxHit(state_.hintButton, at)) {
        if (playGuardedEffect(kHintSound)) {
            engine::logDebug("%s", row_->hintLogText);
        }
        hintclick();
    }
    if (boxHit(state_.pauseButton, at)) {
        playGuardedEffect(kPanelClickSound);
        state_.pauseButton->runAction(pressPulse(state_.designSpace));
        showpause();
        unschedule(kCountdownTimer);
    }

    const engine::Vec2 p = convertToNodeSpace(at);
    if (p.x <= 0 || p.x >= kDesignWidth * state_.designSpace.designScaleX ||
        p.y <= kPlayBottom * state_.designSpace.designScaleY ||
        p.y >= kPlayTop * state_.designSpace.designScaleY) {
        return false;
    }

    const auto findable = [&](int i) {
        return state_.found[static_cast<std::size_t>(i)] == 0 &&
               boxHit(state_.sceneObjects[static_cast<std::size_t>(i)], at);
    };
    for (int i = 1; i <= kFirstRowObjects; ++i) {
        if (findable(i)) {
            find(i, touch);
            break;
        }
    }
    for (int i = kFirstRowObjects + 1; i <= kHiddenObjects; ++i) {
        if (state_.successorGate[static_cast<std::size_t>(i - kFirstRowObjects)] && findable(i)) {
            find(i, touch);
        }
    }

    if (state_.hitFlag != 0) {
        state_.hitFlag = 0;
    } else {
        nagativescore(touch);
    }
    return true;
}

void HiddenObjectLevel::find(int object, const engine::Touch& touch) {
    if (playGuardedEffect(kFindSound) && object >= 2) {
        engine::logDebug("11");
    }
    state_.touched.fill(0);
    state_.touched[static_cast<std::size_t>(object)] = 1;
    state_.found[static_cast<std::size_t>(object)] = 1;
    setobjecttouch();
    positivescore(touch);
}

void HiddenObjectLevel::onTouchMoved(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    // Level 1 keeps its moves out of the log.
    if (level_ != 1) {
        engine::logDebug("Touch: %f %f", touch.location.x, touch.location.y);
    }
}

void HiddenObjectLevel::onTouchEnded(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    engine::logDebug("Touch: %f %f", touch.location.x, touch.location.y);
}

// --- found-object effects -------------------------------------------------------------------

void HiddenObjectLevel::setobjecttouch() {
    int object = 0;
    for (int i = 1; i <= kHiddenObjects && object == 0; ++i) {
        if (state_.touched[static_cast<std::size_t>(i)] == 1) {
            object = i;
        }
    }
    if (object == 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(object);
    engine::Sprite* sceneObject = state_.sceneObjects[index];
    engine::Sprite* icon = state_.panelIcons[index];
    const float sx = state_.designSpace.designScaleX;
    const float sy = state_.designSpace.designScaleY;

    sceneObject->setZOrder(12);
    // Only logged below, but the "rightcount=N" line is part of the game's log output.
    ++state_.rightcount;
    state_.hitFlag = 1;
    // Any non-zero value takes the object out of the hints; 123 is the value the game defines.
    state_.hintDone[index] = 123;
    if (isFirstRow(object)) {
        state_.successorGate[index] = true;
    }
    engine::logDebug("rightcount=%d", state_.rightcount);

    sceneObject->runAction(act::scaleTo(1.0f, 0 * sx, 0 * sy));
    // A successor found before its icon has grown in: the spin alone decides, so the icon of a
    // found object always ends at scale 0.
    if (!isFirstRow(object)) {
        icon->stopAllActions();
    }
    icon->runAction(
        act::sequence(act::spawn(act::scaleTo(0.1f, 1.1f * sx, 1.1f * sy),
                                 act::rotateBy(0.5f, 360.0f), act::moveTo(1.0f, icon->position())),
                      act::scaleTo(1.0f, 0 * sx, 0 * sy)));
    if (isFirstRow(object)) {
        state_.panelIcons[index + kFirstRowObjects]->runAction(
            act::sequence(act::delay(1.8f), act::scaleTo(1.0f, sx, sy)));
    }
}

// --- scoring and completion -----------------------------------------------------------------

void HiddenObjectLevel::scorePopup(const engine::Touch& touch, const char* text,
                                   engine::Color3B colour, engine::TextLabel*& member) {
    engine::TextLabel* popup = engine::TextLabel::create(text, kLabelFont, 30);
    member = popup;
    const engine::Vec2 at = touch.location;
    popup->setPosition(at);
    state_.designSpace.fit(*popup);
    popup->setColor(colour);
    addChild(popup, 5);
    popup->runAction(act::sequence(
        act::moveTo(0.5f, {at.x, at.y + kPopupRise * state_.designSpace.designScaleY}),
        act::fadeOut(0)));
}

void HiddenObjectLevel::positivescore(const engine::Touch& touch) {
    scorePopup(touch, "+10", kYellow, state_.lastBonusPopup);
    int& score = levelScore(level_);
    score += kFindPoints;
    counter += 1;
    engine::logDebug(row_->scoreLogFormat, score);
    state_.scoreLabel->setText(scoreText(score));
    if (counter == kHiddenObjects) {
        completeLevel();
    }
}

void HiddenObjectLevel::completeLevel() {
    counter = 0;
    levelMarker(level_) = 1;
    for (int lower = level_ - 1; lower >= 1; --lower) {
        levelMarker(lower) = 0;
    }
    // Read by nothing before the level select overwrites it from the stored level number; it
    // stays as the game's defined record of the cleared level.
    IS_levelcomlete = level_;
    scheduleOnce(
        kPuzzleTimer, [this](float dt) { puzzlelevel(dt); }, kPuzzleAfterCompletion);
    unschedule(kCountdownTimer);
    removeLevelListener();
    // A game-over still pending must not open over the cleared level.
    unschedule(kGameOverTimer);
}

void HiddenObjectLevel::nagativescore(const engine::Touch& touch) {
    playGuardedEffect(kMissSound);
    scorePopup(touch, "-5", kRed, state_.lastPenaltyPopup);
    int& score = levelScore(level_);
    if (score == kLosingScore) {
        scheduleOnce(
            kGameOverTimer, [this](float dt) { showgo(dt); }, kGameOverAfterMiss);
    }
    score -= kMissPoints;
    state_.scoreLabel->setText(scoreText(score));
}

// --- countdown ------------------------------------------------------------------------------

void HiddenObjectLevel::timeshow(float /*elapsed*/) {
    if (state_.timeLeft > 0) {
        --state_.timeLeft;
        char text[16];
        std::snprintf(text, sizeof text, "00:%02d", state_.timeLeft);
        state_.timeLabel->setText(text);
    }
    if (state_.timeLeft == 0) {
        scheduleOnce(
            kGameOverTimer, [this](float dt) { showgo(dt); }, kGameOverAfterTimeUp);
        unschedule(kCountdownTimer);
    }
}

// --- hints and the per-frame step -----------------------------------------------------------

void HiddenObjectLevel::hintclick() {
    const float sx = state_.designSpace.designScaleX;
    const float sy = state_.designSpace.designScaleY;
    state_.hintButton->runAction(act::sequence(
        act::delay(0), act::scaleTo(0.2f, 1.1f * sx, 1.1f * sy), act::scaleTo(0.2f, sx, sy)));
    if (HINTS > 0) {
        --HINTS;
        auto& settings = engine::SettingsStore::instance();
        settings.setInt(kKeyHints, HINTS);
        settings.flush();
        showhint();
    } else {
        // Level 1 included: every level answers an empty stock with the out-of-hints panel.
        outofhint();
    }
}

void HiddenObjectLevel::showhint() {
    showHintCount(*state_.hintCountLabel, HINTS);
    for (int i = 1; i <= kHiddenObjects; ++i) {
        if (state_.hintDone[static_cast<std::size_t>(i)] != 0) {
            continue;
        }
        state_.lastHintParticle = engine::ParticleNode::create(row_->hintParticleFile);
        addChild(state_.lastHintParticle, 11);
        state_.lastHintParticle->setPosition(
            state_.sceneObjects[static_cast<std::size_t>(i)]->position());
        return;
    }
    engine::logDebug("no hint");
}

void HiddenObjectLevel::update(float /*dt*/) {
    state_.shownHints = HINTS;
    showHintCount(*state_.hintCountLabel, state_.shownHints);
}

// --- panels ---------------------------------------------------------------------------------

// Built once by the set-up and only shown later; the out-of-hints Home button is parked off
// screen at full size and answers whenever the panel is shown.
void HiddenObjectLevel::buildPanels() {
    pausePanel_.emplace(
        *this, PausePanel::Actions{engine::bindWeak(this, &HiddenObjectLevel::resumeplaymethod),
                                   engine::bindWeak(this, &HiddenObjectLevel::replaymethod),
                                   engine::bindWeak(this, &HiddenObjectLevel::homemethod)});
    outOfHintsPanel_.emplace(*this, engine::bindWeak(this, &HiddenObjectLevel::homemethod));
}

// Only the level's own listener stops answering: the out-of-hints Home button keeps its touch
// handling through any number of pauses.
void HiddenObjectLevel::showpause() {
    if (isBeingLeft()) {
        return;
    }
    removeLevelListener();
    pausePanel_->open();
}

void HiddenObjectLevel::resumeplaymethod() {
    playGuardedEffect(kPanelClickSound);
    pausePanel_->close();
    onEnter();
    // A new timer: the first tick comes a full second after the tap.
    schedule(
        kCountdownTimer, [this](float dt) { timeshow(dt); }, kCountdownInterval);
}

// From here on the level ignores every touch but the out-of-hints Home button's.
void HiddenObjectLevel::outofhint() {
    if (isBeingLeft()) {
        return;
    }
    state_.outOfHints = true;
    outOfHintsPanel_->open();
    unschedule(kCountdownTimer);
}

// The game-over panel ends every touch handling before it and offers only Restart and Home.
void HiddenObjectLevel::showgo(float /*elapsed*/) {
    // A game-over that comes due while the level is being left would take the listeners of the
    // incoming screen with it.
    if (isBeingLeft()) {
        return;
    }
    engine::EventDispatcher::instance().removeAllListeners();
    state_.levelTouchListener = {};
    gameOverPanel_.emplace(
        *this, GameOverPanel::Actions{engine::bindWeak(this, &HiddenObjectLevel::replaymethod),
                                      engine::bindWeak(this, &HiddenObjectLevel::homemethod)});
    unschedule(kCountdownTimer);
}

// --- the ways out ---------------------------------------------------------------------------

void HiddenObjectLevel::puzzlelevel(float /*elapsed*/) {
    game::puzzlelevel(*this);
}

void HiddenObjectLevel::homemethod() {
    game::homemethod(level_, *this);
}

void HiddenObjectLevel::replaymethod() {
    game::replaymethod(level_, *this);
}

// --- the read-only view ---------------------------------------------------------------------

const LevelView HiddenObjectLevel::view() const {
    LevelView v;
    static_cast<LevelState&>(v) = state_;
    if (pausePanel_) {
        v.pauseBackground = pausePanel_->background();
        v.pauseTitle = pausePanel_->title();
        v.resumeItem = pausePanel_->resume().item;
        v.resumeMenu = pausePanel_->resume().menu;
    }
    // Home and Restart: the game-over panel's once it is open (it opens over a pause, never
    // under one), else the pause panel's.
    const PanelButton* home = nullptr;
    const PanelButton* restart = nullptr;
    if (gameOverPanel_) {
        v.gameOverBackground = gameOverPanel_->background();
        v.gameOverTitle = gameOverPanel_->title();
        home = &gameOverPanel_->home();
        restart = &gameOverPanel_->restart();
    } else if (pausePanel_) {
        home = &pausePanel_->home();
        restart = &pausePanel_->restart();
    }
    if (home != nullptr) {
        v.homeItem = home->item;
        v.homeMenu = home->menu;
        v.restartItem = restart->item;
        v.restartMenu = restart->menu;
    }
    if (outOfHintsPanel_) {
        v.outBackground = outOfHintsPanel_->background();
        v.outHomeItem = outOfHintsPanel_->home().item;
        v.outHomeMenu = outOfHintsPanel_->home().menu;
    }
    return v;
}

}  // namespace game
