// RGBA drawing surface of the asset pack generator: anti-aliased shapes, text and PNG output.
#include "tools/asset_pack/canvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace asset_pack {

namespace {

// Draws in software into a 32-bit RGBA surface. Curved and slanted shapes become a bounding box
// and an inside test, which fillShape samples into a coverage per pixel; blend then composites the
// colour over what is there. Text is rendered by SDL_ttf and stamped through the same blend. Pixel
// access ignores coordinates off the canvas, so callers may draw across the edges. Stored colours
// are not multiplied by alpha, so blending and scaling weight them by alpha and divide it out
// again. SDL_ttf must be initialised before fonts are opened.
constexpr int kSamples = 4;  // per axis

// Rounds to nearest, then limits: 254.6 gives 255, 300 gives 255 and -3 gives 0.
std::uint8_t clampByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

float radians(float degrees) {
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

}  // namespace

Rgba hsv(float hue, float saturation, float value, std::uint8_t alpha) {
    // fmod keeps the sign, so a second pass is needed to wrap negative hues: -30 becomes 330, and
    // 720 becomes 0.
    hue = std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f);
    const float c = value * saturation;
    // The middle channel ramps up and down over alternate 60-degree sectors. Hue 90 gives 90 / 60
    // = 1.5, so x is half of c, and case 1 makes it a yellow-green.
    const float x = c * (1.0f - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1.0f));
    const float m = value - c;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue / 60.0f)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    return {clampByte((r + m) * 255.0f), clampByte((g + m) * 255.0f), clampByte((b + m) * 255.0f),
            alpha};
}

Rgba mix(Rgba a, Rgba b, float t) {
    // The difference is taken as int, so falling channels work: 200 to 100 at t = 0.25 gives 175.
    // A t outside 0..1 extrapolates until the byte limit stops it.
    auto lerp = [t](std::uint8_t p, std::uint8_t q) { return clampByte(p + (q - p) * t); };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

// Factors up to 1 darken; above 1 they mix towards white, reaching it at 2. A channel of 100 at
// 1.25 becomes 100 + 155 * 0.25, rounded to 139. Alpha is kept.
Rgba shade(Rgba c, float factor) {
    if (factor <= 1.0f) {
        return {clampByte(c.r * factor), clampByte(c.g * factor), clampByte(c.b * factor), c.a};
    }
    return mix(c, {255, 255, 255, c.a}, std::min(1.0f, factor - 1.0f));
}

Rgba withAlpha(Rgba c, std::uint8_t alpha) {
    c.a = alpha;
    return c;
}

Fonts::Fonts(std::string regularPath, std::string boldPath)
    : regular_(std::move(regularPath)), bold_(std::move(boldPath)) {}

// Closing a font needs SDL_ttf still running, so this object must go before TTF_Quit. Failed opens
// are stored as null and skipped.
Fonts::~Fonts() {
    for (auto& [key, font] : open_) {
        if (font != nullptr) {
            TTF_CloseFont(font);
        }
    }
}

TTF_Font* Fonts::get(Face face, int size) {
    const auto key = std::make_pair(face, size);
    if (auto it = open_.find(key); it != open_.end()) {
        return it->second;
    }
    const std::string& path = face == Face::Bold ? bold_ : regular_;
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    if (font == nullptr) {
        std::fprintf(stderr, "make-asset-pack: cannot open font \"%s\": %s\n", path.c_str(),
                     TTF_GetError());
    } else {
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    }
    // A failure is cached too, so a bad path is reported once per face and size instead of on
    // every request.
    open_[key] = font;
    return font;
}

// Walks down one point size at a time and returns the first that fits. Every size tried stays open
// in the cache, which owns the returned font; callers must not close it.
TTF_Font* Fonts::fitting(Face face, const std::string& text, int maxSize, int maxWidth,
                         int maxHeight) {
    for (int size = maxSize; size > 6; --size) {
        TTF_Font* font = get(face, size);
        if (font == nullptr) {
            return nullptr;
        }
        int w = 0;
        int h = 0;
        if (TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 && w <= maxWidth &&
            TTF_FontAscent(font) - TTF_FontDescent(font) <= maxHeight) {
            return font;
        }
    }
    // Size 6 is the floor and is returned unmeasured, so the text may still exceed the box.
    return get(face, 6);
}

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
    // RGBA32 fixes the byte order in memory as r, g, b, a on every host, which the byte-wise pixel
    // access relies on.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_ == nullptr) {
        std::fprintf(stderr, "make-asset-pack: cannot create a %d x %d surface: %s\n", width,
                     height, SDL_GetError());
        // A zero size makes every bounds check fail, so drawing on a canvas without a surface
        // never touches the null pointer.
        width_ = height_ = 0;
        return;
    }
    clear({0, 0, 0, 0});
}

Canvas::~Canvas() {
    release();
}

// The source is left with no surface and zero size, so its destructor frees nothing and drawing on
// it does nothing.
Canvas::Canvas(Canvas&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
    // Without this test a self-move would free the very surface it is meant to keep.
    if (this != &other) {
        release();
        surface_ = std::exchange(other.surface_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

void Canvas::release() {
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
}

Rgba Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {0, 0, 0, 0};
    }
    // Rows are pitch bytes apart, which may be more than width * 4.
    const auto* p =
        static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::setPixel(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    auto* p = static_cast<std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0f) {
        return;
    }
    const float sa = (c.a / 255.0f) * std::min(coverage, 1.0f);
    if (sa <= 0.0f) {
        return;
    }
    const Rgba d = pixel(x, y);
    const float da = d.a / 255.0f;
    // Never zero here, as sa is positive, so the division below is defined. Half-covered opaque
    // white over a transparent pixel gives sa = oa = 0.5: the colour stays 255 and alpha becomes
    // 128, so edges do not turn grey.
    const float oa = sa + da * (1.0f - sa);
    auto channel = [&](std::uint8_t s, std::uint8_t dc) {
        return clampByte((s * sa + dc * da * (1.0f - sa)) / oa);
    };
    setPixel(x, y,
             {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), clampByte(oa * 255.0f)});
}

void Canvas::clear(Rgba c) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // Replaces the pixel; blending a transparent colour would change nothing.
            setPixel(x, y, c);
        }
    }
}

void Canvas::verticalGradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < height_; ++y) {
        // Dividing by height - 1 makes the last row exactly the bottom colour. A single row takes
        // the top colour, avoiding a division by zero.
        const Rgba c = mix(top, bottom, height_ > 1 ? static_cast<float>(y) / (height_ - 1) : 0.0f);
        for (int x = 0; x < width_; ++x) {
            blend(x, y, c);
        }
    }
}

void Canvas::fillRect(int x, int y, int w, int h, Rgba c) {
    // Clipped to the canvas first: x = -3 with w = 10 fills columns 0 to 6.
    for (int j = std::max(0, y); j < std::min(height_, y + h); ++j) {
        for (int i = std::max(0, x); i < std::min(width_, x + w); ++i) {
            blend(i, j, c);
        }
    }
}

void Canvas::fillShape(float left, float top, float right, float bottom, Rgba c,
                       const InsideFn& inside) {
    // Rounded outwards so partly covered border pixels are visited, then clipped to the canvas.
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(right)));
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(bottom)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // A coarse 2 x 2 look first; only pixels on an edge get the full 4 x 4 samples.
            int coarse = 0;
            for (int s = 0; s < 4; ++s) {
                if (inside(x + 0.25f + 0.5f * (s % 2), y + 0.25f + 0.5f * (s / 2))) {
                    ++coarse;
                }
            }
            // Detail that slips between the four points is not drawn in this pixel.
            if (coarse == 0) {
                continue;
            }
            if (coarse == 4) {
                blend(x, y, c);
                continue;
            }
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    if (inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples)) {
                        ++hits;
                    }
                }
            }
            // Coverage is the share of 16 samples: 6 hits give 0.375.
            blend(x, y, c, static_cast<float>(hits) / (kSamples * kSamples));
        }
    }
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, Rgba c) {
    fillShape(cx - rx, cy - ry, cx + rx, cy + ry, c, [=](float x, float y) {
        const float u = (x - cx) / rx;
        const float v = (y - cy) / ry;
        return u * u + v * v <= 1.0f;
    });
}

void Canvas::fillRotatedEllipse(float cx, float cy, float rx, float ry, float degrees, Rgba c) {
    const float cs = std::cos(radians(degrees));
    const float sn = std::sin(radians(degrees));
    // A square of the larger radius holds the ellipse at any angle.
    const float r = std::max(rx, ry);
    fillShape(cx - r, cy - r, cx + r, cy + r, c, [=](float x, float y) {
        const float dx = x - cx;
        const float dy = y - cy;
        // Turns the offset back by the angle into the ellipse's own axes. With y down, positive
        // degrees turn the shape clockwise on screen.
        const float u = (dx * cs + dy * sn) / rx;
        const float v = (-dx * sn + dy * cs) / ry;
        return u * u + v * v <= 1.0f;
    });
}

void Canvas::fillRing(float cx, float cy, float outer, float inner, Rgba c) {
    fillShape(cx - outer, cy - outer, cx + outer, cy + outer, c, [=](float x, float y) {
        // Squared distances are compared, which saves a square root per sample.
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= outer * outer && d2 >= inner * inner;
    });
}

void Canvas::fillPolygon(const std::vector<P2>& points, Rgba c) {
    if (points.size() < 3) {
        return;
    }
    float l = points[0].x, r = points[0].x, t = points[0].y, b = points[0].y;
    for (const P2& p : points) {
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    // Capturing by reference is enough, since fillShape is done with the test before it returns.
    fillShape(l, t, r, b, c, [&points](float x, float y) { return insidePolygon(points, x, y); });
}

void Canvas::fillRoundedRect(float x, float y, float w, float h, float radius, Rgba c) {
    // Capped at half the shorter side, so the clamps below keep their bounds in order. A 40 x 10
    // box asking for 20 gets 5 and becomes a pill.
    radius = std::min({radius, w / 2.0f, h / 2.0f});
    fillShape(x, y, x + w, y + h, c, [=](float px, float py) {
        if (px < x || px > x + w || py < y || py > y + h) {
            return false;
        }
        // Finds the nearest point of the rectangle shrunk by the radius; being within the radius
        // of it rounds the corners and keeps the sides straight.
        const float qx = std::clamp(px, x + radius, x + w - radius);
        const float qy = std::clamp(py, y + radius, y + h - radius);
        return (px - qx) * (px - qx) + (py - qy) * (py - qy) <= radius * radius;
    });
}

void Canvas::line(P2 a, P2 b, float width, Rgba c) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float len = std::hypot(dx, dy);
    // A line without length has no direction, and dividing by it would give NaN corners.
    if (len <= 0.0f) {
        return;
    }
    // The normal scaled to half the width. From (0, 0) to (10, 0) at width 4 it is (0, 2), so the
    // quad spans y -2 to 2, with flat ends at both points.
    const float nx = -dy / len * width / 2.0f;
    const float ny = dx / len * width / 2.0f;
    fillPolygon(
        {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
        c);
}

void Canvas::dashedRect(int x, int y, int w, int h, int dash, int thickness, Rgba c) {
    // Dash and gap are equally long, and the last dash is cut to fit: w = 25 and dash = 10 give
    // lengths 10 and 5. The dash must be positive or the loop never advances.
    for (int i = 0; i < w; i += 2 * dash) {
        const int len = std::min(dash, w - i);
        fillRect(x + i, y, len, thickness, c);
        fillRect(x + i, y + h - thickness, len, thickness, c);
    }
    // The sides start at the top-left corner as well, so a translucent colour is laid twice there.
    for (int j = 0; j < h; j += 2 * dash) {
        const int len = std::min(dash, h - j);
        fillRect(x, y + j, thickness, len, c);
        fillRect(x + w - thickness, y + j, thickness, len, c);
    }
}

void Canvas::text(TTF_Font* font, const std::string& s, float cx, float cy, Rgba c, Rgba outline,
                  int outlineWidth) {
    if (font == nullptr || s.empty()) {
        return;
    }
    // White is only a carrier: stamp reads the alpha as coverage and supplies the colour, so one
    // rendering serves both outline and fill.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{255, 255, 255, 255});
    if (rendered == nullptr) {
        std::fprintf(stderr, "make-asset-pack: cannot render text \"%s\": %s\n", s.c_str(),
                     TTF_GetError());
        return;
    }
    // Converted so that byte 3 of each pixel is its alpha, as stamp expects.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (rgba == nullptr) {
        return;
    }
    const int x0 = static_cast<int>(std::lround(cx - rgba->w / 2.0f));
    const int y0 = static_cast<int>(std::lround(cy - rgba->h / 2.0f));
    auto stamp = [&](int ox, int oy, Rgba colour) {
        for (int y = 0; y < rgba->h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) {
                const std::uint8_t a = row[x * 4 + 3];
                if (a > 0) {
                    blend(x0 + x + ox, y0 + y + oy, colour, a / 255.0f);
                }
            }
        }
    };
    if (outline.a > 0 && outlineWidth > 0) {
        for (int oy = -outlineWidth; oy <= outlineWidth; ++oy) {
            for (int ox = -outlineWidth; ox <= outlineWidth; ++ox) {
                // The + 1 fills out small discs. Width 1 allows up to 2, so the diagonals (1, 1)
                // count; width 2 allows up to 5, taking (1, 2) but not (2, 2).
                if ((ox != 0 || oy != 0) && ox * ox + oy * oy <= outlineWidth * outlineWidth + 1) {
                    stamp(ox, oy, outline);
                }
            }
        }
    }
    // Stamped last so that the fill covers the outline copies beneath the letters.
    stamp(0, 0, c);
    SDL_FreeSurface(rgba);
}

Canvas Canvas::crop(int x, int y, int w, int h) const {
    Canvas out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            out.setPixel(i, j, pixel(x + i, y + j));
        }
    }
    return out;
}

Canvas Canvas::scaled(int w, int h) const {
    Canvas out(w, h);
    const float sx = static_cast<float>(width_) / w;
    const float sy = static_cast<float>(height_) / h;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int xa = static_cast<int>(i * sx);
            // Each target pixel averages a box of at least one source pixel. Shrinking 10 to 4,
            // column 1 covers source columns 2 to 4; when enlarging, the max keeps the box from
            // being empty.
            const int xb = std::max(xa + 1, static_cast<int>((i + 1) * sx));
            const int ya = static_cast<int>(j * sy);
            const int yb = std::max(ya + 1, static_cast<int>((j + 1) * sy));
            float r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int y = ya; y < yb; ++y) {
                for (int x = xa; x < xb; ++x) {
                    const Rgba p = pixel(x, y);
                    const float pa = p.a / 255.0f;
                    // Weighted by alpha, so the hidden colour of transparent pixels does not bleed
                    // into edges.
                    r += p.r * pa;
                    g += p.g * pa;
                    b += p.b * pa;
                    a += pa;
                    ++n;
                }
            }
            // A fully transparent box keeps the clear pixel from construction and avoids dividing
            // by zero. One opaque red pixel among three clear ones gives full red with alpha 64.
            if (a > 0.0f) {
                out.setPixel(i, j,
                             {clampByte(r / a), clampByte(g / a), clampByte(b / a),
                              clampByte(a / n * 255.0f)});
            }
        }
    }
    return out;
}

void Canvas::draw(const Canvas& other, int x, int y) {
    for (int j = 0; j < other.height(); ++j) {
        for (int i = 0; i < other.width(); ++i) {
            const Rgba p = other.pixel(i, j);
            if (p.a > 0) {
                blend(x + i, y + j, p);
            }
        }
    }
}

void Canvas::maskAlpha(const std::function<float(int, int)>& mask) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Rgba p = pixel(x, y);
            p.a = clampByte(p.a * std::clamp(mask(x, y), 0.0f, 1.0f));
            // Pixels masked out entirely lose their colour too, so they all equal the cleared
            // value.
            if (p.a == 0) {
                p = {0, 0, 0, 0};
            }
            setPixel(x, y, p);
        }
    }
}

bool Canvas::savePng(const std::string& path) const {
    // True after a failed creation or a move; nothing is printed here.
    if (surface_ == nullptr) {
        return false;
    }
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        std::fprintf(stderr, "make-asset-pack: cannot write \"%s\": %s\n", path.c_str(),
                     IMG_GetError());
        return false;
    }
    return true;
}

std::vector<P2> regularPolygon(float cx, float cy, float radius, int sides, float startDegrees) {
    std::vector<P2> out;
    for (int i = 0; i < sides; ++i) {
        // Angles run clockwise on screen as y points down, so a start of -90 puts the first corner
        // at the top.
        const float a = radians(startDegrees + 360.0f * i / sides);
        out.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return out;
}

std::vector<P2> starPolygon(float cx, float cy, float outer, float inner, int points,
                            float startDegrees) {
    std::vector<P2> out;
    for (int i = 0; i < 2 * points; ++i) {
        // Corners alternate between the two radii, starting with the outer: 5 points make 10
        // corners, 36 degrees apart.
        const float a = radians(startDegrees + 180.0f * i / points);
        const float r = i % 2 == 0 ? outer : inner;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

bool insidePolygon(const std::vector<P2>& poly, float x, float y) {
    bool in = false;
    // j trails i by one and starts at the last point, closing the outline. An empty polygon never
    // enters the loop.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const P2& a = poly[i];
        const P2& b = poly[j];
        // Counts edges crossed by a ray to the right; an odd count is inside. An edge must
        // straddle y, so the divisor is never zero, and a shared corner is not counted twice. In a
        // 0..10 square, (5, 5) crosses one edge and (-5, 5) crosses two.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            in = !in;
        }
    }
    return in;
}

// A zero state would stay zero forever; the constructor sets the lowest bit, and these steps never
// turn a nonzero state into zero.
std::uint32_t Random::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

float Random::uniform() {
    // Keeps the top 24 bits, which a float holds exactly, so the result stays below 1.
    return static_cast<float>(next() >> 8) / static_cast<float>(1u << 24);
}

}  // namespace asset_pack
