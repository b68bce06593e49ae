// Drawing a level-sized scene in software: the scene renderer against the best direct SDL2
// calls, labels rasterised only when their text changes, and resident memory over twenty
// level-like scenes faded into in turn. The drawing ratio is the median over rounds that each
// draw with both, one right after the other in random order. (The game's own scene switches are
// timed by level_bench and puzzle_bench.)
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
#include "bench/support/goals.h"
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
// The memory walk goes round these ten levels twice, which gives the twenty fades that the memory
// goals are named after.
constexpr int kLevels = 10;
constexpr int kLevelObjects = 10;
// At kFrame per step a fade lasts about 30 drawn frames.
constexpr float kFadeSeconds = 0.5f;
constexpr double kFrame = 1.0 / 60.0;

// Everything the benchmarks share. Member order matters: `dir` is initialised from `folder`, and
// `scene` and `direct` draw through the renderer inside `target`, so they are declared after it
// and would be destroyed before it.
struct Bench {
    bench::TemporaryFolder folder{"render-bench-"};
    const fs::path dir = folder.path();
    std::shared_ptr<Node> benchScene;  // the renderer-against-SDL scene, kept between runs
    bench::SoftwareTarget target{kWidth, kHeight};
    std::unique_ptr<sdl::SceneRenderer> scene;
    // Borrowed pointers to the score labels of benchScene, valid only as long as that scene keeps
    // its children.
    std::vector<TextLabel*> labels;
    std::unique_ptr<bench::DirectDrawing> direct;
};

// Global because a benchmark function receives nothing but its State. Filled by setUp and emptied
// by tearDown.
std::unique_ptr<Bench> gBench;

// Writes a w x h PNG whose colour brightens from about half strength in the top row to full
// strength in the bottom one. With r = 200 the top row gets 200 * 128 / 255 = 100 and the last row
// gets 200.
void writePicture(const fs::path& path, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    for (int y = 0; y < h; ++y) {
        // A vertical gradient and a transparent rim, like a cut-out object.
        const SDL_Rect row{0, y, w, 1};
        // Runs from 128 at y = 0 to 255 at y = h - 1, so it fits a Uint8. The max keeps a picture
        // one row high from dividing by zero.
        const Uint8 shade = static_cast<Uint8>(128 + 127 * y / std::max(1, h - 1));
        SDL_FillRect(
            s.get(), &row,
            SDL_MapRGBA(s->format, r * shade / 255, g * shade / 255, b * shade / 255, 255));
    }
    // Full-width backgrounds stay opaque to the edge; only narrower pictures get the two-pixel
    // rim. SDL_FillRect overwrites pixels without blending, so the zero alpha really replaces the
    // opaque rows drawn above.
    if (w < kWidth) {
        const SDL_Rect rim[4] = {{0, 0, w, 2}, {0, h - 2, w, 2}, {0, 0, 2, h}, {w - 2, 0, 2, h}};
        for (const SDL_Rect& rr : rim) {
            SDL_FillRect(s.get(), &rr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
        }
    }
    IMG_SavePNG(s.get(), path.string().c_str());
}

// Asks for a cloud that fills at once and then stays the same size: 100000 particles a second
// against a maximum of 200, each living 1000 s with no speed. The seed widens the cloud (120, 130,
// 140) and switches the blending: fx0 and fx2 are additive, fx1 is not.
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

// Builds the scene both drawers are timed on. Positions, scales and colours come from the loop
// index alone, so every run of the program lays out the same picture.
void buildScene(Bench& b) {
    Scene* scene = Scene::create();
    // A second owner beside the screen manager. The level walk replaces this scene, yet it is
    // shown again afterwards for the timing and the label check; without this reference it could
    // be gone by then, and the pointers in b.labels with it.
    b.benchScene = scene->weak_from_this().lock();
    ScreenManager::instance().runFirstScene(scene);

    const char* colours[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    Sprite* bg = Sprite::create("bg.png");
    bg->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene->addChild(bg);
    // Starts at 1 because the background counts as the first of the kSprites sprites, leaving 59
    // objects.
    for (int i = 1; i < kSprites; ++i) {
        Sprite* s = Sprite::create(std::string("obj_") + colours[i % 10] + ".png");
        // The remainders scatter the objects over x 60 to 959 and y 60 to 699. For i = 10: x = 60
        // + 970 % 900 = 130 and y = 60 + 610 % 640 = 670.
        s->setPosition(static_cast<float>(60 + (i * 97) % 900),
                       static_cast<float>(60 + (i * 61) % 640));
        s->setScale(0.8f + 0.05f * static_cast<float>(i % 7),
                    0.9f + 0.03f * static_cast<float>(i % 5));
        // True for i = 15, 30 and 45, which get rotations of 105, 210 and 315.
        if (i % 15 == 0) {
            s->setRotation(static_cast<float>(i * 7));  // a few turning wheels
        }
        // Six sprites (9, 18, 27, 36, 45, 54) are translucent; number 45 is rotated as well.
        if (i % 9 == 0) {
            s->setOpacity(160);
        }
        scene->addChild(s, i % 3 == 0 ? 5 : 0);
    }
    for (int i = 0; i < kLabels; ++i) {
        TextLabel* l =
            TextLabel::create("SCORE : " + std::to_string(10 * i), "fonts/bench.ttf", 30.0f);
        l->setPosition(static_cast<float>(150 + 140 * i), 700.0f);
        // The blue part reaches 200 at i = 5. An eighth label would need 280 and wrap round in the
        // uint8_t.
        l->setColor({255, 255, static_cast<std::uint8_t>(40 * i)});
        scene->addChild(l, 3);
        b.labels.push_back(l);
    }
    for (int i = 0; i < kEmitters; ++i) {
        ParticleNode* p = ParticleNode::create("fx" + std::to_string(i) + ".plist");
        p->setPosition(static_cast<float>(250 + 250 * i), 350.0f);
        scene->addChild(p, 11);
        // Half a second at the rate set in plistFor is far more than 200 particles, so the emitter
        // can fill before the first drawing is measured. The node may come without an emitter,
        // hence the test.
        if (p->emitter() != nullptr) {
            p->emitter()->update(0.5f);
        }
    }
    ScreenManager::instance().stepFrame(0.0);  // drains the release pool
}

// A level-like scene: its own full-screen picture and ten objects, a few labels and two
// emitters. Every level has pictures of its own, so entering one decodes them.
Scene* buildLevel(int level) {
    // The caller gets a plain pointer and passes it straight to show or fadeInto, which give it to
    // the screen manager. The picture names built here must match those setUp writes.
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
    // Only fx0 and fx1 are used, one additive and one not. Unlike in buildScene they are not
    // advanced beforehand, so they start emitting during the drawn frames.
    for (int i = 0; i < 2; ++i) {
        ParticleNode* p = ParticleNode::create("fx" + std::to_string(i) + ".plist");
        p->setPosition(static_cast<float>(300 + 400 * i), 300.0f);
        scene->addChild(p, 4);
    }
    return scene;
}

// One whole frame: the scheduler step, the drawing and the flush, with the seconds all three took
// as the result.
double drawOneFrame(Bench& b) {
    const auto start = std::chrono::steady_clock::now();
    ScreenManager::instance().stepFrame(kFrame);
    b.scene->drawFrame();
    // SDL may queue render commands; the flush makes the software renderer do the work now, inside
    // the measured span.
    SDL_RenderFlush(b.target.renderer.get());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Switches at once (no transition) once the scene's pictures are in, and settles: textures
// made, the old scene gone.
void show(Bench& b, Scene* scene) {
    auto& screens = ScreenManager::instance();
    if (screens.runningScene() != scene) {
        screens.replaceScene(scene);
    }
    // The replacement may wait for pictures to decode, so frames are drawn until the scene is
    // running. The limit of 5000 frames ends the wait if it never arrives.
    for (int i = 0; i < 5000 && screens.runningScene() != scene; ++i) {
        drawOneFrame(b);
    }
    for (int i = 0; i < 3; ++i) {
        drawOneFrame(b);
    }
}

// One fade into `next`, every frame drawn: it starts once the scene's pictures are in, and the
// first frame after it lets the old scene go.
void fadeInto(Bench& b, Scene* next) {
    auto& screens = ScreenManager::instance();
    screens.replaceScene(next, Transition::fade(kFadeSeconds));
    // Both conditions are needed: before the fade starts `next` is not yet running, and during it
    // a transition is still in progress.
    for (int i = 0; i < 5000 && (screens.runningScene() != next || screens.inTransition()); ++i) {
        drawOneFrame(b);
    }
    drawOneFrame(b);
}

// The second field of /proc/self/statm counts resident pages: 25600 pages of 4096 bytes give 100
// MB. If the file can't be opened or parsed the result is 0, which main allows for when it
// divides.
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
    // The baseline is taken on level 0 after show has settled it, with the benchmark scene still
    // held by benchScene.
    show(b, buildLevel(0));
    m.afterFirst = residentBytes();
    m.texturesAfterFirst = b.scene->cachedPictureCount();
    for (int round = 0; round < 2; ++round) {
        for (int level = 1; level <= kLevels; ++level) {
            // The remainder turns level 10 into level 0, so each round visits 1 to 9 and then 0.
            // The walk therefore ends on the level it was first measured on, which is what lets
            // main compare the two texture counts for equality.
            fadeInto(b, buildLevel(level % kLevels));
        }
    }
    m.afterAll = residentBytes();
    m.texturesAfterAll = b.scene->cachedPictureCount();
    return m;
}

// Order matters here: SDL is initialised before Bench creates its renderer, the files are written
// before anything loads them, and the asset root, text measurer and view are in place before
// buildScene uses them.
bool setUp() {
    sdl::initOffscreen();
    gBench = std::make_unique<Bench>();
    Bench* b = gBench.get();
    if (b->dir.empty()) {
        std::fprintf(stderr, "render_bench: cannot make a temporary folder\n");
        return false;
    }
    fs::create_directories(b->dir / "fonts");
    // Stored under the name that the labels ask for, relative to the asset root.
    fs::copy_file(sdl::kFallbackFontPath, b->dir / "fonts" / "bench.ttf",
                  fs::copy_options::overwrite_existing);
    writePicture(b->dir / "bg.png", kWidth, kHeight, 90, 140, 200);
    const char* names = "abcdefghij";
    for (int i = 0; i < 10; ++i) {
        // Sizes run from 48 x 160 to 156 x 70, so the scene mixes tall and wide pictures. The
        // colour sums stay within 0 to 255 for i up to 9.
        writePicture(b->dir / (std::string("obj_") + names[i] + ".png"), 48 + 12 * i, 160 - 10 * i,
                     static_cast<Uint8>(25 * i), static_cast<Uint8>(255 - 20 * i), 120);
    }
    for (int i = 0; i < kEmitters; ++i) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(b->dir / ("fx" + std::to_string(i) + ".plist")) << plistFor(i);
    }
    for (int level = 0; level < kLevels; ++level) {
        const std::string prefix = "level" + std::to_string(level) + "_";
        const auto shade = static_cast<Uint8>(20 * level);
        // `shade` is at most 180 for ten levels, which keeps 200 - shade positive.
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
    // Made last because it is given the finished scene, and with the same renderer as the scene
    // renderer, so both draw to one target.
    b->direct = std::make_unique<bench::DirectDrawing>(renderer, kHeight, *b->benchScene);
    return true;
}

// Releases in dependency order: first the scene's owners and the release pool, then the two
// drawers, then the renderer they use, then the surface it draws on, and SDL itself last. `b`
// dangles once gBench is reset.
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
    // The level walk leaves another scene running, so the benchmark scene is brought back first;
    // on later rounds this only draws three settling frames.
    show(b, static_cast<Scene*>(b.benchScene.get()));
    b.scene->drawFrame();  // textures and label rasters made once, before timing
    // Read after the warm-up drawing, so what is counted from here on is a label rasterised again
    // although its text did not change.
    const std::uint64_t before = b.scene->labelRasterizations();
    for (auto _ : state) {
        // No stepFrame in the loop: the scene stands still and only drawing is timed.
        b.scene->drawFrame();
        SDL_RenderFlush(b.target.renderer.get());
    }
    state.counters["label_rasterizations"] =
        static_cast<double>(b.scene->labelRasterizations() - before);
}
// The unit matters beyond the console: main prints the collected times as ms/frame.
BENCHMARK(BM_SceneRenderer)->MinTime(0.1)->Unit(benchmark::kMillisecond);

void BM_DirectSdlCalls(benchmark::State& state) {
    Bench& b = *gBench;
    // One untimed drawing first, matching the warm-up of the other benchmark.
    b.direct->draw();
    for (auto _ : state) {
        b.direct->draw();
    }
}
BENCHMARK(BM_DirectSdlCalls)->MinTime(0.1)->Unit(benchmark::kMillisecond);

// The scene renderer's label counter besides every repetition's time.
class RecordingReporter : public bench::Collector {
  public:
    // Keeps the largest count of all runs, so one repetition that rasterises again can't be hidden
    // by the others. The base class then handles the same runs as usual.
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
    // The median over the rounds of `a`'s time over `b`'s: each round runs both, one right
    // after the other, so a slow spell of the machine hits a pair alike.
    double medianRatio(const std::string& a, const std::string& b) const {
        const auto x = times.find(a);
        const auto y = times.find(b);
        if (x == times.end() || y == times.end()) {
            return -1.0;
        }
        // Pairs the times by round and leaves out a round that only one side finished. With a =
        // 11, 33, 12 and b = 10, 30, 10 the ratios are 1.1, 1.1 and 1.2, median 1.1; dividing the
        // two medians would give 12 / 10 = 1.2, because the slow second round shifts them.
        std::vector<double> ratios;
        for (std::size_t i = 0; i < std::min(x->second.size(), y->second.size()); ++i) {
            ratios.push_back(x->second[i] / y->second[i]);
        }
        return ratios.empty() ? -1.0 : bench::median(ratios);
    }
    std::size_t repetitions(const std::string& name) const {
        const auto it = times.find(name);
        return it == times.end() ? 0 : it->second.size();
    }
    // Stays at -1 if no run carried the counter, so the goal of exactly 0 can't be met by a
    // benchmark that never ran.
    double rasterizations = -1.0;
};

double megabytes(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace

// Rounds of the two drawers, each round both one right after the other in random order.
constexpr int kRounds = 15;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever is left is a mistake and
    // ends the program.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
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
    bench::runRounds(reporter, {"BM_SceneRenderer", "BM_DirectSdlCalls"}, kRounds, 17);

    // One label change: exactly one new raster on the next frame.
    show(b, static_cast<Scene*>(b.benchScene.get()));
    // show has drawn the scene several times, so the labels are already rasterised and the count
    // starts level.
    const std::uint64_t before = b.scene->labelRasterizations();
    // Must differ from the label's present text, "SCORE : 0", to count as a change.
    b.labels.front()->setText("SCORE : 99");
    b.scene->drawFrame();
    // The second drawing checks that the new raster is kept: rasterising on each drawing would
    // give 2 instead of 1.
    b.scene->drawFrame();
    const std::uint64_t afterChange = b.scene->labelRasterizations() - before;

    std::printf("\nscene: %d sprites, %d labels, %d emitters x %d particles, %d x %d software\n",
                kSprites, kLabels, kEmitters, kParticlesEach, kWidth, kHeight);
    const double ours = reporter.median("BM_SceneRenderer");
    const double direct = reporter.median("BM_DirectSdlCalls");
    const double ratio = reporter.medianRatio("BM_SceneRenderer", "BM_DirectSdlCalls");
    std::printf(
        "scene renderer %.3f ms/frame, best direct SDL calls %.3f ms/frame (medians of %zu "
        "rounds, each drawing with both one right after the other in random order); median "
        "ratio of the rounds %.3f\n",
        ours, direct, reporter.repetitions("BM_SceneRenderer"), ratio);
    std::printf(
        "resident memory after the first level %.1f MB, after %d levels in turn %.1f MB; "
        "textures %zu then %zu\n",
        megabytes(memory.afterFirst), 2 * kLevels, megabytes(memory.afterAll),
        memory.texturesAfterFirst, memory.texturesAfterAll);
    bench::Goals goals;
    // medianRatio returns -1 when there is no pair to compare; without this branch that would pass
    // as a ratio below 1.10.
    if (ratio > 0.0) {
        goals.atMost("scene-draw-vs-best-sdl", ratio, 1.10, "%.3f");
    } else {
        goals.unmeasured("scene-draw-vs-best-sdl", "the drawing benchmarks did not run");
    }
    goals.exactly("label-rasters-without-change", reporter.rasterizations, 0.0);
    goals.exactly("label-rasters-after-one-change", static_cast<double>(afterChange), 1.0);
    // Growth relative to the first level: 100 MB rising to 125 MB gives 1.25 and passes. The max
    // avoids a division by zero when the first reading failed.
    goals.atMost("memory-after-twenty-levels",
                 static_cast<double>(memory.afterAll) /
                     static_cast<double>(std::max<std::size_t>(memory.afterFirst, 1)),
                 1.30);
    // Both counts were taken on level 0, so a higher second one means textures of levels already
    // left are still cached.
    goals.exactly("textures-after-twenty-levels", static_cast<double>(memory.texturesAfterAll),
                  static_cast<double>(memory.texturesAfterFirst));
    const int status = goals.report();
    tearDown();
    // `log` is a local of main, so the sink is cleared before it goes out of scope, but after
    // tearDown so that messages from there still reach it.
    setLogSink(nullptr);
    return status;
}
