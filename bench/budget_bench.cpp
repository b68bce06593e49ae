// What hostile files cost a frame: the main menu with an 8192 x 8192 wheel, and level 1 after 30
// hint taps with an endless particle file of 2000 particles of 700 points, each against the same
// screen on the placeholder pack. Frames are made as the desktop host makes them (touch input, the
// frame step, drawing in software into a window-sized target) and paced as it paces them, at most
// 60 a second; the figure is how many frames a second of that presents with the pack's file over
// how many with the hostile one, the median of interleaved repetitions in random order.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/draw_comparison.h"
#include "bench/support/game/switch_frames.h"
#include "bench/support/goals.h"
#include "bench/support/stderr_log.h"
#include "bench/support/temp_folder.h"
#include "engine/core/assets.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/sprite.h"
#include "engine/particles/particles.h"
#include "engine/sdl/backend.h"
#include "game/app/game_state.h"
#include "game/level/level_scene.h"
#include "game/screens/hello_world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr double kFrame = 1.0 / 60.0;
constexpr double kWindowSeconds = 1.0;
constexpr int kRepetitions = 7;
constexpr int kHintTaps = 30;
constexpr int kFramesBetweenTaps = 10;
// Frames presented with the pack's file over frames with the hostile one: at most 1 / 0.9 for
// the menu (90 % of the frames) and 1 / 0.8 for the level (80 %).
constexpr double kMenuGoal = 1.0 / 0.9;
constexpr double kHintGoal = 1.0 / 0.8;

constexpr const char* kHintFile = "Untitled 1.plist";  // level 1's hint sparkle

struct SilentAudio final : engine::AudioPlayer {
    void playBackgroundMusic(const std::string&, bool) override {}
    void setBackgroundMusicVolume(float) override {}
    float backgroundMusicVolume() const override { return 1.0f; }
    unsigned playEffect(const std::string&, bool, float, float, float) override { return 0; }
    void setEffectsVolume(float) override {}
    float effectsVolume() const override { return 1.0f; }
};

SilentAudio gAudio;
bench::StderrLog gLog(engine::LogPriority::Warning);

// A wheel of 8192 x 8192: a disc of spokes on a transparent ground, as the pack's is.
bool writeBigWheel(const fs::path& path) {
    constexpr int kSide = 8192;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kSide) * kSide * 4);
    const double centre = kSide / 2.0;
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * kSide * 4;
        for (int x = 0; x < kSide; ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = y + 0.5 - centre;
            const bool inside = dx * dx + dy * dy < centre * centre;
            const bool spoke = ((x / 512) + (y / 512)) % 2 == 0;
            std::uint8_t* p = row + 4 * x;
            p[0] = spoke ? 200 : 120;
            p[1] = spoke ? 150 : 80;
            p[2] = 40;
            p[3] = inside ? 255 : 0;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Endless: 2000 particles of 700 points, spread over the screen.
bool writeEndlessHint(const fs::path& path) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
           "<key>maxParticles</key><integer>2000</integer>\n"
           "<key>duration</key><real>-1</real>\n"
           "<key>particleLifespan</key><real>2</real>\n"
           "<key>angle</key><real>90</real><key>angleVariance</key><real>180</real>\n"
           "<key>speed</key><real>40</real>\n"
           "<key>startColorAlpha</key><real>0.3</real>\n"
           "<key>finishColorAlpha</key><real>0.3</real>\n"
           "<key>startParticleSize</key><real>700</real>\n"
           "<key>finishParticleSize</key><real>700</real>\n"
           "<key>sourcePositionVariancex</key><real>300</real>\n"
           "<key>sourcePositionVariancey</key><real>200</real>\n"
           "<key>blendAdditive</key><true/>\n"
           "</dict></plist>\n";
    return static_cast<bool>(out);
}

// A copy of the pack (links to its files) with `swapped` written by `write`.
bool packWith(const fs::path& folder, const std::string& swapped,
              const std::function<bool(const fs::path&)>& write) {
    std::error_code error;
    fs::create_directories(folder, error);
    for (const auto& entry : fs::directory_iterator(HO_ASSET_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name != swapped) {
            fs::create_symlink(entry.path(), folder / name, error);
            if (error) {
                return false;
            }
        }
    }
    return !error && write(folder / swapped);
}

// A fresh engine on `assets`, drawing as the desktop's window does.
void startOn(const std::string& assets) {
    auto& screens = engine::ScreenManager::instance();
    screens.reset();
    screens.setView(
        std::make_unique<engine::FixedSizeView>(engine::SizeF{kWidth, kHeight}, "bench"));
    engine::Assets::instance().setRoot(assets);
    engine::Assets::instance().setDecodeOnUse(true);
    engine::particles::install();
    engine::setAudioPlayer(&gAudio);
    engine::setLogSink(&gLog);
    HINTS = kHintTaps + 10;
    MUSIC = 1;
}

// Frames made and shown for `seconds` of wall time, paced as the desktop host paces them: the
// next frame is due one interval after the last one was due; a frame late by more than a quarter
// of a second starts the count again from now.
int presentedFrames(bench::DesktopFrames& frames, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = start;
    int presented = 0;
    while (Clock::now() < end) {
        frames.frame();
        ++presented;
        next += interval;
        const auto now = Clock::now();
        if (now < next) {
            std::this_thread::sleep_until(std::min(next, end));
        } else if (now - next > std::chrono::milliseconds(250)) {
            next = now;
        }
    }
    return presented;
}

// The main menu as the game shows it, its pictures decoded and in textures.
int menuFrames(const std::string& assets) {
    startOn(assets);
    int presented = 0;
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        engine::ScreenManager::instance().runFirstScene(game::HelloWorld::createScene());
        engine::Assets::instance().finishDecoding();
        for (int i = 0; i < 10; ++i) {
            frames.frame();
        }
        presented = presentedFrames(frames, kWindowSeconds);
        engine::ScreenManager::instance().reset();
    }
    return presented;
}

void tap(engine::Vec2 p) {
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, p);
    screens.touchEnded(1, p);
}

// Level 1 right after 30 hint taps a sixth of a second apart (the frames between them stepped,
// not drawn: only the frames after the taps are measured).
int hintFrames(const std::string& assets) {
    startOn(assets);
    int presented = 0;
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        auto& screens = engine::ScreenManager::instance();
        auto* scene = game::Level_1::createScene();
        screens.runFirstScene(scene);
        engine::Assets::instance().finishDecoding();
        auto* level = dynamic_cast<game::Level_1*>(scene->children().front().get());
        if (level == nullptr) {
            screens.reset();
            return 0;
        }
        for (int t = 0; t < kHintTaps; ++t) {
            tap(level->view().hintButton->position());
            for (int f = 0; f < kFramesBetweenTaps; ++f) {
                screens.stepFrame(kFrame);
            }
        }
        frames.frame();
        presented = presentedFrames(frames, kWindowSeconds);
        screens.reset();
    }
    return presented;
}

struct Comparison {
    std::vector<double> ratios;  // pack over hostile, one per repetition
    std::vector<int> packFrames;
    std::vector<int> hostileFrames;
};

// Each repetition measures both folders, in random order.
Comparison compare(const std::function<int(const std::string&)>& measure,
                   const std::string& hostile, std::mt19937& random) {
    Comparison c;
    for (int rep = 0; rep < kRepetitions; ++rep) {
        int pack = 0;
        int bad = 0;
        if (random() % 2 == 0) {
            pack = measure(HO_ASSET_DIR);
            bad = measure(hostile);
        } else {
            bad = measure(hostile);
            pack = measure(HO_ASSET_DIR);
        }
        c.packFrames.push_back(pack);
        c.hostileFrames.push_back(bad);
        c.ratios.push_back(bad > 0 ? static_cast<double>(pack) / bad : 1e9);
    }
    return c;
}

void report(bench::Goals& goals, const char* name, const char* what, const Comparison& c,
            double limit) {
    std::vector<double> pack(c.packFrames.begin(), c.packFrames.end());
    std::vector<double> bad(c.hostileFrames.begin(), c.hostileFrames.end());
    std::printf("%s: %.0f frames in %.0f s with the pack's file, %.0f with %s (medians of %d)\n",
                name, bench::median(pack), kWindowSeconds, bench::median(bad), what, kRepetitions);
    goals.atMost(name, bench::median(c.ratios), limit);
}

// One drawn frame of each screen, for the table.
void BM_MenuFrame(benchmark::State& state, const std::string& assets) {
    startOn(assets);
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        engine::ScreenManager::instance().runFirstScene(game::HelloWorld::createScene());
        engine::Assets::instance().finishDecoding();
        for (auto _ : state) {
            frames.frame();
        }
        engine::ScreenManager::instance().reset();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::Goals goals;
    if (!engine::sdl::initOffscreen()) {
        goals.unmeasured("menu-big-wheel-frames", "no offscreen SDL renderer");
        goals.unmeasured("level-endless-hints-frames", "no offscreen SDL renderer");
        return goals.report();
    }
    engine::sdl::installTextMeasurer();
    bench::TemporaryFolder temp("budget_bench");
    const fs::path wheel = temp.path() / "big-wheel";
    const fs::path hints = temp.path() / "endless-hints";
    if (temp.path().empty() || !packWith(wheel, "Wheel.png", writeBigWheel) ||
        !packWith(hints, kHintFile, writeEndlessHint)) {
        goals.unmeasured("menu-big-wheel-frames", "cannot write the hostile asset folders");
        goals.unmeasured("level-endless-hints-frames", "cannot write the hostile asset folders");
        return goals.report();
    }
    benchmark::RegisterBenchmark("BM_MenuFrame/pack", BM_MenuFrame, std::string(HO_ASSET_DIR))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MenuFrame/big_wheel", BM_MenuFrame, wheel.string())
        ->Unit(benchmark::kMillisecond);
    bench::Collector table;
    benchmark::RunSpecifiedBenchmarks(&table);

    std::mt19937 random(7);
    report(goals, "menu-big-wheel-frames", "an 8192 x 8192 Wheel.png",
           compare(menuFrames, wheel.string(), random), kMenuGoal);
    report(goals, "level-endless-hints-frames", "an endless 2000 x 700-point hint file",
           compare(hintFrames, hints.string(), random), kHintGoal);
    engine::sdl::shutdown();
    return goals.report();
}
