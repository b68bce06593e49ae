// Application object: the one instance, and the engine's share of background / foreground.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/settings.h"
#include "engine/core/touch.h"
#include "tests/engine/core_fixture.h"

namespace {

// Writes its callbacks into a list owned by the test, which other hooks can share, so the order
// between them can be compared. It keeps a reference, so the list must be declared before the
// application and outlive it.
class RecordingApp : public engine::Application {
  public:
    explicit RecordingApp(std::vector<std::string>& events) : events_(events) {}
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { events_.push_back("app background"); }
    void applicationWillEnterForeground() override { events_.push_back("app foreground"); }
    void initContextAttributes() override {}

  private:
    std::vector<std::string>& events_;
};

class ApplicationTest : public coretest::CoreTest {
  protected:
    // The settings store is a singleton that outlives the test, while the hook set below holds a
    // reference to a local list. It is cleared before the base tear-down so that nothing run from
    // there can call it.
    void TearDown() override {
        engine::SettingsStore::instance().onFlush = nullptr;
        CoreTest::TearDown();
    }
};

TEST_F(ApplicationTest, TheLiveObjectIsTheInstance) {
    std::vector<std::string> events;
    EXPECT_EQ(engine::Application::instance(), nullptr);
    {
        // The inner block ends the object's life before the last check. Construction alone must
        // register it and destruction must take it out again.
        RecordingApp app(events);
        EXPECT_EQ(engine::Application::instance(), &app);
    }
    EXPECT_EQ(engine::Application::instance(), nullptr);
}

TEST_F(ApplicationTest, BackgroundFlushesSettingsThenTellsListenersThenTheApplication) {
    std::vector<std::string> events;
    RecordingApp app(events);
    auto& dispatcher = engine::EventDispatcher::instance();
    // Hook, listeners and application all append to one list, so the comparison fixes their order
    // and also that each is heard once.
    engine::SettingsStore::instance().onFlush = [&] { events.push_back("flush"); };
    dispatcher.addCustomListener("engine.background",
                                 [&] { events.push_back("event background"); });
    dispatcher.addCustomListener("engine.foreground",
                                 [&] { events.push_back("event foreground"); });

    engine::notifyEnteredBackground();
    EXPECT_EQ(events, (std::vector<std::string>{"flush", "event background", "app background"}));
    // Cleared so that the second comparison sees the return to the foreground alone, which must
    // not flush.
    events.clear();
    engine::notifyWillEnterForeground();
    EXPECT_EQ(events, (std::vector<std::string>{"event foreground", "app foreground"}));
}

// No application object exists here, so the notification has to cope with a null instance and
// still send its event.
TEST_F(ApplicationTest, WithoutAnApplicationTheEventsStillReachListeners) {
    int heard = 0;
    engine::EventDispatcher::instance().addCustomListener("engine.background", [&] { ++heard; });
    engine::notifyEnteredBackground();
    EXPECT_EQ(heard, 1);
}

}  // namespace
