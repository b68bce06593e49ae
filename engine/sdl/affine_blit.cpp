// Turned copies into a software surface, pixel for pixel as SDL's software triangles draw them.
//
// SDL truncates each corner to a whole pixel and each texture coordinate to a whole texel, then
// fills the pixels whose centres lie in each triangle (top-left rule, coordinates at two units a
// pixel) with the texel found by interpolating the corners' texels barycentrically and
// truncating. Here the same edge functions give each row's span by one division per edge, and
// the texel's quotient and remainder are stepped along the span, so no pixel divides.
#include "engine/sdl/affine_blit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace engine::sdl {
namespace {

using I64 = std::int64_t;

// Corners beyond this many pixels would overflow the 64-bit texel sums below.
constexpr float kCoordinateLimit = 524288.0f;
constexpr int kTextureLimit = 32768;

I64 floorDiv(I64 n, I64 d) {  // d > 0
    const I64 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

I64 ceilDiv(I64 n, I64 d) {  // d > 0
    return -floorDiv(-n, d);
}

struct Corner {
    I64 x = 0;  // two units a pixel
    I64 y = 0;
    I64 s = 0;  // texel
    I64 t = 0;
};

// The edge a -> b as a function of the pixel (px, py): sign * cross(b - a, centre - a), where
// the centre is (2 px + 1, 2 py + 1).
struct Edge {
    I64 ex = 0;
    I64 ey = 0;
    I64 ax = 0;
    I64 ay = 0;
    I64 sign = 1;
    I64 bias = 0;
    I64 stepX() const { return -sign * ey * 2; }
    I64 at(I64 px, I64 py) const {
        return sign * (ex * (2 * py + 1 - ay) - ey * (2 * px + 1 - ax));
    }
};

bool topLeft(const Corner& a, const Corner& b, bool clockwise) {
    if (clockwise) {
        return (a.y == b.y && a.x < b.x) || b.y < a.y;
    }
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

struct Channels {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    bool alpha = false;
};

bool channelsOf(const SDL_PixelFormat* f, Channels& c) {
    if (f->BytesPerPixel != 4 || f->Rloss != 0 || f->Gloss != 0 || f->Bloss != 0) {
        return false;
    }
    c = {f->Rshift, f->Gshift, f->Bshift, f->Ashift, f->Amask != 0};
    return !c.alpha || f->Aloss == 0;
}

struct Blend {
    Channels src;
    Channels dst;
    unsigned mr = 255;
    unsigned mg = 255;
    unsigned mb = 255;
    unsigned ma = 255;
    bool modColor = false;
    bool modAlpha = false;

    // SDL's blend: modulate, premultiply by the source alpha, then source over.
    void apply(std::uint32_t texel, std::uint32_t& out) const {
        unsigned r = (texel >> src.r) & 0xFFu;
        unsigned g = (texel >> src.g) & 0xFFu;
        unsigned b = (texel >> src.b) & 0xFFu;
        unsigned a = src.alpha ? (texel >> src.a) & 0xFFu : 0xFFu;
        if (modColor) {
            r = r * mr / 255u;
            g = g * mg / 255u;
            b = b * mb / 255u;
        }
        if (modAlpha) {
            a = a * ma / 255u;
        }
        if (a == 0u) {
            return;
        }
        if (a == 255u) {
            out = (r << dst.r) | (g << dst.g) | (b << dst.b) | (dst.alpha ? 0xFFu << dst.a : 0u);
            return;
        }
        r = r * a / 255u;
        g = g * a / 255u;
        b = b * a / 255u;
        const unsigned keep = 255u - a;
        const std::uint32_t p = out;
        const unsigned dr = r + keep * ((p >> dst.r) & 0xFFu) / 255u;
        const unsigned dg = g + keep * ((p >> dst.g) & 0xFFu) / 255u;
        const unsigned db = b + keep * ((p >> dst.b) & 0xFFu) / 255u;
        if (!dst.alpha) {
            // A target without alpha is opaque: its unused byte is written as zero.
            out = (dr << dst.r) | (dg << dst.g) | (db << dst.b);
            return;
        }
        const unsigned da = a + keep * ((p >> dst.a) & 0xFFu) / 255u;
        out = (dr << dst.r) | (dg << dst.g) | (db << dst.b) | (da << dst.a);
    }
};

// One triangle, row by row, clipped to the target.
void fillTriangle(SDL_Surface* target, SDL_Surface* texture, const Blend& blend, const Corner& c0,
                  const Corner& c1, const Corner& c2) {
    const I64 signedArea = (c1.x - c0.x) * (c2.y - c0.y) - (c1.y - c0.y) * (c2.x - c0.x);
    if (signedArea == 0) {
        return;
    }
    const bool clockwise = signedArea > 0;
    const I64 sign = clockwise ? 1 : -1;
    const I64 area = signedArea * sign;
    auto edge = [&](const Corner& a, const Corner& b) {
        return Edge{b.x - a.x, b.y - a.y, a.x, a.y, sign, topLeft(a, b, clockwise) ? 0 : -1};
    };
    const std::array<Edge, 3> edges{edge(c1, c2), edge(c2, c0), edge(c0, c1)};

    // Texel = (w0 (s0 - s2) + w1 (s1 - s2) + s2 area) / area, truncated (never negative).
    const I64 s0 = c0.s - c2.s;
    const I64 s1 = c1.s - c2.s;
    const I64 t0 = c0.t - c2.t;
    const I64 t1 = c1.t - c2.t;
    const I64 stepS = edges[0].stepX() * s0 + edges[1].stepX() * s1;
    const I64 stepT = edges[0].stepX() * t0 + edges[1].stepX() * t1;
    const I64 stepSq = floorDiv(stepS, area);
    const I64 stepSr = stepS - stepSq * area;
    const I64 stepTq = floorDiv(stepT, area);
    const I64 stepTr = stepT - stepTq * area;
    const I64 lastS = texture->w - 1;
    const I64 lastT = texture->h - 1;

    const I64 top = std::max<I64>(0, ceilDiv(std::min({c0.y, c1.y, c2.y}) - 1, 2));
    const I64 bottom = std::min<I64>(target->h - 1, floorDiv(std::max({c0.y, c1.y, c2.y}) - 1, 2));
    const auto* texels = static_cast<const std::uint8_t*>(texture->pixels);
    for (I64 py = top; py <= bottom; ++py) {
        I64 lo = 0;
        I64 hi = target->w - 1;
        for (const Edge& e : edges) {
            const I64 c = e.at(0, py) + e.bias;
            const I64 step = e.stepX();
            if (step > 0) {
                lo = std::max(lo, ceilDiv(-c, step));
            } else if (step < 0) {
                hi = std::min(hi, floorDiv(c, -step));
            } else if (c < 0) {
                hi = -1;
            }
        }
        if (lo > hi) {
            continue;
        }
        const I64 w0 = edges[0].at(lo, py);
        const I64 w1 = edges[1].at(lo, py);
        const I64 ns = w0 * s0 + w1 * s1 + c2.s * area;
        const I64 nt = w0 * t0 + w1 * t1 + c2.t * area;
        I64 sq = floorDiv(ns, area);
        I64 sr = ns - sq * area;
        I64 tq = floorDiv(nt, area);
        I64 tr = nt - tq * area;
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target->pixels) +
                                                     py * target->pitch) +
                    lo;
        for (I64 px = lo; px <= hi; ++px, ++out) {
            // Never past the last texel, whatever the rounding.
            const I64 s = std::min(sq, lastS);
            const I64 t = std::min(tq, lastT);
            std::uint32_t texel = 0;
            std::memcpy(&texel, texels + t * texture->pitch + s * 4, sizeof texel);
            blend.apply(texel, *out);
            sq += stepSq;
            sr += stepSr;
            if (sr >= area) {
                sr -= area;
                ++sq;
            }
            tq += stepTq;
            tr += stepTr;
            if (tr >= area) {
                tr -= area;
                ++tq;
            }
        }
    }
}

float quadArea(const SDL_Vertex (&q)[4]) {
    float twice = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const SDL_FPoint& a = q[i].position;
        const SDL_FPoint& b = q[(i + 1) % 4].position;
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2.0f;
}

}  // namespace

bool largeTurnedQuad(const SDL_Vertex (&quad)[4], int width, int height) {
    float left = quad[0].position.x;
    float right = left;
    float top = quad[0].position.y;
    float bottom = top;
    for (const SDL_Vertex& v : quad) {
        left = std::min(left, v.position.x);
        right = std::max(right, v.position.x);
        top = std::min(top, v.position.y);
        bottom = std::max(bottom, v.position.y);
    }
    // The smaller of the quad and the part of its bounding box on the output: cheap, and
    // never more than either.
    const float shownWidth = std::min(right, static_cast<float>(width)) - std::max(left, 0.0f);
    const float shownHeight = std::min(bottom, static_cast<float>(height)) - std::max(top, 0.0f);
    if (!(shownWidth > 0.0f) || !(shownHeight > 0.0f)) {
        return false;
    }
    const float covered = std::min(quadArea(quad), shownWidth * shownHeight);
    return covered > static_cast<float>(width) * static_cast<float>(height) / 4.0f;
}

bool blitTurnedQuad(SDL_Surface* target, SDL_Surface* texture, const SDL_Vertex (&quad)[4],
                    SDL_Color color) {
    Blend blend;
    if (target == nullptr || texture == nullptr || texture->w <= 0 || texture->h <= 0 ||
        texture->w > kTextureLimit || texture->h > kTextureLimit ||
        !channelsOf(target->format, blend.dst) || !channelsOf(texture->format, blend.src)) {
        return false;
    }
    std::array<Corner, 4> corners;
    for (int i = 0; i < 4; ++i) {
        const SDL_Vertex& v = quad[i];
        if (!(std::abs(v.position.x) < kCoordinateLimit) ||
            !(std::abs(v.position.y) < kCoordinateLimit) ||
            !(v.tex_coord.x >= 0.0f && v.tex_coord.x <= 1.0f) ||
            !(v.tex_coord.y >= 0.0f && v.tex_coord.y <= 1.0f)) {
            return false;
        }
        // As SDL converts them: truncated toward zero, the far edge of the texture at its last
        // texel.
        corners[static_cast<std::size_t>(i)] = {
            static_cast<I64>(static_cast<int>(v.position.x)) * 2,
            static_cast<I64>(static_cast<int>(v.position.y)) * 2,
            static_cast<int>(v.tex_coord.x * static_cast<float>(texture->w - 1)),
            static_cast<int>(v.tex_coord.y * static_cast<float>(texture->h - 1))};
    }
    blend.mr = color.r;
    blend.mg = color.g;
    blend.mb = color.b;
    blend.ma = color.a;
    blend.modColor = color.r != 255 || color.g != 255 || color.b != 255;
    blend.modAlpha = color.a != 255;
    if (SDL_LockSurface(target) != 0) {
        return false;
    }
    if (SDL_LockSurface(texture) != 0) {
        SDL_UnlockSurface(target);
        return false;
    }
    fillTriangle(target, texture, blend, corners[0], corners[1], corners[2]);
    fillTriangle(target, texture, blend, corners[0], corners[2], corners[3]);
    SDL_UnlockSurface(texture);
    SDL_UnlockSurface(target);
    return true;
}

}  // namespace engine::sdl
