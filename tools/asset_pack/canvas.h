// RGBA drawing surface of the asset pack generator: anti-aliased shapes, text and PNG output.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace asset_pack {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct P2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Colour helpers: hue in degrees, saturation and value 0..1.
Rgba hsv(float hue, float saturation, float value, std::uint8_t alpha = 255);
Rgba mix(Rgba a, Rgba b, float t);
Rgba shade(Rgba c, float factor);
Rgba withAlpha(Rgba c, std::uint8_t alpha);

// Point-in-shape test in canvas pixel coordinates (y down).
using InsideFn = std::function<bool(float, float)>;

enum class Face { Regular, Bold };

// Open TrueType faces by size; closed with the object.
class Fonts {
  public:
    Fonts(std::string regularPath, std::string boldPath);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Null (with a message) when the font file cannot be opened.
    TTF_Font* get(Face face, int size);
    // Largest size up to maxSize whose rendering of text fits in maxWidth x maxHeight.
    TTF_Font* fitting(Face face, const std::string& text, int maxSize, int maxWidth, int maxHeight);

  private:
    std::string regular_;
    std::string bold_;
    std::map<std::pair<Face, int>, TTF_Font*> open_;
};

class Canvas {
  public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(Canvas&& other) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool valid() const { return surface_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    Rgba pixel(int x, int y) const;
    void setPixel(int x, int y, Rgba c);
    // Source-over compositing of c with the given coverage (0..1).
    void blend(int x, int y, Rgba c, float coverage = 1.0f);

    void clear(Rgba c);
    void verticalGradient(Rgba top, Rgba bottom);
    // Hard-edged rectangle, blended.
    void fillRect(int x, int y, int w, int h, Rgba c);
    // Any shape given by its inside test over a bounding box, 4 x 4 samples per pixel.
    void fillShape(float left, float top, float right, float bottom, Rgba c,
                   const InsideFn& inside);
    void fillEllipse(float cx, float cy, float rx, float ry, Rgba c);
    void fillRotatedEllipse(float cx, float cy, float rx, float ry, float degrees, Rgba c);
    void fillRing(float cx, float cy, float outer, float inner, Rgba c);
    void fillPolygon(const std::vector<P2>& points, Rgba c);
    void fillRoundedRect(float x, float y, float w, float h, float radius, Rgba c);
    void line(P2 a, P2 b, float width, Rgba c);
    void dashedRect(int x, int y, int w, int h, int dash, int thickness, Rgba c);
    // Text centred on (cx, cy); an outline of the given width is drawn first when its alpha > 0.
    void text(TTF_Font* font, const std::string& s, float cx, float cy, Rgba c,
              Rgba outline = {0, 0, 0, 0}, int outlineWidth = 0);

    // Copy of a region; pixels outside the canvas are transparent.
    Canvas crop(int x, int y, int w, int h) const;
    // Box-filtered copy at a new size.
    Canvas scaled(int w, int h) const;
    // Draws another canvas over this one with its top-left corner at (x, y).
    void draw(const Canvas& other, int x, int y);
    // Multiplies every pixel's alpha by mask(x, y) in 0..1.
    void maskAlpha(const std::function<float(int, int)>& mask);

    bool savePng(const std::string& path) const;

  private:
    void release();
    SDL_Surface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Polygon helpers.
std::vector<P2> regularPolygon(float cx, float cy, float radius, int sides, float startDegrees);
std::vector<P2> starPolygon(float cx, float cy, float outer, float inner, int points,
                            float startDegrees);
bool insidePolygon(const std::vector<P2>& poly, float x, float y);

// Small deterministic generator (fixed seeds give the same pack on every run).
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_((seed * 2654435761u) | 1u) {}
    std::uint32_t next();
    float uniform();  // 0 .. 1
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

  private:
    std::uint32_t state_;
};

}  // namespace asset_pack
