// The level-complete panel: its widgets, the star lighting, the score label and its Next.
#include "game/panels/level_complete_panel.h"

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"
#include "game/app/game_state.h"
#include "game/app/widgets.h"
#include "game/panels/navigation.h"
#include "game/panels/panel_layout.h"

namespace game {
namespace {

// Construction does most of the work: it drops the existing touch listeners, adds the pictures and
// buttons to the host's layer, then reads the level's score for the stars and again for the label.
// The rating from starRating tells lightStars how many of the stored star pictures to animate, so
// those pictures have to be made first. After that the panel acts through its button callbacks:
// Home and Restart go straight to the navigation functions, while Next comes back through
// levelnext.
constexpr float kScoreFontSize = 50.0f;

}  // namespace

// Each bound belongs to the lower rating: 20 gives 1 and 21 gives 2, 80 gives 4 and 81 gives 5. A
// zero or negative score still earns one star, so the result stays within 1 .. 5, the range
// lightStars needs for its array indexes.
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

LevelCompletePanel::LevelCompletePanel(PanelHost& host, int level) : host_(host), level_(level) {
    const DesignSpace& design = host_.panelDesignSpace();

    if (playGuardedEffect(kLevelCompleteSound)) {
        engine::logDebug("levelcomplete");
    }
    // From here on only the panel's buttons, made below, take touches.
    engine::EventDispatcher::instance().removeAllListeners();

    background_ = addPanelPicture("levelclearBG.png", design.centre());
    title_ = addPanelPicture("levelclearLevel-Clear.png", design.point(kPanelTitlePoint));
    scoreTitle_ = addPanelPicture("levelclearScore.png", design.point(511, 462));
    for (int star = 1; star <= kStarCount; ++star) {
        const engine::Vec2 at = kStarPoints[static_cast<std::size_t>(star)];
        engine::Sprite* outline =
            addPanelPicture("levelclearStar-Outline.png", design.point(at.x, at.y));
        outline->setOpacity(255);
        starOutlines_[static_cast<std::size_t>(star)] = outline;
    }
    // Built hidden and after all the outlines. Full opacity does not reveal a star; only the
    // scaling in lightStars does.
    for (int star = 1; star <= kStarCount; ++star) {
        const engine::Vec2 at = kStarPoints[static_cast<std::size_t>(star)];
        engine::Sprite* picture =
            addPanelPicture("levelclearStar.png", design.point(at.x, at.y), false);
        picture->setOpacity(255);
        stars_[static_cast<std::size_t>(star)] = picture;
    }

    engine::Layer* layer = &host_.panelLayer();
    // Home and Restart capture the level number alone, not the panel; the layer they are handed is
    // the node whose scene is checked for being left.
    home_ = addPanelButton(
        host_, "levelclearHome.png", {319, 192}, kPanelZ,
        engine::bindWeak(layer, [level](engine::Layer& on) { homemethod(level, on); }));
    restart_ = addPanelButton(
        host_, "levelclearRestart.png", {512, 187}, kPanelZ,
        engine::bindWeak(layer, [level](engine::Layer& on) { replaymethod(level, on); }));
    // Reached only while the host's layer lives, and so while this panel does.
    next_ = addPanelButton(host_, "levelclearNext.png", {705, 187}, kPanelZ,
                           engine::bindWeak(layer, [this](engine::Layer&) { levelnext(); }));

    const int score = levelScore(level);
    playGuardedEffect(kRatingSound);
    lightStars(starRating(score));

    engine::TextLabel* label = engine::TextLabel::create("00", kLabelFont, kScoreFontSize, {},
                                                         engine::HAlign::Left, engine::VAlign::Top);
    label->setPosition(design.point(511, 376));
    design.fit(*label);
    label->setColor({255, 255, 255});
    host_.panelLayer().addChild(label, kPanelZ);
    label->setText(scoreText(levelScore(level)));
    scoreLabel_ = label;
}

engine::Sprite* LevelCompletePanel::addPanelPicture(const char* file, engine::Vec2 at, bool shown) {
    return addPicture(host_.panelLayer(), host_.panelDesignSpace(), file, at, kPanelZ, shown);
}

void LevelCompletePanel::lightStars(int rating) {
    const DesignSpace& design = host_.panelDesignSpace();
    // A rating of 3 runs for stars 5, 4 and 3 and stops at 5 - 3 = 2, so stars 1 and 2 stay hidden
    // over their outlines.
    for (int star = kStarCount; star > kStarCount - rating; --star) {
        engine::Sprite* picture = stars_[static_cast<std::size_t>(star)];
        // Scaling a hidden picture to 0 changes nothing visible, so the first step is purely a
        // wait. Star 5 grows from 0.1 s to 1.1 s and star 4 from 0.7 s to 1.7 s, so neighbours
        // overlap.
        picture->runAction(engine::actions::sequence(
            engine::actions::scaleTo(kStarWaits[static_cast<std::size_t>(star)], 0.0f, 0.0f),
            engine::actions::scaleTo(kStarGrowSeconds, design.designScaleX, design.designScaleY)));
    }
}

bool LevelCompletePanel::levelnext() {
    // This check has to come first: leaveLevelComplete makes none of its own, so a second press
    // during the cross-fade would otherwise start another switch.
    if (engine::ScreenManager::instance().isBeingLeft(host_.panelLayer())) {
        return false;
    }
    playGuardedEffect(kPanelClickSound);
    // The pulse returns to the design factors the item was built with.
    next_.item->runAction(pressPulse(host_.panelDesignSpace()));
    leaveLevelComplete(level_);
    return true;
}

}  // namespace game
