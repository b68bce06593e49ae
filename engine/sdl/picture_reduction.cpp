// Box-filter reduction of decoded pictures.
#include "engine/sdl/picture_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::sdl {

// Works out how far a picture must shrink for a given screen, then averages its pixels down to
// that size. The screen gives a limit per side, the limit and the picture's own size give the size
// to keep, and the averaging takes its scale only from the two surfaces it is handed. A screen
// side that rounds to zero or less yields an empty limit, which leaves pictures at full size. No
// state is shared between the steps.
PixelSize pictureSizeLimit(SizeF screen) {
    const auto width = static_cast<long>(std::lround(screen.width));
    const auto height = static_cast<long>(std::lround(screen.height));
    if (width <= 0 || height <= 0) {
        return {};
    }
    return {static_cast<int>(std::min<long>(width * kScreensPerPictureSide, 1L << 30)),
            static_cast<int>(std::min<long>(height * kScreensPerPictureSide, 1L << 30))};
}

PixelSize reducedPictureSize(PixelSize picture, PixelSize limit) {
    if (limit.width <= 0 || limit.height <= 0 ||
        (picture.width <= limit.width && picture.height <= limit.height)) {
        return picture;
    }
    // Widened so that the products of two sides below cannot overflow an int.
    const auto w = static_cast<std::int64_t>(picture.width);
    const auto h = static_cast<std::int64_t>(picture.height);
    // The tighter of the two sides decides: limit.width / w against limit.height / h.
    if (limit.width * h <= limit.height * w) {
        // 4000 x 1000 under a limit of 2000 x 2000 becomes 2000 x 500. The division rounds down,
        // so the result stays within the limit; a very thin picture still keeps one pixel.
        return {limit.width, static_cast<int>(std::max<std::int64_t>(1, h * limit.width / w))};
    }
    return {static_cast<int>(std::max<std::int64_t>(1, w * limit.height / h)), limit.height};
}

void boxReduce(const SDL_Surface& source, SDL_Surface& out) {
    const int sw = source.w;
    const int sh = source.h;
    const int dw = out.w;
    const int dh = out.h;
    // Enlarging is refused: some boxes would hold no source pixel, and the averages below would
    // divide by zero.
    if (dw <= 0 || dh <= 0 || dw > sw || dh > sh) {
        return;
    }
    // Box edges along x: columns [first[x], first[x + 1]) of the source make pixel x.
    std::vector<int> first(static_cast<std::size_t>(dw) + 1);
    // Five columns reduced to two give the edges 0, 2, 5, so boxes may differ by a column, yet
    // they neither overlap nor leave a gap.
    for (int x = 0; x <= dw; ++x) {
        first[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<std::int64_t>(x) * sw / dw);
    }
    // Per output pixel of the row being made: alpha, and each colour times its alpha.
    struct Sums {
        std::uint64_t a = 0;
        std::uint64_t c0 = 0;
        std::uint64_t c1 = 0;
        std::uint64_t c2 = 0;
    };
    std::vector<Sums> sums(static_cast<std::size_t>(dw));
    const auto* in = static_cast<const std::uint8_t*>(source.pixels);
    auto* to = static_cast<std::uint8_t*>(out.pixels);
    for (int y = 0; y < dh; ++y) {
        const int top = static_cast<int>(static_cast<std::int64_t>(y) * sh / dh);
        const int bottom = static_cast<int>(static_cast<std::int64_t>(y + 1) * sh / dh);
        std::fill(sums.begin(), sums.end(), Sums{});
        for (int sy = top; sy < bottom; ++sy) {
            const std::uint8_t* row = in + static_cast<std::ptrdiff_t>(sy) * source.pitch;
            for (int x = 0; x < dw; ++x) {
                Sums& s = sums[static_cast<std::size_t>(x)];
                const int end = first[static_cast<std::size_t>(x) + 1];
                for (int sx = first[static_cast<std::size_t>(x)]; sx < end; ++sx) {
                    const std::uint8_t* p = row + 4 * sx;
                    const std::uint64_t a = p[3];
                    s.a += a;
                    // Weighting by alpha keeps the hidden colour of transparent pixels out of the
                    // result: an opaque 200 beside a fully transparent 0 gives colour 200 at alpha
                    // 128, not colour 100.
                    s.c0 += p[0] * a;
                    s.c1 += p[1] * a;
                    s.c2 += p[2] * a;
                }
            }
        }
        std::uint8_t* dst = to + static_cast<std::ptrdiff_t>(y) * out.pitch;
        const auto rows = static_cast<std::uint64_t>(bottom - top);
        for (int x = 0; x < dw; ++x) {
            const Sums& s = sums[static_cast<std::size_t>(x)];
            const std::uint64_t count =
                rows * static_cast<std::uint64_t>(first[static_cast<std::size_t>(x) + 1] -
                                                  first[static_cast<std::size_t>(x)]);
            std::uint8_t* p = dst + 4 * x;
            // Rounded to the nearest; a box of opaque pixels stays exactly opaque.
            p[3] = static_cast<std::uint8_t>((s.a + count / 2) / count);
            // A wholly transparent box has no weight to divide by.
            if (s.a == 0) {
                p[0] = p[1] = p[2] = 0;
            } else {
                p[0] = static_cast<std::uint8_t>((s.c0 + s.a / 2) / s.a);
                p[1] = static_cast<std::uint8_t>((s.c1 + s.a / 2) / s.a);
                p[2] = static_cast<std::uint8_t>((s.c2 + s.a / 2) / s.a);
            }
        }
    }
}

}  // namespace engine::sdl
