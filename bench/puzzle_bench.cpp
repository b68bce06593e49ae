// Puzzle benchmarks on the placeholder asset pack: a steady frame of the parts puzzle while a
// part is dragged, and of the level-complete panel while its stars grow. For each, the engine
// part of a frame (touch move and scheduler pass; goal under 10 us with no heap allocation) and
// the drawing of that frame in software against the same pictures drawn by direct SDL2 calls
// (goal: within 1.10x, the median ratio of interleaved repetitions).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/support/draw_comparison.h"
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
#include "game/puzzle/puzzle_scene.h"

// --- counting allocator: every other form of operator new ends in this one ----------------------

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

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
    screens().touchBegan(1, puzzle->puzzleParts[3]->position());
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
        const Vec2 from = puzzle->puzzleParts[static_cast<std::size_t>(k)]->position();
        const Vec2 to = puzzle->dropMarkers[static_cast<std::size_t>(k)]->position();
        screens().touchBegan(1, from);
        screens().touchMoved(1, to);
        screens().touchEnded(1, to);
    }
    const Vec2 next = puzzle->puzzleNextButton->position();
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
    const std::uint64_t before = gAllocations.load();
    for (auto _ : state) {
        screens().touchMoved(1, path[step]);
        screens().stepFrame(kDt);
        step = (step + 1) % path.size();
    }
    countAllocations(state, gAllocations.load() - before);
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
    const std::uint64_t before = gAllocations.load();
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            const std::uint64_t start = gAllocations.load();
            openPanel(0.15);
            left = kGrowingFrames;
            untimed += gAllocations.load() - start;
            state.ResumeTiming();
        }
        screens().stepFrame(kDt);
        --left;
    }
    countAllocations(state, gAllocations.load() - before - untimed);
    screens().reset();
}
BENCHMARK(BM_PanelFrameWhileStarsGrow);

// --- drawing ----------------------------------------------------------------------------------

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
    bench::runMatching(collector, "puzzle_bench",
                       "^BM_(PuzzleFrameWhileDragging|PanelFrameWhileStarsGrow)$");
    std::vector<std::string> lines;
    for (const auto& [name, label] :
         {std::pair{"BM_PuzzleFrameWhileDragging", "puzzle frame while a part is dragged"},
          std::pair{"BM_PanelFrameWhileStarsGrow", "level-complete panel while its stars grow"}}) {
        const double micros = bench::median(collector.times[name]) / 1000.0;
        const double allocs = collector.allocs[name];
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: engine part %.2f us/frame (goal under 10 us)%s, %.2f heap allocations "
                      "per frame (goal 0)%s",
                      label, micros, micros < 10.0 ? "" : "  MISSED", allocs,
                      allocs == 0.0 ? "" : "  MISSED");
        lines.emplace_back(line);
    }

    struct Scene {
        const char* label;
        void (*open)();
    };
    const Scene scenes[] = {
        {"puzzle frame while a part is dragged", [] { openPuzzleWithPartHeld(); }},
        {"level-complete panel while its stars grow", [] { openPanel(1.5); }},
    };
    for (const Scene& s : scenes) {
        s.open();
        const bench::DrawingComparison drawing =
            bench::compareDrawing(collector, "puzzle_bench", kWidth, kHeight, kRepetitions);
        std::printf("\n%s: %zu draw calls\n", s.label, drawing.drawCalls);
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: drawing %.3fx direct SDL, median of %d interleaved pairs (goal 1.10x)%s",
                      s.label, drawing.ratio, kRepetitions,
                      drawing.ratio <= 1.10 ? "" : "  MISSED");
        lines.emplace_back(line);
        screens().reset();
    }

    std::printf("\n");
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    benchmark::Shutdown();
    sdl::shutdown();
    setLogSink(nullptr);
    return 0;
}
