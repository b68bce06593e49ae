// The whole road from start-up through the loading screen and the menus to a level, by touches.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"
#include "engine/core/sprite.h"
#include "game/level/level_scene.h"
#include "game/puzzle/puzzle_scene.h"
#include "game/screens/hello_world.h"
#include "game/screens/level_screen.h"
#include "game/screens/loading_screen.h"
#include "game_test_support.h"

namespace game::testing {
namespace {

class GameRoadTest : public GameFixture {
  protected:
    template <class T>
    static T* running() {
        return screenOf<T>(engine::ScreenManager::instance().runningScene());
    }
    static std::set<std::string> storedKeys() {
        const auto& store = engine::SettingsStore::instance();
        const engine::ParsedSettings parsed =
            engine::parseSettingsText(store.serialize(), store.applicationName());
        EXPECT_TRUE(parsed.ok) << parsed.error;
        std::set<std::string> keys;
        for (const auto& entry : parsed.values) {
            keys.insert(entry.first);
        }
        return keys;
    }
};

TEST_F(GameRoadTest, StartUpToALevelThroughTheMenus) {
    auto& screens = engine::ScreenManager::instance();
    ASSERT_TRUE(launch());
    seconds(10.2);  // the 101st tick, the hand-over and the start of the fade
    finishTransition();
    HelloWorld* menu = running<HelloWorld>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ads.banners, std::vector<int>{1});
    EXPECT_EQ(audio.music.size(), 2u);
    EXPECT_EQ(audio.backgroundMusicVolume(), 0.3f);

    // Sound off and on again: one click, full volume, and nothing of it is stored.
    tap(menu->soundButton->position());
    seconds(0.7);
    tap(menu->soundButton->position());
    seconds(0.7);
    EXPECT_EQ(MUSIC, 1);
    EXPECT_EQ(audio.backgroundMusicVolume(), 1.0f);

    const std::weak_ptr<engine::Node> menuAlive = menu->weak_from_this();
    tap(menu->playButton->position());
    frames(1);
    ASSERT_TRUE(screens.inTransition());
    // Touch dispatch is off during the fade: the old menu's sound button does not switch.
    tap(menu->soundButton->position());
    EXPECT_EQ(MUSIC, 1);
    EXPECT_FALSE(menuAlive.expired()) << "the old screen lives until the fade ends";
    finishTransition();
    EXPECT_TRUE(menuAlive.expired());

    LevelScreen* select = running<LevelScreen>();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(ads.fullScreen, 1);
    tap(select->view().nextArrow->position());
    tap(select->view().thumbnails[8]->position());
    EXPECT_EQ(markersSet(), std::vector<int>{8});
    finishTransition();

    EXPECT_NE(running<Level_8>(), nullptr);
    ASSERT_EQ(audio.effects.size(), 4u) << "sound off, Play, Next, level 8";
    for (const auto& effect : audio.effects) {
        EXPECT_EQ(effect.file, "button-28.mp3");
    }
    EXPECT_EQ(audio.music.size(), 2u) << "the switch never restarts the music";
    EXPECT_EQ(storedKeys(), (std::set<std::string>{"HINTS", "isRunMoreThanOnce"}));
    for (const char* line : {"HINTS===10", "1024", "GET_LEVEL_NO==Level_SCreen=0", "off", "on"}) {
        EXPECT_EQ(log.count(line), 1) << line;
    }

    // Every picture the screens asked for is in the asset pack (a missing one is a warning),
    // and so is every sound they played.
    for (const auto& line : log.lines) {
        EXPECT_LT(line.priority, engine::LogPriority::Warning) << line.text;
    }
    std::vector<std::string> sounds;
    for (const auto& m : audio.music) {
        sounds.push_back(m.file);
    }
    for (const auto& e : audio.effects) {
        sounds.push_back(e.file);
    }
    for (const auto& file : sounds) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(HO_ASSET_DIR) / file))
            << file;
    }
}

// Resume runs the enter hook again after the pause panel removed the level's listener.
TEST_F(GameRoadTest, EachRerunOfTheEnterHookLeavesExactlyOneLevelListener) {
    auto* level = runScreen<Level_5>(Level_5::createScene());
    ASSERT_NE(level, nullptr);
    auto& dispatcher = engine::EventDispatcher::instance();
    // The other one is the out-of-hints Home button's, built (parked) by the set-up.
    for (int round = 1; round <= 2; ++round) {
        dispatcher.removeTouchListener(level->view().levelTouchListener);
        ASSERT_EQ(dispatcher.touchListenerCount(), 1u);

        level->onEnter();

        const engine::TouchListener* listener = dispatcher.find(level->view().levelTouchListener);
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->owner(), level);
        EXPECT_EQ(dispatcher.touchListenerCount(), 2u) << "round " << round;
    }
}

// Every screen in turn, a thousand switches with and without a fade: nothing of a screen outlives
// it, whatever its callbacks captured.
TEST_F(GameRoadTest, AThousandSwitchesThroughEveryScreenLeaveNoNodeBehind) {
    std::vector<std::function<engine::Scene*()>> screens = {
        LoadingScreen::createScene, HelloWorld::createScene, LevelScreen::createScene,
        All_Puzzle_View::createScene};
    for (int n = 1; n <= kLevelCount; ++n) {
        screens.emplace_back([n] { return createLevelScene(n); });
    }
    auto& manager = engine::ScreenManager::instance();
    const std::size_t baseline = engine::Node::liveCount();
    manager.runFirstScene(engine::Scene::create());
    for (int i = 0; i < 1000; ++i) {
        engine::Scene* next = screens[static_cast<std::size_t>(i) % screens.size()]();
        ASSERT_NE(next, nullptr);
        manager.replaceScene(next, i % 2 == 0 ? engine::Transition::none()
                                              : engine::Transition::crossFade(1.0f / 60));
        frames(3);
        ASSERT_FALSE(manager.inTransition());
    }
    manager.replaceScene(engine::Scene::create());
    frames(1);
    EXPECT_EQ(engine::Node::liveCount(), baseline + 1) << "only the last, empty scene";
}

}  // namespace
}  // namespace game::testing
