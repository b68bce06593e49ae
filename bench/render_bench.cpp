// Drawing a level-sized scene in software: the scene renderer against direct SDL2 calls, frames
// of a fade into a level-like scene against its steady frames, and resident memory over ten
// level-like scenes in turn. Ratios are medians of interleaved repetitions.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/draw_comparison.h"
#include "bench/support/interleaved.h"
#include "bench/support/stderr_log.h"
#include "bench/support/temp_folder.h"
#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/particle_node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/particles/particles.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/scene_renderer.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using engine::sdl::SurfacePtr;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSprites = 60;
constexpr int kLabels = 6;
constexpr int kEmitters = 3;
constexpr int kParticlesEach = 200;
constexpr int kLevels = 10;
constexpr int kLevelObjects = 10;
constexpr float kFadeSeconds = 0.5f;
constexpr double kFrame = 1.0 / 60.0;

struct Bench {
    bench::TemporaryFolder folder{"render-bench-"};
    const fs::path dir = folder.path();
    std::shared_ptr<Node> benchScene;  // the renderer-against-SDL scene, kept between runs
    bench::SoftwareTarget target{kWidth, kHeight};
    std::unique_ptr<sdl::SceneRenderer> scene;
    std::vector<TextLabel*> labels;
    std::unique_ptr<bench::DirectDrawing> direct;
};

std::unique_ptr<Bench> gBench;
std::size_t gDecodesInFadeFrames = 0;
std::size_t gFades = 0;

void writePicture(const fs::path& path, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < h; ++y) {
        // A vertical gradient and a transparent rim, like a cut-out object.
        const SDL_Rect row{0, y, w, 1};
        const Uint8 shade = static_cast<Uint8>(128 + 127 * y / std::max(1, h - 1));
        SDL_FillRect(
            s.get(), &row,
            SDL_MapRGBA(s->format, r * shade / 255, g * shade / 255, b * shade / 255, 255));
    }
    if (w < kWidth) {
        const SDL_Rect rim[4] = {{0, 0, w, 2}, {0, h - 2, w, 2}, {0, 0, 2, h}, {w - 2, 0, 2, h}};
        for (const SDL_Rect& rr : rim) {
            SDL_FillRect(s.get(), &rr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
        }
    }
    IMG_SavePNG(s.get(), path.string().c_str());
}

std::string plistFor(int seed) {
    return "<plist><dict><key>maxParticles</key><integer>" + std::to_string(kParticlesEach) +
           "</integer><key>particleLifespan</key><real>1000</real>"
           "<key>emissionRate</key><real>100000</real>"
           "<key>speed</key><real>0</real>"
           "<key>sourcePositionVariancex</key><real>" +
           std::to_string(120 + seed * 10) +
           "</real><key>sourcePositionVariancey</key><real>80</real>"
           "<key>startParticleSize</key><real>24</real>"
           "<key>startParticleSizeVariance</key><real>8</real>"
           "<key>startColorAlpha</key><real>0.8</real>"
           "<key>finishColorAlpha</key><real>0.8</real>"
           "<key>blendAdditive</key>" +
           std::string(seed % 2 == 0 ? "<true/>" : "<false/>") + "</dict></plist>";
}

void buildScene(Bench& b) {
    Scene* scene = Scene::create();
    b.benchScene = scene->weak_from_this().lock();
    ScreenManager::instance().runFirstScene(scene);

    const char* colours[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    Sprite* bg = Sprite::create("bg.png");
    bg->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(bg);
    for (int i = 1; i < kSprites; ++i) {
        Sprite* s = Sprite::create(std::string("obj_") + colours[i % 10] + ".png");
        s->setPosition(static_cast<float>(60 + (i * 97) % 900),
                       static_cast<float>(60 + (i * 61) % 640));
        s->setScale(0.8f + 0.05f * static_cast<float>(i % 7),
                    0.9f + 0.03f * static_cast<float>(i % 5));
        if (i % 15 == 0) {
            s->setRotation(static_cast<float>(i * 7));  // a few turning wheels
        }
        if (i % 9 == 0) {
            s->setOpacity(160);
        }
        scene->addChild(s, i % 3 == 0 ? 5 : 0);
    }
    for (int i = 0; i < kLabels; ++i) {
        TextLabel* l =
            TextLabel::create("SCORE : " + std::to_string(10 * i), "fonts/bench.ttf", 30.0f);
        l->setPosition(static_cast<float>(150 + 140 * i), 700.0f);
        l->setColor({255, 255, static_cast<std::uint8_t>(40 * i)});
        scene->addChild(l, 3);
        b.labels.push_back(l);
    }
    for (int i = 0; i < kEmitters; ++i) {
        ParticleNode* p = ParticleNode::create("fx" + std::to_string(i) + ".plist");
        p->setPosition(static_cast<float>(250 + 250 * i), 350.0f);
        scene->addChild(p, 11);
        if (p->emitter() != nullptr) {
            p->emitter()->update(0.5f);
        }
    }
    ScreenManager::instance().stepFrame(0.0);  // drains the release pool
}

// A level-like scene: its own full-screen picture and ten objects, a few labels and two
// emitters. Every level has pictures of its own, so entering one decodes them.
Scene* buildLevel(int level) {
    Scene* scene = Scene::create();
    const std::string prefix = "level" + std::to_string(level) + "_";
    Sprite* bg = Sprite::create(prefix + "bg.png");
    bg->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(bg);
    for (int i = 0; i < kLevelObjects; ++i) {
        Sprite* s = Sprite::create(prefix + "obj" + std::to_string(i) + ".png");
        s->setPosition(static_cast<float>(80 + (i * 97) % 860),
                       static_cast<float>(80 + (i * 61) % 600));
        scene->addChild(s, 1);
    }
    for (int i = 0; i < 4; ++i) {
        TextLabel* l = TextLabel::create("TIME : " + std::to_string(60 - i), "fonts/bench.ttf", 30);
        l->setPosition(static_cast<float>(150 + 200 * i), 720.0f);
        scene->addChild(l, 3);
    }
    for (int i = 0; i < 2; ++i) {
        ParticleNode* p = ParticleNode::create("fx" + std::to_string(i) + ".plist");
        p->setPosition(static_cast<float>(300 + 400 * i), 300.0f);
        scene->addChild(p, 4);
    }
    return scene;
}

double drawOneFrame(Bench& b) {
    const auto start = std::chrono::steady_clock::now();
    ScreenManager::instance().stepFrame(kFrame);
    b.scene->drawFrame();
    SDL_RenderFlush(b.target.renderer.get());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Switches at once (no transition) and settles: textures made, the old scene gone.
void show(Bench& b, Scene* scene) {
    auto& screens = ScreenManager::instance();
    if (screens.runningScene() != scene) {
        screens.replaceScene(scene);
    }
    for (int i = 0; i < 3; ++i) {
        drawOneFrame(b);
    }
}

// The frame times of one fade into `next`, first frame to last.
std::vector<double> fadeInto(Bench& b, Scene* next) {
    auto& screens = ScreenManager::instance();
    screens.replaceScene(next, Transition::fade(kFadeSeconds));
    const std::size_t decodes = Assets::instance().pictureDecodes();
    std::vector<double> times;
    do {
        times.push_back(drawOneFrame(b));
    } while (screens.inTransition() && times.size() < 1000);
    times.push_back(drawOneFrame(b));  // the first frame after: the old scene goes
    gDecodesInFadeFrames += Assets::instance().pictureDecodes() - decodes;
    ++gFades;
    return times;
}

std::size_t residentBytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct MemoryFigures {
    std::size_t afterFirst = 0;
    std::size_t afterAll = 0;
    std::size_t texturesAfterFirst = 0;
    std::size_t texturesAfterAll = 0;
};

// Every level in turn, each faded into from the one before, every frame drawn.
MemoryFigures visitEveryLevel(Bench& b) {
    MemoryFigures m;
    show(b, buildLevel(0));
    m.afterFirst = residentBytes();
    m.texturesAfterFirst = b.scene->cachedPictureCount();
    for (int round = 0; round < 2; ++round) {
        for (int level = 1; level <= kLevels; ++level) {
            fadeInto(b, buildLevel(level % kLevels));
        }
    }
    m.afterAll = residentBytes();
    m.texturesAfterAll = b.scene->cachedPictureCount();
    return m;
}

bool setUp() {
    sdl::initOffscreen();
    gBench = std::make_unique<Bench>();
    Bench* b = gBench.get();
    if (b->dir.empty()) {
        std::fprintf(stderr, "render_bench: cannot make a temporary folder\n");
        return false;
    }
    fs::create_directories(b->dir / "fonts");
    fs::copy_file(sdl::kFallbackFontPath, b->dir / "fonts" / "bench.ttf",
                  fs::copy_options::overwrite_existing);
    writePicture(b->dir / "bg.png", kWidth, kHeight, 90, 140, 200);
    const char* names = "abcdefghij";
    for (int i = 0; i < 10; ++i) {
        writePicture(b->dir / (std::string("obj_") + names[i] + ".png"), 48 + 12 * i, 160 - 10 * i,
                     static_cast<Uint8>(25 * i), static_cast<Uint8>(255 - 20 * i), 120);
    }
    for (int i = 0; i < kEmitters; ++i) {
        std::ofstream(b->dir / ("fx" + std::to_string(i) + ".plist")) << plistFor(i);
    }
    for (int level = 0; level < kLevels; ++level) {
        const std::string prefix = "level" + std::to_string(level) + "_";
        const auto shade = static_cast<Uint8>(20 * level);
        writePicture(b->dir / (prefix + "bg.png"), kWidth, kHeight, shade, 120, 200 - shade);
        for (int i = 0; i < kLevelObjects; ++i) {
            writePicture(b->dir / (prefix + "obj" + std::to_string(i) + ".png"), 60 + 10 * i,
                         150 - 8 * i, 200, shade, static_cast<Uint8>(20 * i));
        }
    }
    Assets::instance().setRoot(b->dir.string());
    // As in a window: pictures are decoded when a scene is built.
    Assets::instance().setDecodeOnUse(true);
    particles::install();
    sdl::installTextMeasurer();
    ScreenManager::instance().setView(
        std::make_unique<FixedSizeView>(SizeF{kWidth, kHeight}, "render bench"));

    SDL_Renderer* renderer = b->target.renderer.get();
    b->scene = std::make_unique<sdl::SceneRenderer>(renderer, b->target.surface.get());
    buildScene(*b);
    b->direct = std::make_unique<bench::DirectDrawing>(renderer, kHeight, *b->benchScene);
    return true;
}

void tearDown() {
    Bench* b = gBench.get();
    b->benchScene.reset();
    ScreenManager::instance().reset();
    ReleasePool::instance().drain();
    b->direct.reset();
    b->scene.reset();
    b->target.renderer.reset();
    b->target.surface.reset();
    gBench.reset();
    setTextMeasurer(nullptr);
    sdl::shutdown();
}

void BM_SceneRenderer(benchmark::State& state) {
    Bench& b = *gBench;
    show(b, static_cast<Scene*>(b.benchScene.get()));
    b.scene->drawFrame();  // textures and label rasters made once, before timing
    const std::uint64_t before = b.scene->labelRasterizations();
    for (auto _ : state) {
        b.scene->drawFrame();
        SDL_RenderFlush(b.target.renderer.get());
    }
    state.counters["label_rasterizations"] =
        static_cast<double>(b.scene->labelRasterizations() - before);
}
BENCHMARK(BM_SceneRenderer)->Unit(benchmark::kMillisecond);

void BM_DirectSdlCalls(benchmark::State& state) {
    Bench& b = *gBench;
    b.direct->draw();
    for (auto _ : state) {
        b.direct->draw();
    }
}
BENCHMARK(BM_DirectSdlCalls)->Unit(benchmark::kMillisecond);

// A settled level-like scene: frame step and drawing.
void BM_SteadyLevelFrame(benchmark::State& state) {
    Bench& b = *gBench;
    show(b, buildLevel(0));
    for (auto _ : state) {
        state.SetIterationTime(drawOneFrame(b));
    }
}
BENCHMARK(BM_SteadyLevelFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each fade into a freshly built level-like scene (built, and its pictures decoded, before the
// fade starts, as the game does); its time is the fade's slowest frame. Every frame's time is
// kept by its place in the fade, so that a cost that comes back in every fade (a decode at the
// midpoint, say) shows in the medians while a one-off stall of the machine does not.
std::vector<std::vector<double>> gFadeFrameTimes;

void BM_WorstFadeFrame(benchmark::State& state) {
    Bench& b = *gBench;
    int level = 1;
    for (auto _ : state) {
        state.PauseTiming();
        Scene* next = buildLevel(level);
        level = level % (kLevels - 1) + 1;
        state.ResumeTiming();
        const std::vector<double> times = fadeInto(b, next);
        if (gFadeFrameTimes.size() < times.size()) {
            gFadeFrameTimes.resize(times.size());
        }
        for (std::size_t i = 0; i < times.size(); ++i) {
            gFadeFrameTimes[i].push_back(times[i]);
        }
        state.SetIterationTime(*std::max_element(times.begin(), times.end()));
    }
}
BENCHMARK(BM_WorstFadeFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The scene renderer's label counter besides every repetition's time.
class RecordingReporter : public bench::Collector {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (auto it = r.counters.find("label_rasterizations"); it != r.counters.end()) {
                rasterizations = std::max(rasterizations, it->second.value);
            }
        }
        Collector::ReportRuns(runs);
    }
    // Median of the repetitions; negative when the benchmark did not run.
    double median(const std::string& name) const {
        const auto it = times.find(name);
        return it == times.end() || it->second.empty() ? -1.0 : bench::median(it->second);
    }
    std::size_t repetitions(const std::string& name) const {
        const auto it = times.find(name);
        return it == times.end() ? 0 : it->second.size();
    }
    double rasterizations = -1.0;
};

double megabytes(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::initializeInterleaved(argc, argv, 9, "0.1")) {
        return 1;
    }
    bench::StderrLog log(LogPriority::Verbose);
    setLogSink(&log);
    if (!setUp()) {
        return 1;
    }
    Bench& b = *gBench;
    // Memory first, while the process holds nothing else.
    const MemoryFigures memory = visitEveryLevel(b);

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // One label change: exactly one new raster on the next frame.
    show(b, static_cast<Scene*>(b.benchScene.get()));
    const std::uint64_t before = b.scene->labelRasterizations();
    b.labels.front()->setText("SCORE : 99");
    b.scene->drawFrame();
    b.scene->drawFrame();
    const std::uint64_t afterChange = b.scene->labelRasterizations() - before;

    std::printf("\nscene: %d sprites, %d labels, %d emitters x %d particles, %d x %d software\n",
                kSprites, kLabels, kEmitters, kParticlesEach, kWidth, kHeight);
    std::printf("figures: medians of %zu interleaved repetitions\n",
                reporter.repetitions("BM_SceneRenderer"));
    const double ours = reporter.median("BM_SceneRenderer");
    const double direct = reporter.median("BM_DirectSdlCalls");
    if (ours > 0.0 && direct > 0.0) {
        const double ratio = ours / direct;
        std::printf(
            "scene renderer %.3f ms/frame, direct SDL calls %.3f ms/frame, ratio %.3f (goal "
            "1.10: %s)\n",
            ours, direct, ratio, ratio <= 1.10 ? "met" : "MISSED");
    }
    const double steady = reporter.median("BM_SteadyLevelFrame");
    double slowestPlace = -1.0;
    for (const std::vector<double>& place : gFadeFrameTimes) {
        slowestPlace = std::max(slowestPlace, bench::median(place) * 1000.0);
    }
    if (steady > 0.0 && slowestPlace > 0.0) {
        const double ratio = slowestPlace / steady;
        std::printf(
            "level-like scene: steady frame %.3f ms; fade into it (%zu frames, %zu fades): "
            "slowest frame %.3f ms (median at its place in the fade), ratio %.2f (goal 1.50: "
            "%s); median of each fade's slowest frame %.3f ms\n",
            steady, gFadeFrameTimes.size(), gFadeFrameTimes.front().size(), slowestPlace, ratio,
            ratio <= 1.50 ? "met" : "MISSED", reporter.median("BM_WorstFadeFrame"));
    }
    std::printf(
        "pictures decoded in the frames of %zu fades: %zu (goal 0; %zu decoded as scenes "
        "were built)\n",
        gFades, gDecodesInFadeFrames, Assets::instance().pictureDecodes() - gDecodesInFadeFrames);
    const double grown = static_cast<double>(memory.afterAll) /
                         static_cast<double>(std::max<std::size_t>(memory.afterFirst, 1));
    std::printf(
        "resident memory after the first level %.1f MB, after %d levels in turn %.1f MB, ratio "
        "%.2f (goal 1.30: %s); textures %zu then %zu\n",
        megabytes(memory.afterFirst), 2 * kLevels, megabytes(memory.afterAll), grown,
        grown <= 1.30 ? "met" : "MISSED", memory.texturesAfterFirst, memory.texturesAfterAll);
    std::printf("label rasterisations in frames without a text change: %.0f (goal 0)\n",
                reporter.rasterizations);
    std::printf("label rasterisations after one text change: %llu (goal 1)\n",
                static_cast<unsigned long long>(afterChange));
    tearDown();
    setLogSink(nullptr);
    return 0;
}
