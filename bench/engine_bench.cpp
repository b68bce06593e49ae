// Engine benchmarks: one frame of a busy scene (with a claimed touch), one touch through many
// listeners, and building and releasing a scene. Heap allocations are counted at malloc.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/alloc/allocations.h"
#include "bench/support/goals.h"
#include "bench/support/temp_folder.h"
#include "engine/core/actions.h"
#include "engine/core/assets.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/core/touch.h"

namespace {

namespace fs = std::filesystem;
// Resolved against the asset root, so main must write the file and set the root before a benchmark
// runs.
constexpr const char* kPicture = "tiny.png";

// The PNG signature and header chunk: all the engine reads for a picture's size.
void writeTinyPng(const fs::path& path) {
    // The 33 bytes are 8 of signature, 8 of length and type, 13 of header data and 4 of CRC. The
    // file stops there, with no pixel data, so it can give a size but never be decoded into a
    // picture.
    const std::array<unsigned char, 33> bytes = {
        0x89, 'P',  'N',  'G',  '\r', '\n', 0x1a, '\n',  // signature
        0,    0,    0,    13,   'I',  'H',  'D',  'R',   // chunk length and type
        0,    0,    0,    16,   0,    0,    0,    16,    // 16 x 16
        8,    6,    0,    0,    0,                       // 8-bit RGBA
        0x1f, 0xf3, 0xff, 0x61,                          // CRC of the chunk
    };
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A running scene of 200 sprites, 100 of them spinning for ever, 20 timers and 20 listeners.
void buildBusyScene(int& timerHits, bool listenersClaim) {
    auto& screens = engine::ScreenManager::instance();
    screens.reset();
    screens.setView(std::make_unique<engine::FixedSizeView>(engine::SizeF{1024, 768}, "bench"));
    engine::Scene* scene = engine::Scene::create();
    for (int i = 0; i < 200; ++i) {
        engine::Sprite* sprite = engine::Sprite::create(kPicture);
        // Twenty columns by ten rows: sprite 45 lands at (250, 140), and the last one, 199, at
        // (950, 630), still inside the view.
        sprite->setPosition(static_cast<float>(i % 20) * 50.0f, static_cast<float>(i / 20) * 70.0f);
        scene->addChild(sprite, i % 7);
        // Actions that repeat for ever keep the load of a frame the same however many iterations
        // the library asks for.
        if (i < 100) {
            sprite->runAction(
                engine::actions::repeatForever(engine::actions::rotateBy(1.0f, 90.0f)));
        }
        if (i < 20) {
            // The intervals run from 0.05 s for sprite 0 to 0.24 s for sprite 19, which spreads
            // the timers over different frames. The callback holds a reference to the caller's
            // counter, so the scene must be gone before that counter is.
            sprite->schedule(
                "tick", [&timerHits](float) { ++timerHits; },
                0.05f + 0.01f * static_cast<float>(i));
            auto listener = engine::TouchListener::create();
            // The answer ignores where the touch is. True lets a listener claim it; false makes
            // all twenty refuse, so the touch has to be offered to every one.
            listener->onTouchBegan = [listenersClaim](engine::Touch&, engine::TouchEvent&) {
                return listenersClaim;
            };
            listener->onTouchMoved = [](engine::Touch&, engine::TouchEvent&) {};
            listener->onTouchEnded = [](engine::Touch&, engine::TouchEvent&) {};
            engine::EventDispatcher::instance().addTouchListener(listener, sprite);
        }
    }
    screens.runFirstScene(scene);
    // Settle: the release pool, first action steps and every timer's first run are behind us.
    for (int i = 0; i < 120; ++i) {
        screens.stepFrame(screens.frameInterval());
    }
}

struct FrameFigures {
    double nanosPerFrame = 0.0;
    double allocsPerFrame = 0.0;
    bool measured = false;
};
// Filled by the benchmark and read by main for the goals. The library may call the benchmark
// several times with growing iteration counts; each call overwrites the figures, so those of the
// last one stay.
FrameFigures gFrame;

// A frame as a finger makes it: a touch a listener claims goes down, moves and lifts, then the
// frame steps.
void BM_FrameOfBusyScene(benchmark::State& state) {
    int timerHits = 0;
    buildBusyScene(timerHits, true);
    auto& screens = engine::ScreenManager::instance();
    const double dt = screens.frameInterval();
    // Counted from here, after the scene is built and settled, so that building it does not show
    // in the figure for a frame.
    const std::uint64_t allocsBefore = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        screens.touchBegan(0, {500.0f, 300.0f});
        screens.touchMoved(0, {510.0f, 305.0f});
        screens.touchEnded(0, {510.0f, 305.0f});
        screens.stepFrame(dt);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double frames = static_cast<double>(state.iterations());
    // Divided as doubles, so a rare allocation is not rounded away: 5 in 1,000 frames give 0.005,
    // not 0.
    gFrame.allocsPerFrame = static_cast<double>(bench::allocationCount() - allocsBefore) / frames;
    gFrame.nanosPerFrame =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
        frames;
    gFrame.measured = true;
    state.counters["allocs_per_frame"] = gFrame.allocsPerFrame;
    // A total since the scene was built, so it includes the runs during the 120 settling frames.
    state.counters["timer_runs"] = timerHits;
    // The timers refer to the local timerHits, so the scene is dropped before this function
    // returns.
    screens.reset();
}
BENCHMARK(BM_FrameOfBusyScene);

// No frame is stepped in the loop, so timers and spinning sprites cost nothing here and the time
// is that of passing on the touch. One iteration is a touch going down and lifting.
void BM_TouchThroughTwentyListeners(benchmark::State& state) {
    int timerHits = 0;
    buildBusyScene(timerHits, false);
    auto& screens = engine::ScreenManager::instance();
    const std::uint64_t allocsBefore = bench::allocationCount();
    for (auto _ : state) {
        screens.touchBegan(0, {500.0f, 300.0f});
        screens.touchEnded(0, {500.0f, 300.0f});
    }
    state.counters["allocs_per_touch"] =
        static_cast<double>(bench::allocationCount() - allocsBefore) /
        static_cast<double>(state.iterations());
    screens.reset();
}
BENCHMARK(BM_TouchThroughTwentyListeners);

void BM_BuildAndReleaseHundredNodes(benchmark::State& state) {
    auto& screens = engine::ScreenManager::instance();
    screens.reset();
    screens.setView(std::make_unique<engine::FixedSizeView>(engine::SizeF{1024, 768}, "bench"));
    const std::uint64_t allocsBefore = bench::allocationCount();
    for (auto _ : state) {
        // The scene and its 99 sprites make the hundred nodes. It is never run, so no screen holds
        // on to it.
        engine::Scene* scene = engine::Scene::create();
        for (int i = 0; i < 99; ++i) {
            engine::Sprite* sprite = engine::Sprite::create(kPicture);
            sprite->setPosition(static_cast<float>(i), static_cast<float>(i));
            scene->addChild(sprite, i % 3);
        }
        benchmark::DoNotOptimize(scene);
        // Draining inside the timed loop makes releasing part of the figure, and keeps the scenes
        // of earlier iterations from piling up.
        engine::ReleasePool::instance().drain();
    }
    state.counters["allocs_per_scene"] =
        static_cast<double>(bench::allocationCount() - allocsBefore) /
        static_cast<double>(state.iterations());
    screens.reset();
}
BENCHMARK(BM_BuildAndReleaseHundredNodes);

}  // namespace

int main(int argc, char** argv) {
    // Declared first so that the folder outlives the benchmarks that use the picture in it.
    const bench::TemporaryFolder folder("engine-bench-");
    if (folder.path().empty()) {
        std::fprintf(stderr, "engine_bench: cannot make a temporary asset folder\n");
        return 1;
    }
    writeTinyPng(folder.path() / kPicture);
    engine::Assets::instance().setRoot(folder.path().string());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench::Goals goals;
    // A command-line filter can leave the frame benchmark out. Its figures would then still be
    // zero and would pass both goals, hence the flag.
    if (gFrame.measured) {
        // Nanoseconds become microseconds: 15,000 ns count as 15.00 us against the limit of 20.
        goals.below("engine-frame", gFrame.nanosPerFrame / 1000.0, 20.0, "%.2f", "us");
        goals.exactly("engine-frame-allocations", gFrame.allocsPerFrame, 0.0, "%.2f");
    } else {
        goals.unmeasured("engine-frame", "BM_FrameOfBusyScene did not run");
    }
    return goals.report();
}
