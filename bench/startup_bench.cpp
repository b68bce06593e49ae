// Desktop start-up: time from starting the process to its first frame on screen, for the game's
// start-up sequence (the desktop host's, sound included; this program in its child mode) and for
// a minimal SDL window program (startup_minimal_window). Each repetition starts fresh processes;
// the figures are medians of interleaved repetitions.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/draw_comparison.h"
#include "bench/support/goals.h"
#include "bench/support/interleaved.h"
#include "bench/support/temp_folder.h"
#include "engine/core/application.h"
#include "engine/core/assets.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "engine/particles/particles.h"
#include "engine/sdl/audio_player.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/log_ad_bridge.h"
#include "engine/sdl/window_view.h"
#include "hosts/common/host_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kChildFlag = "--first-frame-child=";

long long nowNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The child's answer: nanoseconds from the parent's start mark to the first frame shown, and
// the video driver that showed it. Written to standard output, then the process ends at once.
[[noreturn]] void report(long long startedAt) {
    const long long elapsed = nowNanos() - startedAt;
    const char* driver = SDL_GetCurrentVideoDriver();
    std::printf("%lld %s\n", elapsed, driver != nullptr ? driver : "none");
    std::fflush(stdout);
    _exit(0);
}

// The desktop host's sequence up to its first presented frame, in the order of
// hosts/desktop/main.cpp (the audio device is opened after that frame).
[[noreturn]] void gameWindow(long long startedAt, const std::string& settingsFile) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0 ||
        !engine::sdl::initOffscreen()) {
        _exit(1);
    }
    static engine::sdl::MixerAudioPlayer audio;
    engine::setAudioPlayer(&audio);
    static engine::sdl::LogAdBridge ads;
    engine::setAdBridge(&ads);
    engine::sdl::installTextMeasurer();
    engine::particles::install();
    engine::Assets::instance().setRoot(HO_ASSET_DIR);
    engine::SettingsStore::instance().open(settingsFile, hosts::kApplicationName);
    engine::View::setFactory([](const std::string& title) -> std::unique_ptr<engine::View> {
        engine::sdl::WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        return engine::sdl::WindowView::open(title, options);
    });
    if (hosts::launchGame("startup_bench") == nullptr) {
        _exit(1);
    }
    auto& screens = engine::ScreenManager::instance();
    auto* view = dynamic_cast<engine::sdl::WindowView*>(screens.view());
    if (view == nullptr) {
        _exit(1);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
    screens.stepFrame(screens.frameInterval());
    if (!view->drawAndPresent()) {
        _exit(1);
    }
    report(startedAt);
}

std::string gSelf;
std::string gMinimal;
fs::path gFolder;
std::map<std::string, std::string> gDrivers;
bool gChildFailed = false;

// Starts one child and waits for its answer; seconds to its first frame, negative on failure.
double launch(const std::string& mode, std::string& driver) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1.0;
    }
    const std::string started = std::to_string(nowNanos());
    const std::string flag = kChildFlag + mode;
    const std::string settings = (gFolder / "settings.txt").string();
    // The minimal program is a separate executable that links SDL alone.
    const std::string program = mode == "game" ? gSelf : gMinimal;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        if (std::FILE* quiet = std::freopen("/dev/null", "w", stderr); quiet == nullptr) {
            _exit(1);
        }
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl(program.c_str(), program.c_str(), flag.c_str(), started.c_str(), settings.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string answer;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long nanos = 0;
    char name[64] = {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(answer.c_str(), "%lld %63s", &nanos, name) != 2) {
        return -1.0;
    }
    driver = name;
    return static_cast<double>(nanos) / 1e9;
}

// One pair a repetition, the two programs started one right after the other (which first
// alternates), so that the machine's drift hits both alike; the figure is the median ratio.
std::vector<double> gRatios;
std::vector<double> gGameMs;
std::vector<double> gMinimalMs;

void BM_GameAgainstMinimalWindow(benchmark::State& state) {
    for (auto _ : state) {
        const bool gameFirst = gRatios.size() % 2 == 0;
        std::string driver;
        double seconds[2] = {0.0, 0.0};  // game, minimal
        for (const int which : {gameFirst ? 0 : 1, gameFirst ? 1 : 0}) {
            seconds[which] = launch(which == 0 ? "game" : "minimal", driver);
            if (seconds[which] < 0.0) {
                gChildFailed = true;
                state.SkipWithError("a child did not show a frame");
                return;
            }
            gDrivers[which == 0 ? "game" : "minimal"] = driver;
        }
        gRatios.push_back(seconds[0] / seconds[1]);
        gGameMs.push_back(seconds[0] * 1e3);
        gMinimalMs.push_back(seconds[1] * 1e3);
        state.SetIterationTime(seconds[0]);
        state.counters["minimal_ms"] = seconds[1] * 1e3;
        state.counters["ratio"] = seconds[0] / seconds[1];
    }
}
BENCHMARK(BM_GameAgainstMinimalWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]).rfind(kChildFlag, 0) == 0) {
        gameWindow(std::atoll(argv[2]), argv[3]);
    }
    gSelf = fs::canonical("/proc/self/exe").string();
    gMinimal = (fs::path(gSelf).parent_path() / "startup_minimal_window").string();
    const bench::TemporaryFolder folder("startup-bench-");
    if (folder.path().empty()) {
        std::fprintf(stderr, "startup_bench: cannot make a temporary folder\n");
        return 1;
    }
    gFolder = folder.path();

    if (!bench::initializeInterleaved(argc, argv, 31)) {
        return 1;
    }
    bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bench::Goals goals;
    if (gChildFailed || gRatios.empty()) {
        goals.unmeasured("startup-first-frame", "a child program showed no frame");
    } else {
        std::printf(
            "\nfirst frame on screen (video driver %s): game %.1f ms, minimal SDL window %.1f ms "
            "(medians of %zu pairs)\n",
            gDrivers["game"].c_str(), bench::median(gGameMs), bench::median(gMinimalMs),
            gRatios.size());
        goals.atMost("startup-first-frame", bench::median(gRatios), 1.25);
    }
    return goals.report();
}
