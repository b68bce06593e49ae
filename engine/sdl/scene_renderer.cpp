// Scene-graph drawing: sprites, buttons, bars, labels and particles, plus the two transitions.
#include "engine/sdl/scene_renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/log.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/particle_node.h"
#include "engine/core/progress_bar.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/sdl/affine_blit.h"
#include "engine/sdl/copy_clip.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/picture_decoder.h"

namespace engine::sdl {
namespace {

// Draws a tree of scene nodes through an SDL renderer, with shortcuts that write straight into a
// software target surface. A frame picks the scene or the transition to show, walks the nodes
// parent first, and turns sprites, bars and labels into textured quads; particles go out as one
// batch per emitter. Textures are cached between frames: pictures by name, labels by address, plus
// spares for reuse, one dot and one full-screen still shared by both transitions. The black clear
// is deferred through `clearPending_`, so drawing code calls `startDrawing` before it puts down
// pixels. Direct writes to the surface must also flush SDL's queued commands first.
constexpr RectF kWhole{0.0f, 0.0f, 1.0f, 1.0f};

// Clamped before it is scaled, so the cast cannot wrap; halves round up: 0.5 gives 127.5 and so
// 128.
std::uint8_t alphaByte(float alpha) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
}

SDL_Color tint(Color3B c, std::uint8_t opacity) {
    return {c.r, c.g, c.b, opacity};
}

// Every live renderer, so that a picture decoded while a scene is built gets its textures then,
// not in the frame that first draws it.
std::vector<SceneRenderer*>& liveRenderers() {
    // Built at the first call, so it does not depend on the initialisation order of other statics.
    // The pointers do not own: the constructor adds one and the destructor takes it out.
    static std::vector<SceneRenderer*> renderers;
    return renderers;
}

// Product of two 0..255 factors, back in 0..255; adding 127 before the division rounds to the
// nearest. 255 leaves the other factor unchanged, and 128 with 128 gives 16511 / 255 = 64.
std::uint8_t modulate(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(a) * b + 127u) / 255u);
}

}  // namespace

// `softwareTarget` may be null and is tested before use; when set, it is the surface that fades,
// read-backs and turned quads touch directly. A failed renderer query counts as not being a
// software renderer.
SceneRenderer::SceneRenderer(SDL_Renderer* renderer, SDL_Surface* softwareTarget)
    : renderer_(renderer), softwareTarget_(softwareTarget) {
    SDL_RendererInfo info{};
    software_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    liveRenderers().push_back(this);
}

SceneRenderer::~SceneRenderer() {
    // Without this, the next decoded picture would be uploaded through a dangling pointer.
    std::erase(liveRenderers(), this);
}

// Drops the cached textures; later draws make them again as they need them. Call it while the
// renderer still exists, since SDL frees a renderer's textures along with it. Resetting
// `stillFailed_` also lets `makeStill` try once more at a size that failed before.
void SceneRenderer::clearTextures() {
    pictures_.clear();
    spares_.clear();
    spareBytes_ = 0;
    labels_.clear();
    dot_.reset();
    still_.reset();
    stillWidth_ = stillHeight_ = 0;
    stillFailed_ = false;
    stillHolds_ = StillHolds::Nothing;
}

void SceneRenderer::pictureDecoded(const std::string& name,
                                   const std::shared_ptr<PicturePixels>& pixels) {
    UploadBudget unbounded;
    uploadDecoded(name, pixels, unbounded);
}

// One budget is shared by the live renderers, so an earlier one can use up what a later one would
// need. The result is true when none has rows left to send, which includes having no renderer at
// all.
bool SceneRenderer::uploadDecoded(const std::string& name,
                                  const std::shared_ptr<PicturePixels>& pixels,
                                  UploadBudget& budget) {
    bool whole = true;
    for (SceneRenderer* r : liveRenderers()) {
        // `upload` stands left of `&&` so that it still runs after another renderer came back
        // unfinished.
        whole = r->upload(name, pixels, budget) && whole;
    }
    return whole;
}

// Entries remembered as failures have no texture and are not counted; a texture whose rows are
// still being sent is.
std::size_t SceneRenderer::opaquePictureCount() const {
    return static_cast<std::size_t>(
        std::count_if(pictures_.begin(), pictures_.end(),
                      [](const auto& kv) { return kv.second.texture && kv.second.opaque; }));
}

// Returns null when the picture has no texture. The pointer leads into `pictures_`, so it is for
// immediate use, not for keeping across an upload or a sweep.
const SceneRenderer::Picture* SceneRenderer::picture(const std::string& name) {
    auto it = pictures_.find(name);
    if (it == pictures_.end() || !it->second.whole()) {
        // Normally decoded when the node was made and uploaded before its scene is shown; the
        // asset table says (once) when it cannot be. Drawn now, it is finished now.
        const std::shared_ptr<PicturePixels> pixels = Assets::instance().pixels(name);
        // Looked up again because asking for the pixels can decode the picture, and
        // `pictureDecoded` then adds or completes the entry.
        it = pictures_.find(name);
        if (it == pictures_.end() || !it->second.whole()) {
            return makePicture(name, pixels);
        }
    }
    return it->second.texture ? &it->second : nullptr;
}

const SceneRenderer::Picture* SceneRenderer::makePicture(
    const std::string& name, const std::shared_ptr<PicturePixels>& pixels) {
    UploadBudget unbounded;
    upload(name, pixels, unbounded);
    const auto it = pictures_.find(name);
    return it != pictures_.end() && it->second.texture ? &it->second : nullptr;
}

// Makes the texture if there is none, then sends as many rows as the budget pays for; later calls
// go on from `rowsUploaded`. True means nothing is left to do, which includes a picture that
// cannot become a texture; false means call again with a new budget.
bool SceneRenderer::upload(const std::string& name, const std::shared_ptr<PicturePixels>& pixels,
                           UploadBudget& budget) {
    auto it = pictures_.find(name);
    // Rows of two decodings must not mix in one texture. If the old pixels are gone, `lock()`
    // gives null, which differs from the new ones as well. A finished texture is kept.
    if (it != pictures_.end() && it->second.texture && !it->second.whole() &&
        it->second.source.lock() != pixels) {
        keepSpare(std::move(it->second.texture));
        pictures_.erase(it);  // a half-made texture of pixels since let go
        it = pictures_.end();
    }
    if (it == pictures_.end()) {
        // Null pixels and pixels of another type both come out as null here, and so share the
        // branch without a surface.
        auto* decoded = dynamic_cast<SurfacePixels*>(pixels.get());
        SDL_Surface* surface = decoded != nullptr ? decoded->surface() : nullptr;
        if (surface == nullptr) {
            // The empty `source` counts as expired, so the next sweep that goes through the
            // entries drops this one and the picture is asked about again.
            pictures_.emplace(name, Picture{});
            return true;
        }
        // A spare saves the creation and its charge to the budget. Its old content does not
        // matter, as `rowsUploaded` starts at 0 and the rows are overwritten from the top.
        TexturePtr texture = takeSpare(surface->format->format, surface->w, surface->h);
        int rowsUploaded = 0;
        if (!texture) {
            const std::size_t bytes =
                static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
            // The first piece of work on a budget goes ahead even when it is too big; otherwise a
            // picture larger than a whole budget would be put off at call after call.
            if (bytes > budget.left && !budget.untouched) {
                return false;  // made at the next call, with a whole budget
            }
            texture.reset(SDL_CreateTexture(renderer_, surface->format->format,
                                            SDL_TEXTUREACCESS_STATIC, surface->w, surface->h));
            if (!texture) {
                // A format the renderer does not take as it is: converted, in one go.
                texture.reset(SDL_CreateTextureFromSurface(renderer_, surface));
                if (!texture) {
                    logWarning("picture \"%s\" cannot be made a texture: %s", name.c_str(),
                               SDL_GetError());
                    Picture failed;
                    failed.source = pixels;  // not asked about again while these pixels live
                    pictures_.emplace(name, std::move(failed));
                    return true;
                }
                // SDL has copied the pixels already, so the entry starts out complete and the row
                // upload below is skipped.
                rowsUploaded = surface->h;
            }
            budget.spend(bytes);
        }
        Picture& entry = pictures_[name];
        entry.texture = std::move(texture);
        entry.source = pixels;
        entry.opaque = decoded->opaque();
        entry.width = surface->w;
        entry.height = surface->h;
        entry.rowsUploaded = rowsUploaded;
        // Set for spares too: one can still carry the mode of its last use, such as the plain copy
        // that `drawQuad` sets for opaque pictures.
        SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(entry.texture.get(), SDL_ScaleModeLinear);
        it = pictures_.find(name);
    }
    Picture& entry = it->second;
    if (entry.whole()) {
        return true;
    }
    // An unfinished entry belongs to these same pixels, checked at the top, and their type was
    // proved by the `dynamic_cast` when the entry was made; hence the unchecked cast.
    auto* decoded = static_cast<SurfacePixels*>(pixels.get());
    SDL_Surface* surface = decoded->surface();
    const auto rowBytes = static_cast<std::size_t>(surface->pitch);
    // Whole rows only: with 4000 bytes a row and 1,000,000 bytes left, 250 rows go up; if 600 of
    // 700 rows are there already, the remaining 100 do. The `max` keeps a pitch of 0 from dividing
    // by zero.
    const int rows = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(entry.height - entry.rowsUploaded),
                              budget.left / std::max<std::size_t>(rowBytes, 1)));
    if (rows == 0) {
        return false;
    }
    // The band starts at the first missing row, and the source pointer moves down by the same
    // number of rows, so texture and surface stay in step.
    const SDL_Rect band{0, entry.rowsUploaded, entry.width, rows};
    SDL_UpdateTexture(entry.texture.get(), &band,
                      static_cast<const Uint8*>(surface->pixels) +
                          static_cast<std::size_t>(entry.rowsUploaded) * rowBytes,
                      surface->pitch);
    entry.rowsUploaded += rows;
    budget.spend(static_cast<std::size_t>(rows) * rowBytes);
    return entry.whole();
}

// Costs one comparison in a frame where no pixels were released since the last sweep. Otherwise
// entries whose pixels are gone leave the map, and their textures are offered to `keepSpare` for
// the next picture of that size.
void SceneRenderer::sweepPictures() {
    const std::uint64_t releases = Assets::instance().pixelReleases();
    if (releases == seenPixelReleases_) {
        return;
    }
    seenPixelReleases_ = releases;
    // Textures whose pixels no node uses any more; failed entries are asked about again (the
    // asset table remembers the failure, so no new line).
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (it->second.source.expired()) {
            keepSpare(std::move(it->second.texture));
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Hands a spare over to the caller, or returns null. Format and size must match exactly, because
// `upload` fills the texture row by row without converting or scaling.
TexturePtr SceneRenderer::takeSpare(Uint32 format, int width, int height) {
    const auto it = std::find_if(spares_.begin(), spares_.end(), [&](const SpareTexture& s) {
        return s.format == format && s.width == width && s.height == height;
    });
    if (it == spares_.end()) {
        return nullptr;
    }
    TexturePtr texture = std::move(it->texture);
    // Taken off while the entry still exists; `spareBytes_` has to stay the sum over `spares_`, or
    // the limit in `keepSpare` would drift.
    spareBytes_ -= it->bytes();
    spares_.erase(it);
    return texture;
}

// Takes ownership. A texture that is null, cannot be queried, is not static or exceeds the limit
// by itself is let go. Format and size are read from the texture, since a converted one can differ
// from its surface.
void SceneRenderer::keepSpare(TexturePtr texture) {
    SpareTexture spare;
    int access = 0;
    if (!texture ||
        SDL_QueryTexture(texture.get(), &spare.format, &access, &spare.width, &spare.height) != 0 ||
        access != SDL_TEXTUREACCESS_STATIC || spare.bytes() > kSpareTextureBytes) {
        return;  // destroyed here
    }
    spare.texture = std::move(texture);
    spareBytes_ += spare.bytes();
    spares_.push_back(std::move(spare));
    // The oldest stands in front and goes first. With a limit of 100, spares of 60 and 30 and a
    // new one of 40 make 130; dropping the 60 leaves 70. The loop cannot empty the list below the
    // new texture, which was checked to fit alone.
    while (spareBytes_ > kSpareTextureBytes) {
        spareBytes_ -= spares_.front().bytes();
        spares_.erase(spares_.begin());
    }
}

SDL_Texture* SceneRenderer::softDot() {
    if (dot_) {
        return dot_.get();
    }
    constexpr int kSize = 32;
    SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) {
        return nullptr;
    }
    SDL_LockSurface(surface.get());
    for (int y = 0; y < kSize; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < kSize; ++x) {
            // Pixel centres mapped to -1..1, symmetric about the middle: column 0 gives -0.96875
            // and column 31 gives 0.96875.
            const float dx = (static_cast<float>(x) + 0.5f) / (kSize / 2.0f) - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / (kSize / 2.0f) - 1.0f;
            // 1 at the centre and 0 from the circle's edge outwards; the corners would be negative
            // without the `max`.
            const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            // The factor 1.5 makes a solid core, as `alphaByte` cuts off what exceeds 1: a fall of
            // 0.5 gives 0.375 and alpha 96, and from about 0.82 upwards the dot is opaque.
            row[x] = SDL_MapRGBA(surface->format, 255, 255, 255, alphaByte(fall * fall * 1.5f));
        }
    }
    SDL_UnlockSurface(surface.get());
    dot_.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
    if (dot_) {
        SDL_SetTextureScaleMode(dot_.get(), SDL_ScaleModeLinear);
    }
    return dot_.get();
}

// Draws one frame to the output and records what it showed. The order counts: unused pictures are
// swept before drawing, the clear is requested before the first scene, and the record for
// `holdScene` is written last, once the content is settled.
void SceneRenderer::drawFrame() {
    int width = 0;
    int height = 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    outputWidth_ = width;
    outputHeight_ = height;
    // A picture whose decoding still runs is waited for when it is first drawn; the screen
    // manager starts a switch only once the new scene's are in.
    sweepPictures();
    // Only a request: `startDrawing` carries it out before the first pixels, or drops it when an
    // opaque copy covers the output. Until then the previous frame is still on the target, which
    // `holdScene` makes use of.
    clearPending_ = true;

    ScreenManager& screens = ScreenManager::instance();
    Scene* running = screens.runningScene();
    Scene* outgoing = screens.outgoingScene();
    // Stays null while a fade or cross-fade is shown, because the target then holds a mixture that
    // must not be read back as one scene.
    Scene* shownAlone = nullptr;
    bool crossFading = false;
    if (screens.inTransition() && outgoing != nullptr) {
        const float p = std::clamp(screens.transitionProgress(), 0.0f, 1.0f);
        switch (screens.currentTransition().kind) {
            case Transition::Kind::Fade:
                // Through black: the old scene darkens to the midpoint, the new one comes back.
                if (p < 0.5f) {
                    drawScene(outgoing);
                    fillBlack(p * 2.0f, width, height);
                } else {
                    drawScene(running);
                    fillBlack((1.0f - p) * 2.0f, width, height);
                }
                break;
            case Transition::Kind::CrossFade:
                drawCrossFade(outgoing, running, p, width, height);
                crossFading = true;
                break;
            case Transition::Kind::None:
                drawScene(running);
                shownAlone = running;
                break;
        }
    } else {
        drawScene(running);
        shownAlone = running;
    }
    startDrawing();  // nothing drawn: the frame is black
    clearPending_ = false;
    if (!crossFading && stillHolds_ == StillHolds::Scene) {
        stillHolds_ = StillHolds::Nothing;  // a scene shown again later is kept anew
    }
    // Scene, step and size together let `holdScene` tell whether the target still shows exactly
    // this scene. The weak pointer does not keep a scene alive.
    shownScene_ = shownAlone != nullptr ? shownAlone->weak_from_this() : std::weak_ptr<Node>();
    shownAfterStep_ = screens.frameCount();
    shownWidth_ = width;
    shownHeight_ = height;
    sweepLabels();
}

// Carries out the pending clear once; further calls in the frame do nothing. Pass `opaqueCopy`
// only for a copy drawn without blending right afterwards: if it covers the target, the clear is
// skipped and old pixels would show through anything less.
void SceneRenderer::startDrawing(const SDL_FRect* opaqueCopy) {
    if (!clearPending_) {
        return;
    }
    clearPending_ = false;
    if (opaqueCopy != nullptr && coversTarget(*opaqueCopy)) {
        return;  // every pixel is about to be replaced
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

// True when a copy to `rect` replaces every output pixel. On a 1280-wide output, x = -0.5 with a
// width of 1281 reaches 1280.5 and covers it; x = 0.25 does not. An offset view, a scale or a clip
// rules it out.
bool SceneRenderer::coversTarget(const SDL_FRect& rect) const {
    // The clear fills the whole target; a copy reaches all of it only through a plain view.
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer_, &viewport);
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    if (viewport.x != 0 || viewport.y != 0 || viewport.w != outputWidth_ ||
        viewport.h != outputHeight_ || scaleX != 1.0f || scaleY != 1.0f ||
        SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE) {
        return false;
    }
    // The software renderer cuts a copy's edges to whole pixels towards zero: a rectangle from
    // at most 0 to at least the far edge still reaches every pixel.
    return rect.x <= 0.0f && rect.y <= 0.0f &&
           rect.x + rect.w >= static_cast<float>(outputWidth_) &&
           rect.y + rect.h >= static_cast<float>(outputHeight_);
}

namespace {

// Each colour channel times keep / 255, rounded; alpha is kept.
void darkenRow(std::uint32_t* row, int count, std::uint32_t keep) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: the same arithmetic, bit for bit.
    const auto k = static_cast<short>(keep);
    // Lanes run blue, green, red, alpha. The factor 255 in the alpha lanes brings alpha through
    // the division unchanged.
    const __m128i factor = _mm_setr_epi16(k, k, k, 255, k, k, k, 255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        // Times `keep`, plus 128; the next step adds the high byte and shifts, which divides by
        // 255 with rounding and without a division. 200 at `keep` 128: 25600 + 128 = 25728, plus
        // 100 is 25828, shifted by 8 gives 100. The largest sum, 65407, still fits an unsigned
        // 16-bit lane.
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), factor), half);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), factor), half);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // Two channels per multiply.
    for (; x < count; ++x) {
        const std::uint32_t p = row[x];
        // Red and blue lie 16 bits apart and a product is at most 65025, so they cannot run into
        // each other; green is worked out separately because it lies between them.
        std::uint32_t rb = (p & 0x00FF00FFu) * keep;
        std::uint32_t g = (p & 0x0000FF00u) * keep;
        rb = ((rb + 0x00800080u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        g = ((g + 0x00008000u + ((g >> 8) & 0x0000FF00u)) >> 8) & 0x0000FF00u;
        row[x] = (p & 0xFF000000u) | rb | g;
    }
}

// The target's rows into a picture read only later in the frame: written past the cache, the
// copy does not first fetch the picture's old bytes (about a third less time).
void copyPixelsPast(const SDL_Surface& from, std::uint8_t* to, int toPitch) {
    // Four bytes a pixel: both pictures must have 32-bit pixels, and the destination rows must
    // hold at least `from.w` of them.
    const auto rowBytes = static_cast<std::size_t>(from.w) * 4u;
    for (int y = 0; y < from.h; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(from.pixels) +
                          static_cast<std::ptrdiff_t>(y) * from.pitch;
        std::uint8_t* dst = to + static_cast<std::ptrdiff_t>(y) * toPitch;
        std::size_t x = 0;
#if defined(__SSE2__)
        // Streaming stores need a 16-byte aligned address. A row that starts elsewhere leaves `x`
        // at 0 and goes through `memcpy` whole.
        if (reinterpret_cast<std::uintptr_t>(dst) % 16 == 0) {
            for (; x + 16 <= rowBytes; x += 16) {
                _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
            }
        }
#endif
        // The rest of the row: of 40 bytes, 32 were streamed and 8 are copied here.
        std::memcpy(dst + x, src + x, rowBytes - x);
    }
#if defined(__SSE2__)
    // Streaming stores are weakly ordered; the fence puts them ahead of the stores that follow,
    // such as those made when the texture is unlocked and used.
    _mm_sfence();
#endif
}

// Works in place on 32-bit pixels with alpha, or an unused byte, on top. Pending SDL drawing must
// be flushed before the call, or it would land on the darkened pixels.
void darken(SDL_Surface* surface, std::uint32_t keep) {
    SDL_LockSurface(surface);
    const int width = surface->w;
    for (int y = 0; y < surface->h; ++y) {
        darkenRow(reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * surface->pitch),
                  width, keep);
    }
    SDL_UnlockSurface(surface);
}

}  // namespace

// Lays black of the given strength over the frame by the cheapest route available: the surface
// itself, a blended black still, or a multiplying fill. An `alpha` of 0.25 gives a `keep` of 191,
// or a still drawn at 64.
void SceneRenderer::fillBlack(float alpha, int width, int height) {
    const std::uint8_t keep = alphaByte(1.0f - alpha);
    // Comes before the early return, so that a scene that drew nothing still leaves a black frame.
    startDrawing();
    if (keep == 255) {
        return;
    }
    // Writing to the surface is right only while the renderer draws to it and not to a texture,
    // and in the two layouts whose channels sit where `darkenRow` expects them.
    const bool direct = softwareTarget_ != nullptr && SDL_GetRenderTarget(renderer_) == nullptr &&
                        (softwareTarget_->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                         softwareTarget_->format->format == SDL_PIXELFORMAT_RGB888);
    if (direct) {
        // SDL queues its drawing; without the flush the scene would be drawn after the darkening,
        // at full brightness.
        SDL_RenderFlush(renderer_);
        darken(softwareTarget_, keep);
        return;
    }
    if (software_ && holdBlack(width, height)) {
        // A black picture without alpha blended over the frame: the software renderer's
        // cheapest full-screen blend, several times cheaper than any fill of its own.
        drawStill(static_cast<std::uint8_t>(255 - keep));
        return;
    }
    // Multiplying by the remaining brightness is a black veil of this alpha.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_MOD);
    SDL_SetRenderDrawColor(renderer_, keep, keep, keep, 255);
    SDL_RenderFillRect(renderer_, nullptr);
}

// Provides `still_` at the given size. The one texture serves both transitions, and `stillHolds_`
// says whose content it has, so a new texture starts as holding nothing.
bool SceneRenderer::makeStill(int width, int height) {
    if (still_ && stillWidth_ == width && stillHeight_ == height) {
        return true;
    }
    // A failure is remembered for its size, so later frames neither retry nor repeat the warning;
    // another size is tried afresh.
    if (stillFailed_ && stillWidth_ == width && stillHeight_ == height) {
        return false;
    }
    // A software renderer writes the still through a lock, hence streaming, and without alpha;
    // others draw the scene into it, hence a target texture.
    still_.reset(SDL_CreateTexture(
        renderer_, software_ ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888,
        software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_TARGET, width, height));
    stillWidth_ = width;
    stillHeight_ = height;
    stillHolds_ = StillHolds::Nothing;
    stillFailed_ = !still_;
    if (stillFailed_) {
        logWarning("no %d x %d transition picture (%s); cross-fades are drawn as cuts", width,
                   height, SDL_GetError());
        return false;
    }
    SDL_SetTextureColorMod(still_.get(), 255, 255, 255);
    return true;
}

// Needs the streaming still of a software renderer, since it locks the texture; `fillBlack` tests
// `software_` first. The black is written once and serves the following frames until a scene takes
// its place.
bool SceneRenderer::holdBlack(int width, int height) {
    if (!makeStill(width, height)) {
        return false;
    }
    if (stillHolds_ != StillHolds::Black) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(still_.get(), nullptr, &pixels, &pitch) != 0) {
            return false;
        }
        std::memset(pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
        SDL_UnlockTexture(still_.get());
        stillHolds_ = StillHolds::Black;
    }
    return true;
}

// Makes `still_` a picture of the outgoing scene, once per cross-fade; the later frames return at
// the early check. On failure the caller shows a cut instead.
bool SceneRenderer::holdScene(Scene* outgoing, int width, int height) {
    if (!makeStill(width, height)) {
        return false;
    }
    // Compared through the weak pointer: a destroyed scene gives null, so a new scene at the same
    // address is not taken for the old one.
    if (stillHolds_ == StillHolds::Scene && stillScene_.lock().get() == outgoing) {
        return true;
    }
    // Marked empty before the content changes, so a failure further down cannot leave a
    // half-written still that passes for the scene.
    stillHolds_ = StillHolds::Nothing;
    if (software_) {
        // The frame before showed the scene as it was when the fade started: read back, the
        // picture costs one copy instead of drawing the scene again.
        const bool onTarget = shownScene_.lock().get() == outgoing &&
                              shownAfterStep_ + 1 == ScreenManager::instance().frameCount() &&
                              shownWidth_ == width && shownHeight_ == height;
        if (!onTarget) {
            drawScene(outgoing);
            // Carries out the clear if the scene drew nothing, so that the copy below does not
            // pick up the previous frame.
            startDrawing();
        }
        // In the target's own layout when it is one of the two the picture's bytes match
        // (its alpha byte is not read); otherwise converted.
        Uint32 format = SDL_PIXELFORMAT_ARGB8888;
        if (softwareTarget_ != nullptr) {
            format = softwareTarget_->format->format;
        } else if (SDL_Window* window = SDL_RenderGetWindow(renderer_)) {
            format = SDL_GetWindowPixelFormat(window);
        }
        if (format != SDL_PIXELFORMAT_RGB888) {
            format = SDL_PIXELFORMAT_ARGB8888;
        }
        void* pixels = nullptr;
        int pitch = 0;
        bool read = SDL_LockTexture(still_.get(), nullptr, &pixels, &pitch) == 0;
        if (read) {
            SDL_Rect viewport{};
            SDL_RenderGetViewport(renderer_, &viewport);
            // The direct copy stands in for `SDL_RenderReadPixels` only when both would give the
            // same rectangle in the same layout; an offset view, another size or a surface that
            // needs locking takes the general route.
            if (softwareTarget_ != nullptr && softwareTarget_->format->format == format &&
                softwareTarget_->w == width && softwareTarget_->h == height && viewport.x == 0 &&
                viewport.y == 0 && viewport.w == width && viewport.h == height &&
                !SDL_MUSTLOCK(softwareTarget_)) {
                // Queued drawing has to reach the surface before its bytes are copied.
                SDL_RenderFlush(renderer_);
                copyPixelsPast(*softwareTarget_, static_cast<std::uint8_t*>(pixels), pitch);
            } else {
                read = SDL_RenderReadPixels(renderer_, nullptr, format, pixels, pitch) == 0;
            }
            SDL_UnlockTexture(still_.get());
        }
        clearPending_ = true;  // whatever follows is drawn on a fresh frame
        if (!read) {
            return false;
        }
    } else {
        // Drawn into the texture itself. The clear is requested twice: first for the texture,
        // whose content is undefined, then for the output, because `startDrawing` has used up the
        // first request.
        SDL_SetRenderTarget(renderer_, still_.get());
        clearPending_ = true;
        drawScene(outgoing);
        startDrawing();
        SDL_SetRenderTarget(renderer_, nullptr);
        clearPending_ = true;
    }
    stillHolds_ = StillHolds::Scene;
    stillScene_ = outgoing->weak_from_this();
    return true;
}

// Progress 0.25 draws the incoming scene in full and the outgoing one over it at alpha 191.
// Without a still the switch happens in one step at the midpoint.
void SceneRenderer::drawCrossFade(Scene* outgoing, Scene* incoming, float progress, int width,
                                  int height) {
    if (!holdScene(outgoing, width, height)) {
        drawScene(progress < 0.5f ? outgoing : incoming);
        return;
    }
    // The incoming scene as it is, the outgoing one over it fading out: one scene drawn and one
    // full-screen blend a frame.
    drawScene(incoming);
    // `drawStill` does not clear by itself; if the incoming scene drew nothing, the still would
    // blend with the previous frame.
    startDrawing();
    drawStill(alphaByte(1.0f - progress));
}

// Stretches the still over the output. `makeStill` must have succeeded and any pending clear must
// be done before the call. Blend mode and alpha stay on a texture, so both are set again at each
// use.
void SceneRenderer::drawStill(std::uint8_t alpha) {
    if (alpha == 0) {
        return;
    }
    // At full strength a plain copy: the software renderer blends a picture without alpha at
    // full strength through its slowest path.
    SDL_SetTextureBlendMode(still_.get(), alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(still_.get(), alpha);
    SDL_RenderCopy(renderer_, still_.get(), nullptr, nullptr);
}

// Draws a tree outside `drawFrame`, requesting no clear. Forgetting the shown scene makes the next
// `holdScene` draw it again instead of reading back a changed target.
void SceneRenderer::drawTree(Node* root) {
    shownScene_.reset();  // the target no longer shows the last frame alone
    drawScene(root);
}

void SceneRenderer::drawScene(Node* root) {
    if (root == nullptr) {
        return;
    }
    // Asked again here because the size follows the current render target, which `holdScene`
    // switches; clipping and cover tests rely on these two values.
    SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
    drawNode(*root);
}

// Draws the node, then its children in order, so later ones lie on top. An invisible node hides
// its whole subtree, whereas opacity 0 skips only the node's own picture and the children are
// still visited.
void SceneRenderer::drawNode(Node& node) {
    if (!node.isVisible()) {
        return;
    }
    const Affine world = node.worldTransform();
    // Scaled to zero on either axis: neither the node nor anything under it covers a pixel.
    if (world.determinant() == 0.0f) {
        return;
    }
    const SizeF size = node.contentSize();
    const RectF box{0.0f, 0.0f, size.width, size.height};
    auto drawWhole = [&](const std::string& file) {
        if (node.opacity() > 0) {
            if (const Picture* p = picture(file)) {
                drawQuad(p->texture.get(), p->width, p->height, world, box, kWhole,
                         tint(node.color(), node.opacity()), p->opaque, p);
            }
        }
    };
    switch (node.kind()) {
        case NodeKind::Sprite:
            drawWhole(static_cast<Sprite&>(node).picture());
            break;
        case NodeKind::ImageButton:
            drawWhole(static_cast<ImageButton&>(node).currentPicture());
            break;
        case NodeKind::ProgressBar: {
            auto& bar = static_cast<ProgressBar&>(node);
            Sprite* sprite = bar.sprite();
            if (sprite != nullptr && node.opacity() > 0) {
                if (const Picture* p = picture(sprite->picture())) {
                    // The same fraction cuts the quad and the texture, so the picture is cropped
                    // rather than squeezed: half the width of a 200 x 20 bar draws 100 x 20 from
                    // the picture's left half. A bar without a width of its own takes the sprite's
                    // size.
                    const RectF f = bar.shownFraction();
                    const SizeF s = size.width > 0.0f ? size : sprite->contentSize();
                    const RectF part{f.x * s.width, f.y * s.height, f.width * s.width,
                                     f.height * s.height};
                    if (part.hasArea()) {
                        drawQuad(p->texture.get(), p->width, p->height, world, part, f,
                                 tint(node.color(), node.opacity()), p->opaque, p);
                    }
                }
            }
            break;
        }
        case NodeKind::Label:
            if (node.opacity() > 0) {
                drawLabel(static_cast<TextLabel&>(node), world);
            }
            break;
        case NodeKind::Particles:
            drawParticles(static_cast<ParticleNode&>(node), world);
            break;
        default:
            break;
    }
    for (const auto& child : node.children()) {
        drawNode(*child);
    }
}

// Draws part of a texture on `quad`, given in node space with y upwards; `fraction` is that part
// in 0..1, also y upwards. Upright quads become copies, quarter turns rotated copies, and the rest
// two triangles or a direct span blit. `picture` gives access to the decoded pixels for that blit;
// labels leave it null and so stay with the triangles.
void SceneRenderer::drawQuad(SDL_Texture* texture, int texWidth, int texHeight, const Affine& world,
                             const RectF& quad, const RectF& fraction, SDL_Color color, bool opaque,
                             const Picture* picture) {
    // Rounding leaves cos(90 degrees) a hair off zero; such a quad is still a plain rectangle.
    Affine w = world;
    const float largest = std::max({std::abs(w.a), std::abs(w.b), std::abs(w.c), std::abs(w.d)});
    for (float* v : {&w.a, &w.b, &w.c, &w.d}) {
        // Relative to the largest entry, so the test works at any scale: at scale 2 a quarter turn
        // leaves about 9e-8, well below the threshold of 2e-5.
        if (std::abs(*v) <= largest * 1e-5f) {
            *v = 0.0f;
        }
    }
    const bool upright = w.b == 0.0f && w.c == 0.0f;
    const bool quarterTurn = w.a == 0.0f && w.d == 0.0f;
    if (upright || quarterTurn) {
        // Texture rows count from the top, hence `1 - top`: the lowest quarter of a 100-row
        // picture has its top at 0.25 and becomes rows 75 to 99.
        const SDL_Rect src{
            static_cast<int>(std::lround(fraction.x * static_cast<float>(texWidth))),
            static_cast<int>(std::lround((1.0f - fraction.top()) * static_cast<float>(texHeight))),
            static_cast<int>(std::lround(fraction.width * static_cast<float>(texWidth))),
            static_cast<int>(std::lround(fraction.height * static_cast<float>(texHeight)))};
        if (src.w <= 0 || src.h <= 0) {
            return;
        }
        // Modulation stays on the texture, which other nodes may share, so it is set before each
        // copy.
        SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(texture, color.a);
        if (upright) {
            // The common case: a plain copy, mirrored for negative scales.
            const Vec2 p = toScreen(w.apply({quad.left(), quad.bottom()}));
            const Vec2 q = toScreen(w.apply({quad.right(), quad.top()}));
            const SDL_FRect dst{std::min(p.x, q.x), std::min(p.y, q.y), std::abs(q.x - p.x),
                                std::abs(q.y - p.y)};
            const int flip =
                (w.a < 0.0f ? SDL_FLIP_HORIZONTAL : 0) | (w.d < 0.0f ? SDL_FLIP_VERTICAL : 0);
            // Opaque pixels at full strength blend to themselves: a plain copy gives the same
            // result for much less work (a full-screen background, say).
            const bool plainCopy = opaque && flip == 0 && color.r == 255 && color.g == 255 &&
                                   color.b == 255 && color.a == 255;
            // Switched both ways: after a plain copy the same texture may be drawn tinted, faded
            // or mirrored, and then has to blend again.
            if (opaque) {
                SDL_SetTextureBlendMode(texture,
                                        plainCopy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            }
            SDL_Rect shownSrc = src;
            SDL_FRect shown = dst;
            const SDL_FRect output{0.0f, 0.0f, static_cast<float>(outputWidth_),
                                   static_cast<float>(outputHeight_)};
            if (!clipLargeCopy(shownSrc, shown, flip, output)) {
                return;
            }
            // The whole rectangle is passed, not the clipped one, as it says what the copy covers.
            // A copy rejected above leaves the clear pending for the next draw.
            startDrawing(plainCopy ? &dst : nullptr);
            if (flip == 0) {
                SDL_RenderCopyF(renderer_, texture, &shownSrc, &shown);
            } else {
                SDL_RenderCopyExF(renderer_, texture, &shownSrc, &shown, 0.0, nullptr,
                                  static_cast<SDL_RendererFlip>(flip));
            }
            return;
        }
        if (opaque) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        }
        startDrawing();
        // A quarter turn clockwise after scales (-b, c). Drawn as a rotated copy: the software
        // renderer turns axis-swapped geometry into an unrotated copy.
        const float sx = -w.b;
        const float sy = w.c;
        const Vec2 centre =
            toScreen(w.apply({quad.x + quad.width / 2.0f, quad.y + quad.height / 2.0f}));
        const float width = std::abs(sx) * quad.width;
        const float height = std::abs(sy) * quad.height;
        // The rectangle before turning, with its sides along the quad's own axes; SDL then turns
        // it about the pivot. Cutting also happens in this unturned state, hence a window derived
        // from the centre and the output.
        const SDL_FRect dst{centre.x - width / 2.0f, centre.y - height / 2.0f, width, height};
        const int flip =
            (sx < 0.0f ? SDL_FLIP_HORIZONTAL : 0) | (sy < 0.0f ? SDL_FLIP_VERTICAL : 0);
        SDL_Rect shownSrc = src;
        SDL_FRect shown = dst;
        if (!clipLargeCopy(shownSrc, shown, flip,
                           quarterTurnWindow({centre.x, centre.y}, outputWidth_, outputHeight_))) {
            return;
        }
        // Still turned about the whole copy's centre.
        const SDL_FPoint pivot{centre.x - shown.x, centre.y - shown.y};
        SDL_RenderCopyExF(renderer_, texture, &shownSrc, &shown, 90.0, &pivot,
                          static_cast<SDL_RendererFlip>(flip));
        return;
    }
    // Rotated or sheared: four exactly transformed corners.
    const float u0 = fraction.left();
    const float u1 = fraction.right();
    // Texture coordinates run downwards while `fraction` runs upwards, so both are turned over.
    const float vBottom = 1.0f - fraction.bottom();
    const float vTop = 1.0f - fraction.top();
    auto corner = [&](float x, float y, float u, float v) {
        const Vec2 p = toScreen(w.apply({x, y}));
        return SDL_Vertex{{p.x, p.y}, color, {u, v}};
    };
    const SDL_Vertex v[4] = {corner(quad.left(), quad.bottom(), u0, vBottom),
                             corner(quad.right(), quad.bottom(), u1, vBottom),
                             corner(quad.right(), quad.top(), u1, vTop),
                             corner(quad.left(), quad.top(), u0, vTop)};
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
    if (picture != nullptr && softwareTarget_ != nullptr &&
        largeTurnedQuad(v, outputWidth_, outputHeight_) &&
        SDL_GetRenderTarget(renderer_) == nullptr) {
        // SDL fills large triangles a pixel at a time; the same pixels, a span at a time.
        const std::shared_ptr<PicturePixels> pixels = picture->source.lock();
        auto* decoded = dynamic_cast<SurfacePixels*>(pixels.get());
        startDrawing();  // the clear, if any, comes before pixels written here
        // Earlier drawing still in SDL's queue must reach the surface first, or it would cover the
        // pixels written here.
        SDL_RenderFlush(renderer_);
        if (decoded != nullptr && blitTurnedQuad(softwareTarget_, decoded->surface(), v, color)) {
            ++turnedBlits_;
            return;
        }
    }
    if (opaque) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    startDrawing();
    // Geometry takes colour and opacity from the vertices; the modulation set on the texture has
    // no effect here.
    SDL_RenderGeometry(renderer_, texture, v, 4, kIndices, 6);
}

// Returns the cached text image, rendered again when revision, font, size or colour changed. The
// result can lack a texture, for empty text or after a failure, and callers must test for that.
const SceneRenderer::LabelTexture* SceneRenderer::labelTexture(TextLabel& label) {
    auto it = labels_.find(&label);
    // The key is an address, which a new label can inherit from a destroyed one; the expired owner
    // gives the old entry away.
    const bool fresh = it != labels_.end() && !it->second.owner.expired() &&
                       it->second.revision == label.revision() &&
                       it->second.fontFile == label.fontFile() &&
                       it->second.fontSize == label.fontSize() && it->second.color == label.color();
    if (fresh) {
        return &it->second;
    }
    LabelTexture& entry = labels_[&label];
    // The stamps are filled in before anything can fail, so an empty or failing label counts as
    // fresh afterwards and is not tried again in each frame.
    entry = LabelTexture{};
    entry.owner = label.weak_from_this();
    entry.revision = label.revision();
    entry.fontFile = label.fontFile();
    entry.fontSize = label.fontSize();
    entry.color = label.color();
    TTF_Font* font = fontFor(label.fontFile(), label.fontSize());
    if (font == nullptr || label.text().empty()) {
        return &entry;
    }
    ++labelRasterizations_;
    // Rendered at full opacity; the node's own is applied when drawing, so a fading label needs no
    // new texture.
    const SDL_Color c{label.color().r, label.color().g, label.color().b, 255};
    SurfacePtr surface;
    if (label.text().find('\n') == std::string::npos) {
        surface.reset(TTF_RenderUTF8_Blended(font, label.text().c_str(), c));
    } else {
        const int align = label.hAlign() == HAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                          : label.hAlign() == HAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                             : TTF_WRAPPED_ALIGN_RIGHT;
        // The alignment is a setting of the font, which other labels can share, so it is set right
        // before each multi-line rendering. The wrap width 0 below breaks lines at newlines only.
        TTF_SetFontWrappedAlign(font, align);
        surface.reset(TTF_RenderUTF8_Blended_Wrapped(font, label.text().c_str(), c, 0));
    }
    if (!surface) {
        return &entry;
    }
    entry.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
    if (entry.texture) {
        SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(entry.texture.get(), SDL_ScaleModeLinear);
        entry.width = surface->w;
        entry.height = surface->h;
    }
    return &entry;
}

// Places the text in the label's box at its own size. In a box 200 wide, a text of 120 starts at
// 0, 40 or 80 for left, centre or right; one wider than the box sticks out. y grows upwards, so
// top alignment is the box height minus the text height.
void SceneRenderer::drawLabel(TextLabel& label, const Affine& world) {
    const LabelTexture* t = labelTexture(label);
    if (t == nullptr || !t->texture) {
        return;
    }
    const SizeF box = label.contentSize();
    const auto tw = static_cast<float>(t->width);
    const auto th = static_cast<float>(t->height);
    float x = 0.0f;
    if (label.hAlign() == HAlign::Center) {
        x = (box.width - tw) / 2.0f;
    } else if (label.hAlign() == HAlign::Right) {
        x = box.width - tw;
    }
    float y = box.height - th;
    if (label.vAlign() == VAlign::Center) {
        y = (box.height - th) / 2.0f;
    } else if (label.vAlign() == VAlign::Bottom) {
        y = 0.0f;
    }
    // The colour is in the texture already; only the opacity modulates it.
    drawQuad(t->texture.get(), t->width, t->height, world, {x, y, tw, th}, kWhole,
             {255, 255, 255, label.opacity()});
}

// Collects an emitter's particles into one vertex list and draws them with a single call. An
// emitter without a picture, or whose picture has no texture, uses the soft dot.
void SceneRenderer::drawParticles(ParticleNode& node, const Affine& w) {
    ParticleEmitter* emitter = node.emitter();
    if (emitter == nullptr || emitter->particles().empty() || node.opacity() == 0) {
        return;
    }
    SDL_Texture* texture = nullptr;
    if (!emitter->textureFile().empty()) {
        if (const Picture* p = picture(emitter->textureFile())) {
            texture = p->texture.get();
        }
    }
    if (texture == nullptr) {
        texture = softDot();
    }
    if (texture == nullptr) {
        return;
    }
    const auto& particles = emitter->particles();
    // Members, cleared but not freed, so their memory is reused by the next emitter and the next
    // frame.
    vertices_.clear();
    indices_.clear();
    const Color3B tintColor = node.color();
    const std::uint8_t opacity = node.opacity();
    for (const Particle& p : particles) {
        if (p.size <= 0.0f || p.color.a == 0) {
            continue;
        }
        const float h = p.size / 2.0f;
        // Clockwise in a y-up space.
        const float rad = p.rotation * std::numbers::pi_v<float> / 180.0f;
        const float cs = std::cos(rad);
        const float sn = std::sin(rad);
        const SDL_Color color{modulate(p.color.r, tintColor.r), modulate(p.color.g, tintColor.g),
                              modulate(p.color.b, tintColor.b), modulate(p.color.a, opacity)};
        // Index of this quad's first vertex: with two quads already stored it is 8. Taken before
        // the insertion, and skipped particles add neither vertices nor indices, so the two lists
        // stay matched.
        const auto base = static_cast<int>(vertices_.size());
        // Each row is x, y, u, v; v is 1 at the lower corners, as texture rows run downwards.
        static constexpr float kCorners[4][4] = {
            {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
        SDL_Vertex quad[4];
        for (int k = 0; k < 4; ++k) {
            const auto& c = kCorners[k];
            const float lx = c[0] * h;
            const float ly = c[1] * h;
            // At 90 degrees the cosine is 0 and the sine 1, so the upper right corner (h, h) moves
            // to (h, -h), the lower right.
            const Vec2 local{p.position.x + lx * cs + ly * sn, p.position.y - lx * sn + ly * cs};
            const Vec2 s = toScreen(w.apply(local));
            quad[k] = {{s.x, s.y}, color, {c[2], c[3]}};
        }
        if (!drawable(quad)) {
            continue;
        }
        vertices_.insert(vertices_.end(), std::begin(quad), std::end(quad));
        for (int i : {0, 1, 2, 0, 2, 3}) {
            indices_.push_back(base + i);
        }
    }
    if (indices_.empty()) {
        return;
    }
    // `softDot` sets no blend mode, and one texture can serve emitters of both kinds, so the mode
    // is chosen for each batch.
    SDL_SetTextureBlendMode(texture,
                            emitter->additiveBlending() ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    startDrawing();
    SDL_RenderGeometry(renderer_, texture, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

// Decides whether a particle quad may go to SDL. On a 1280-wide output x has to lie strictly
// between -8192 and 9472. A quad that merely touches the edge still counts as visible.
bool SceneRenderer::drawable(const SDL_Vertex (&quad)[4]) const {
    // The software renderer's triangle set-up overflows on huge coordinates (and crashes);
    // quads wholly off the output are skipped as well, which also saves their set-up.
    constexpr float kGuard = 8192.0f;
    float left = quad[0].position.x;
    float right = left;
    float top = quad[0].position.y;
    float bottom = top;
    for (const SDL_Vertex& v : quad) {
        // Tested before the minimum and maximum, since comparisons with NaN are false and it could
        // slip through the bounds unnoticed.
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y)) {
            return false;
        }
        left = std::min(left, v.position.x);
        right = std::max(right, v.position.x);
        top = std::min(top, v.position.y);
        bottom = std::max(bottom, v.position.y);
    }
    const auto width = static_cast<float>(outputWidth_);
    const auto height = static_cast<float>(outputHeight_);
    if (right < 0.0f || bottom < 0.0f || left > width || top > height) {
        return false;
    }
    return left > -kGuard && top > -kGuard && right < width + kGuard && bottom < height + kGuard;
}

// Frees the textures of destroyed labels at the end of each frame; otherwise entries would pile up
// under addresses no label uses any more.
void SceneRenderer::sweepLabels() {
    std::erase_if(labels_, [](const auto& kv) { return kv.second.owner.expired(); });
}

}  // namespace engine::sdl
