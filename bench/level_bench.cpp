// A real level frame: level 3 after five finds, with three hint sparkles, ten score popups rising
// and the countdown ticking. The engine part (touch and scheduler pass, no drawing) with its heap
// allocations counted at the C allocator, so operator new and every C allocation both show; the
// drawing of that frame in software against the best direct SDL2 calls on the same pictures, and
// the labels rasterised while their texts stay the same; the game's switch from the level select
// into each level, frame by frame as the desktop draws it; and a whole scripted game in the
// headless host (start-up, the menus and one level to its game over) against the same simulated
// time on the idle main menu.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/support/alloc/allocations.h"
#include "bench/support/draw_comparison.h"
#include "bench/support/game/switch_frames.h"
#include "bench/support/goals.h"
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
#include "game/screens/level_screen.h"

namespace {

constexpr double kFrame = 1.0 / 60;
// The placeholder sparkles emit for 3 s and live 0.7 s: the frames measured lie between the
// moment they are full and the end of their emission. Score popups rise for 0.5 s: the frames
// measured are those of their rise, and the level is built again after them.
constexpr int kSparkleFillFrames = 50;
constexpr int kFramesPerBuild = 30;
constexpr int kPopups = 10;
constexpr int kDrawnFrames = 120;
constexpr double kEngineGoalMicros = 10.0;
constexpr double kDrawingGoalRatio = 1.05;
constexpr int kDrawingRepetitions = 9;
constexpr double kSwitchGoalRatio = 1.50;
constexpr double kFadeGoalRatio = 2.0;
constexpr int kSwitchRepetitions = 9;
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
    // Five finds (first row). Once every found-object effect has run out, three hints on
    // object 6, whose sparkles then fill up to their steady count; then ten misses across the
    // picture, whose ten popups rise in the frames measured.
    for (int i = 1; i <= game::kFirstRowObjects; ++i) {
        bench::tap(level->view().sceneObjects[static_cast<std::size_t>(i)]->position());
    }
    for (int f = 0; f < 180; ++f) {
        screens.stepFrame(kFrame);
    }
    for (int k = 0; k < 3; ++k) {
        bench::tap(level->view().hintButton->position());
    }
    for (int f = 0; f < kSparkleFillFrames; ++f) {
        screens.stepFrame(kFrame);
    }
    for (int i = 0; i < kPopups; ++i) {
        bench::tap({100.0f + 85.0f * static_cast<float>(i), i % 2 == 0 ? 480.0f : 520.0f});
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
    constexpr int kBuilds = 300;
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
    for (int f = 0; f < kDrawnFrames; ++f) {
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

// --- the switch into each level --------------------------------------------------------------

// Each level from its page of the level select, faded into as the game does; the figure is the
// worst frame from the tap to the end of the fade against a steady frame of what it draws.
struct LevelSwitches {
    std::vector<std::vector<bench::SwitchRatios>> byLevel;  // [level - 1][repetition]
};

bench::SwitchRatios switchInto(bench::DesktopFrames& frames, int level) {
    frames.show(game::LevelScreen::createScene());
    auto* select = dynamic_cast<game::LevelScreen*>(
        engine::ScreenManager::instance().runningScene()->children().front().get());
    if (select == nullptr) {
        return {};
    }
    if (level > 5) {
        select->level6method();
    }
    const engine::Vec2 at = select->view().thumbnails[static_cast<std::size_t>(level)]->position();
    constexpr int kSteady = 30;
    constexpr int kAfter = 40;
    constexpr int kSettle = 10;
    const std::vector<bench::SwitchFrame> timed = bench::timeSwitch(
        frames, [at] { bench::tap(at); }, kSteady, kAfter);
    return bench::judgeSwitch(timed, kSteady, kSettle);
}

LevelSwitches measureLevelSwitches() {
    auto& screens = engine::ScreenManager::instance();
    screens.reset();
    screens.setView(
        std::make_unique<engine::FixedSizeView>(engine::SizeF{kWidth, kHeight}, "bench"));
    // As in the desktop's window: pictures decode on the decoding worker as a scene is built.
    engine::Assets::instance().setDecodeOnUse(true);
    HINTS = 3;
    MUSIC = 1;
    LevelSwitches out;
    out.byLevel.resize(game::kLevelCount);
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        screens.runFirstScene(engine::Scene::create());
        std::vector<int> order(game::kLevelCount);
        std::iota(order.begin(), order.end(), 1);
        std::mt19937 shuffle(13);
        for (int rep = 0; rep < kSwitchRepetitions; ++rep) {
            std::shuffle(order.begin(), order.end(), shuffle);
            for (const int level : order) {
                out.byLevel[static_cast<std::size_t>(level - 1)].push_back(
                    switchInto(frames, level));
            }
        }
        screens.reset();
    }
    engine::Assets::instance().setDecodeOnUse(false);
    return out;
}

// Start-up, 10 s of loading, the main menu, the level select, level 3 left to run out (game over
// 0.5 s after 00:00) and Home back to the main menu. Against the same simulated time on the
// idle main menu: the reference script has one plain frame for each tap (a tap is one frame).
struct ScriptStep {
    const char* line;
    bool tap;
};
constexpr ScriptStep kWholeGame[] = {
    {"wait 11.5", false}, {"tap 506 256", true}, {"wait 1", false},   {"tap 772 447", true},
    {"wait 63", false},   {"tap 511 263", true}, {"wait 2.5", false},
};
constexpr int kWholeGamePairs = 15;
constexpr double kWholeGameGoalRatio = 1.30;

std::string headlessScript(bool played) {
    std::string script;
    for (const ScriptStep& step : kWholeGame) {
        script += played || !step.tap ? step.line : "frames 1";
        script += '\n';
    }
    return script + "quit\n";
}

// Seconds of wall time, or a negative value when the host did not run cleanly (or, for the
// played script, did not reach the game over).
double timeHeadless(bool played, std::string& lastLine) {
    const std::string command = std::string("'") + HO_BINARY_DIR + "/hidden-objects-headless'";
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen((command + " <<'EOF'\n" + headlessScript(played) + "EOF\n").c_str(), "r");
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || (played && !gameOver)) {
        return -1;
    }
    return std::chrono::duration<double>(end - start).count();
}

struct WholeGame {
    double ratio = -1;  // median over the pairs; negative when a run failed
    double played = 0;  // seconds, medians
    double idle = 0;
    std::string problem;
};

// Pairs of runs, the two one right after the other in random order, so that a slow moment of the
// machine (a disk flush, another program's burst) hits both runs of a pair alike.
WholeGame timeWholeGame() {
    std::mt19937 coin(41);
    std::vector<double> ratios;
    std::vector<double> played;
    std::vector<double> idle;
    WholeGame out;
    for (int pair = 0; pair < kWholeGamePairs; ++pair) {
        double seconds[2] = {0, 0};  // the idle main menu, the played game
        const bool playedFirst = (coin() & 1u) != 0;
        for (const bool p : {playedFirst, !playedFirst}) {
            std::string lastLine;
            double& s = seconds[p ? 1 : 0];
            s = timeHeadless(p, lastLine);
            if (s < 0) {
                out.problem = std::string(p ? "the played game" : "the idle main menu") +
                              " did not run cleanly (last line: " + lastLine + ")";
                return out;
            }
        }
        ratios.push_back(seconds[1] / seconds[0]);
        played.push_back(seconds[1]);
        idle.push_back(seconds[0]);
    }
    out.ratio = bench::median(ratios);
    out.played = bench::median(played);
    out.idle = bench::median(idle);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::Collector table;
    benchmark::RunSpecifiedBenchmarks(&table);
    bench::Goals goals;

    // The engine part runs as in the headless host: no text measurer, no renderer.
    const FrameFigures frame = measureFrames();
    std::printf("\nlevel frame, engine part (update + touch, ten popups rising): %.2f us\n",
                frame.micros);
    goals.below("level-engine-frame", frame.micros, kEngineGoalMicros, "%.2f", "us");
    goals.exactly("level-engine-allocations", frame.allocationsPerFrame, 0.0, "%.3f");

    if (!engine::sdl::initOffscreen()) {
        std::printf("drawing: no offscreen SDL renderer\n");
        goals.unmeasured("level-draw-vs-best-sdl", "no offscreen SDL renderer");
        return goals.report();
    }
    engine::sdl::installTextMeasurer();
    buildLevel();
    const bench::DrawingComparison drawing =
        bench::compareDrawing(table, "level_bench", kWidth, kHeight, kDrawingRepetitions);
    engine::ScreenManager::instance().reset();
    std::printf(
        "level frame drawing (%zu draw calls): %.3fx the best direct SDL calls, median of %d "
        "interleaved pairs\n",
        drawing.drawCalls, drawing.ratio, kDrawingRepetitions);
    goals.atMost("level-draw-vs-best-sdl", drawing.ratio, kDrawingGoalRatio, "%.3f");
    const long extraRasters = extraLabelRasterizations();
    goals.exactly("level-label-rasters", static_cast<double>(extraRasters), 0.0);

    const LevelSwitches switches = measureLevelSwitches();
    bench::reportSwitches(goals,
                          {"level-switch-frame", "level select -> each level, as the game fades",
                           "tap", "fade", "select", "level"},
                          switches.byLevel, kSwitchGoalRatio);
    bench::reportTransitionCost(goals, "fade-frame-vs-scene-frame",
                                "a frame of the fade through black against the steady frame of "
                                "the slower scene (medians of the repetitions)",
                                switches.byLevel, kFadeGoalRatio);
    engine::sdl::shutdown();

    const WholeGame game = timeWholeGame();
    if (game.ratio < 0) {
        std::printf("\nwhole game in the headless host: %s\n", game.problem.c_str());
        goals.unmeasured("whole-game-headless", "the headless host did not run cleanly");
        return goals.report();
    }
    std::printf(
        "\nwhole game in the headless host: %.4f s played, %.4f s on the idle main menu for the "
        "same simulated time (medians); median ratio of %d interleaved pairs %.3f\n",
        game.played, game.idle, kWholeGamePairs, game.ratio);
    goals.atMost("whole-game-headless", game.ratio, kWholeGameGoalRatio);
    return goals.report();
}
