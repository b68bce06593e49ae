// A seeded monkey: random taps, drags, waits, second fingers, backgrounds and foregrounds on the
// whole screen, in sessions that each start the game afresh (through start-up, or straight into
// a level or a puzzle). Nothing here knows a button: whatever screens the game has are reached
// by chance. Live nodes and heap stay bounded across sessions.
//
// HO_MONKEY_EVENTS (default 30000) and HO_MONKEY_SEED make a longer or another run.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cinttypes>
#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/offscreen.h"
#include "game/level/level_scene.h"
#include "game/puzzle/puzzle_scene.h"
#include "tests/game/game_test_support.h"
#include "tests/support/seeded_random.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of allocated bytes (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace game::testing {
namespace {

constexpr std::uint64_t kDefaultEvents = 30000;
constexpr std::uint64_t kDefaultSeed = 0x4D0E4E7;
// Far above any screen the game builds; a leak within a session crosses it quickly.
constexpr std::size_t kMaxLiveNodes = 5000;
// What the heap may grow by between the first session's end and any later one's: caches that
// fill as new names are met (picture headers, fonts, settings keys), not scenes.
constexpr std::size_t kHeapSlack = 8u << 20;
// A frame is drawn in software every this many events, so that the renderer sees the states.
constexpr std::uint64_t kDrawEvery = 250;

// Bytes the program has allocated and not freed (the sanitizer's own count under ASan, where the
// quarantine would blur the C library's).
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

class Monkey : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(engine::sdl::initOffscreen());
        engine::sdl::installTextMeasurer();
        seed_ = testsupport::countFromEnvironment("HO_MONKEY_SEED", kDefaultSeed);
        events_ = testsupport::countFromEnvironment("HO_MONKEY_EVENTS", kDefaultEvents);
        baselineNodes_ = engine::Node::liveCount();
    }
    void TearDown() override {
        engine::ScreenManager::instance().reset();
        engine::setTextMeasurer(nullptr);
        engine::sdl::shutdown();
        GameFixture::TearDown();
    }

    // The last events, for the message of a failing check.
    std::string recentEvents() const {
        std::string out = "seed " + std::to_string(seed_) + ", last events:";
        for (const std::string& e : recent_) {
            out += "\n  " + e;
        }
        return out;
    }
    void note(std::string event) {
        if (recent_.size() == 40) {
            recent_.pop_front();
        }
        recent_.push_back(std::to_string(eventNumber_) + ": " + std::move(event));
    }

    // Frames run only while the frame loop runs, as in the hosts.
    void step(int count) {
        auto& screens = engine::ScreenManager::instance();
        for (int i = 0; i < count && screens.frameLoopRunning(); ++i) {
            screens.stepFrame(1.0 / 60.0);
            maxLiveNodes_ = std::max(maxLiveNodes_, engine::Node::liveCount());
        }
        visited_.insert(runningScreenName());
    }

    engine::Vec2 anywhere() {
        const engine::SizeF size = engine::ScreenManager::instance().visibleSize();
        // A little past the edges too: fingers slide off the screen.
        return {random_.between(-8.0f, size.width + 8.0f),
                random_.between(-8.0f, size.height + 8.0f)};
    }

    static std::string at(engine::Vec2 p) {
        char text[48];
        std::snprintf(text, sizeof text, "%.0f %.0f", static_cast<double>(p.x),
                      static_cast<double>(p.y));
        return text;
    }

    // A fresh process as far as the game can tell: scenes gone, globals reset, settings read
    // again from the same file; then one of the ways into the game.
    void startSession() {
        auto& screens = engine::ScreenManager::instance();
        screens.reset();
        auto& settings = engine::SettingsStore::instance();
        const std::string path = settings.path();
        settings.close();
        resetGameState();
        audio.music.clear();
        audio.effects.clear();
        audio.musicVolumeCalls.clear();
        audio.effectsVolumeCalls.clear();
        ads.banners.clear();
        log.lines.clear();
        engine::sdl::dropOffscreenTextures();  // the renderer keeps every picture it drew

        ASSERT_EQ(engine::Node::liveCount(), baselineNodes_)
            << "nodes outlived the session's scenes; " << recentEvents();
        const std::size_t heap = heapInUse();
        lastHeap_ = heap;
        if (sessions_ == 1) {
            heapAfterFirstSession_ = heap;
        } else if (sessions_ > 1) {
            ASSERT_LE(heap, heapAfterFirstSession_ + kHeapSlack)
                << "heap after session " << sessions_ << "; " << recentEvents();
        }
        ++sessions_;

        settings.open(path, "hidden-objects");
        useView(1024, 768);
        screens.startFrameLoop();
        const std::size_t way = random_.below(4);
        if (way < 2) {
            note("session: start-up");
            ASSERT_TRUE(launch());
        } else if (way == 2) {
            const int level = 1 + static_cast<int>(random_.below(kLevelCount));
            note("session: level " + std::to_string(level));
            screens.runFirstScene(createLevelScene(level));
        } else {
            const int level = 1 + static_cast<int>(random_.below(kLevelCount));
            levelMarker(level) = 1;
            note("session: puzzle of level " + std::to_string(level));
            screens.runFirstScene(All_Puzzle_View::createScene());
        }
        sessionEventsLeft_ = 300 + random_.below(2500);
    }

    void randomEvent() {
        auto& screens = engine::ScreenManager::instance();
        const std::size_t kind = random_.below(100);
        if (!screens.frameLoopRunning()) {
            // In the background nothing is delivered; only coming back, after a while.
            note("foreground");
            engine::notifyWillEnterForeground();
            return;
        }
        if (kind < 38) {
            const engine::Vec2 p = anywhere();
            note("tap " + at(p));
            screens.touchBegan(0, p);
            step(static_cast<int>(random_.below(4)));
            screens.touchEnded(0, p);
            step(1);
        } else if (kind < 58) {
            engine::Vec2 p = anywhere();
            const engine::Vec2 end = anywhere();
            const int moves = 1 + static_cast<int>(random_.below(24));
            note("drag " + at(p) + " to " + at(end) + " in " + std::to_string(moves));
            screens.touchBegan(0, p);
            for (int i = 1; i <= moves; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(moves);
                p = {p.x + (end.x - p.x) * t, p.y + (end.y - p.y) * t};
                screens.touchMoved(0, p);
                step(static_cast<int>(random_.below(3)));
                if (random_.oneIn(200)) {
                    note("background mid-drag");
                    screens.touchCancelled(0, p);
                    engine::notifyEnteredBackground();
                    return;
                }
            }
            screens.touchEnded(0, end);
            step(1);
        } else if (kind < 61) {
            // A second finger while the first is down: the phone delivers it, the hosts do not.
            const engine::Vec2 first = anywhere();
            const engine::Vec2 second = anywhere();
            note("two fingers " + at(first) + " and " + at(second));
            screens.touchBegan(0, first);
            screens.touchBegan(1, second);
            step(1);
            screens.touchEnded(1, second);
            screens.touchEnded(0, first);
            step(1);
        } else if (kind < 95) {
            const int frames = 1 + static_cast<int>(random_.below(60));
            note("wait " + std::to_string(frames) + " frames");
            step(frames);
        } else if (kind < 96) {
            // Long enough for a transition, the loading screen or a level's clock to run out;
            // rare, as these frames are most of the run's time.
            const int frames = 60 * (1 + static_cast<int>(random_.below(70)));
            note("wait " + std::to_string(frames) + " frames");
            step(frames);
        } else {
            note("background");
            engine::notifyEnteredBackground();
        }
    }

    void drawFrame() {
        note("draw");
        ASSERT_NE(engine::sdl::renderOffscreenFrame(), nullptr) << recentEvents();
    }

    testsupport::SeededRandom random_{0};
    std::uint64_t seed_ = 0;
    std::uint64_t events_ = 0;
    std::uint64_t eventNumber_ = 0;
    std::uint64_t sessionEventsLeft_ = 0;
    std::size_t sessions_ = 0;
    std::size_t baselineNodes_ = 0;
    std::size_t maxLiveNodes_ = 0;
    std::size_t heapAfterFirstSession_ = 0;
    std::size_t lastHeap_ = 0;
    std::set<std::string> visited_;
    std::deque<std::string> recent_;
};

TEST_F(Monkey, RandomTouchesThroughEveryScreenKeepNodesAndHeapBounded) {
    random_ = testsupport::SeededRandom(seed_);
    for (eventNumber_ = 0; eventNumber_ < events_; ++eventNumber_) {
        if (sessionEventsLeft_ == 0) {
            startSession();
            if (HasFatalFailure()) {
                return;
            }
        }
        --sessionEventsLeft_;
        randomEvent();
        ASSERT_LE(engine::Node::liveCount(), kMaxLiveNodes) << recentEvents();
        if (eventNumber_ % kDrawEvery == kDrawEvery - 1) {
            drawFrame();
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    // One more start checks what the last session left behind.
    sessionEventsLeft_ = 0;
    startSession();

    std::string screens;
    for (const std::string& name : visited_) {
        screens += " " + name;
    }
    RecordProperty("screens", screens);
    RecordProperty("sessions", static_cast<int>(sessions_));
    RecordProperty("max_live_nodes", static_cast<int>(maxLiveNodes_));
    std::printf("monkey: %" PRIu64
                " events, %zu sessions, most live nodes %zu, heap between sessions "
                "%zu KiB after the first, %zu KiB at the end; screens:%s\n",
                events_, sessions_, maxLiveNodes_, heapAfterFirstSession_ >> 10, lastHeap_ >> 10,
                screens.c_str());
    // The menus are reached by chance from start-up; the rest by the other ways in.
    for (const char* name : {"LoadingScreen", "HelloWorld", "LevelScreen"}) {
        EXPECT_EQ(visited_.count(name), 1u) << name << " never reached:" << screens;
    }
}

}  // namespace
}  // namespace game::testing
