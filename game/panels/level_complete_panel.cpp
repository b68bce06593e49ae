// The level-complete panel: its widgets, the star lighting, the score label and its Next.
#include "game/panels/level_complete_panel.h"

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"
#include "game/app/game_state.h"
#include "game/app/widgets.h"
#include "game/panels/navigation.h"
#include "game/panels/panel_button.h"
#include "game/screens/hello_world.h"
#include "game/screens/level_screen.h"

namespace game {
namespace {

constexpr int kPanelZ = 10;
constexpr float kScoreFontSize = 50.0f;
constexpr float kNextFadeSeconds = 1.0f;
// The press pulse takes 0.1 + 0.2 = 0.3 s, so it ends well within the 1.0 s cross-fade that starts
// with it.
constexpr float kPulseDownSeconds = 0.1f;
constexpr float kPulseUpSeconds = 0.2f;

engine::Sprite* addPanelPicture(PanelHost& host, const char* file, engine::Vec2 at,
                                bool shown = true) {
    return addPicture(host.panelLayer(), host.panelDesignSpace(), file, at, kPanelZ, shown);
}

// Stars light from the right: star 5 always, then one more to its left per rating step.
void lightStars(const LevelCompletePanel& panel, const DesignSpace& design, int rating) {
    // With rating 3 the loop runs over stars 5, 4 and 3 and stops at 2; stars 1 and 2 get no
    // action and stay hidden. The rating must be 1 .. 5: a larger one would take the index down to
    // the unused null entry 0.
    for (int star = kStarCount; star > kStarCount - rating; --star) {
        engine::Sprite* picture = panel.stars[static_cast<std::size_t>(star)];
        // The first step scales to 0 over the star's wait, so it serves as a delay; the second
        // grows the star to its design size. Waits get longer to the left: star 5 grows from 0.1 s
        // to 1.1 s, star 4 from 0.7 s to 1.7 s, and star 1 ends at 3.8 s.
        picture->runAction(engine::actions::sequence(
            engine::actions::scaleTo(kStarWaits[static_cast<std::size_t>(star)], 0.0f, 0.0f),
            engine::actions::scaleTo(kStarGrowSeconds, design.designScaleX, design.designScaleY)));
    }
}

}  // namespace

// The bounds are inclusive: 20 gives 1 and 21 gives 2, 80 gives 4 and 81 gives 5. Zero or a
// negative score still gives 1 and there is no upper limit on the score, so the result stays in
// the 1 .. 5 that lightStars needs.
int starRating(int score) {
    if (score <= 20) {
        return 1;
    }
    if (score <= 40) {
        return 2;
    }
    if (score <= 60) {
        return 3;
    }
    if (score <= 80) {
        return 4;
    }
    return 5;
}

// The order matters: each button's menu registers its touch listener when it is made, so clearing
// the listeners after the buttons would leave the panel deaf. The host must outlive the buttons,
// because Next keeps a plain pointer to it.
std::shared_ptr<LevelCompletePanel> showlevelcomplete(int level, PanelHost& host) {
    const DesignSpace& design = host.panelDesignSpace();
    auto panel = std::make_shared<LevelCompletePanel>();
    panel->level = level;

    if (playGuardedEffect(kLevelCompleteSound)) {
        engine::logDebug("levelcomplete");
    }
    // From here on only the panel's buttons, made below, take touches.
    engine::EventDispatcher::instance().removeAllListeners();

    panel->levelClearBackground = addPanelPicture(host, "levelclearBG.png", design.centre());
    panel->levelClearTitle =
        addPanelPicture(host, "levelclearLevel-Clear.png", design.point(511, 552));
    panel->levelClearScoreTitle =
        addPanelPicture(host, "levelclearScore.png", design.point(511, 462));
    // All five outlines are shown at once, so a star that was not earned still shows as an empty
    // place.
    for (int star = 1; star <= kStarCount; ++star) {
        const engine::Vec2 at = kStarPoints[static_cast<std::size_t>(star)];
        engine::Sprite* outline =
            addPanelPicture(host, "levelclearStar-Outline.png", design.point(at.x, at.y));
        outline->setOpacity(255);
        panel->starOutlines[static_cast<std::size_t>(star)] = outline;
    }
    // The stars sit on the same points as their outlines but are built hidden; lightStars below
    // brings up the earned ones.
    for (int star = 1; star <= kStarCount; ++star) {
        const engine::Vec2 at = kStarPoints[static_cast<std::size_t>(star)];
        engine::Sprite* picture =
            addPanelPicture(host, "levelclearStar.png", design.point(at.x, at.y), false);
        picture->setOpacity(255);
        panel->stars[static_cast<std::size_t>(star)] = picture;
    }

    engine::Layer* layer = &host.panelLayer();
    const PanelButton home = addPanelButton(
        host, "levelclearHome.png", 319, 192, kPanelZ,
        engine::bindWeak(layer, [level](engine::Layer& on) { homemethod(level, on); }));
    panel->levelClearHomeItem = home.item;
    panel->levelClearHomeMenu = home.menu;
    const PanelButton restart = addPanelButton(
        host, "levelclearRestart.png", 512, 187, kPanelZ,
        engine::bindWeak(layer, [level](engine::Layer& on) { replaymethod(level, on); }));
    panel->levelClearRestartItem = restart.item;
    panel->levelClearRestartMenu = restart.menu;
    // The Next button keeps its own panel's record, so its pulse lands on its own item. (The
    // record holds no owning pointer, so this makes no cycle.)
    const PanelButton next =
        addPanelButton(host, "levelclearNext.png", 705, 187, kPanelZ,
                       engine::bindWeak(layer, [record = panel, target = &host](engine::Layer&) {
                           // The item does not exist yet when this callback is made, so the
                           // callback captures the record and levelnext reads the item from it at
                           // the press. That works because the item is stored in the record just
                           // below, before this function returns.
                           levelnext(*record, *target);
                       }));
    panel->levelClearNextItem = next.item;
    panel->levelClearNextMenu = next.menu;

    // The score comes from the global per-level store, so it must be final before the panel is
    // built; the stars and the label do not follow later changes.
    const int score = levelScore(level);
    playGuardedEffect(kRatingSound);
    lightStars(*panel, design, starRating(score));

    engine::TextLabel* label = engine::TextLabel::create("00", kScoreFont, kScoreFontSize, {},
                                                         engine::HAlign::Left, engine::VAlign::Top);
    label->setPosition(design.point(511, 376));
    design.fit(*label);
    label->setColor({255, 255, 255});
    host.panelLayer().addChild(label, kPanelZ);
    label->setText(scoreText(levelScore(level)));
    panel->scoreLabel = label;
    return panel;
}

// The check comes before any effect, so a second press during the fade makes no click, starts no
// pulse and builds no scene.
bool levelnext(LevelCompletePanel& panel, PanelHost& host) {
    engine::Layer& from = host.panelLayer();
    if (engine::ScreenManager::instance().isBeingLeft(from)) {
        return false;
    }
    playGuardedEffect(kPanelClickSound);
    const DesignSpace& design = host.panelDesignSpace();
    // The pulse returns to the design factors the item was built with.
    panel.levelClearNextItem->runAction(engine::actions::sequence(
        engine::actions::scaleTo(kPulseDownSeconds, 0.5f * design.designScaleX,
                                 0.5f * design.designScaleY),
        engine::actions::scaleTo(kPulseUpSeconds, design.designScaleX, design.designScaleY)));
    // The level is the one recorded when the panel was built, so the choice does not depend on the
    // current-level markers.
    engine::Scene* next =
        panel.level == kLevelCount ? HelloWorld::createScene() : LevelScreen::createScene();
    engine::ScreenManager::instance().replaceScene(next,
                                                   engine::Transition::crossFade(kNextFadeSeconds));
    return true;
}

}  // namespace game
