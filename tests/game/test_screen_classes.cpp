// The screen-class pattern: names, failed set-up, the design space, the level classes' shape.
#include <functional>

#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "game/app/design_space.h"
#include "game/level/level_scene.h"
#include "game/puzzle/puzzle_scene.h"
#include "game/screens/hello_world.h"
#include "game/screens/level_screen.h"
#include "game/screens/loading_screen.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

// One row per screen: the name is both what the layer's screenName() must return and the suffix of
// the generated test name, so it has to be unique and made of letters, digits and underscores.
struct ScreenFactory {
    const char* name;
    engine::Scene* (*createScene)();
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ScreenFactory; without it a failure would show the parameter as raw bytes.
void PrintTo(const ScreenFactory& c, std::ostream* os) {
    *os << c.name;
}

const ScreenFactory kFactories[] = {{"LoadingScreen", LoadingScreen::createScene},
                                    {"HelloWorld", HelloWorld::createScene},
                                    {"LevelScreen", LevelScreen::createScene},
                                    {"Level_1", Level_1::createScene},
                                    {"Level_2", Level_2::createScene},
                                    {"Level_3", Level_3::createScene},
                                    {"Level_4", Level_4::createScene},
                                    {"Level_5", Level_5::createScene},
                                    {"Level_6", Level_6::createScene},
                                    {"Level_7", Level_7::createScene},
                                    {"Level_8", Level_8::createScene},
                                    {"Level_9", Level_9::createScene},
                                    {"Level_10", Level_10::createScene},
                                    {"All_Puzzle_View", All_Puzzle_View::createScene}};

// The fixture supplies the game state and the interface adds GetParam(). TestWithParam would not
// do here, as it brings a second ::testing::Test base.
class ScreenFactoryTest : public GameFixture,
                          public ::testing::WithParamInterface<ScreenFactory> {};

TEST_P(ScreenFactoryTest, SceneHoldsOneLayerNamedAfterItsClass) {
    engine::Scene* scene = GetParam().createScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->childCount(), 1u);
    auto* layer = screenOf(scene);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->screenName(), GetParam().name);
    EXPECT_EQ(layer->zOrder(), 0);
}

TEST_P(ScreenFactoryTest, FailedLayerSetUpGivesASceneWithoutChildAndChangesNoGlobal) {
    // Values other than zero, so that a set-up which resets or overwrites either global shows up
    // in the checks below.
    counter = 7;
    levelScore(3) = 40;
    // Counted before the scene exists, so nodes already alive do not affect the comparison at the
    // end.
    const std::size_t nodesBefore = engine::Node::liveCount();
    engine::Layer::failNextInits(1);

    engine::Scene* scene = GetParam().createScene();

    ASSERT_NE(scene, nullptr);
    // The failure stays inside the layer: the caller still gets a scene it can use, only an empty
    // one.
    EXPECT_EQ(scene->childCount(), 0u);
    EXPECT_EQ(ads.fullScreen, 0);
    EXPECT_EQ(audio.callCount(), 0u);
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(levelScore(3), 40);
    frames(1);  // the pool drops the empty scene
    EXPECT_EQ(engine::Node::liveCount(), nodesBefore);
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AllScreens, ScreenFactoryTest, ::testing::ValuesIn(kFactories),
                         [](const auto& tested) { return std::string(tested.param.name); });

// No fixture here, so the test resets the runtime itself, before and after.
TEST(CreateLevelSceneTest, MapsEachLevelNumberToItsClass) {
    engine::Runtime::instance().reset();
    // Level numbers start at 1 and kLevelCount is included; n = 3 must give a layer named
    // "Level_3".
    for (int n = 1; n <= kLevelCount; ++n) {
        engine::Scene* scene = createLevelScene(n);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(screenOf(scene)->screenName(), "Level_" + std::to_string(n));
    }
    engine::Runtime::instance().reset();
}

// Expected factors are the screen size over the 1024 x 768 design: 1280 / 1024 = 1.25 and 720 /
// 768 = 0.9375, which takes (512, 384) to (640, 360).
struct DesignCase {
    engine::SizeF size;
    float scaleX, scaleY;
    engine::Vec2 middleOfDesign;  // where design point (512, 384) lands
};

void PrintTo(const DesignCase& c, std::ostream* os) {
    *os << c.size.width << 'x' << c.size.height;
}

class DesignSpaceTest : public ::testing::TestWithParam<DesignCase> {};

TEST_P(DesignSpaceTest, FactorsPointsAndCentre) {
    DesignSpace space;
    space.fill(GetParam().size);
    EXPECT_FLOAT_EQ(space.designScaleX, GetParam().scaleX);
    EXPECT_FLOAT_EQ(space.designScaleY, GetParam().scaleY);
    // Compared with EXPECT_EQ, which suits these sizes because their factors are exact in binary;
    // a size with a factor such as 4/3 could round.
    EXPECT_EQ(space.point(512, 384), GetParam().middleOfDesign);
    EXPECT_EQ(space.centre(), GetParam().middleOfDesign);
}

// The 1280 x 720 row is the only one whose two factors differ, so it alone would reveal X and Y
// being swapped.
INSTANTIATE_TEST_SUITE_P(Screens, DesignSpaceTest,
                         ::testing::Values(DesignCase{{1024, 768}, 1.0f, 1.0f, {512, 384}},
                                           DesignCase{{2048, 1536}, 2.0f, 2.0f, {1024, 768}},
                                           DesignCase{{1280, 720}, 1.25f, 0.9375f, {640, 360}}),
                         test_support::PrintedName());

TEST(BoxHitTest, EdgesCountAndHiddenNodesCoverNothing) {
    engine::Runtime::instance().reset();
    auto node = std::make_shared<engine::Sprite>();  // no picture: 0 x 0 until scaled content
    auto* picture = engine::Sprite::create("no-such-picture-for-box-test.png");  // 64 x 64
    picture->setPosition(100, 100);
    struct Case {
        engine::Vec2 at;
        float scale;
        bool hit;
    };
    // At scale 1 the 64 x 64 box around (100, 100) spans 68 to 132 on both axes, so 132 hits and
    // 133 misses. At 0.5 it spans 84 to 116, so 116 hits and 117 misses. At 0 not even the centre
    // hits.
    const Case cases[] = {{{100, 100}, 1, true},    {{68, 132}, 1, true},
                          {{132, 68}, 1, true},     {{133, 100}, 1, false},
                          {{100, 100}, 0, false},   {{116, 116}, 0.5f, true},
                          {{117, 100}, 0.5f, false}};
    for (const Case& c : cases) {
        // All rows share one picture, so each sets its own scale and none depends on the row
        // before.
        picture->setScale(c.scale);
        EXPECT_EQ(boxHit(picture, c.at), c.hit) << c.at.x << "," << c.at.y << " scale " << c.scale;
    }
    EXPECT_FALSE(boxHit(nullptr, {0, 0}));
    // Edges count for a box with a size, yet a node of 0 x 0 must still cover nothing.
    EXPECT_FALSE(boxHit(node.get(), {0, 0}));
    engine::Runtime::instance().reset();
}

using LevelSceneTest = GameFixture;

TEST_F(LevelSceneTest, SetUpFillsTheDesignSpace) {
    // The view size has to be set before createScene(), because the level is never run here and
    // its design space is filled during set-up.
    useView(1280, 720);
    auto* level = screenOf<Level_4>(Level_4::createScene());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->view().designSpace.visibleSize, (engine::SizeF{1280, 720}));
    EXPECT_FLOAT_EQ(level->view().designSpace.designScaleX, 1.25f);
    EXPECT_FLOAT_EQ(level->view().designSpace.designScaleY, 0.9375f);
}

TEST_F(LevelSceneTest, EnterHookRegistersOneSwallowingListenerForTheLayer) {
    // The level is run, not just created, since registration belongs to the enter hook.
    auto* level = runScreen<Level_8>(Level_8::createScene());
    const engine::TouchListener* listener =
        engine::EventDispatcher::instance().find(level->view().levelTouchListener);
    ASSERT_NE(listener, nullptr);
    EXPECT_TRUE(listener->swallowTouches);
    EXPECT_EQ(listener->owner(), level);
    // The level's and the parked out-of-hints Home button's.
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 2u);
}

TEST_F(LevelSceneTest, ListenerIsRegisteredWhenTheIncomingFadeStarts) {
    runScreen<HelloWorld>(HelloWorld::createScene());
    engine::ScreenManager::instance().replaceScene(Level_2::createScene(),
                                                   engine::Transition::fade(1.0f));
    frames(1);
    auto* level = screenOf<Level_2>(engine::ScreenManager::instance().runningScene());
    ASSERT_NE(level, nullptr);
    // Proves the fade is still under way; without it, a listener registered only when the fade
    // ends could pass the next check.
    ASSERT_TRUE(engine::ScreenManager::instance().inTransition());
    EXPECT_TRUE(engine::EventDispatcher::instance().isRegistered(level->view().levelTouchListener));
}

}  // namespace
}  // namespace game::testing
