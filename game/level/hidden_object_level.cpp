// A hidden-object level: set-up, hit test, found-object effects, scoring, countdown and hints.
#include "game/level/hidden_object_level.h"

#include <cstdio>

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "game/app/game_state.h"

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
    outOfHints = false;
    levelScore(level_) = 0;
    counter = 0;
    timeLeft = kLevelSeconds;
    scheduleUpdate();
    successorGate.fill(false);
    touched.fill(0);
    found.fill(0);
    designSpace.fill(engine::ScreenManager::instance().visibleSize());

    buildFrame();
    buildHiddenObjects();
    buildButtonsAndLabels();
    buildPanelPieces();

    schedule(
        kCountdownTimer, [this](float dt) { timeshow(dt); }, kCountdownInterval);
    const float volume = MUSIC == 1 ? 1.0f : 0.0f;
    engine::audio().setBackgroundMusicVolume(volume);
    engine::audio().setEffectsVolume(volume);
    return true;
}

engine::Sprite* HiddenObjectLevel::addPicture(const char* file, engine::Vec2 at, int z,
                                              bool shown) {
    engine::Sprite* picture = engine::Sprite::create(file);
    picture->setPosition(at);
    if (shown) {
        designSpace.fit(*picture);
    } else {
        designSpace.hide(*picture);
    }
    addChild(picture, z);
    return picture;
}

void HiddenObjectLevel::buildFrame() {
    const float middle = designSpace.visibleSize.width / 2;
    background = addPicture(row_->backgroundFile, designSpace.centre(), 0);
    topBar = addPicture("Top-Panal.png", {middle, 641 * designSpace.designScaleY}, 0);
    bottomBar = addPicture("Bottom_Panal.png", {middle, 61 * designSpace.designScaleY}, 0);
}

// The overlay is added first but drawn over the objects (z 6 over z 5). Icons 6 .. 10 wait at
// scale 0 in the slots of their predecessors.
void HiddenObjectLevel::buildHiddenObjects() {
    decoration = addPicture(row_->decorationFile, designSpace.centre(), 6);

    for (int i = 1; i <= kHiddenObjects; ++i) {
        auto*& object = sceneObjects[static_cast<std::size_t>(i)];
        object = engine::Sprite::create(sceneObjectFile(*row_, i));
        designSpace.fit(*object);
        object->setOpacity(255);
        addChild(object, 5);
    }
    for (int i = 1; i <= kHiddenObjects; ++i) {
        const DesignPoint p = row_->sceneObjectPoints[static_cast<std::size_t>(i - 1)];
        sceneObjects[static_cast<std::size_t>(i)]->setPosition(designSpace.point(p.x, p.y));
    }

    for (int i = 1; i <= kHiddenObjects; ++i) {
        auto*& icon = panelIcons[static_cast<std::size_t>(i)];
        icon = engine::Sprite::create(panelIconFile(*row_, i));
        designSpace.hide(*icon);
        icon->setOpacity(255);
        addChild(icon, 10);
    }
    for (int i = 1; i <= kHiddenObjects; ++i) {
        const DesignPoint p = row_->panelIconPoints[static_cast<std::size_t>(i - 1)];
        panelIcons[static_cast<std::size_t>(i)]->setPosition(designSpace.point(p.x, p.y));
    }
    for (int i = 1; i <= kFirstRowObjects; ++i) {
        designSpace.fit(*panelIcons[static_cast<std::size_t>(i)]);
    }
}

void HiddenObjectLevel::buildButtonsAndLabels() {
    pauseButton = addPicture("Pause.png", designSpace.point(81, 56), 0);
    hintButton = addPicture("Hint.png", designSpace.point(949, 61), 0);

    struct LabelSpec {
        engine::TextLabel* HiddenObjectLevel::*member;
        const char* text;
        float size;
        float x, y;
        engine::Color3B colour;
    };
    const LabelSpec labels[] = {
        {&HiddenObjectLevel::hintCountLabel, "0", 20, 944, 66, kBlack},
        {&HiddenObjectLevel::scoreTitleLabel, "SCORE : ", 30, 102, 637, kWhite},
        {&HiddenObjectLevel::scoreLabel, "00", 30, 166, 637, kWhite},
        {&HiddenObjectLevel::timeTitleLabel, "TIME : ", 30, 858, 637, kWhite},
        {&HiddenObjectLevel::timeLabel, " 00:00 ", 30, 933, 637, kWhite},
    };
    for (const LabelSpec& spec : labels) {
        engine::TextLabel* label = engine::TextLabel::create(spec.text, kLevelFont, spec.size);
        label->setPosition(designSpace.point(spec.x, spec.y));
        designSpace.fit(*label);
        label->setColor(spec.colour);
        addChild(label, 3);
        this->*spec.member = label;
    }
}

// --- enter hook and touch handling ----------------------------------------------------------

void HiddenObjectLevel::onEnter() {
    engine::Layer::onEnter();
    levelTouchListener = registerTouchHandlers();
}

void HiddenObjectLevel::removeLevelListener() {
    engine::EventDispatcher::instance().removeTouchListener(levelTouchListener);
    levelTouchListener = {};
}

bool HiddenObjectLevel::onTouchBegan(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    if (outOfHints) {
        return true;
    }
    const engine::Vec2 at = touch.location;
    if (boxHit(hintButton, at)) {
        if (playGuardedEffect(kHintSound)) {
            engine::logDebug("%s", row_->hintLogText);
        }
        hintclick();
    }
    if (boxHit(pauseButton, at)) {
        playGuardedEffect(kPanelClickSound);
        const float sx = designSpace.designScaleX;
        const float sy = designSpace.designScaleY;
        pauseButton->runAction(
            act::sequence(act::scaleTo(0.1f, 0.5f * sx, 0.5f * sy), act::scaleTo(0.2f, sx, sy)));
        showpause();
        unschedule(kCountdownTimer);
    }

    const engine::Vec2 p = convertToNodeSpace(at);
    if (p.x <= 0 || p.x >= kDesignWidth * designSpace.designScaleX ||
        p.y <= kPlayBottom * designSpace.designScaleY ||
        p.y >= kPlayTop * designSpace.designScaleY) {
        return false;
    }

    const auto findable = [&](int i) {
        return found[static_cast<std::size_t>(i)] == 0 &&
               boxHit(sceneObjects[static_cast<std::size_t>(i)], at);
    };
    for (int i = 1; i <= kFirstRowObjects; ++i) {
        if (findable(i)) {
            find(i, touch);
            break;
        }
    }
    for (int i = kFirstRowObjects + 1; i <= kHiddenObjects; ++i) {
        if (successorGate[static_cast<std::size_t>(i - kFirstRowObjects)] && findable(i)) {
            find(i, touch);
        }
    }

    if (hitFlag != 0) {
        hitFlag = 0;
    } else {
        nagativescore(touch);
    }
    return true;
}

void HiddenObjectLevel::find(int object, const engine::Touch& touch) {
    if (playGuardedEffect(kFindSound) && object >= 2) {
        engine::logDebug("11");
    }
    touched.fill(0);
    touched[static_cast<std::size_t>(object)] = 1;
    found[static_cast<std::size_t>(object)] = 1;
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
        if (touched[static_cast<std::size_t>(i)] == 1) {
            object = i;
        }
    }
    if (object == 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(object);
    engine::Sprite* sceneObject = sceneObjects[index];
    engine::Sprite* icon = panelIcons[index];
    const float sx = designSpace.designScaleX;
    const float sy = designSpace.designScaleY;

    sceneObject->setZOrder(12);
    ++rightcount;
    hitFlag = 1;
    hintDone[index] = 123;
    if (isFirstRow(object)) {
        successorGate[index] = true;
    }
    engine::logDebug("rightcount=%d", rightcount);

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
        panelIcons[index + kFirstRowObjects]->runAction(
            act::sequence(act::delay(1.8f), act::scaleTo(1.0f, sx, sy)));
    }
}

// --- scoring and completion -----------------------------------------------------------------

namespace {

std::string scoreText(int score) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", score);
    return text;
}

}  // namespace

void HiddenObjectLevel::scorePopup(const engine::Touch& touch, const char* text,
                                   engine::Color3B colour, engine::TextLabel*& member) {
    engine::TextLabel* popup = engine::TextLabel::create(text, kLevelFont, 30);
    member = popup;
    const engine::Vec2 at = touch.location;
    popup->setPosition(at);
    designSpace.fit(*popup);
    popup->setColor(colour);
    addChild(popup, 5);
    popup->runAction(act::sequence(
        act::moveTo(0.5f, {at.x, at.y + kPopupRise * designSpace.designScaleY}), act::fadeOut(0)));
}

void HiddenObjectLevel::positivescore(const engine::Touch& touch) {
    scorePopup(touch, "+10", kYellow, lastBonusPopup);
    int& score = levelScore(level_);
    score += kFindPoints;
    counter += 1;
    engine::logDebug(row_->scoreLogFormat, score);
    scoreLabel->setText(scoreText(score));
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
    scorePopup(touch, "-5", kRed, lastPenaltyPopup);
    int& score = levelScore(level_);
    if (score == kLosingScore) {
        scheduleOnce(
            kGameOverTimer, [this](float dt) { showgo(dt); }, kGameOverAfterMiss);
    }
    score -= kMissPoints;
    scoreLabel->setText(scoreText(score));
}

// --- countdown ------------------------------------------------------------------------------

void HiddenObjectLevel::timeshow(float /*elapsed*/) {
    if (timeLeft > 0) {
        --timeLeft;
        char text[16];
        std::snprintf(text, sizeof text, "00:%02d", timeLeft);
        timeLabel->setText(text);
    }
    if (timeLeft == 0) {
        scheduleOnce(
            kGameOverTimer, [this](float dt) { showgo(dt); }, kGameOverAfterTimeUp);
        unschedule(kCountdownTimer);
    }
}

// --- hints and the per-frame step -----------------------------------------------------------

void HiddenObjectLevel::hintclick() {
    const float sx = designSpace.designScaleX;
    const float sy = designSpace.designScaleY;
    hintButton->runAction(act::sequence(act::delay(0), act::scaleTo(0.2f, 1.1f * sx, 1.1f * sy),
                                        act::scaleTo(0.2f, sx, sy)));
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
    char text[16];
    std::snprintf(text, sizeof text, "%d", HINTS);
    hintCountLabel->setText(text);
    for (int i = 1; i <= kHiddenObjects; ++i) {
        if (hintDone[static_cast<std::size_t>(i)] != 0) {
            continue;
        }
        lastHintParticle = engine::ParticleNode::create(row_->hintParticleFile);
        addChild(lastHintParticle, 11);
        lastHintParticle->setPosition(sceneObjects[static_cast<std::size_t>(i)]->position());
        return;
    }
    engine::logDebug("no hint");
}

void HiddenObjectLevel::update(float /*dt*/) {
    shownHints = HINTS;
    char text[16];
    std::snprintf(text, sizeof text, "%d", shownHints);
    hintCountLabel->setText(text);
}

}  // namespace game
