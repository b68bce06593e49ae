// Level select: pages, arrows, the (never shown) lock pictures and the tap that starts a level.
#include "game/screens/level_screen.h"

#include <cstdint>
#include <cstdio>

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/particle_node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "game/app/widgets.h"
#include "game/panels/navigation.h"

namespace game {
namespace {

constexpr int kPageSize = 5;
constexpr int kPlacedLocks = 7;
constexpr std::uint8_t kOpaque = 255;
constexpr std::uint8_t kDimmed = 100;

// The five slots of a page, shared by both pages.
constexpr std::array<engine::Vec2, kPageSize> kSlots = {
    {{243, 447}, {505, 447}, {772, 447}, {354, 244}, {664, 244}}};

engine::Vec2 slotOfLevel(int level) {
    return kSlots[static_cast<std::size_t>((level - 1) % kPageSize)];
}

// Locks 1 and 2 belong to page 1, locks 3 .. 7 to page 2.
bool lockOnFirstPage(int lock) {
    return lock <= 2;
}

}  // namespace

engine::Scene* LevelScreen::createScene() {
    return engine::Layer::createScreenScene<LevelScreen>("LevelScreen");
}

LevelScreen* LevelScreen::create() {
    return engine::Layer::createScreen<LevelScreen>("LevelScreen");
}

bool LevelScreen::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    DesignSpace& space = state_.designSpace;
    space.fill(engine::ScreenManager::instance().visibleSize());
    engine::ads().showFullScreenAd();

    state_.background = addPicture(*this, space, "levelscreenBg.png", space.centre(), 0);
    state_.nextArrow = addPicture(*this, space, "levelscreenNExt.png", space.point(833, 96), 0);
    state_.nextArrow->setOpacity(kOpaque);
    // Dimmed: page 1 comes first.
    state_.previousArrow =
        addPicture(*this, space, "levelscreenPrevious.png", space.point(176, 96), 0);
    state_.previousArrow->setOpacity(kDimmed);
    state_.title = addPicture(*this, space, "Level-Screen.png", space.point(506, 624), 0);

    // Built hidden; showPage shows the five of the first page.
    for (int level = 1; level <= kLevelCount; ++level) {
        char picture[32];
        std::snprintf(picture, sizeof picture, "levelscreen%d.png", level);
        const engine::Vec2 slot = slotOfLevel(level);
        auto*& thumbnail = state_.thumbnails[static_cast<std::size_t>(level)];
        thumbnail = addPicture(*this, space, picture, space.point(slot.x, slot.y), 5, false);
        thumbnail->setOpacity(kOpaque);
    }

    auto* particles = engine::ParticleNode::create("levelscreen.plist");
    particles->setPosition(space.visibleSize.width / 2, 300 * space.designScaleY);
    space.fit(*particles);
    addChild(particles, 11);

    // Locks are built invisible (opacity 0) and no tap tests them: every level can be started.
    // Lock k stands on the slot of level k + 3; locks 8 .. 10 are never placed.
    for (int lock = 1; lock <= kLevelCount; ++lock) {
        engine::Vec2 at{};
        if (lock <= kPlacedLocks) {
            const engine::Vec2 slot = slotOfLevel(lock + 3);
            at = space.point(slot.x, slot.y);
        }
        auto*& picture = state_.locks[static_cast<std::size_t>(lock)];
        picture = addPicture(*this, space, "levelscreenLock.png", at, 5, false);
        picture->setOpacity(0);
    }

    level5method();

    // Kept though nothing writes GET_LEVEL_NO (0 unless a settings file has it): read and logged
    // as the game defines.
    IS_levelcomlete = engine::SettingsStore::instance().getInt(kKeyLevelNo, 0);
    engine::logDebug("GET_LEVEL_NO==Level_SCreen=%d", IS_levelcomlete);
    const int completed = IS_levelcomlete;
    // Kept as the game defines it, though the locks are already at opacity 0: nothing changes.
    if (completed >= 3 && completed <= 9) {
        for (int lock = 1; lock <= completed - 2; ++lock) {
            state_.locks[static_cast<std::size_t>(lock)]->setOpacity(0);
        }
    }
    return true;
}

void LevelScreen::level5method() {
    showPage(1);
}

void LevelScreen::level6method() {
    showPage(2);
}

void LevelScreen::showPage(int page) {
    const bool first = page == 1;
    for (int level = 1; level <= kLevelCount; ++level) {
        auto& thumbnail = *state_.thumbnails[static_cast<std::size_t>(level)];
        if ((level <= kPageSize) == first) {
            state_.designSpace.fit(thumbnail);
        } else {
            state_.designSpace.hide(thumbnail);
        }
    }
    for (int lock = 1; lock <= kPlacedLocks; ++lock) {
        auto& picture = *state_.locks[static_cast<std::size_t>(lock)];
        if (lockOnFirstPage(lock) == first) {
            state_.designSpace.fit(picture);
        } else {
            state_.designSpace.hide(picture);
        }
    }
}

void LevelScreen::onEnter() {
    engine::Layer::onEnter();
    state_.touchListener = registerTouchHandlers();
}

bool LevelScreen::onTouchBegan(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    const engine::Vec2 at = touch.location;
    if (boxHit(state_.nextArrow, at)) {
        playGuardedEffect(kClickSound);
        level6method();
        state_.previousArrow->setOpacity(kOpaque);
        state_.nextArrow->setOpacity(kDimmed);
    }
    if (boxHit(state_.previousArrow, at)) {
        playGuardedEffect(kClickSound);
        level5method();
        state_.nextArrow->setOpacity(kOpaque);
        state_.previousArrow->setOpacity(kDimmed);
    }
    for (int level = 1; level <= kLevelCount; ++level) {
        engine::Sprite* thumbnail = state_.thumbnails[static_cast<std::size_t>(level)];
        if (!boxHit(thumbnail, at)) {
            continue;
        }
        playGuardedEffect(kClickSound);
        selectLevel(level);
        showLevel(level);
        // Level 1 pulses twice as fast as the others.
        const float shrink = level == 1 ? 0.2f : 0.4f;
        const float grow = level == 1 ? 0.4f : 0.8f;
        thumbnail->runAction(engine::actions::sequence(engine::actions::scaleTo(shrink, 0.5f),
                                                       engine::actions::scaleTo(grow, 1.0f)));
    }
    return true;
}

void LevelScreen::onTouchMoved(engine::Touch& /*touch*/, engine::TouchEvent& /*event*/) {}

void LevelScreen::onTouchEnded(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    engine::logDebug("Touch: %f %f", touch.location.x, touch.location.y);
}

}  // namespace game
