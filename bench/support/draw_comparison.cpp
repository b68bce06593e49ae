// Our scene renderer against direct SDL2 calls on one frozen frame.
#include "bench/support/draw_comparison.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include <unistd.h>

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

using namespace engine;

namespace {

// One draw call of the hand-written version, computed once from the scene: a copy onto `dst`,
// or textured triangles.
struct DirectCall {
    SDL_Texture* texture = nullptr;
    SDL_FRect dst{};
    SDL_Color tint{255, 255, 255, 255};
    // An empty list marks a plain copy: draw() chooses between SDL_RenderCopyF and
    // SDL_RenderGeometry by this alone, so a copy must leave it empty.
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
};

// Reads each pixel as one 32-bit word with alpha in the top byte, so the surface must already be
// ARGB8888. Rows are stepped by pitch, in bytes, because a row may be padded beyond its width.
bool everyPixelOpaque(SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            if ((row[x] & 0xFF000000u) != 0xFF000000u) {
                return false;
            }
        }
    }
    return true;
}

// Product of two channel values on the 0 to 255 scale, rounded to the nearest: 100 and 130 give
// (13000 + 127) / 255 = 51. A value of 255 leaves the other unchanged.
std::uint8_t scaled(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(a) * b + 127u) / 255u);
}

}  // namespace

// Holds the recorded calls and the textures they use. The entries of `list` only borrow their
// textures, which belong to `pictures` or `ownTextures`, so those two must live as long as the
// list is drawn, and the renderer longer still.
struct DirectDrawing::Calls {
    struct Picture {
        sdl::TexturePtr texture;
        bool opaque = false;
    };
    SDL_Renderer* renderer = nullptr;
    int height = 0;
    bool clear = true;
    // One entry per file, so nodes showing the same picture share a texture. Map entries do not
    // move when others are added, which keeps the pointers returned by picture() valid.
    std::map<std::string, Picture> pictures;
    std::vector<sdl::TexturePtr> ownTextures;
    std::vector<DirectCall> list;
    // Borrowed from `ownTextures`; null until softDot() is first needed.
    SDL_Texture* dot = nullptr;

    // Uploads a copy of the surface and owns the resulting texture; the caller still frees the
    // surface. Growing the vector moves only the owning handles, so texture pointers returned
    // earlier stay good.
    SDL_Texture* keep(SDL_Surface* s) {
        ownTextures.emplace_back(SDL_CreateTextureFromSurface(renderer, s));
        SDL_Texture* t = ownTextures.back().get();
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        return t;
    }

    // In the target's own format, and marked when no pixel needs blending, as a careful
    // hand-written program would keep it.
    const Picture* picture(const std::string& file) {
        Picture& slot = pictures[file];
        // A file that failed to load leaves its slot empty, so the next request for it tries again
        // and does not return a blank picture.
        if (!slot.texture) {
            sdl::SurfacePtr loaded(IMG_Load(Assets::instance().pathOf(file).c_str()));
            if (!loaded) {
                return nullptr;
            }
            // The conversion also gives everyPixelOpaque() the pixel layout it relies on, whatever
            // format the file was decoded to.
            sdl::SurfacePtr s(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
            slot.texture.reset(SDL_CreateTextureFromSurface(renderer, s.get()));
            slot.opaque = everyPixelOpaque(s.get());
            SDL_SetTextureBlendMode(slot.texture.get(), SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(slot.texture.get(), SDL_ScaleModeLinear);
        }
        return &slot;
    }

    // The particle picture our renderer uses when an emitter names none: a soft round dot.
    SDL_Texture* softDot() {
        if (dot == nullptr) {
            constexpr int kSize = 32;
            sdl::SurfacePtr s(
                SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888));
            for (int y = 0; y < kSize; ++y) {
                auto* row =
                    reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
                for (int x = 0; x < kSize; ++x) {
                    // Maps pixel centres to the range -1 to 1 about the middle of the picture:
                    // column 0 gives 0.5 / 16 - 1 = -0.96875 and column 15 gives -0.03125. The
                    // half keeps the dot symmetrical.
                    const float dx = (static_cast<float>(x) + 0.5f) / (kSize / 2.0f) - 1.0f;
                    const float dy = (static_cast<float>(y) + 0.5f) / (kSize / 2.0f) - 1.0f;
                    // One at the centre, falling to zero at a distance of one; the corners lie
                    // farther out and are held at zero.
                    const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                    // Squaring softens the rim, while the factor 1.5 with the clamp leaves a small
                    // fully opaque core. Halfway out, 0.5 * 0.5 * 1.5 = 0.375, stored as alpha 96.
                    const float a = std::clamp(fall * fall * 1.5f, 0.0f, 1.0f);
                    row[x] = SDL_MapRGBA(s->format, 255, 255, 255,
                                         static_cast<Uint8>(std::lround(a * 255.0f)));
                }
            }
            dot = keep(s.get());
        }
        return dot;
    }

    // Screen rectangle (y down) of a node-space box under an upright transform.
    SDL_FRect onScreen(const Affine& w, float x0, float y0, float x1, float y1) const {
        // Two opposite corners are enough only because the transform neither turns nor shears.
        // Taking minimum and absolute difference keeps the size positive under a negative scale.
        // With an identity transform and a height of 768, a box from y 20 to 70 lands at y 698, 50
        // high.
        const Vec2 p = w.apply({x0, y0});
        const Vec2 q = w.apply({x1, y1});
        return {std::min(p.x, q.x), static_cast<float>(height) - std::max(p.y, q.y),
                std::abs(q.x - p.x), std::abs(q.y - p.y)};
    }

    // Two triangles over a node-space box, under any transform.
    void addQuad(DirectCall& call, const Affine& w, float x0, float y0, float x1, float y1,
                 SDL_Color c) const {
        // Node space has y up, the screen and the texture have it down. The position is therefore
        // flipped by the view height, and the lower edge y0 takes v = 1, the bottom row of the
        // picture.
        auto corner = [&](float x, float y, float u, float v) {
            const Vec2 p = w.apply({x, y});
            return SDL_Vertex{{p.x, static_cast<float>(height) - p.y}, c, {u, v}};
        };
        // Indices count from the start of the call's vertex list, so a second quad in the same
        // call uses 4, 5, 6 and 4, 6, 7.
        const auto base = static_cast<int>(call.vertices.size());
        call.vertices.push_back(corner(x0, y0, 0, 1));
        call.vertices.push_back(corner(x1, y0, 1, 1));
        call.vertices.push_back(corner(x1, y1, 1, 0));
        call.vertices.push_back(corner(x0, y1, 0, 0));
        for (const int i : {0, 1, 2, 0, 2, 3}) {
            call.indices.push_back(base + i);
        }
    }

    // One particle: a square of its size about its position, turned clockwise by its rotation.
    void addTurnedQuad(DirectCall& call, const Affine& w, const Particle& p, SDL_Color tint) const {
        const float h = p.size / 2.0f;
        const float rad = p.rotation * std::numbers::pi_v<float> / 180.0f;
        const float cs = std::cos(rad);
        const float sn = std::sin(rad);
        // The particle's colour is combined with the node's tint here and stored in the vertices,
        // which lets particles of different colours share one draw call.
        const SDL_Color c{scaled(p.color.r, tint.r), scaled(p.color.g, tint.g),
                          scaled(p.color.b, tint.b), scaled(p.color.a, tint.a)};
        static constexpr float kCorners[4][4] = {
            {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
        const auto base = static_cast<int>(call.vertices.size());
        for (const auto& k : kCorners) {
            const float lx = k[0] * h;
            const float ly = k[1] * h;
            // With y up, this signed form turns clockwise: at 90 degrees the cosine is 0 and the
            // sine 1, so the upper right corner (h, h) moves to (h, -h), the lower right. The turn
            // comes before the node's own transform.
            const Vec2 s =
                w.apply({p.position.x + lx * cs + ly * sn, p.position.y - lx * sn + ly * cs});
            call.vertices.push_back({{s.x, static_cast<float>(height) - s.y}, c, {k[2], k[3]}});
        }
        for (const int i : {0, 1, 2, 0, 2, 3}) {
            call.indices.push_back(base + i);
        }
    }

    // A whole texture over a node-space box: a plain copy when upright (without blending when
    // the picture is opaque and drawn at full strength), triangles when turned.
    void addTexture(SDL_Texture* t, const Affine& w, float x0, float y0, float x1, float y1,
                    SDL_Color tint, bool opaque = false) {
        DirectCall call;
        call.texture = t;
        call.tint = tint;
        // With both off-diagonal terms zero the box stays axis-aligned, so a rectangle describes
        // it exactly; otherwise each corner has to be transformed.
        if (w.b == 0.0f && w.c == 0.0f) {
            call.dst = onScreen(w, x0, y0, x1, y1);
            const bool full = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
            // Even an opaque picture goes back to blending as soon as one tint channel is below
            // 255.
            call.blend = opaque && full ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        } else {
            // The tint travels in the vertices here, and the blend mode stays at the blending
            // default of DirectCall.
            addQuad(call, w, x0, y0, x1, y1, tint);
        }
        list.push_back(std::move(call));
    }

    // Walks the tree as a person reading it would: what is shown, in draw order.
    void collect(Node& node) {
        // Returning here skips the children too, so a hidden node, or one whose transform flattens
        // it to no area, removes its whole subtree from the list.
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
        // A picture node with no file or zero opacity matches none of the branches and records
        // nothing itself, yet its children are still visited below.
        if (!file.empty() && node.opacity() > 0) {
            if (const Picture* p = picture(file)) {
                addTexture(p->texture.get(), w, 0, 0, size.width, size.height, tint, p->opaque);
            }
        } else if (node.kind() == NodeKind::Label) {
            auto& label = static_cast<TextLabel&>(node);
            // The text colour is rendered into the raster itself, which is why the copy below uses
            // white for its colour channels; tinting again would darken it.
            sdl::SurfacePtr s(TTF_RenderUTF8_Blended(
                sdl::fontFor(label.fontFile(), label.fontSize()), label.text().c_str(), tint));
            if (s) {
                // The raster keeps its own pixel size and hangs from the top left of the node's
                // box: with a content height of 40 and a raster 30 high it spans y 10 to 40.
                const float top = size.height;
                addTexture(keep(s.get()), w, 0, top - static_cast<float>(s->h),
                           static_cast<float>(s->w), top, {255, 255, 255, node.opacity()});
            }
        } else if (node.kind() == NodeKind::Particles) {
            auto* emitter = static_cast<ParticleNode&>(node).emitter();
            if (emitter != nullptr && !emitter->particles().empty() && node.opacity() > 0) {
                // The emitter's own picture, or the same soft dot as ours; each particle turned
                // by its rotation, one batch of triangles.
                SDL_Texture* texture = nullptr;
                // An emitter whose file cannot be loaded ends up with the soft dot, just like one
                // that names no file.
                if (!emitter->textureFile().empty()) {
                    if (const Picture* p = picture(emitter->textureFile())) {
                        texture = p->texture.get();
                    }
                }
                DirectCall call;
                call.texture = texture != nullptr ? texture : softDot();
                call.blend = emitter->additiveBlending() ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
                for (const Particle& p : emitter->particles()) {
                    // Particles without size or alpha would add triangles that show nothing.
                    if (p.size <= 0.0f || p.color.a == 0) {
                        continue;
                    }
                    addTurnedQuad(call, w, p, tint);
                }
                list.push_back(std::move(call));
            }
        }
        // Children are recorded after their parent and in their stored order, so they are drawn
        // over it.
        for (const auto& child : node.children()) {
            collect(*child);
        }
    }
};

// Reads the tree once and keeps no reference to it, so later changes to nodes do not reach draw().
// Textures are created on `renderer` here, so it must outlive this object.
DirectDrawing::DirectDrawing(SDL_Renderer* renderer, int viewHeight, Node& root)
    : calls_(std::make_unique<Calls>()) {
    calls_->renderer = renderer;
    calls_->height = viewHeight;
    calls_->collect(root);
    // A first copy of opaque pixels over the whole view replaces every pixel: no clear before it.
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    if (!calls_->list.empty()) {
        const DirectCall& first = calls_->list.front();
        // The vertex test matters because triangles leave `dst` at zero. On a 1024 x 768 output,
        // an opaque copy at (0, 0) of that size drops the clear, while one starting at x = 1 keeps
        // it. An empty list keeps it as well.
        calls_->clear =
            !(first.vertices.empty() && first.blend == SDL_BLENDMODE_NONE && first.dst.x <= 0.0f &&
              first.dst.y <= 0.0f && first.dst.x + first.dst.w >= static_cast<float>(width) &&
              first.dst.y + first.dst.h >= static_cast<float>(height));
    }
}

// Defined here because the unique_ptr needs the complete Calls type to delete it, and the header
// only declares that type.
DirectDrawing::~DirectDrawing() = default;

void DirectDrawing::draw() const {
    SDL_Renderer* r = calls_->renderer;
    if (calls_->clear) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    for (const DirectCall& c : calls_->list) {
        if (c.vertices.empty()) {
            // Blend mode and tint are state of the texture, which several calls may share, so they
            // are set again before each copy and not once at construction.
            SDL_SetTextureBlendMode(c.texture, c.blend);
            SDL_SetTextureColorMod(c.texture, c.tint.r, c.tint.g, c.tint.b);
            SDL_SetTextureAlphaMod(c.texture, c.tint.a);
            SDL_RenderCopyF(r, c.texture, nullptr, &c.dst);
        } else {
            SDL_SetTextureBlendMode(c.texture, c.blend);
            SDL_RenderGeometry(r, c.texture, c.vertices.data(), static_cast<int>(c.vertices.size()),
                               c.indices.data(), static_cast<int>(c.indices.size()));
        }
    }
    // SDL may queue render commands; flushing makes the drawing happen inside the call, and so
    // inside the timed iteration.
    SDL_RenderFlush(r);
}

std::size_t DirectDrawing::callCount() const {
    return calls_->list.size();
}

// The renderer draws into the surface's pixels. Since members are built in declaration order and
// destroyed in reverse, the surface exists before the renderer and outlasts it.
SoftwareTarget::SoftwareTarget(int width, int height, Uint32 format)
    : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format)),
      renderer(SDL_CreateSoftwareRenderer(surface.get())) {}

namespace {

// `target` must stay the first member: destruction runs in reverse, so both drawers release their
// textures before the renderer goes.
struct Drawing {
    Drawing(int width, int height) : target(width, height) {}
    SoftwareTarget target;
    std::unique_ptr<sdl::SceneRenderer> scene;
    std::unique_ptr<DirectDrawing> direct;
};
// Shared through a global because the benchmark functions receive only their State. It is filled
// by prepareDrawing() before they run and emptied at the end of compareDrawing().
std::unique_ptr<Drawing> gDrawing;

// Freezes the running scene's current frame for both drawers.
void prepareDrawing(int width, int height) {
    gDrawing = std::make_unique<Drawing>(width, height);
    Drawing& d = *gDrawing;
    SDL_Renderer* r = d.target.renderer.get();
    d.scene = std::make_unique<sdl::SceneRenderer>(r);
    // Dereferences the running scene, so one must be running before a comparison starts.
    d.direct =
        std::make_unique<DirectDrawing>(r, height, *ScreenManager::instance().runningScene());
    d.scene->drawFrame();  // pictures and label rasters made once, before timing
    d.direct->draw();
}

void BM_Draw_SceneRenderer(benchmark::State& state) {
    for (auto _ : state) {
        gDrawing->scene->drawFrame();
        // Matches the flush at the end of DirectDrawing::draw(), so both timings include the
        // finished drawing.
        SDL_RenderFlush(gDrawing->target.renderer.get());
    }
}

void BM_Draw_DirectSdl(benchmark::State& state) {
    for (auto _ : state) {
        gDrawing->direct->draw();
    }
}

}  // namespace

// Colour codes are used only when standard output is a terminal, which keeps them out of
// redirected output.
Collector::Collector() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}

// Called again for each runMatching(). Returning true lets the benchmarks go ahead even when the
// context is not printed a second time.
bool Collector::ReportContext(const Context& context) {
    // Wide enough for every name the programs use, so later runs line up with the header.
    constexpr std::size_t kNameWidth = 44;
    if (!contextShown_) {
        contextShown_ = true;
        ConsoleReporter::ReportContext(context);
    }
    // Set after the base call, which assigns the width itself; done earlier, the wider value would
    // be overwritten.
    name_field_width_ = std::max({name_field_width_, context.name_field_width, kNameWidth});
    return true;
}

void Collector::PrintHeader(const Run& run) {
    if (!headerShown_) {
        headerShown_ = true;
        ConsoleReporter::PrintHeader(run);
    }
}

void Collector::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
        // Skips aggregate rows such as means, which would otherwise be stored as if they were
        // measured runs.
        if (r.run_type != Run::RT_Iteration) {
            continue;
        }
        const std::string full = r.benchmark_name();
        // Drops everything from the first slash, so "BM_Draw_DirectSdl/min_time:0.200" is kept as
        // "BM_Draw_DirectSdl", the key compareDrawing() looks up. Variants that differ only in
        // arguments therefore share one list.
        const std::string name = full.substr(0, full.find('/'));
        times[name].push_back(r.GetAdjustedRealTime());
        if (auto it = r.counters.find("allocs_per_frame"); it != r.counters.end()) {
            allocs[name] = it->second.value;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

// Sorts its own copy, so the caller's order survives. An even count yields the upper middle value:
// {1, 2, 3, 4} gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void runMatching(Collector& collector, const std::string& program, const std::string& filter) {
    std::vector<std::string> args = {program, "--benchmark_filter=" + filter};
    // These pointers refer to the strings in `args`, which must neither grow nor go away while
    // they are in use.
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
    // Times left from an earlier comparison would shift the pairing by index below.
    collector.times.clear();
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("BM_Draw_SceneRenderer", BM_Draw_SceneRenderer)
        ->MinTime(0.2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Draw_DirectSdl", BM_Draw_DirectSdl)
        ->MinTime(0.2)
        ->Unit(benchmark::kMillisecond);
    DrawingComparison result;
    result.drawCalls = gDrawing->direct->callCount();
    // Interleaved by hand, the first of each pair alternating, so drift hits both alike.
    for (int rep = 0; rep < repetitions; ++rep) {
        const bool oursFirst = rep % 2 == 0;
        // The pattern has no end anchor because registered names carry a "/min_time" suffix.
        runMatching(collector, program,
                    oursFirst ? "^BM_Draw_SceneRenderer" : "^BM_Draw_DirectSdl");
        runMatching(collector, program,
                    oursFirst ? "^BM_Draw_DirectSdl" : "^BM_Draw_SceneRenderer");
    }
    // Each repetition adds one time to both lists whichever drawer went first, so equal indices
    // belong to the same pair. Dividing within a pair cancels slow drift before the median is
    // taken.
    const auto& ours = collector.times["BM_Draw_SceneRenderer"];
    const auto& direct = collector.times["BM_Draw_DirectSdl"];
    std::vector<double> perRun;
    for (std::size_t i = 0; i < std::min(ours.size(), direct.size()); ++i) {
        perRun.push_back(ours[i] / direct[i]);
    }
    result.ratio = median(perRun);
    // Frees the textures, renderer and surface now, not during the destruction of globals at
    // program exit.
    gDrawing.reset();
    return result;
}

}  // namespace bench
