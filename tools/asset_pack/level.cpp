// Pictures of the level scenes: backgrounds, hidden objects, panel icons, overlays and the HUD.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "game/tables/level_data.h"
#include "tools/asset_pack/art_tables.h"
#include "tools/asset_pack/pack.h"

namespace asset_pack {

namespace {

// Draws the pictures the game needs for its levels and hands each finished Canvas to Pack::picture
// under a file name. makeLevelPictures walks game::kLevelData; for each level it paints a
// background, shrinks that same canvas into a thumbnail, then draws the ten objects with their
// panel icons and finally a foliage overlay, and draws the HUD once at the end. Theme, shape, hue
// and random seeds are derived from the level number, so no state passes from one level to the
// next. The scene pictures and the overlay must agree on object sizes, which is why both ask
// objectSize.
constexpr float kPi = std::numbers::pi_v<float>;
// Must match the cases of shapeInside, numbered 0 to 9. A larger count would send the extra
// numbers to the default case and draw them as hearts.
constexpr int kShapeCount = 10;
// The inner wells of the bottom bar in hud() are 120 wide too, so a change here needs the same
// change there.
constexpr int kIconWidth = 120;
constexpr int kIconHeight = 96;

// Design y grows upwards and picture rows grow downwards, so a larger design y gives a smaller
// row: row(598) lies above row(122).
float row(float designY) {
    return kDesignHeight - designY;
}

// Colours of one kind of scenery. drawLevelBackground uses all of them except foliage, which
// decoration() takes for the leaves and grass.
struct Theme {
    // Printed in the caption at the top of the background.
    const char* name;
    Rgba skyTop;
    Rgba skyBottom;
    Rgba farHills;
    Rgba nearHills;
    Rgba ground;
    Rgba foliage;
    // Chooses stars and a moon on the left instead of a sun on the right.
    bool night;
};

// Muted scenery so the saturated, outlined objects stand out.
const Theme kThemes[10] = {
    {"forest",
     {110, 150, 130, 255},
     {190, 210, 180, 255},
     {90, 120, 90, 255},
     {70, 105, 70, 255},
     {95, 120, 80, 255},
     {40, 120, 40, 255},
     false},
    {"beach",
     {120, 170, 200, 255},
     {210, 225, 230, 255},
     {100, 150, 170, 255},
     {200, 185, 140, 255},
     {215, 200, 155, 255},
     {60, 140, 70, 255},
     false},
    {"desert",
     {200, 160, 120, 255},
     {235, 210, 170, 255},
     {190, 140, 100, 255},
     {205, 165, 115, 255},
     {215, 180, 130, 255},
     {110, 140, 60, 255},
     false},
    {"night",
     {25, 30, 60, 255},
     {70, 75, 115, 255},
     {50, 55, 90, 255},
     {60, 65, 95, 255},
     {75, 80, 100, 255},
     {40, 90, 70, 255},
     true},
    {"meadow",
     {150, 185, 210, 255},
     {215, 230, 200, 255},
     {140, 170, 110, 255},
     {160, 180, 100, 255},
     {175, 190, 115, 255},
     {70, 140, 40, 255},
     false},
    {"harbour",
     {110, 160, 170, 255},
     {190, 215, 215, 255},
     {90, 130, 140, 255},
     {70, 115, 130, 255},
     {120, 140, 145, 255},
     {50, 120, 80, 255},
     false},
    {"autumn",
     {190, 150, 120, 255},
     {225, 200, 170, 255},
     {160, 100, 70, 255},
     {150, 90, 60, 255},
     {140, 105, 75, 255},
     {190, 90, 30, 255},
     false},
    {"snow",
     {170, 190, 215, 255},
     {230, 235, 240, 255},
     {200, 210, 225, 255},
     {220, 225, 235, 255},
     {235, 238, 242, 255},
     {80, 130, 110, 255},
     false},
    {"cave",
     {60, 50, 70, 255},
     {110, 95, 110, 255},
     {85, 75, 90, 255},
     {100, 88, 100, 255},
     {115, 100, 105, 255},
     {70, 110, 90, 255},
     true},
    {"sunset",
     {170, 90, 130, 255},
     {240, 180, 140, 255},
     {140, 80, 110, 255},
     {120, 70, 95, 255},
     {130, 90, 100, 255},
     {60, 100, 60, 255},
     false},
};

// Levels count from 1 and the themes repeat after ten: levels 1 and 11 both get entry 0, the
// forest. A level of 0 would give index -1, so callers must pass 1 or more.
const Theme& themeOf(int level) {
    return kThemes[(level - 1) % 10];
}

// The ten objects of a level have consecutive numbers, so modulo 10 gives each a different shape.
// In level 1, object 1 gets shape 3 (diamond) and object 8 wraps round to 0 (circle). The factor 3
// shifts the assignment from one level to the next.
int shapeOf(int level, int object) {
    return (object - 1 + level * 3) % kShapeCount;
}

// Hues lie 36 degrees apart, so ten objects divide the full circle evenly; the level turns the
// whole set by 11 degrees. Level 1 runs from 11 to 335. Later levels pass 360 (level 4, object 10:
// 324 + 44 = 368), and the sum goes to hsv unreduced.
Rgba colourOf(int level, int object) {
    return hsv(static_cast<float>((object - 1) * 36 + level * 11), 0.85f, 0.95f);
}

// Inside test of object shape `shape` with radius r around (cx, cy), grown by `grow` pixels.
InsideFn shapeInside(int shape, float cx, float cy, float r, float grow) {
    // The returned functions capture by value, polygons included, so they stay valid after this
    // call has returned.
    const float g = r + grow;
    switch (shape) {
        case 0:  // circle
            return [=](float x, float y) { return std::hypot(x - cx, y - cy) <= g; };
        case 1: {  // rounded square
            // Half the side and the corner radius both gain `grow`, so their difference stays 0.55
            // r and the corner centres do not move. With r = 40 and grow = 2.5 they are 34.5 and
            // 12.5, the centres still 22 from the middle, and the border is equally wide along
            // sides and corners.
            const float h = 0.8f * r + grow;
            const float rad = 0.25f * r + grow;
            return [=](float x, float y) {
                // The nearest point of the inner square that joins the corner centres. A pixel
                // belongs to the shape if it is within the corner radius of that point.
                const float qx = std::clamp(x, cx - h + rad, cx + h - rad);
                const float qy = std::clamp(y, cy - h + rad, cy + h - rad);
                return std::fabs(x - cx) <= h && std::fabs(y - cy) <= h &&
                       std::hypot(x - qx, y - qy) <= rad;
            };
        }
        case 2: {  // triangle
            // The centre moves down by 0.15 r because a triangle's corners reach further from its
            // centre than its sides do.
            const auto poly = regularPolygon(cx, cy + 0.15f * r, g * 1.1f, 3, -90.0f);
            return [=](float x, float y) { return insidePolygon(poly, x, y); };
        }
        case 3: {  // diamond
            const auto poly = regularPolygon(cx, cy, g, 4, -90.0f);
            return [=](float x, float y) { return insidePolygon(poly, x, y); };
        }
        case 4: {  // star
            const auto poly = starPolygon(cx, cy, g * 1.05f, 0.5f * r + grow, 5, -90.0f);
            return [=](float x, float y) { return insidePolygon(poly, x, y); };
        }
        case 5: {  // hexagon
            const auto poly = regularPolygon(cx, cy, g, 6, 0.0f);
            return [=](float x, float y) { return insidePolygon(poly, x, y); };
        }
        case 6: {  // plus
            // `grow` widens the arms as well as lengthening them, so the border also follows the
            // inner corners.
            const float arm = 0.36f * r + grow;
            return [=](float x, float y) {
                const float dx = std::fabs(x - cx);
                const float dy = std::fabs(y - cy);
                return (dx <= arm && dy <= g) || (dy <= arm && dx <= g);
            };
        }
        case 7: {  // ring
            // Growing a ring makes its hole smaller, which gives the inner edge a border too: with
            // r = 37 the hole shrinks from 15.54 to 13.04 for grow = 2.5. The minimum of 2 keeps a
            // hole in very small rings.
            const float hole = std::max(2.0f, 0.42f * r - grow);
            return [=](float x, float y) {
                const float d = std::hypot(x - cx, y - cy);
                return d <= g && d >= hole;
            };
        }
        case 8: {  // pentagon
            const auto poly = regularPolygon(cx, cy + 0.05f * r, g, 5, -90.0f);
            return [=](float x, float y) { return insidePolygon(poly, x, y); };
        }
        default:  // heart
            return [=](float x, float y) {
                const float u = (x - cx) / (g * 0.9f);
                // The sign is turned because the heart's formula has y upwards while rows run
                // downwards; without it the heart would stand on its head.
                const float v = -(y - cy + 0.1f * r) / (g * 0.9f);
                // Implicit heart curve: zero on the edge, negative inside. At u = v = 0 the value
                // is -0.6 cubed, about -0.22, so the middle is filled.
                const float a = u * u + v * v - 0.6f;
                return a * a * a - u * u * v * v * v * 1.2f <= 0.0f;
            };
    }
}

// One hidden object: outlined coloured shape with a highlight, "obj" and its number.
void drawObject(Pack& pack, Canvas& c, float cx, float cy, float r, int level, int object) {
    const int shape = shapeOf(level, object);
    const Rgba fill = colourOf(level, object);
    const float box = r + 4.0f;
    // The dark shape is 2.5 pixels larger and has to come first; the coloured one then covers all
    // but its rim. The box only limits which pixels are tested.
    c.fillShape(cx - box, cy - box, cx + box, cy + box, {25, 20, 30, 255},
                shapeInside(shape, cx, cy, r, 2.5f));
    c.fillShape(cx - box, cy - box, cx + box, cy + box, fill, shapeInside(shape, cx, cy, r, 0.0f));
    c.fillEllipse(cx - 0.35f * r, cy - 0.4f * r, 0.25f * r, 0.14f * r, {255, 255, 255, 120});
    const Rgba outline{20, 20, 30, 255};
    // Both labels scale with the radius but have a lower limit for legibility: r = 37 gives sizes
    // 13 and 22, while r = 20 would give 7 for "obj" and is raised to 9.
    c.text(pack.fonts().get(Face::Bold, std::max(9, static_cast<int>(r * 0.36f))), "obj", cx,
           cy - 0.3f * r, {255, 255, 255, 255}, outline, 1);
    c.text(pack.fonts().get(Face::Bold, std::max(12, static_cast<int>(r * 0.62f))),
           std::to_string(object), cx, cy + 0.22f * r, {255, 255, 255, 255}, outline, 2);
}

// Edge length of scene object i's picture: varied, and never so big that two objects of a
// level cover each other.
int objectSize(const game::LevelData& art, int object) {
    const game::DesignPoint p = art.sceneObjectPoints[object - 1];
    int nearest = 1000;
    for (int j = 1; j <= 10; ++j) {
        if (j != object) {
            const game::DesignPoint q = art.sceneObjectPoints[j - 1];
            // The larger of the two axis distances is what counts for square pictures: two squares
            // of side s are apart as soon as either axis separates their centres by s.
            nearest = std::min(nearest, std::max(std::abs(p.x - q.x), std::abs(p.y - q.y)));
        }
    }
    // Upper limit of the size, from 60 to 76 in steps of 4. It has to stay at or above the 48
    // below, since std::clamp needs ordered limits.
    const int base = 60 + ((object * 5 + art.levelNumber * 3) % 5) * 4;
    // The 6 leaves a gap between neighbours, and the halving and doubling rounds down to an even
    // size, so the centre falls on a whole pixel. With nearest = 71 and base = 72 the result is
    // 65, rounded to 64. The floor of 48 takes precedence over the gap, so points closer than 48
    // on both axes would still overlap.
    return std::clamp(nearest - 6, 48, base) / 2 * 2;
}

void sceneObjects(Pack& pack, const game::LevelData& art) {
    for (int i = 1; i <= 10; ++i) {
        const int size = objectSize(art, i);
        Canvas c(size, size);
        // drawObject works in a box of r + 4, so subtracting 4 here makes that box exactly the
        // canvas.
        drawObject(pack, c, size / 2.0f, size / 2.0f, size / 2.0f - 4.0f, art.levelNumber, i);
        pack.picture(formatName(art.sceneObjectPattern, i), c);

        Canvas icon(kIconWidth, kIconHeight);
        icon.fillRoundedRect(2, 2, kIconWidth - 4, kIconHeight - 4, 14, {255, 255, 255, 70});
        // The same object drawn bigger than in the scene, with its name under it.
        drawObject(pack, icon, kIconWidth / 2.0f, 42, 37, art.levelNumber, i);
        icon.text(pack.fonts().get(Face::Bold, 13), "obj " + std::to_string(i), kIconWidth / 2.0f,
                  88, {255, 255, 255, 255}, {20, 20, 30, 255}, 2);
        pack.picture(formatName(art.panelIconPattern, i), icon);
    }
}

// A clump of leaves: a few translucent rotated ellipses around a centre.
void foliage(Canvas& c, Random& rnd, float cx, float cy, float radius, Rgba base, int leaves) {
    for (int k = 0; k < leaves; ++k) {
        // Picking the distance evenly, rather than the area, crowds the leaves towards the centre.
        // With the largest offset and leaf length a clump reaches 1.2 times its radius.
        const float a = rnd.range(0, 2 * kPi);
        const float d = rnd.range(0, radius * 0.6f);
        const Rgba colour = withAlpha(shade(base, rnd.range(0.7f, 1.3f)),
                                      static_cast<std::uint8_t>(rnd.range(135, 185)));
        c.fillRotatedEllipse(cx + d * std::cos(a), cy + d * std::sin(a),
                             radius * rnd.range(0.4f, 0.6f), radius * rnd.range(0.22f, 0.32f),
                             rnd.range(0, 180), colour);
    }
}

// Translucent clumps over part of most objects, more clumps in free space, all inside the
// play area so the top and bottom bars stay clear.
void decoration(Pack& pack, const game::LevelData& art) {
    Canvas c(kDesignWidth, kDesignHeight);
    // The multiplier differs from the one in drawLevelBackground, so the overlay and the
    // background of a level start from different seeds.
    Random rnd(static_cast<std::uint32_t>(art.levelNumber) * 7919u);
    const Rgba leaf = themeOf(art.levelNumber).foliage;
    for (int i = 1; i <= 10; ++i) {
        const float size = static_cast<float>(objectSize(art, i));
        const float ox = static_cast<float>(art.sceneObjectPoints[i - 1].x);
        const float oy = row(static_cast<float>(art.sceneObjectPoints[i - 1].y));
        // Drawn before the skip below, so a skipped object still uses up one random number.
        const float a = rnd.range(0, 2 * kPi);
        // Leaves two or three objects uncovered: 3 and 7 in level 1; 2, 6 and 10 in level 2.
        if ((i + art.levelNumber) % 4 == 0) {
            continue;  // a few objects stay in the open
        }
        // The clump is centred half a size away from the object in a random direction, so it leans
        // over one side instead of hiding the middle. For size 60 that is 30 pixels away with a
        // radius of 36.
        foliage(c, rnd, ox + 0.5f * size * std::cos(a), oy + 0.5f * size * std::sin(a), 0.6f * size,
                leaf, 7);
    }
    // Rejection sampling: spots too near an object are thrown away. The limit of 200 tries ends
    // the loop on a crowded level, which then simply gets fewer than 14 clumps.
    for (int tries = 0, placed = 0; tries < 200 && placed < 14; ++tries) {
        const float x = rnd.range(20, kDesignWidth - 20);
        const float y = row(rnd.range(150, 580));
        bool clear = true;
        for (int i = 1; i <= 10 && clear; ++i) {
            const float d = std::hypot(x - art.sceneObjectPoints[i - 1].x,
                                       y - row(static_cast<float>(art.sceneObjectPoints[i - 1].y)));
            // An object of size 60 keeps clump centres more than 90 pixels from its own. One
            // failure ends the inner loop.
            clear = d > objectSize(art, i) + 30.0f;
        }
        if (clear) {
            foliage(c, rnd, x, y, rnd.range(30, 55), leaf, 9);
            ++placed;
        }
    }
    // Grass tufts along the lower edge of the play area.
    for (int x = 0; x < kDesignWidth; x += 9) {
        // Tufts are 10 wide at the base and start every 9 pixels, so neighbouring bases overlap by
        // one and leave no gap.
        const float h = rnd.range(14, 34);
        const float base = row(122);
        const float lean = rnd.range(-8, 8);
        c.fillPolygon({{x - 5.0f, base}, {x + 5.0f, base}, {x + lean, base - h}},
                      withAlpha(shade(leaf, rnd.range(0.8f, 1.2f)), 200));
    }
    // Clumps may be centred up to design y 580 and spread past 598, so the rows outside the play
    // area are blanked. This must follow all drawing, or later leaves would escape it.
    const float top = row(598);
    const float bottom = row(122);
    c.maskAlpha([=](int, int y) { return y >= top && y <= bottom ? 1.0f : 0.0f; });
    pack.picture(art.decorationFile, c);
}

// Paints from back to front: sky, sun or stars, far hills, near hills, ground, pebbles, lettering.
// Each layer relies on covering the one before. The canvas is returned rather than saved so that
// the thumbnail can reuse it.
Canvas drawLevelBackground(Pack& pack, int level) {
    const Theme& t = themeOf(level);
    Canvas c(kDesignWidth, kDesignHeight);
    c.verticalGradient(t.skyTop, t.skyBottom);
    Random rnd(static_cast<std::uint32_t>(level) * 104729u);
    if (t.night) {
        for (int i = 0; i < 80; ++i) {
            c.fillEllipse(rnd.range(0, kDesignWidth), rnd.range(0, 300), 1.5f, 1.5f,
                          {255, 255, 230, 160});
        }
        c.fillEllipse(170, 150, 40, 40, {235, 235, 210, 200});
    } else {
        c.fillEllipse(820, 150, 50, 50, {255, 240, 190, 170});
    }
    // Shifts the hill lines per level, so levels 1 and 11 share colours but not the landscape.
    const float phase = level * 1.3f;
    const float w = static_cast<float>(kDesignWidth);
    const float h = static_cast<float>(kDesignHeight);
    // The box must start above the highest crest, or the hills would be cut flat: here 330 - 60 -
    // 25 = 245 against 200. The next two layers peak at 380 and 540, below their starts of 300 and
    // 480.
    c.fillShape(0, 200, w, h, t.farHills, [=](float x, float y) {
        return y >= 330 - 60 * std::sin(x / 150.0f + phase) - 25 * std::sin(x / 53.0f);
    });
    c.fillShape(0, 300, w, h, t.nearHills, [=](float x, float y) {
        return y >= 440 - 45 * std::sin(x / 110.0f + 2 * phase) - 15 * std::sin(x / 37.0f + phase);
    });
    c.fillShape(0, 480, w, h, t.ground,
                [=](float x, float y) { return y >= 560 - 20 * std::sin(x / 90.0f + phase); });
    // Low-contrast pebbles and tufts so the scene is not flat.
    for (int i = 0; i < 120; ++i) {
        const float x = rnd.range(0, w);
        const float y = rnd.range(320, 740);
        // 560 is the middle height of the wavy ground line, so pebbles roughly take the colour of
        // the layer they lie on.
        const Rgba base = y > 560 ? t.ground : t.nearHills;
        c.fillEllipse(x, y, rnd.range(4, 14), rnd.range(2, 6), shade(base, rnd.range(0.8f, 1.15f)));
    }
    c.text(pack.fonts().get(Face::Bold, 120), "LEVEL " + std::to_string(level), w / 2, row(360),
           {255, 255, 255, 40});
    const std::string title = "Level " + std::to_string(level) + " background: " + t.name;
    c.text(pack.fonts().get(Face::Bold, 24), title, w / 2, 40, {255, 255, 255, 230}, {0, 0, 0, 160},
           2);
    return c;
}

// The level select's thumbnail: the level's own background, shrunk, with its number.
Canvas thumbnail(Pack& pack, const Canvas& background, int level) {
    Canvas thumb(220, 170);
    thumb.fillRoundedRect(0, 0, 220, 170, 14, {250, 240, 210, 255});
    // 204 by 154 at (8, 8) leaves an 8-pixel frame on all four sides of the 220 by 170 card.
    thumb.draw(background.scaled(204, 154), 8, 8);
    thumb.text(pack.fonts().get(Face::Bold, 34), "LEVEL " + std::to_string(level), 110, 85,
               {255, 255, 255, 255}, {30, 30, 30, 255}, 3);
    return thumb;
}

// These pictures do not depend on a level, so they are made once.
void hud(Pack& pack) {
    Canvas top(kDesignWidth, 80);
    top.verticalGradient({70, 45, 30, 235}, {40, 25, 15, 235});
    top.fillRect(0, 76, kDesignWidth, 4, {20, 10, 5, 255});
    top.fillRoundedRect(20, 18, 220, 48, 10, {0, 0, 0, 90});
    top.fillRoundedRect(790, 18, 214, 48, 10, {0, 0, 0, 90});
    drawRoleLabel(pack, top, "top panel", 512, 40);
    pack.picture("Top-Panal.png", top);

    Canvas bottom(kDesignWidth, 110);
    bottom.verticalGradient({40, 25, 15, 235}, {70, 45, 30, 235});
    bottom.fillRect(0, 0, kDesignWidth, 4, {20, 10, 5, 255});
    // Five icon slots; the icons' design points are at y 56, the bar's centre at y 61.
    for (const int x : {222, 368, 515, 656, 804}) {
        // Each slot is centred on its x: a 128-wide rim with a 120-wide well inset by 4. The
        // closest centres, 515 and 656, still leave 13 pixels between rims.
        bottom.fillRoundedRect(x - 64.0f, 5, 128, 100, 14, {255, 240, 200, 60});
        bottom.fillRoundedRect(x - 60.0f, 9, 120, 92, 12, {0, 0, 0, 80});
    }
    pack.picture("Bottom_Panal.png", bottom);

    Canvas pause(90, 90);
    const Rgba orange{235, 120, 40, 255};
    pause.fillEllipse(45, 45, 44, 44, shade(orange, 0.45f));
    pause.fillEllipse(45, 45, 40, 40, orange);
    // The two bars span 30 to 41 and 49 to 60, symmetrical about the centre at 45.
    pause.fillRoundedRect(30, 20, 11, 34, 3, {255, 255, 255, 255});
    pause.fillRoundedRect(49, 20, 11, 34, 3, {255, 255, 255, 255});
    pause.text(pack.fonts().get(Face::Bold, 14), "Pause", 45, 67, {255, 255, 255, 255},
               shade(orange, 0.3f), 1);
    pack.picture("Pause.png", pause);

    // The hint count label is drawn 5 points left of and above the centre: keep it a white disc.
    Canvas hint(96, 96);
    const Rgba gold{240, 190, 40, 255};
    hint.fillEllipse(48, 48, 47, 47, shade(gold, 0.45f));
    hint.fillEllipse(48, 48, 43, 43, gold);
    for (int k = 0; k < 8; ++k) {
        const float a = k * kPi / 4.0f;
        // The rays share the white disc's centre at 43, not the button's at 48. They run from 20
        // to 27, outside the disc's radius of 16.
        hint.line({43 + 20 * std::cos(a), 43 + 20 * std::sin(a)},
                  {43 + 27 * std::cos(a), 43 + 27 * std::sin(a)}, 3, {255, 255, 230, 255});
    }
    hint.fillEllipse(43, 43, 16, 16, {255, 255, 255, 255});
    hint.text(pack.fonts().get(Face::Bold, 13), "HINT", 48, 80, {255, 255, 255, 255},
              shade(gold, 0.3f), 1);
    pack.picture("Hint.png", hint);
}

}  // namespace

void makeLevelPictures(Pack& pack) {
    for (const game::LevelData& art : game::kLevelData) {
        // Kept for both uses below, so the thumbnail shows exactly the saved background.
        const Canvas background = drawLevelBackground(pack, art.levelNumber);
        pack.picture(art.backgroundFile, background);
        pack.picture(formatName("levelscreen%d.png", art.levelNumber),
                     thumbnail(pack, background, art.levelNumber));
        sceneObjects(pack, art);
        decoration(pack, art);
    }
    hud(pack);
}

}  // namespace asset_pack
