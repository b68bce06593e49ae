// Our scene renderer against direct SDL2 calls on one frozen frame.
#include "bench/support/draw_comparison.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/particle_node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/scene_renderer.h"

namespace bench {
namespace {

using namespace engine;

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
    int height = 0;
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
SDL_FRect onScreen(const Drawing& d, const Affine& w, float x0, float y0, float x1, float y1) {
    const Vec2 p = w.apply({x0, y0});
    const Vec2 q = w.apply({x1, y1});
    return {std::min(p.x, q.x), static_cast<float>(d.height) - std::max(p.y, q.y),
            std::abs(q.x - p.x), std::abs(q.y - p.y)};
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
            d.calls.push_back({t, onScreen(d, w, 0, 0, size.width, size.height), tint, {}, {}});
        }
    } else if (node.kind() == NodeKind::Label) {
        auto& label = static_cast<TextLabel&>(node);
        sdl::SurfacePtr s(TTF_RenderUTF8_Blended(sdl::fontFor(label.fontFile(), label.fontSize()),
                                                 label.text().c_str(), tint));
        if (s) {
            const float top = size.height;
            d.calls.push_back(
                {keep(d, s.get()),
                 onScreen(d, w, 0, top - static_cast<float>(s->h), static_cast<float>(s->w), top),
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
                const SDL_FRect r = onScreen(d, w, p.position.x - h, p.position.y - h,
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
void prepareDrawing(int width, int height) {
    gDrawing = std::make_unique<Drawing>();
    Drawing& d = *gDrawing;
    d.height = height;
    d.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    d.renderer.reset(SDL_CreateSoftwareRenderer(d.surface.get()));
    d.scene = std::make_unique<sdl::SceneRenderer>(d.renderer.get());
    collect(d, *ScreenManager::instance().runningScene());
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

}  // namespace

void Collector::ReportRuns(const std::vector<Run>& runs) {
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void runMatching(Collector& collector, const std::string& program, const std::string& filter) {
    std::vector<std::string> args = {program, "--benchmark_filter=" + filter};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    int argc = static_cast<int>(argv.size());
    benchmark::Initialize(&argc, argv.data());
    benchmark::RunSpecifiedBenchmarks(&collector);
}

DrawingComparison compareDrawing(Collector& collector, const std::string& program, int width,
                                 int height, int repetitions) {
    prepareDrawing(width, height);
    collector.times.clear();
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("BM_Draw_SceneRenderer", BM_Draw_SceneRenderer)
        ->MinTime(0.2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Draw_DirectSdl", BM_Draw_DirectSdl)
        ->MinTime(0.2)
        ->Unit(benchmark::kMillisecond);
    DrawingComparison result;
    result.drawCalls = gDrawing->calls.size();
    // Interleaved by hand, the first of each pair alternating, so drift hits both alike.
    for (int rep = 0; rep < repetitions; ++rep) {
        const bool oursFirst = rep % 2 == 0;
        runMatching(collector, program,
                    oursFirst ? "^BM_Draw_SceneRenderer" : "^BM_Draw_DirectSdl");
        runMatching(collector, program,
                    oursFirst ? "^BM_Draw_DirectSdl" : "^BM_Draw_SceneRenderer");
    }
    const auto& ours = collector.times["BM_Draw_SceneRenderer"];
    const auto& direct = collector.times["BM_Draw_DirectSdl"];
    std::vector<double> perRun;
    for (std::size_t i = 0; i < std::min(ours.size(), direct.size()); ++i) {
        perRun.push_back(ours[i] / direct[i]);
    }
    result.ratio = median(perRun);
    gDrawing.reset();
    return result;
}

}  // namespace bench
