// Drawing a level-sized scene in software: the scene renderer against direct SDL2 calls.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
using engine::sdl::RendererPtr;
using engine::sdl::SurfacePtr;
using engine::sdl::TexturePtr;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSprites = 60;
constexpr int kLabels = 6;
constexpr int kEmitters = 3;
constexpr int kParticlesEach = 200;

// One pre-computed draw call of the hand-written version.
struct DirectCall {
    SDL_Texture* texture = nullptr;
    bool copy = true;
    SDL_FRect dst{};
    SDL_Color color{255, 255, 255, 255};
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
};

struct Bench {
    fs::path dir;
    SurfacePtr surface;
    RendererPtr renderer;
    std::unique_ptr<sdl::SceneRenderer> scene;
    std::vector<TextLabel*> labels;
    std::map<std::string, TexturePtr> directTextures;
    std::vector<TexturePtr> directLabelTextures;
    TexturePtr directDot;
    std::vector<DirectCall> direct;
};

std::unique_ptr<Bench> gBench;

class QuietLog : public LogSink {
  public:
    void write(LogPriority, std::string_view, std::string_view text) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
};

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

SDL_Texture* directTexture(Bench& b, const std::string& name) {
    auto& slot = b.directTextures[name];
    if (!slot) {
        SurfacePtr s(IMG_Load(Assets::instance().pathOf(name).c_str()));
        slot.reset(SDL_CreateTextureFromSurface(b.renderer.get(), s.get()));
        SDL_SetTextureBlendMode(slot.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(slot.get(), SDL_ScaleModeLinear);
    }
    return slot.get();
}

// The corners of a node-space rectangle on screen.
std::vector<SDL_Vertex> corners(const Affine& w, float width, float height, SDL_Color c) {
    auto v = [&](float x, float y, float u, float t) {
        const Vec2 p = w.apply({x, y});
        return SDL_Vertex{{p.x, kHeight - p.y}, c, {u, t}};
    };
    return {v(0, 0, 0, 1), v(width, 0, 1, 1), v(width, height, 1, 0), v(0, height, 0, 0)};
}

void buildScene(Bench& b) {
    Scene* scene = Scene::create();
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

// The same pictures as straight SDL calls, computed once.
void buildDirect(Bench& b) {
    Scene* scene = ScreenManager::instance().runningScene();
    for (const auto& child : scene->children()) {
        Node& n = *child;
        const Affine w = n.worldTransform();
        const SizeF size = n.contentSize();
        if (n.kind() == NodeKind::Sprite) {
            DirectCall call;
            call.texture = directTexture(b, static_cast<Sprite&>(n).picture());
            call.color = {n.color().r, n.color().g, n.color().b, n.opacity()};
            if (w.b == 0.0f && w.c == 0.0f) {
                const Vec2 p0 = w.apply({0, 0});
                const Vec2 p1 = w.apply({size.width, size.height});
                call.dst = {p0.x, kHeight - p1.y, p1.x - p0.x, p1.y - p0.y};
            } else {
                call.copy = false;
                call.vertices = corners(w, size.width, size.height, call.color);
                call.indices = {0, 1, 2, 0, 2, 3};
            }
            b.direct.push_back(std::move(call));
        } else if (n.kind() == NodeKind::Label) {
            auto& l = static_cast<TextLabel&>(n);
            TTF_Font* font = sdl::fontFor(l.fontFile(), l.fontSize());
            SurfacePtr s(TTF_RenderUTF8_Blended(font, l.text().c_str(),
                                                {l.color().r, l.color().g, l.color().b, 255}));
            b.directLabelTextures.emplace_back(
                SDL_CreateTextureFromSurface(b.renderer.get(), s.get()));
            DirectCall call;
            call.texture = b.directLabelTextures.back().get();
            SDL_SetTextureBlendMode(call.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(call.texture, SDL_ScaleModeLinear);
            const Vec2 p0 = w.apply({0, size.height});
            call.dst = {p0.x, kHeight - p0.y, static_cast<float>(s->w), static_cast<float>(s->h)};
            b.direct.push_back(std::move(call));
        } else if (n.kind() == NodeKind::Particles) {
            auto& pn = static_cast<ParticleNode&>(n);
            if (pn.emitter() == nullptr) {
                continue;
            }
            DirectCall call;
            call.copy = false;
            call.texture = b.directDot.get();
            call.blend = pn.emitter()->additiveBlending() ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            for (const Particle& p : pn.emitter()->particles()) {
                const float h = p.size / 2.0f;
                const Affine at{1, 0, 0, 1, p.position.x - h, p.position.y - h};
                const auto base = static_cast<int>(call.vertices.size());
                for (const SDL_Vertex& v : corners(w * at, p.size, p.size,
                                                   {p.color.r, p.color.g, p.color.b, p.color.a})) {
                    call.vertices.push_back(v);
                }
                for (int k : {0, 1, 2, 0, 2, 3}) {
                    call.indices.push_back(base + k);
                }
            }
            b.direct.push_back(std::move(call));
        }
    }
}

void drawDirect(Bench& b) {
    SDL_Renderer* r = b.renderer.get();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const DirectCall& c : b.direct) {
        if (c.copy) {
            SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
            SDL_SetTextureAlphaMod(c.texture, c.color.a);
            SDL_RenderCopyF(r, c.texture, nullptr, &c.dst);
        } else {
            SDL_SetTextureBlendMode(c.texture, c.blend);
            SDL_RenderGeometry(r, c.texture, c.vertices.data(), static_cast<int>(c.vertices.size()),
                               c.indices.data(), static_cast<int>(c.indices.size()));
        }
    }
    SDL_RenderFlush(r);
}

void setUp() {
    gBench = std::make_unique<Bench>();
    Bench* b = gBench.get();
    sdl::initOffscreen();
    b->dir = fs::temp_directory_path() / ("ho_render_bench_" + std::to_string(SDL_GetTicks64()));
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
    Assets::instance().setRoot(b->dir.string());
    particles::install();
    sdl::installTextMeasurer();
    ScreenManager::instance().setView(
        std::make_unique<FixedSizeView>(SizeF{kWidth, kHeight}, "render bench"));

    b->surface.reset(
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    b->renderer.reset(SDL_CreateSoftwareRenderer(b->surface.get()));
    b->scene = std::make_unique<sdl::SceneRenderer>(b->renderer.get());
    buildScene(*b);
    // Particles of the direct version: a plain texture of the renderer's dot size.
    SurfacePtr dot(SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(dot.get(), nullptr, SDL_MapRGBA(dot->format, 255, 255, 255, 180));
    b->directDot.reset(SDL_CreateTextureFromSurface(b->renderer.get(), dot.get()));
    SDL_SetTextureScaleMode(b->directDot.get(), SDL_ScaleModeLinear);
    buildDirect(*b);
}

void tearDown() {
    Bench* b = gBench.get();
    ScreenManager::instance().reset();
    ReleasePool::instance().drain();
    b->direct.clear();
    b->directTextures.clear();
    b->directLabelTextures.clear();
    b->directDot.reset();
    b->scene.reset();
    b->renderer.reset();
    b->surface.reset();
    fs::remove_all(b->dir);
    gBench.reset();
    setTextMeasurer(nullptr);
    sdl::shutdown();
}

void BM_SceneRenderer(benchmark::State& state) {
    Bench& b = *gBench;
    b.scene->drawFrame();  // textures and label rasters made once, before timing
    const std::uint64_t before = b.scene->labelRasterizations();
    for (auto _ : state) {
        b.scene->drawFrame();
        SDL_RenderFlush(b.renderer.get());
    }
    state.counters["label_rasterizations"] =
        static_cast<double>(b.scene->labelRasterizations() - before);
}
BENCHMARK(BM_SceneRenderer)->Unit(benchmark::kMillisecond);

void BM_DirectSdlCalls(benchmark::State& state) {
    Bench& b = *gBench;
    drawDirect(b);
    for (auto _ : state) {
        drawDirect(b);
    }
}
BENCHMARK(BM_DirectSdlCalls)->Unit(benchmark::kMillisecond);

class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration) {
                seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
                if (auto it = r.counters.find("label_rasterizations"); it != r.counters.end()) {
                    rasterizations = it->second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    double rasterizations = -1.0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QuietLog log;
    setLogSink(&log);
    setUp();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // One label change: exactly one new raster on the next frame.
    Bench& b = *gBench;
    const std::uint64_t before = b.scene->labelRasterizations();
    b.labels.front()->setText("SCORE : 99");
    b.scene->drawFrame();
    b.scene->drawFrame();
    const std::uint64_t afterChange = b.scene->labelRasterizations() - before;

    const auto ours = reporter.seconds.find("BM_SceneRenderer");
    const auto direct = reporter.seconds.find("BM_DirectSdlCalls");
    std::printf("\nscene: %d sprites, %d labels, %d emitters x %d particles, %d x %d software\n",
                kSprites, kLabels, kEmitters, kParticlesEach, kWidth, kHeight);
    if (ours != reporter.seconds.end() && direct != reporter.seconds.end()) {
        const double ratio = ours->second / direct->second;
        std::printf(
            "scene renderer %.3f ms/frame, direct SDL calls %.3f ms/frame, ratio %.3f (%s)\n",
            ours->second, direct->second, ratio,
            ratio <= 1.10 ? "within 10 %" : "over the 10 % goal");
    }
    std::printf("label rasterisations in frames without a text change: %.0f\n",
                reporter.rasterizations);
    std::printf("label rasterisations after one text change: %llu\n",
                static_cast<unsigned long long>(afterChange));
    tearDown();
    setLogSink(nullptr);
    return 0;
}
