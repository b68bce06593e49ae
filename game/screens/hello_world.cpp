// Main menu: builds the title and the three buttons, switches the sound, leads to the level select.
#include "game/screens/hello_world.h"

#include "engine/core/actions.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "game/app/game_state.h"
#include "game/app/widgets.h"
#include "game/panels/navigation.h"

namespace game {
namespace {

constexpr const char* kSoundOnPicture = "Sound.png";
constexpr const char* kSoundOffPicture = "Mute.png";

// Uniform x factor, then uniform y factor: the second call wins on both axes. It replaces the
// design factors a picture is placed with.
void scaleByHeight(engine::Node& node, float sx, float sy) {
    node.setScale(sx);
    node.setScale(sy);
}

}  // namespace

engine::Scene* HelloWorld::createScene() {
    return engine::Layer::createScreenScene<HelloWorld>("HelloWorld");
}

HelloWorld* HelloWorld::create() {
    return engine::Layer::createScreen<HelloWorld>("HelloWorld");
}

bool HelloWorld::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    designSpace.fill(engine::ScreenManager::instance().visibleSize());
    const float sx = designSpace.designScaleX;
    const float sy = designSpace.designScaleY;

    background = addPicture(*this, designSpace, "mainBg.png", designSpace.centre(), 0);

    struct Title {
        const char* picture;
        float x, y;
    };
    constexpr std::array<Title, 3> kTitles = {
        {{"Morvane.png", 330, 576}, {"Ship.png", 667, 576}, {"Brannick.png", 495, 457}}};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        titles[i] = addPicture(*this, designSpace, kTitles[i].picture,
                               designSpace.point(kTitles[i].x, kTitles[i].y), 0);
        // Absolute targets: once the pulse starts the title no longer follows the design factors.
        titles[i]->runAction(engine::actions::repeatForever(engine::actions::sequence(
            engine::actions::scaleTo(1.0f, 1.0f), engine::actions::scaleTo(0.5f, 0.9f))));
    }

    bigWheel = addPicture(*this, designSpace, "Wheel.png", designSpace.point(506, 256), 0);
    scaleByHeight(*bigWheel, sx, sy);
    bigWheel->runAction(engine::actions::repeatForever(engine::actions::rotateBy(5.0f, 360.0f)));

    playButton = addPicture(*this, designSpace, "Play.png", designSpace.point(506, 256), 0);

    soundWheel = addPicture(*this, designSpace, "Small_Wheel.png", designSpace.point(916, 85), 0);
    scaleByHeight(*soundWheel, sx, sy);
    soundWheel->runAction(engine::actions::repeatForever(engine::actions::rotateBy(5.0f, -360.0f)));

    soundButton = addPicture(*this, designSpace, kSoundOnPicture, designSpace.point(916, 85), 0);

    moreButton = addPicture(*this, designSpace, "mainMore.png", designSpace.point(510, 72), 10);
    scaleByHeight(*moreButton, static_cast<float>(sx * 0.6), static_cast<float>(sy * 0.6));

    moreWheel = addPicture(*this, designSpace, "Small_Wheel.png", designSpace.point(510, 72), 0);
    scaleByHeight(*moreWheel, static_cast<float>(sx * 0.7), static_cast<float>(sy * 0.7));
    moreWheel->runAction(engine::actions::repeatForever(engine::actions::sequence(
        engine::actions::rotateBy(2.0f, 40.0f), engine::actions::rotateBy(1.0f, -40.0f))));

    particles = engine::ParticleNode::create("mainparticle.plist");
    particles->setPosition(designSpace.visibleSize.width / 2,
                           300 * designSpace.visibleSize.height / kDesignHeight);
    designSpace.fit(*particles);
    addChild(particles, 11);

    // The music volume is left alone when sound is on: after the loading screen it stays at 0.3.
    if (MUSIC == 1) {
        engine::audio().setEffectsVolume(1.0f);
        engine::audio().playBackgroundMusic(kBackgroundMusic, true);
        soundButton->setPicture(kSoundOnPicture);
    } else {
        engine::audio().setBackgroundMusicVolume(0.0f);
        soundButton->setPicture(kSoundOffPicture);
    }
    return true;
}

void HelloWorld::onEnter() {
    engine::Layer::onEnter();
    touchListener = registerTouchHandlers();
}

bool HelloWorld::onTouchBegan(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    const engine::Vec2 at = touch.location;
    if (boxHit(moreButton, at)) {
        playGuardedEffect(kClickSound);
        engine::ads().hideBanner();
    }
    if (boxHit(playButton, at)) {
        playGuardedEffect(kClickSound);
        runButtonSquash(playButton);
        showLevelSelect();
    }
    if (boxHit(soundButton, at)) {
        // Decided before the switch: the click sounds when sound goes off, not when it comes on.
        playGuardedEffect(kClickSound);
        soundmethod();
    }
    return true;
}

void HelloWorld::onTouchMoved(engine::Touch& /*touch*/, engine::TouchEvent& /*event*/) {}

void HelloWorld::onTouchEnded(engine::Touch& touch, engine::TouchEvent& /*event*/) {
    engine::logDebug("Touch: %f %f", touch.location.x, touch.location.y);
}

// Sound off only silences: the music keeps looping at volume 0.
void HelloWorld::soundmethod() {
    if (MUSIC == 1) {
        soundButton->setPicture(kSoundOffPicture);
        engine::audio().setBackgroundMusicVolume(0.0f);
        engine::audio().setEffectsVolume(0.0f);
        engine::logDebug("off");
        MUSIC = 0;
    } else {
        engine::logDebug("Sound on");
        soundButton->setPicture(kSoundOnPicture);
        engine::audio().setBackgroundMusicVolume(1.0f);
        engine::audio().setEffectsVolume(1.0f);
        engine::logDebug("on");
        MUSIC = 1;
    }
    runButtonSquash(soundButton);
}

// Six 0.1 s steps; the fifth repeats the fourth, so the squash holds before it springs back.
void HelloWorld::runButtonSquash(engine::Sprite* button) {
    const float sx = designSpace.designScaleX;
    const float sy = designSpace.designScaleY;
    const auto squashedX = static_cast<float>(sx * 0.7);
    const auto squashedY = static_cast<float>(sy * 0.7);
    button->runAction(engine::actions::sequence(engine::actions::scaleTo(0.1f, squashedX, sy),
                                                engine::actions::scaleTo(0.1f, sx, squashedY),
                                                engine::actions::scaleTo(0.1f, squashedX, sy),
                                                engine::actions::scaleTo(0.1f, sx, squashedY),
                                                engine::actions::scaleTo(0.1f, sx, squashedY),
                                                engine::actions::scaleTo(0.1f, sx, sy)));
}

}  // namespace game
