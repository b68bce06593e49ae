// Loading screen: blinking dots, a percentage label and a bar that fills one percent a tick.
#include "game/screens/loading_screen.h"

#include <cstdio>
#include <string>

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "game/app/design_space.h"
#include "game/app/game_state.h"
#include "game/panels/navigation.h"

namespace game {
namespace {

// Sets the length of the whole screen: 100 ticks take the bar from 0 to 100 in about 10 s, and the
// next tick hands over. The bar counts ticks, not work done.
constexpr float kTickInterval = 0.1f;
constexpr float kMusicVolume = 0.3f;
constexpr int kBannerArgument = 1;

// x is in design units, the two times in seconds. In each row they must add up to the same total
// (0.5 + 1.0, 0.8 + 0.7, 1.0 + 0.5), or the repeating dots drift out of step.
struct DotTiming {
    float x;
    float hiddenFor;
    float shownFor;
};
// Each cycle lasts 1.5 s: the dots appear one after the other and vanish together.
constexpr std::array<DotTiming, 3> kDots = {
    {{675, 0.5f, 1.0f}, {695, 0.8f, 0.7f}, {715, 1.0f, 0.5f}}};
constexpr float kDotY = 440;

// `format` must hold exactly one %d, and a literal percent sign is written %%. Text longer than 31
// characters would be cut off, not overflow the buffer.
std::string percentText(const char* format, int percent) {
    char text[32];
    std::snprintf(text, sizeof text, format, percent);
    return text;
}

}  // namespace

engine::Scene* LoadingScreen::createScene() {
    return engine::Layer::createScreenScene<LoadingScreen>("LoadingScreen");
}

LoadingScreen* LoadingScreen::create() {
    return engine::Layer::createScreen<LoadingScreen>("LoadingScreen");
}

bool LoadingScreen::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    shownPercent = 0;
    const engine::SizeF size = engine::ScreenManager::instance().visibleSize();
    engine::logDebug("%3.0f", size.width);
    // Both factors must be set before the first use of `design` and the first setScale below. The
    // two axes scale independently, so a screen of another shape stretches the pictures.
    designScaleX = size.width / kDesignWidth;
    designScaleY = size.height / kDesignHeight;
    const engine::Vec2 centre{size.width / 2, size.height / 2};
    // Turns design coordinates into screen ones: with designScaleX at 2, x 513 lands at 1026.
    auto design = [this](float x, float y) {
        return engine::Vec2{x * designScaleX, y * designScaleY};
    };

    background = engine::Sprite::create("mainBg.png");
    background->setScale(designScaleX, designScaleY);
    background->setPosition(centre);
    addChild(background, 0);

    landscape = engine::Sprite::create("loading_landscape.png");
    landscape->setScale(designScaleX, designScaleY);
    landscape->setPosition(centre);
    addChild(landscape, 0);

    for (auto& dot : dots) {
        dot = engine::Sprite::create("Loadinddot.png");
        dot->setScale(designScaleX, designScaleY);
        // Needed because the blink cycle starts with a delay: without it the first dot would be
        // visible for 0.5 s before its first show.
        dot->runAction(engine::actions::hide());
        addChild(dot, 0);
    }
    for (std::size_t i = 0; i < dots.size(); ++i) {
        dots[i]->setPosition(design(kDots[i].x, kDotY));
        dots[i]->runAction(engine::actions::repeatForever(engine::actions::sequence(
            engine::actions::delay(kDots[i].hiddenFor), engine::actions::show(),
            engine::actions::delay(kDots[i].shownFor), engine::actions::hide())));
    }

    // Two blanks until the first tick, one from then on.
    percentLabel = engine::TextLabel::create(percentText("%d  %%", shownPercent), "fonts/arial.ttf",
                                             30, {}, engine::HAlign::Left, engine::VAlign::Top);
    percentLabel->setPosition(design(513, 381));
    addChild(percentLabel, 0);

    barFrame = engine::Sprite::create("Loadindbar_1.png");
    barFrame->setScale(designScaleX, designScaleY);
    barFrame->setPosition(design(513, 300));
    addChild(barFrame, 0);

    loadingBar = engine::ProgressBar::create(engine::Sprite::create("Loadindbar_2.png"));
    loadingBar->setScale(designScaleX, designScaleY);
    loadingBar->setMidpoint({0, 0});
    loadingBar->setBarChangeRate({1, 0});
    loadingBar->setPercentage(0);
    loadingBar->setPosition(design(518, 300));
    addChild(loadingBar, 0);

    // The name is the key by which loadingProcess later stops this timer, so both strings must
    // match.
    schedule(
        "loadingProcess", [this](float dt) { loadingProcess(dt); }, kTickInterval);
    // No enter hook here: the listener is registered while the screen is built.
    touchListener = registerTouchHandlers();
    return true;
}

void LoadingScreen::loadingProcess(float /*dt*/) {
    // The bar advances in whole steps from 0, so the comparison is exact.
    if (loadingBar->percentage() == 100.0f) {
        // Stopped first, since the bar stays at 100 and each further tick would request the
        // handover again.
        unschedule("loadingProcess");
        scheduleOnce(
            "replaceScreen", [this](float dt) { replaceScreen(dt); }, 0);
        return;
    }
    // Read before the bar advances, so the label runs one step behind: the first tick shows 0 and
    // leaves the bar at 1, the hundredth shows 99 and fills it. The label never reaches 100.
    shownPercent = static_cast<int>(loadingBar->percentage());
    percentLabel->setText(percentText("%d %%", shownPercent));
    loadingBar->setPercentage(loadingBar->percentage() + 1.0f);
}

void LoadingScreen::replaceScreen(float /*dt*/) {
    // With any other value neither the music nor its volume is touched, while the banner and the
    // menu follow regardless.
    if (MUSIC == 1) {
        engine::audio().playBackgroundMusic(kBackgroundMusic, true);
        engine::audio().setBackgroundMusicVolume(kMusicVolume);
    }
    engine::ads().showBanner(kBannerArgument);
    showMainMenu();
}

// No touch handler changes any state, so a tap cannot shorten the wait.
bool LoadingScreen::onTouchBegan(engine::Touch& /*touch*/, engine::TouchEvent& /*event*/) {
    return true;
}

void LoadingScreen::onTouchMoved(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    engine::logDebug("%3.0f %3.0f", touch.location.x, touch.location.y);
}

void LoadingScreen::onTouchEnded(engine::Touch& /*touch*/, engine::TouchEvent& /*event*/) {}

}  // namespace game
