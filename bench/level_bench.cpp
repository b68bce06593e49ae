// A real level frame: level 3 after five finds, with three hint sparkles, ten score popups and
// the countdown ticking. The engine part (touch and scheduler pass, no drawing) with its heap
// allocations counted at the C allocator, so operator new and every C allocation both show; the
// drawing of that frame in software against the same pictures drawn by direct SDL2 calls, and the
// labels rasterised while their texts stay the same; and a whole scripted game in the headless
// host: start-up, the menus and one level to its game over.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "bench/support/alloc/allocations.h"
#include "bench/support/draw_comparison.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/particles/particles.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/scene_renderer.h"
#include "game/app/game_state.h"
#include "game/level/level_scene.h"

namespace {

constexpr double kFrame = 1.0 / 60;
// The placeholder sparkles emit for 3 s and live 0.7 s: the frames measured lie between the
// moment they are full and the end of their emission, and the level is built again after them.
constexpr int kSparkleFillFrames = 50;
constexpr int kFramesPerBuild = 120;
constexpr double kEngineGoalMicros = 10.0;
constexpr double kWholeGameGoalSeconds = 0.05;
constexpr double kDrawingGoalRatio = 1.10;
constexpr int kDrawingRepetitions = 9;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct SilentAudio final : engine::AudioPlayer {
    void playBackgroundMusic(const std::string&, bool) override {}
    void setBackgroundMusicVolume(float) override {}
    float backgroundMusicVolume() const override { return 1.0f; }
    unsigned playEffect(const std::string&, bool, float, float, float) override { return 0; }
    void setEffectsVolume(float) override {}
    float effectsVolume() const override { return 1.0f; }
};
struct SilentLog final : engine::LogSink {
    void write(engine::LogPriority, std::string_view, std::string_view) override {}
};

SilentAudio gAudio;
SilentLog gLog;

void tap(engine::Vec2 p) {
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, p);
    screens.touchEnded(1, p);
}

// Level 3 running as the first scene, in the state the frame is measured in.
game::Level_3* buildLevel() {
    auto& screens = engine::ScreenManager::instance();
    screens.reset();
    screens.setView(
        std::make_unique<engine::FixedSizeView>(engine::SizeF{kWidth, kHeight}, "bench"));
    engine::Assets::instance().setRoot(HO_ASSET_DIR);
    engine::particles::install();
    engine::setAudioPlayer(&gAudio);
    engine::setLogSink(&gLog);
    HINTS = 3;
    MUSIC = 1;
    auto* scene = game::Level_3::createScene();
    screens.runFirstScene(scene);
    auto* level = dynamic_cast<game::Level_3*>(scene->children().front().get());
    // Five finds (first row), five misses: ten popups. Once every found-object effect has run
    // out, three hints on object 6, whose sparkles then fill up to their steady count.
    for (int i = 1; i <= game::kFirstRowObjects; ++i) {
        tap(level->view().sceneObjects[static_cast<std::size_t>(i)]->position());
        tap({900, 500});
    }
    for (int f = 0; f < 180; ++f) {
        screens.stepFrame(kFrame);
    }
    for (int k = 0; k < 3; ++k) {
        tap(level->view().hintButton->position());
    }
    for (int f = 0; f < kSparkleFillFrames; ++f) {
        screens.stepFrame(kFrame);
    }
    return level;
}

// One frame: a touch through the level's listeners (outside the play area, so unclaimed and
// free of game effects), then the scheduler pass.
void levelFrame(game::Level_3& level) {
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, {500, 700});
    screens.touchMoved(1, {501, 700});
    screens.touchEnded(1, {501, 700});
    screens.stepFrame(kFrame);
    // Keep the clock from running out: the countdown goes on ticking.
    if (level.view().timeLeft < 5) {
        level.setTimeLeft(game::kLevelSeconds);
    }
}

void BM_LevelFrame(benchmark::State& state) {
    game::Level_3* level = buildLevel();
    int frames = 0;
    for (auto _ : state) {
        if (++frames == kFramesPerBuild) {
            state.PauseTiming();
            level = buildLevel();
            frames = 0;
            state.ResumeTiming();
        }
        levelFrame(*level);
    }
    engine::ScreenManager::instance().reset();
}
BENCHMARK(BM_LevelFrame);

struct FrameFigures {
    double micros = 0;
    double allocationsPerFrame = 0;
};

FrameFigures measureFrames() {
    constexpr int kBuilds = 100;
    std::uint64_t allocations = 0;
    double micros = 0;
    for (int b = 0; b < kBuilds; ++b) {
        game::Level_3* level = buildLevel();
        const std::uint64_t before = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFramesPerBuild; ++f) {
            levelFrame(*level);
        }
        const auto end = std::chrono::steady_clock::now();
        allocations += bench::allocationCount() - before;
        micros += std::chrono::duration<double, std::micro>(end - start).count();
    }
    engine::ScreenManager::instance().reset();
    constexpr double frames = kBuilds * kFramesPerBuild;
    return {micros / frames, static_cast<double>(allocations) / frames};
}

// Frames stepped and drawn: the countdown label changes once a second and the hint-count label is
// set to the same text every frame. Returns the rasterisations beyond one per real text change.
long extraLabelRasterizations() {
    game::Level_3* level = buildLevel();
    bench::SoftwareTarget target(kWidth, kHeight);
    auto drawer = std::make_unique<engine::sdl::SceneRenderer>(target.renderer.get());
    drawer->drawFrame();
    const std::uint64_t rastersBefore = drawer->labelRasterizations();
    const std::uint64_t timeBefore = level->view().timeLabel->revision();
    const std::uint64_t scoreBefore = level->view().scoreLabel->revision();
    const std::uint64_t hintsBefore = level->view().hintCountLabel->revision();
    for (int f = 0; f < kFramesPerBuild; ++f) {
        levelFrame(*level);
        drawer->drawFrame();
    }
    const std::uint64_t changes = (level->view().timeLabel->revision() - timeBefore) +
                                  (level->view().scoreLabel->revision() - scoreBefore) +
                                  (level->view().hintCountLabel->revision() - hintsBefore);
    const auto extra = static_cast<long>(drawer->labelRasterizations() - rastersBefore) -
                       static_cast<long>(changes);
    drawer.reset();
    target.renderer.reset();
    engine::ScreenManager::instance().reset();
    return extra;
}

// Start-up, 10 s of loading, the main menu, the level select, level 3 left to run out (game over
// 0.5 s after 00:00) and Home back to the main menu.
constexpr const char* kWholeGameScript =
    "wait 11.5\n"
    "tap 506 256\n"
    "wait 1\n"
    "tap 772 447\n"
    "wait 63\n"
    "tap 511 263\n"
    "wait 2.5\n"
    "quit\n";

// Seconds of wall time, or a negative value when the host did not run cleanly.
double timeWholeGame(std::string& lastLine) {
    const std::string command = std::string("'") + HO_BINARY_DIR + "/hidden-objects-headless'";
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen((command + " <<'EOF'\n" + kWholeGameScript + "EOF\n").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char line[512];
    bool gameOver = false;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        gameOver = gameOver || std::string(line).find(" log gameover") != std::string::npos;
        lastLine = line;
    }
    const int status = pclose(pipe);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !gameOver) {
        return -1;
    }
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The engine part runs as in the headless host: no text measurer, no renderer.
    const FrameFigures frame = measureFrames();
    std::printf("level frame (update + touch): %.2f us (goal < %.0f us) %s\n", frame.micros,
                kEngineGoalMicros, frame.micros < kEngineGoalMicros ? "ok" : "OVER THE GOAL");
    std::printf("heap allocations per level frame: %.3f (goal 0) %s\n", frame.allocationsPerFrame,
                frame.allocationsPerFrame == 0 ? "ok" : "OVER THE GOAL");

    if (!engine::sdl::initOffscreen()) {
        std::printf("drawing: no offscreen SDL renderer\n");
        return 1;
    }
    engine::sdl::installTextMeasurer();
    buildLevel();
    bench::Collector collector;
    const bench::DrawingComparison drawing =
        bench::compareDrawing(collector, "level_bench", kWidth, kHeight, kDrawingRepetitions);
    engine::ScreenManager::instance().reset();
    const long extraRasters = extraLabelRasterizations();
    engine::sdl::shutdown();
    std::printf(
        "level frame drawing (%zu draw calls): %.3fx direct SDL, median of %d interleaved "
        "pairs (goal %.2fx) %s\n",
        drawing.drawCalls, drawing.ratio, kDrawingRepetitions, kDrawingGoalRatio,
        drawing.ratio <= kDrawingGoalRatio ? "ok" : "OVER THE GOAL");
    std::printf(
        "labels rasterised again without a text change over %d drawn frames: %ld (goal 0) "
        "%s\n",
        kFramesPerBuild, extraRasters, extraRasters == 0 ? "ok" : "OVER THE GOAL");

    // The median of five runs: one run is at the mercy of the machine's other work.
    double runs[5];
    std::string lastLine;
    for (double& run : runs) {
        run = timeWholeGame(lastLine);
        if (run < 0) {
            std::printf("whole game in the headless host: did not run to its game over (%s)\n",
                        lastLine.c_str());
            return 1;
        }
    }
    std::sort(std::begin(runs), std::end(runs));
    std::printf(
        "whole game (menus + one 60 s level to game over) in the headless host: %.4f s "
        "wall (goal < %.2f s) %s\n",
        runs[2], kWholeGameGoalSeconds, runs[2] < kWholeGameGoalSeconds ? "ok" : "OVER THE GOAL");
    return 0;
}
