// Draws the screen manager's scenes through an SDL_Renderer (window or software surface).
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/sdl/handles.h"

namespace engine {
class PicturePixels;
class Node;
class Scene;
class TextLabel;
class ParticleNode;
}  // namespace engine

namespace engine::sdl {

class SceneRenderer {
  public:
    // Not owned; it must outlive this object (textures made here belong to it). A software
    // renderer may name the surface it draws into: fades then darken its pixels directly, which
    // costs less than blending a full-screen veil.
    explicit SceneRenderer(SDL_Renderer* renderer, SDL_Surface* softwareTarget = nullptr);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    // The surface the software renderer draws into now (a window's changes as it is resized),
    // or null for none.
    void setSoftwareTarget(SDL_Surface* target) { softwareTarget_ = target; }

    // Clears to black and draws the current frame: the running scene, or both scenes of a
    // running transition. The clear is left out when the first thing drawn is an opaque picture
    // copied over the whole target. A cross-fade keeps the scene it leaves as it was when it
    // started (one full-size picture) and draws it over the incoming scene.
    void drawFrame();
    // Draws one tree onto the current target without clearing it.
    void drawTree(Node* root);

    SDL_Renderer* renderer() const { return renderer_; }
    // Labels turned into textures so far; a frame in which no label changed adds nothing.
    std::uint64_t labelRasterizations() const { return labelRasterizations_; }
    std::size_t cachedLabelCount() const { return labels_.size(); }
    std::size_t cachedPictureCount() const { return pictures_.size(); }
    // Picture textures let go and kept for the next picture of the same size.
    std::size_t spareTextureCount() const { return spares_.size(); }
    // Pictures found fully opaque when decoded: drawn upright at full opacity, they are copied
    // without blending (the same pixels, for less work).
    std::size_t opaquePictureCount() const;
    // Large turned pictures drawn straight into the software target rather than by SDL.
    std::uint64_t turnedBlits() const { return turnedBlits_; }
    // Forgets every texture (after the asset folder changed, or the device lost them).
    void clearTextures();
    // Called by the picture decoder: every live renderer makes its texture now.
    static void pictureDecoded(const std::string& name,
                               const std::shared_ptr<PicturePixels>& pixels);
    // What one frame may spend on pictures going into textures, in bytes of pixels. Making a
    // texture costs as much as filling it (SDL clears every new one), so a texture made anew is
    // charged its size as well as its rows.
    struct UploadBudget {
        std::size_t left = SIZE_MAX;
        bool untouched = true;  // nothing spent yet: a picture larger than the whole budget
                                // starts now instead of waiting for ever
        void spend(std::size_t bytes) {
            left -= std::min(left, bytes);
            untouched = false;
        }
    };
    // The same within `budget` (taken off it); a picture that does not fit goes on at the next
    // call. True once every live renderer has it whole.
    static bool uploadDecoded(const std::string& name, const std::shared_ptr<PicturePixels>& pixels,
                              UploadBudget& budget);

  private:
    struct Picture {
        TexturePtr texture;                   // null: the picture cannot be drawn
        std::weak_ptr<PicturePixels> source;  // expired: the pixels were let go
        int width = 0;
        int height = 0;
        int rowsUploaded = 0;  // the texture is drawn once every row is in
        bool opaque = false;
        bool whole() const { return !texture || rowsUploaded == height; }
    };
    struct LabelTexture {
        std::weak_ptr<Node> owner;  // expired: the label is gone (or the address was reused)
        TexturePtr texture;
        int width = 0;
        int height = 0;
        std::uint64_t revision = 0;
        std::string fontFile;
        float fontSize = 0.0f;
        Color3B color{};
    };

    const Picture* picture(const std::string& name);
    const Picture* makePicture(const std::string& name,
                               const std::shared_ptr<PicturePixels>& pixels);
    // Starts or goes on with the texture of `name`; true once it is whole (or cannot be made).
    bool upload(const std::string& name, const std::shared_ptr<PicturePixels>& pixels,
                UploadBudget& budget);
    // A texture let go is kept, up to kSpareTextureBytes in all (the oldest go first), and
    // filled again by the next picture of its size and format: cheaper than making one.
    static constexpr std::size_t kSpareTextureBytes = 16u << 20;
    struct SpareTexture {
        TexturePtr texture;
        Uint32 format = 0;
        int width = 0;
        int height = 0;
        std::size_t bytes() const {
            return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
        }
    };
    TexturePtr takeSpare(Uint32 format, int width, int height);
    void keepSpare(TexturePtr texture);
    SDL_Texture* softDot();
    void drawNode(Node& node);
    // Draws the part `fraction` (of the node-space rectangle `content`, origin bottom-left) of
    // a texture through the node's world transform.
    void drawQuad(SDL_Texture* texture, int texWidth, int texHeight, const Affine& world,
                  const RectF& quad, const RectF& fraction, SDL_Color color, bool opaque = false,
                  const Picture* picture = nullptr);
    void drawLabel(TextLabel& label, const Affine& world);
    void drawParticles(ParticleNode& node, const Affine& world);
    // False for a quad SDL cannot draw safely, or one that covers no pixel of the output.
    bool drawable(const SDL_Vertex (&quad)[4]) const;
    // Within drawFrame, called before each drawing call: the first one clears the target unless
    // it is a copy of opaque pixels (`opaqueCopy`, its screen rectangle) over every pixel.
    void startDrawing(const SDL_FRect* opaqueCopy = nullptr);
    bool coversTarget(const SDL_FRect& rect) const;
    void drawScene(Node* root);
    void drawCrossFade(Scene* outgoing, Scene* incoming, float progress, int width, int height);
    void fillBlack(float alpha, int width, int height);
    // The full-size picture transitions draw over a frame, made for this size; false if it
    // cannot be made.
    bool makeStill(int width, int height);
    // Makes the still hold `outgoing` as it is now (once per cross-fade); false if it cannot.
    bool holdScene(Scene* outgoing, int width, int height);
    bool holdBlack(int width, int height);
    // The still over the frame at `alpha` (0 to 255).
    void drawStill(std::uint8_t alpha);
    const LabelTexture* labelTexture(TextLabel& label);
    void sweepLabels();
    void sweepPictures();
    Vec2 toScreen(Vec2 p) const { return {p.x, static_cast<float>(outputHeight_) - p.y}; }

    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* softwareTarget_ = nullptr;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::unordered_map<std::string, Picture> pictures_;
    std::vector<SpareTexture> spares_;  // oldest first
    std::size_t spareBytes_ = 0;
    std::uint64_t seenPixelReleases_ = 0;
    std::unordered_map<const TextLabel*, LabelTexture> labels_;
    TexturePtr dot_;
    bool software_ = false;
    bool clearPending_ = false;
    // In software a streaming picture without alpha (blended at the cheapest rate, filled by
    // reading the target back); elsewhere a render target the scene is drawn into.
    enum class StillHolds { Nothing, Black, Scene };
    TexturePtr still_;
    int stillWidth_ = 0;
    int stillHeight_ = 0;
    bool stillFailed_ = false;
    StillHolds stillHolds_ = StillHolds::Nothing;
    std::weak_ptr<Node> stillScene_;
    // The scene the last frame showed alone, and after which frame step: a software target still
    // holds that picture at the next frame.
    std::weak_ptr<Node> shownScene_;
    std::uint64_t shownAfterStep_ = 0;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::uint64_t labelRasterizations_ = 0;
    std::uint64_t turnedBlits_ = 0;
};

}  // namespace engine::sdl
