// Main menu: layout at three screen sizes, the sound state, the sound switch, More and Play.
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "game/screens/hello_world.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// Builds the main menu at several screen sizes and sound states, taps its buttons and reads the
// results from the sprites, the global MUSIC and the recorded sounds, ads and log lines. Layout,
// volumes and the picture of the sound button are settled by the build, so view size and MUSIC are
// set before start(). Effects of a tap on sound and ads are checked at once, while scale changes
// and screen fades need frames to run first. The pulse and squash tests use a view with factor
// 2.0, where absolute and relative scales give different numbers.
class MainMenuTest : public GameFixture {
  protected:
    HelloWorld* start() { return runScreen<HelloWorld>(HelloWorld::createScene()); }
    static engine::Vec2 centreOf(const engine::Node* node) { return node->position(); }
};

// A view size with the design factors expected for it, measured against 1024 x 768: 1280 / 1024 =
// 1.25 and 720 / 768 = 0.9375.
struct LayoutCase {
    float width, height;
    float scaleX, scaleY;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.width << 'x' << c.height;
}

class MainMenuLayoutTest : public MainMenuTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MainMenuLayoutTest, DesignFactorsAndTheWheelAndMoreExceptions) {
    const LayoutCase& c = GetParam();
    useView(c.width, c.height);
    HelloWorld* menu = start();
    ASSERT_NE(menu, nullptr);
    const float sx = c.scaleX;
    const float sy = c.scaleY;

    EXPECT_EQ(menu->designSpace.visibleSize, (engine::SizeF{c.width, c.height}));
    EXPECT_FLOAT_EQ(menu->designSpace.designScaleX, sx);
    EXPECT_FLOAT_EQ(menu->designSpace.designScaleY, sy);
    EXPECT_EQ(menu->background->position(), (engine::Vec2{c.width / 2, c.height / 2}));
    EXPECT_EQ(menu->playButton->position(), (engine::Vec2{506 * sx, 256 * sy}));
    EXPECT_EQ(menu->playButton->scaleX(), sx);
    EXPECT_EQ(menu->playButton->scaleY(), sy);
    EXPECT_EQ(menu->titles[2]->position(), (engine::Vec2{495 * sx, 457 * sy}));
    EXPECT_EQ(menu->titles[0]->scaleX(), sx);
    EXPECT_EQ(menu->titles[0]->scaleY(), sy);
    // The vertical factor wins on both axes of the wheels and the More button.
    for (const engine::Node* wheel : {static_cast<engine::Node*>(menu->bigWheel),
                                      static_cast<engine::Node*>(menu->soundWheel)}) {
        EXPECT_EQ(wheel->scaleX(), sy);
        EXPECT_EQ(wheel->scaleY(), sy);
    }
    // The product is formed in double and narrowed once at the end. The comparison is exact, so
    // multiplying by 0.6f instead could differ in the last bit and fail.
    EXPECT_EQ(menu->moreButton->scaleX(), static_cast<float>(sy * 0.6));
    EXPECT_EQ(menu->moreButton->scaleY(), static_cast<float>(sy * 0.6));
    EXPECT_EQ(menu->moreWheel->scaleX(), static_cast<float>(sy * 0.7));
    EXPECT_EQ(menu->moreButton->zOrder(), 10);
    EXPECT_EQ(menu->soundButton->position(), (engine::Vec2{916 * sx, 85 * sy}));
    // The height is scaled by the vertical factor written out: 300 * 720 / 768 = 281.25.
    EXPECT_EQ(menu->particles->position(), (engine::Vec2{c.width / 2, 300 * c.height / 768}));
    EXPECT_EQ(menu->particles->zOrder(), 11);
    EXPECT_EQ(menu->particles->file(), "mainparticle.plist");
}

// In the first two rows both factors are equal, so only 1280 x 720 can show that the wheels and
// More take the vertical one on both axes.
INSTANTIATE_TEST_SUITE_P(Screens, MainMenuLayoutTest,
                         ::testing::Values(LayoutCase{1024, 768, 1.0f, 1.0f},
                                           LayoutCase{2048, 1536, 2.0f, 2.0f},
                                           LayoutCase{1280, 720, 1.25f, 0.9375f}),
                         test_support::PrintedName());

TEST_F(MainMenuTest, On1280x720TheWheelsAndMoreUseTheStatedScales) {
    useView(1280, 720);
    HelloWorld* menu = start();
    // Literal results stand here in place of the formulas of the layout test: 0.9375 * 0.6 =
    // 0.5625 and 0.9375 * 0.7 = 0.65625.
    EXPECT_FLOAT_EQ(menu->bigWheel->scaleX(), 0.9375f);
    EXPECT_FLOAT_EQ(menu->moreButton->scaleX(), 0.5625f);
    EXPECT_FLOAT_EQ(menu->moreWheel->scaleY(), 0.65625f);
}

TEST_F(MainMenuTest, TitlesPulseBetweenAbsoluteScales) {
    // The titles start at the fitted 2.0, so reaching 1.0 proves an absolute target; at 1024 x 768
    // the start would already be 1.0.
    useView(2048, 1536);
    HelloWorld* menu = start();
    seconds(1.0);  // the first step reaches 1.0 whatever the design factors are
    EXPECT_NEAR(menu->titles[1]->scaleX(), 1.0f, 1e-4);
    EXPECT_NEAR(menu->titles[1]->scaleY(), 1.0f, 1e-4);
    seconds(0.5);
    EXPECT_NEAR(menu->titles[1]->scaleX(), 0.9f, 1e-4);
}

// The two lists hold the volume calls made during the build, in order. An empty list means that
// the volume must not be touched at all.
struct SoundStateCase {
    int music;
    const char* picture;
    int musicStarts;
    std::vector<float> musicVolumeCalls;
    std::vector<float> effectsVolumeCalls;
};

void PrintTo(const SoundStateCase& c, std::ostream* os) {
    *os << (c.music == 1 ? "sound on" : "sound off");
}

class MainMenuSoundStateTest : public MainMenuTest,
                               public ::testing::WithParamInterface<SoundStateCase> {};

TEST_P(MainMenuSoundStateTest, EachBuildStartsOrSilencesTheMusic) {
    MUSIC = GetParam().music;
    HelloWorld* menu = start();
    EXPECT_EQ(menu->soundButton->picture(), GetParam().picture);
    EXPECT_EQ(static_cast<int>(audio.music.size()), GetParam().musicStarts);
    EXPECT_EQ(audio.musicVolumeCalls, GetParam().musicVolumeCalls);
    EXPECT_EQ(audio.effectsVolumeCalls, GetParam().effectsVolumeCalls);
    EXPECT_TRUE(audio.effects.empty());
}

// With sound on, the build starts the music once and sets only the effects volume, to 1.0. With
// sound off, it starts nothing and sets only the music volume, to 0.
INSTANTIATE_TEST_SUITE_P(Sound, MainMenuSoundStateTest,
                         ::testing::Values(SoundStateCase{1, "Sound.png", 1, {}, {1.0f}},
                                           SoundStateCase{0, "Mute.png", 0, {0.0f}, {}}),
                         test_support::PrintedName());

TEST_F(MainMenuTest, SoundSwitchClicksOnlyWhenTurningOffAndEndsAtFullVolume) {
    audio.setBackgroundMusicVolume(0.3f);  // as the loading screen left it
    HelloWorld* menu = start();
    const engine::Vec2 button = centreOf(menu->soundButton);

    // MUSIC is 1 at this point, so the first tap turns the sound off.
    tap(button);
    EXPECT_EQ(MUSIC, 0);
    EXPECT_EQ(menu->soundButton->picture(), "Mute.png");
    ASSERT_EQ(audio.effects.size(), 1u);
    EXPECT_EQ(audio.effects[0].file, "button-28.mp3");
    EXPECT_FALSE(audio.effects[0].loop);
    EXPECT_EQ(audio.effects[0].pitch, 1.0f);
    EXPECT_EQ(audio.effects[0].pan, 0.0f);
    // The click is recorded with full gain although the same tap leaves the effects volume at 0.
    EXPECT_EQ(audio.effects[0].gain, 1.0f);
    EXPECT_EQ(audio.backgroundMusicVolume(), 0.0f);
    EXPECT_EQ(audio.effectsVolume(), 0.0f);
    EXPECT_TRUE(log.has("off"));

    // The squash lasts six steps of 0.1 s, so 0.7 s brings the button back to its full size before
    // the second tap.
    seconds(0.7);  // let the squash end
    tap(button);
    EXPECT_EQ(MUSIC, 1);
    EXPECT_EQ(menu->soundButton->picture(), "Sound.png");
    EXPECT_EQ(audio.effects.size(), 1u) << "no click while sound is being turned on";
    EXPECT_EQ(audio.backgroundMusicVolume(), 1.0f) << "not the 0.3 of the loading screen";
    EXPECT_EQ(audio.effectsVolume(), 1.0f);
    EXPECT_TRUE(log.has("Sound on"));
    EXPECT_TRUE(log.has("on"));
    // The one start counted here comes from building the menu; the switch works through the
    // volumes alone.
    EXPECT_EQ(audio.music.size(), 1u) << "the switch never restarts or stops the music";
}

TEST_F(MainMenuTest, ButtonSquashHoldsThenSpringsBack) {
    useView(2048, 1536);
    HelloWorld* menu = start();
    tap(centreOf(menu->soundButton));
    struct Step {
        int frame;
        float x, y;
    };
    // Ends of the six 0.1 s steps (first step runs from the frame after the tap).
    const Step steps[] = {{6, 1.4f, 2.0f},  {12, 2.0f, 1.4f}, {18, 1.4f, 2.0f},
                          {24, 2.0f, 1.4f}, {30, 2.0f, 1.4f}, {36, 2.0f, 2.0f}};
    int at = 0;
    for (const Step& s : steps) {
        // The table counts frames from the tap, so only the difference to the last stop is run: 6
        // frames for each row.
        frames(s.frame - at);
        at = s.frame;
        EXPECT_NEAR(menu->soundButton->scaleX(), s.x, 1e-4) << "frame " << s.frame;
        EXPECT_NEAR(menu->soundButton->scaleY(), s.y, 1e-4) << "frame " << s.frame;
    }
}

TEST_F(MainMenuTest, MoreOnlyHidesTheBanner) {
    HelloWorld* menu = start();
    tap(centreOf(menu->moreButton));
    // Leaves time for a transition to appear, so that its absence below means something.
    frames(2);

    EXPECT_EQ(ads.hides, 1);
    ASSERT_EQ(audio.effects.size(), 1u);
    EXPECT_EQ(audio.effects[0].file, "button-28.mp3");
    EXPECT_FALSE(engine::ScreenManager::instance().inTransition());
    EXPECT_EQ(runningScreenName(), "HelloWorld");
    EXPECT_EQ(MUSIC, 1);
}

TEST_F(MainMenuTest, PlayFadesToTheLevelSelectInHalfASecond) {
    HelloWorld* menu = start();
    tap(centreOf(menu->playButton));
    frames(1);

    auto& screens = engine::ScreenManager::instance();
    ASSERT_TRUE(screens.inTransition());
    EXPECT_EQ(screens.currentTransition().kind, engine::Transition::Kind::Fade);
    EXPECT_EQ(screens.currentTransition().duration, 0.5f);
    EXPECT_EQ(runningScreenName(), "LevelScreen");
    // The ad comes from the level select, which asks for one when it is built.
    EXPECT_EQ(ads.fullScreen, 1);
    EXPECT_EQ(audio.effects.size(), 1u);
    // The menu is still held as the outgoing screen here, so its button can be read. The squash
    // needs 0.6 s, longer than the 0.5 s fade, and is cut off by it.
    EXPECT_GT(menu->playButton->runningActionCount(), 0u) << "the squash runs on the way out";
    seconds(0.5);
    EXPECT_FALSE(screens.inTransition());
}

TEST_F(MainMenuTest, WithSoundOffTapsMakeNoSound) {
    MUSIC = 0;
    HelloWorld* menu = start();
    // The button still does its work when muted: the banner is hidden and only the click is left
    // out.
    tap(centreOf(menu->moreButton));
    EXPECT_TRUE(audio.effects.empty());
    EXPECT_EQ(ads.hides, 1);
}

TEST_F(MainMenuTest, TouchEndLogsTheLocation) {
    start();
    // 12.5 has an exact float value, so the six logged decimals come out as 12.500000 with no
    // rounding noise.
    tap({12.5f, 700});
    EXPECT_TRUE(log.has("Touch: 12.500000 700.000000"));
}

}  // namespace
}  // namespace game::testing
