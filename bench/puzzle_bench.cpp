// Puzzle benchmarks on the placeholder asset pack: a steady frame of the parts puzzle while a
// part is dragged, and of the level-complete panel while its stars grow. For each, the engine
// part of a frame (touch move and scheduler pass; goal under 10 us with no heap allocation,
// counted at the C allocator) and the drawing of that frame in software against the best direct
// SDL2 calls on the same pictures (goal: within 1.10x, the median ratio of interleaved
// repetitions). And the game's switch from each cleared level into its puzzle, frame by frame
// as the desktop draws it.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/support/alloc/allocations.h"
#include "bench/support/draw_comparison.h"
#include "bench/support/game/switch_frames.h"
#include "bench/support/goals.h"
#include "bench/support/stderr_log.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/particles/particles.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/scene_renderer.h"
#include "game/app/game_state.h"
#include "game/level/level_scene.h"
#include "game/puzzle/puzzle_scene.h"

namespace {

using namespace engine;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLevel = 6;  // the most parts
constexpr double kDt = 1.0 / 60.0;
constexpr int kRepetitions = 9;

ScreenManager& screens() {
    return ScreenManager::instance();
}

void frames(int n) {
    for (int i = 0; i < n; ++i) {
        screens().stepFrame(kDt);
    }
}

game::All_Puzzle_View* runningPuzzle() {
    Scene* scene = screens().runningScene();
    if (scene == nullptr || scene->childCount() == 0) {
        return nullptr;
    }
    return dynamic_cast<game::All_Puzzle_View*>(scene->children().front().get());
}

// The puzzle of level 6 with part 3 picked up and held down.
game::All_Puzzle_View* openPuzzleWithPartHeld() {
    screens().reset();
    screens().setView(std::make_unique<FixedSizeView>(SizeF{kWidth, kHeight}, "puzzle bench"));
    game::selectLevel(kLevel);
    screens().runFirstScene(game::All_Puzzle_View::createScene());
    game::All_Puzzle_View* puzzle = runningPuzzle();
    screens().touchBegan(1, puzzle->view().puzzleParts[3]->position());
    screens().touchMoved(1, {500, 400});
    frames(60);
    return puzzle;
}

// The same puzzle completed, its Next touched and the panel built: `intoStars` seconds later
// the stars are growing.
game::All_Puzzle_View* openPanel(double intoStars) {
    screens().reset();
    screens().setView(std::make_unique<FixedSizeView>(SizeF{kWidth, kHeight}, "puzzle bench"));
    game::selectLevel(kLevel);
    game::levelScore(kLevel) = 100;
    screens().runFirstScene(game::All_Puzzle_View::createScene());
    game::All_Puzzle_View* puzzle = runningPuzzle();
    for (int k = 1; k <= puzzle->partCount(); ++k) {
        const Vec2 from = puzzle->view().puzzleParts[static_cast<std::size_t>(k)]->position();
        const Vec2 to = puzzle->view().dropMarkers[static_cast<std::size_t>(k)]->position();
        screens().touchBegan(1, from);
        screens().touchMoved(1, to);
        screens().touchEnded(1, to);
    }
    const Vec2 next = puzzle->view().puzzleNextButton->position();
    screens().touchBegan(1, next);
    screens().touchEnded(1, next);
    while (puzzle->panel() == nullptr) {
        frames(1);
    }
    frames(static_cast<int>(intoStars * 60));
    return puzzle;
}

// --- engine part ------------------------------------------------------------------------------

void countAllocations(benchmark::State& state, std::uint64_t allocs) {
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

// The finger sweeps back and forth; each frame gets one move, as a touch screen delivers it.
void BM_PuzzleFrameWhileDragging(benchmark::State& state) {
    openPuzzleWithPartHeld();
    std::vector<Vec2> path;
    for (int i = 0; i < 120; ++i) {
        const float t = static_cast<float>(i < 60 ? i : 120 - i) / 60.0f;
        path.push_back({200 + 600 * t, 250 + 200 * t});
    }
    std::size_t step = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        screens().touchMoved(1, path[step]);
        screens().stepFrame(kDt);
        step = (step + 1) % path.size();
    }
    countAllocations(state, bench::allocationCount() - before);
    screens().reset();
}
BENCHMARK(BM_PuzzleFrameWhileDragging);

// Stars grow from 0.1 s to 3.8 s after the build; the panel is built again (untimed, its
// allocations not counted) before the last star has finished.
void BM_PanelFrameWhileStarsGrow(benchmark::State& state) {
    constexpr int kGrowingFrames = 200;
    openPanel(0.15);
    int left = kGrowingFrames;
    std::uint64_t untimed = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            const std::uint64_t start = bench::allocationCount();
            openPanel(0.15);
            left = kGrowingFrames;
            untimed += bench::allocationCount() - start;
            state.ResumeTiming();
        }
        screens().stepFrame(kDt);
        --left;
    }
    countAllocations(state, bench::allocationCount() - before - untimed);
    screens().reset();
}
BENCHMARK(BM_PanelFrameWhileStarsGrow);

// --- the switch from each cleared level into its puzzle ----------------------------------------

constexpr int kSwitchRepetitions = 9;
constexpr double kSwitchGoalRatio = 1.50;
constexpr double kCrossFadeGoalRatio = 2.5;

// Level `level` played to its tenth find; 2.5 s later its puzzle timer asks for the cross-fade
// into the puzzle, in one of the frames timed.
bench::SwitchRatios switchIntoPuzzle(bench::DesktopFrames& frames, int level) {
    game::selectLevel(level);
    frames.show(game::createLevelScene(level));
    auto* played =
        dynamic_cast<game::HiddenObjectLevel*>(screens().runningScene()->children().front().get());
    if (played == nullptr) {
        return {};
    }
    for (int i = 1; i <= game::kHiddenObjects; ++i) {
        const Vec2 at = played->view().sceneObjects[static_cast<std::size_t>(i)]->position();
        frames.frame([at] { bench::tap(at); });
    }
    constexpr int kSteady = 30;
    constexpr int kAfter = 40;
    constexpr int kSettle = 10;
    return bench::judgeSwitch(bench::timeSwitch(frames, nullptr, kSteady, kAfter), kSteady,
                              kSettle);
}

// Every level in turn, in a shuffled order each repetition; [level - 1][repetition].
std::vector<std::vector<bench::SwitchRatios>> measurePuzzleSwitches() {
    screens().reset();
    screens().setView(std::make_unique<FixedSizeView>(SizeF{kWidth, kHeight}, "puzzle bench"));
    // As in the desktop's window: pictures decode on the decoding worker as a scene is built.
    Assets::instance().setDecodeOnUse(true);
    HINTS = 3;
    MUSIC = 1;
    std::vector<std::vector<bench::SwitchRatios>> byLevel(game::kLevelCount);
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        screens().runFirstScene(engine::Scene::create());
        std::vector<int> order(game::kLevelCount);
        std::iota(order.begin(), order.end(), 1);
        std::mt19937 shuffle(29);
        for (int rep = 0; rep < kSwitchRepetitions; ++rep) {
            std::shuffle(order.begin(), order.end(), shuffle);
            for (const int level : order) {
                byLevel[static_cast<std::size_t>(level - 1)].push_back(
                    switchIntoPuzzle(frames, level));
            }
        }
        screens().reset();
    }
    Assets::instance().setDecodeOnUse(false);
    return byLevel;
}

}  // namespace

int main(int argc, char** /*argv*/) {
    if (argc > 1) {
        std::fprintf(stderr, "puzzle_bench takes no arguments\n");
        return 2;
    }
    bench::StderrLog log(LogPriority::Warning);
    setLogSink(&log);
    Assets::instance().setRoot(HO_ASSET_DIR);
    particles::install();
    if (!sdl::initOffscreen()) {
        return 1;
    }
    sdl::installTextMeasurer();

    bench::Collector collector;
    bench::Goals goals;
    bench::runMatching(collector, "puzzle_bench",
                       "^BM_(PuzzleFrameWhileDragging|PanelFrameWhileStarsGrow)$");
    for (const auto& [name, goal] : {std::pair{"BM_PuzzleFrameWhileDragging", "puzzle-engine"},
                                     std::pair{"BM_PanelFrameWhileStarsGrow", "panel-engine"}}) {
        const double micros = bench::median(collector.times[name]) / 1000.0;
        goals.below(std::string(goal) + "-frame", micros, 10.0, "%.2f", "us");
        goals.exactly(std::string(goal) + "-allocations", collector.allocs[name], 0.0, "%.2f");
    }

    struct Scene {
        const char* label;
        const char* goal;
        void (*open)();
    };
    const Scene scenes[] = {
        {"puzzle frame while a part is dragged", "puzzle-draw-vs-best-sdl",
         [] { openPuzzleWithPartHeld(); }},
        {"level-complete panel while its stars grow", "panel-draw-vs-best-sdl",
         [] { openPanel(1.5); }},
    };
    for (const Scene& s : scenes) {
        s.open();
        const bench::DrawingComparison drawing =
            bench::compareDrawing(collector, "puzzle_bench", kWidth, kHeight, kRepetitions);
        std::printf(
            "%s: %zu draw calls, %.3fx the best direct SDL calls (median of %d "
            "interleaved pairs)\n",
            s.label, drawing.drawCalls, drawing.ratio, kRepetitions);
        goals.atMost(s.goal, drawing.ratio, 1.10, "%.3f");
        screens().reset();
    }

    const std::vector<std::vector<bench::SwitchRatios>> switches = measurePuzzleSwitches();
    bench::reportSwitches(
        goals,
        {"puzzle-switch-frame", "each cleared level -> its puzzle, as the game cross-fades",
         "timer", "cross-fade", "level", "puzzle"},
        switches, kSwitchGoalRatio);
    bench::reportTransitionCost(goals, "crossfade-frame-vs-scene-frame",
                                "a cross-fade frame against the steady frame of the slower scene "
                                "(medians of the repetitions)",
                                switches, kCrossFadeGoalRatio);

    benchmark::Shutdown();
    sdl::shutdown();
    setLogSink(nullptr);
    return goals.report();
}
