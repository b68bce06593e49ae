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
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <utility>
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
#include "engine/particles/gravity_emitter.h"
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

// The pack's hint sparkle padded with unknown keys to just under the 8 MiB a particle file may
// have: every value is read, checked and skipped.
bool writeLongHint(const fs::path& path) {
    std::ifstream in(fs::path(HO_ASSET_DIR) / kHintFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind("</dict>");
    if (end == std::string::npos) {
        return false;
    }
    std::string padding;
    const std::size_t room = engine::particles::kMaxParticleFileBytes - text.size() - 64;
    for (int i = 0; padding.size() < room; ++i) {
        padding += "<key>pad" + std::to_string(i) + "</key><integer>1</integer>\n";
    }
    text.insert(end, padding);
    std::ofstream out(path);
    out << text;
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
    engine::setAudioPlayer(nullptr);  // the engine's own silent player
    engine::setLogSink(&gLog);
    HINTS = kHintTaps + 10;
    MUSIC = 1;
}

struct Paced {
    int frames = 0;
    double frameMs = 0.0;  // the median frame's work, without the wait
};

// Frames made and shown for `seconds` of wall time, paced as the desktop host paces them: the
// next frame is due one interval after the last one was due; a frame late by more than a quarter
// of a second starts the count again from now.
Paced presentedFrames(bench::DesktopFrames& frames, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = start;
    std::vector<double> work;
    while (Clock::now() < end) {
        work.push_back(frames.frame() * 1e3);
        next += interval;
        const auto now = Clock::now();
        if (now < next) {
            std::this_thread::sleep_until(std::min(next, end));
        } else if (now - next > std::chrono::milliseconds(250)) {
            next = now;
        }
    }
    return {static_cast<int>(work.size()), bench::median(work)};
}

// The main menu as the game shows it, its pictures decoded and in textures; `wheelSide`, when
// given, draws the menu's wheel at that size whatever its picture's.
Paced menuFrames(const std::string& assets, float wheelSide = 0.0f) {
    startOn(assets);
    Paced paced;
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        auto* scene = game::HelloWorld::createScene();
        engine::ScreenManager::instance().runFirstScene(scene);
        engine::Assets::instance().finishDecoding();
        auto* menu = dynamic_cast<game::HelloWorld*>(scene->children().front().get());
        if (menu != nullptr && wheelSide > 0.0f) {
            menu->bigWheel->setScale(wheelSide / menu->bigWheel->contentSize().width);
        }
        for (int i = 0; i < 10; ++i) {
            frames.frame();
        }
        paced = presentedFrames(frames, kWindowSeconds);
        engine::ScreenManager::instance().reset();
    }
    return paced;
}

// Level 1 on `assets`, running; nullptr if it is not what was made.
game::Level_1* startLevel1() {
    auto* scene = game::Level_1::createScene();
    engine::ScreenManager::instance().runFirstScene(scene);
    engine::Assets::instance().finishDecoding();
    return dynamic_cast<game::Level_1*>(scene->children().front().get());
}

// `taps` hint taps a sixth of a second apart, the frames between them stepped (not drawn).
void tapHints(game::Level_1& level, int taps) {
    for (int t = 0; t < taps; ++t) {
        bench::tap(level.view().hintButton->position());
        for (int f = 0; f < kFramesBetweenTaps; ++f) {
            engine::ScreenManager::instance().stepFrame(kFrame);
        }
    }
}

// Level 1 right after 30 hint taps: only the frames after the taps are measured.
Paced hintFrames(const std::string& assets) {
    startOn(assets);
    Paced paced;
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        if (game::Level_1* level = startLevel1()) {
            tapHints(*level, kHintTaps);
            frames.frame();
            paced = presentedFrames(frames, kWindowSeconds);
        }
        engine::ScreenManager::instance().reset();
    }
    return paced;
}

// Seconds of wall time of 40 hint taps (and the frames between them), without drawing.
double hintTapSeconds(const std::string& assets) {
    startOn(assets);
    engine::Assets::instance().setDecodeOnUse(false);
    double seconds = 0.0;
    if (game::Level_1* level = startLevel1()) {
        const auto start = std::chrono::steady_clock::now();
        tapHints(*level, 40);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    engine::ScreenManager::instance().reset();
    return seconds;
}

struct Variant {
    Variant(const char* label, std::function<Paced()> run) : what(label), measure(std::move(run)) {}
    const char* what;
    std::function<Paced()> measure;
    std::vector<double> frames;
    std::vector<double> frameMs;
    std::vector<double> ratios;  // the first variant's frames over this one's, per repetition
};

// Each repetition measures every variant once, in random order.
void compare(std::vector<Variant>& variants, std::mt19937& random) {
    std::vector<std::size_t> order(variants.size());
    for (int rep = 0; rep < kRepetitions; ++rep) {
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), random);
        std::vector<int> frames(variants.size());
        for (const std::size_t i : order) {
            const Paced p = variants[i].measure();
            frames[i] = p.frames;
            variants[i].frames.push_back(p.frames);
            variants[i].frameMs.push_back(p.frameMs);
        }
        for (std::size_t i = 0; i < variants.size(); ++i) {
            variants[i].ratios.push_back(frames[i] > 0 ? static_cast<double>(frames[0]) / frames[i]
                                                       : 1e9);
        }
    }
}

void report(const char* heading, const std::vector<Variant>& variants) {
    std::printf(
        "\n%s: frames presented in %.0f s at most 60 a second, medians of %d interleaved "
        "repetitions\n",
        heading, kWindowSeconds, kRepetitions);
    for (const Variant& v : variants) {
        std::printf("  %-58s %3.0f frames, %6.2f ms of work a frame, %.2f x fewer\n", v.what,
                    bench::median(v.frames), bench::median(v.frameMs), bench::median(v.ratios));
    }
}

// One drawn frame of the main menu, for the table.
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

// One drawn frame of level 1 after 30 hint taps, for the table.
void BM_HintedLevelFrame(benchmark::State& state, const std::string& assets) {
    startOn(assets);
    {
        bench::DesktopFrames frames(kWidth, kHeight);
        if (game::Level_1* level = startLevel1()) {
            tapHints(*level, kHintTaps);
            for (auto _ : state) {
                frames.frame();
            }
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
    const fs::path longHints = temp.path() / "long-hints";
    if (temp.path().empty() || !packWith(wheel, "Wheel.png", writeBigWheel) ||
        !packWith(hints, kHintFile, writeEndlessHint) ||
        !packWith(longHints, kHintFile, writeLongHint)) {
        goals.unmeasured("menu-big-wheel-frames", "cannot write the hostile asset folders");
        goals.unmeasured("level-endless-hints-frames", "cannot write the hostile asset folders");
        return goals.report();
    }
    benchmark::RegisterBenchmark("BM_MenuFrame/pack", BM_MenuFrame, std::string(HO_ASSET_DIR))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MenuFrame/big_wheel", BM_MenuFrame, wheel.string())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HintedLevelFrame/pack", BM_HintedLevelFrame,
                                 std::string(HO_ASSET_DIR))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HintedLevelFrame/endless_hints", BM_HintedLevelFrame,
                                 hints.string())
        ->Unit(benchmark::kMillisecond);
    bench::Collector table;
    benchmark::RunSpecifiedBenchmarks(&table);

    std::mt19937 random(7);
    std::vector<Variant> menu = {
        {"the pack's Wheel.png (280 x 280)", [] { return menuFrames(HO_ASSET_DIR); }},
        {"an 8192 x 8192 Wheel.png", [&wheel] { return menuFrames(wheel.string()); }},
        // The same quad from a small picture: what filling the screen with it costs.
        {"the pack's Wheel.png drawn 8192 x 8192",
         [] { return menuFrames(HO_ASSET_DIR, 8192.0f); }},
    };
    compare(menu, random);
    report("main menu", menu);
    std::vector<Variant> level = {
        {"level 1 after 30 hint taps, the pack's hint file",
         [] { return hintFrames(HO_ASSET_DIR); }},
        {"the same with an endless 2000 x 700-point hint file",
         [&hints] { return hintFrames(hints.string()); }},
    };
    compare(level, random);
    report("level 1", level);

    // Read once a run: 40 taps with an 8 MiB hint file cost what they cost with the pack's.
    std::vector<double> packTaps;
    std::vector<double> longTaps;
    for (int rep = 0; rep < 3; ++rep) {
        packTaps.push_back(hintTapSeconds(HO_ASSET_DIR));
        longTaps.push_back(hintTapSeconds(longHints.string()));
    }
    std::printf(
        "\n40 hint taps on level 1 (no drawing): %.3f s with the pack's hint file, %.3f s "
        "with an 8 MiB one (medians of 3)\n",
        bench::median(packTaps), bench::median(longTaps));

    goals.atMost("menu-big-wheel-frames", bench::median(menu[1].ratios), kMenuGoal);
    goals.atMost("level-endless-hints-frames", bench::median(level[1].ratios), kHintGoal);
    engine::sdl::shutdown();
    return goals.report();
}
