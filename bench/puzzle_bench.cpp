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

class SilentLog : public LogSink {
  public:
    void write(LogPriority priority, std::string_view, std::string_view text) override {
        if (priority >= LogPriority::Warning) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        }
    }
};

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

// One draw call of the hand-written version, computed once from the scene.
struct DirectCall {
    SDL_Texture* texture = nullptr;
    SDL_FRect dst{};
    SDL_Color tint{255, 255, 255, 255};
    std::vector<SDL_Vertex> vertices;  // particles
    std::vector<int> indices;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
};

struct Drawing {
    sdl::SurfacePtr surface;
    sdl::RendererPtr renderer;
    std::unique_ptr<sdl::SceneRenderer> scene;
    std::map<std::string, sdl::TexturePtr> textures;
    std::vector<sdl::TexturePtr> ownTextures;
    std::vector<DirectCall> calls;
};
std::unique_ptr<Drawing> gDrawing;

SDL_Texture* keep(Drawing& d, SDL_Surface* s) {
    d.ownTextures.emplace_back(SDL_CreateTextureFromSurface(d.renderer.get(), s));
    SDL_Texture* t = d.ownTextures.back().get();
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

SDL_Texture* pictureTexture(Drawing& d, const std::string& file) {
    auto& slot = d.textures[file];
    if (!slot) {
        sdl::SurfacePtr loaded(IMG_Load(Assets::instance().pathOf(file).c_str()));
        if (!loaded) {
            return nullptr;
        }
        // In the target's own format, as a careful hand-written program would keep it.
        sdl::SurfacePtr s(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        slot.reset(SDL_CreateTextureFromSurface(d.renderer.get(), s.get()));
        SDL_SetTextureBlendMode(slot.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(slot.get(), SDL_ScaleModeLinear);
    }
    return slot.get();
}

// Screen rectangle (y down) of a node-space box under an upright transform.
SDL_FRect onScreen(const Affine& w, float x0, float y0, float x1, float y1) {
    const Vec2 p = w.apply({x0, y0});
    const Vec2 q = w.apply({x1, y1});
    return {std::min(p.x, q.x), kHeight - std::max(p.y, q.y), std::abs(q.x - p.x),
            std::abs(q.y - p.y)};
}

// Walks the tree as a person reading it would: what is shown, in draw order.
void collect(Drawing& d, Node& node) {
    if (!node.isVisible() || node.worldTransform().determinant() == 0.0f) {
        return;
    }
    const Affine w = node.worldTransform();
    const SizeF size = node.contentSize();
    const SDL_Color tint{node.color().r, node.color().g, node.color().b, node.opacity()};
    std::string file;
    if (node.kind() == NodeKind::Sprite) {
        file = static_cast<Sprite&>(node).picture();
    } else if (node.kind() == NodeKind::ImageButton) {
        file = static_cast<ImageButton&>(node).currentPicture();
    }
    if (!file.empty() && node.opacity() > 0) {
        if (SDL_Texture* t = pictureTexture(d, file)) {
            d.calls.push_back({t, onScreen(w, 0, 0, size.width, size.height), tint, {}, {}});
        }
    } else if (node.kind() == NodeKind::Label) {
        auto& label = static_cast<TextLabel&>(node);
        sdl::SurfacePtr s(TTF_RenderUTF8_Blended(sdl::fontFor(label.fontFile(), label.fontSize()),
                                                 label.text().c_str(), tint));
        if (s) {
            const float top = size.height;
            d.calls.push_back(
                {keep(d, s.get()),
                 onScreen(w, 0, top - static_cast<float>(s->h), static_cast<float>(s->w), top),
                 {255, 255, 255, node.opacity()},
                 {},
                 {}});
        }
    } else if (node.kind() == NodeKind::Particles) {
        auto* emitter = static_cast<ParticleNode&>(node).emitter();
        if (emitter != nullptr && !emitter->particles().empty()) {
            sdl::SurfacePtr dot(
                SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888));
            SDL_FillRect(dot.get(), nullptr, SDL_MapRGBA(dot->format, 255, 255, 255, 180));
            DirectCall call;
            call.texture = keep(d, dot.get());
            call.blend = emitter->additiveBlending() ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            for (const Particle& p : emitter->particles()) {
                const float h = p.size / 2.0f;
                const SDL_FRect r = onScreen(w, p.position.x - h, p.position.y - h,
                                             p.position.x + h, p.position.y + h);
                const SDL_Color c{p.color.r, p.color.g, p.color.b, p.color.a};
                const auto base = static_cast<int>(call.vertices.size());
                call.vertices.push_back({{r.x, r.y + r.h}, c, {0, 1}});
                call.vertices.push_back({{r.x + r.w, r.y + r.h}, c, {1, 1}});
                call.vertices.push_back({{r.x + r.w, r.y}, c, {1, 0}});
                call.vertices.push_back({{r.x, r.y}, c, {0, 0}});
                for (const int i : {0, 1, 2, 0, 2, 3}) {
                    call.indices.push_back(base + i);
                }
            }
            d.calls.push_back(std::move(call));
        }
    }
    for (const auto& child : node.children()) {
        collect(d, *child);
    }
}

void drawDirect(Drawing& d) {
    SDL_Renderer* r = d.renderer.get();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const DirectCall& c : d.calls) {
        if (c.vertices.empty()) {
            SDL_SetTextureColorMod(c.texture, c.tint.r, c.tint.g, c.tint.b);
            SDL_SetTextureAlphaMod(c.texture, c.tint.a);
            SDL_RenderCopyF(r, c.texture, nullptr, &c.dst);
        } else {
            SDL_SetTextureBlendMode(c.texture, c.blend);
            SDL_RenderGeometry(r, c.texture, c.vertices.data(), static_cast<int>(c.vertices.size()),
                               c.indices.data(), static_cast<int>(c.indices.size()));
        }
    }
    SDL_RenderFlush(r);
}

// Freezes the running scene's current frame for both drawers.
void prepareDrawing() {
    gDrawing = std::make_unique<Drawing>();
    Drawing& d = *gDrawing;
    d.surface.reset(
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    d.renderer.reset(SDL_CreateSoftwareRenderer(d.surface.get()));
    d.scene = std::make_unique<sdl::SceneRenderer>(d.renderer.get());
    collect(d, *screens().runningScene());
    d.scene->drawFrame();  // pictures and label rasters made once, before timing
    drawDirect(d);
}

void BM_Draw_SceneRenderer(benchmark::State& state) {
    for (auto _ : state) {
        gDrawing->scene->drawFrame();
        SDL_RenderFlush(gDrawing->renderer.get());
    }
}

void BM_Draw_DirectSdl(benchmark::State& state) {
    for (auto _ : state) {
        drawDirect(*gDrawing);
    }
}

// Keeps each run's time (in the benchmark's unit) and allocation counter, by benchmark name.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string full = r.benchmark_name();
            const std::string name = full.substr(0, full.find('/'));
            times[name].push_back(r.GetAdjustedRealTime());
            if (auto it = r.counters.find("allocs_per_frame"); it != r.counters.end()) {
                allocs[name] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> allocs;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs every registered benchmark matching `filter`.
void run(Collector& collector, const std::string& filter) {
    std::vector<std::string> args = {"puzzle_bench", "--benchmark_filter=" + filter};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    int argc = static_cast<int>(argv.size());
    benchmark::Initialize(&argc, argv.data());
    benchmark::RunSpecifiedBenchmarks(&collector);
}

}  // namespace

int main(int argc, char** /*argv*/) {
    if (argc > 1) {
        std::fprintf(stderr, "puzzle_bench takes no arguments\n");
        return 2;
    }
    SilentLog log;
    setLogSink(&log);
    Assets::instance().setRoot(HO_ASSET_DIR);
    particles::install();
    if (!sdl::initOffscreen()) {
        return 1;
    }
    sdl::installTextMeasurer();

    Collector collector;
    run(collector, "^BM_(PuzzleFrameWhileDragging|PanelFrameWhileStarsGrow)$");
    std::vector<std::string> lines;
    for (const auto& [name, label] :
         {std::pair{"BM_PuzzleFrameWhileDragging", "puzzle frame while a part is dragged"},
          std::pair{"BM_PanelFrameWhileStarsGrow", "level-complete panel while its stars grow"}}) {
        const double micros = median(collector.times[name]) / 1000.0;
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
        prepareDrawing();
        collector.times.clear();
        benchmark::ClearRegisteredBenchmarks();
        benchmark::RegisterBenchmark("BM_Draw_SceneRenderer", BM_Draw_SceneRenderer)
            ->MinTime(0.2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Draw_DirectSdl", BM_Draw_DirectSdl)
            ->MinTime(0.2)
            ->Unit(benchmark::kMillisecond);
        std::printf("\n%s: %zu draw calls\n", s.label, gDrawing->calls.size());
        // Interleaved by hand, the first of each pair alternating, so drift hits both alike.
        for (int rep = 0; rep < kRepetitions; ++rep) {
            const bool oursFirst = rep % 2 == 0;
            run(collector, oursFirst ? "^BM_Draw_SceneRenderer" : "^BM_Draw_DirectSdl");
            run(collector, oursFirst ? "^BM_Draw_DirectSdl" : "^BM_Draw_SceneRenderer");
        }
        const auto& ours = collector.times["BM_Draw_SceneRenderer"];
        const auto& direct = collector.times["BM_Draw_DirectSdl"];
        std::vector<double> perRun;
        for (std::size_t i = 0; i < std::min(ours.size(), direct.size()); ++i) {
            perRun.push_back(ours[i] / direct[i]);
        }
        const double ratio = median(perRun);
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: drawing %.3fx direct SDL, median of %d interleaved pairs (goal 1.10x)%s",
                      s.label, ratio, kRepetitions, ratio <= 1.10 ? "" : "  MISSED");
        lines.emplace_back(line);
        gDrawing.reset();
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
