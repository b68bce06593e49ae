// Pictures of the loading screen, the main menu and the level select.
#include <cmath>
#include <numbers>
#include <string>

#include "tools/asset_pack/art_tables.h"
#include "tools/asset_pack/pack.h"

namespace asset_pack {

namespace {

// Paints the pictures for the loading screen, main menu and level select, each on its own Canvas
// that goes to Pack::picture when finished. makeMenuPictures runs one function per group, and
// these share only the Pack; none reads back a picture made by another. Helpers for waves, clouds
// and wheels paint onto a canvas they are given, while those for ribbons and buttons return a new
// one. Within a picture the order of calls is the stacking order, so borders and shadows come
// before the faces that cover them.
constexpr float kPi = std::numbers::pi_v<float>;

// Design y (up) to a row of a full-screen picture (down).
float row(float designY) {
    return kDesignHeight - designY;
}

// Each band is filled right down to the bottom edge and the next one paints over its lower part,
// so the bands must go from top to bottom.
void drawWaves(Canvas& c, float top, Rgba deep, Rgba light, int bands) {
    for (int b = 0; b < bands; ++b) {
        const float base = top + b * (c.height() - top) / bands;
        const float phase = b * 1.7f;
        // The share of `deep` starts at 0 and stops one step short of 1: with 7 bands the last
        // gets 6/7.
        const Rgba colour = mix(light, deep, static_cast<float>(b) / bands);
        const float w = static_cast<float>(c.width());
        // The two sines add up to at most 12, so starting 12 above the base line takes in the
        // highest crests without testing rows that can never be filled.
        c.fillShape(0, base - 12, w, static_cast<float>(c.height()), colour, [=](float x, float y) {
            return y >= base + 8.0f * std::sin(x / 47.0f + phase) + 4.0f * std::sin(x / 13.0f);
        });
    }
}

// Offsets and radii all scale with s, so the outline keeps its form at any size. With s = 1.2 the
// main ellipse is 72 by 26.4 in half-axes.
void drawCloud(Canvas& c, float cx, float cy, float s, Rgba colour) {
    c.fillEllipse(cx, cy, 60 * s, 22 * s, colour);
    c.fillEllipse(cx - 30 * s, cy - 12 * s, 30 * s, 22 * s, colour);
    c.fillEllipse(cx + 22 * s, cy - 18 * s, 34 * s, 26 * s, colour);
}

// Nearly all measures are fractions of the radius, so one routine serves both wheel sizes. Spokes
// come first because the rim and hub have to cover them.
void drawWheel(Canvas& c, float cx, float cy, float diameter, Rgba wood) {
    const float r = diameter / 2.0f;
    const Rgba dark = shade(wood, 0.55f);
    for (int i = 0; i < 8; ++i) {
        const float a = i * kPi / 4.0f;
        const P2 inner{cx + 0.12f * r * std::cos(a), cy + 0.12f * r * std::sin(a)};
        const P2 outer{cx + 0.97f * r * std::cos(a), cy + 0.97f * r * std::sin(a)};
        // The same line drawn twice, wide and dark and then narrower, leaves a 1.5-pixel border on
        // each side. At r = 140 the widths are 14.6 and 11.6. The lighter width stays positive
        // only for r above about 11.
        c.line(inner, outer, 0.09f * r + 2.0f, dark);
        c.line(inner, outer, 0.09f * r - 1.0f, wood);
        // The handle's centre at 0.88 r plus its half-length of 0.12 r reaches exactly r, the edge
        // of a canvas as wide as the diameter. Its angle is the spoke's angle in degrees.
        c.fillRotatedEllipse(cx + 0.88f * r * std::cos(a), cy + 0.88f * r * std::sin(a), 0.12f * r,
                             0.065f * r, i * 45.0f, wood);
    }
    c.fillRing(cx, cy, 0.78f * r, 0.62f * r, dark);
    c.fillRing(cx, cy, 0.76f * r, 0.64f * r, wood);
    // Wider than the 0.12 r at which the spokes begin, so it hides their inner ends.
    c.fillEllipse(cx, cy, 0.2f * r, 0.2f * r, dark);
    c.fillEllipse(cx, cy, 0.16f * r, 0.16f * r, shade(wood, 1.2f));
}

// A word on a ribbon, for the title pictures.
Canvas titleWord(Pack& pack, int w, int h, const std::string& word, Rgba ribbon) {
    Canvas c(w, h);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // The notched tails go under the ribbon: they reach in to 0.12 of the width while the ribbon
    // starts at 0.08, and the overlap hides the join.
    c.fillPolygon({{0, fh * 0.25f},
                   {fw * 0.08f, fh * 0.5f},
                   {0, fh * 0.75f},
                   {fw * 0.12f, fh * 0.75f},
                   {fw * 0.12f, fh * 0.25f}},
                  shade(ribbon, 0.6f));
    c.fillPolygon({{fw, fh * 0.25f},
                   {fw * 0.92f, fh * 0.5f},
                   {fw, fh * 0.75f},
                   {fw * 0.88f, fh * 0.75f},
                   {fw * 0.88f, fh * 0.25f}},
                  shade(ribbon, 0.6f));
    c.fillRoundedRect(fw * 0.08f, fh * 0.12f, fw * 0.84f, fh * 0.76f, 10, ribbon);
    TTF_Font* font =
        pack.fonts().fitting(Face::Bold, word, static_cast<int>(fh * 0.6f),
                             static_cast<int>(fw * 0.74f), static_cast<int>(fh * 0.7f));
    // The font was limited to 0.74 of the width and the ribbon covers 0.84, which leaves about
    // 0.05 on each side for the 3-pixel outline and some air.
    c.text(font, word, fw / 2, fh / 2, {255, 222, 90, 255}, {70, 30, 10, 255}, 3);
    return c;
}

// Loudspeaker glyph; crossed out for the mute picture.
Canvas soundButton(Pack& pack, bool on) {
    // Both states use the same size and positions, so exchanging one picture for the other changes
    // only the colour, the glyph and the word.
    Canvas c(84, 84);
    const Rgba body = on ? Rgba{40, 140, 220, 255} : Rgba{150, 150, 160, 255};
    c.fillEllipse(42, 42, 41, 41, shade(body, 0.5f));
    c.fillEllipse(42, 42, 38, 38, body);
    const Rgba white{255, 255, 255, 255};
    c.fillRect(20, 25, 10, 16, white);
    c.fillPolygon({{28, 25}, {42, 14}, {42, 52}, {28, 41}}, white);
    if (on) {
        // Two sound arcs right of the speaker.
        c.fillShape(44, 8, 70, 58, white, [](float x, float y) {
            // Distance from the middle of the speaker's mouth at (42, 33). Two 3.5-pixel bands of
            // it form the arcs, and x > 46 keeps their right-hand parts only. The outer arc ends
            // at x 63.5 and spans y 11.5 to 54.5, inside the box.
            const float d = std::hypot(x - 42.0f, y - 33.0f);
            return x > 46.0f && ((d >= 10.0f && d <= 13.5f) || (d >= 18.0f && d <= 21.5f));
        });
    } else {
        c.line({48, 22}, {66, 44}, 5, {220, 40, 40, 255});
        c.line({66, 22}, {48, 44}, 5, {220, 40, 40, 255});
    }
    c.text(pack.fonts().get(Face::Bold, 14), on ? "Sound" : "Mute", 42, 66, white,
           shade(body, 0.4f), 1);
    return c;
}

Canvas arrowButton(Pack& pack, bool right, const std::string& label) {
    Canvas c(160, 80);
    const Rgba body{60, 170, 110, 255};
    // Builds the outline drawn in by `inset`, once for the dark edge and once for the face. The
    // slanted tip moves by 1.6 times the inset so the border does not get thin there: for inset 3
    // it goes from 158 to 153.2.
    auto shape = [right](float inset) {
        std::vector<P2> p{{inset, 22 + inset * 0.5f}, {104, 22 + inset * 0.5f},
                          {104, 4 + inset},           {158 - inset * 1.6f, 40},
                          {104, 76 - inset},          {104, 58 - inset * 0.5f},
                          {inset, 58 - inset * 0.5f}};
        if (!right) {
            for (P2& q : p) {
                // Mirrors about the middle of the 160-wide canvas, so both directions share one
                // list of points. The label's 66 and 94 are mirrored in the same way.
                q.x = 160 - q.x;
            }
        }
        return p;
    };
    c.fillPolygon(shape(0), shade(body, 0.45f));
    c.fillPolygon(shape(3), body);
    c.text(pack.fonts().get(Face::Bold, 20), label, right ? 66 : 94, 40, {255, 255, 255, 255},
           shade(body, 0.3f), 2);
    return c;
}

void mainBackground(Pack& pack) {
    Canvas c(kDesignWidth, kDesignHeight);
    c.verticalGradient({40, 90, 170, 255}, {150, 200, 235, 255});
    c.fillEllipse(860, 120, 60, 60, {255, 230, 140, 255});
    c.fillEllipse(860, 120, 80, 80, {255, 230, 140, 60});
    drawCloud(c, 180, 110, 1.2f, {255, 255, 255, 170});
    drawCloud(c, 560, 70, 0.9f, {255, 255, 255, 140});
    drawWaves(c, 470, {10, 40, 90, 255}, {40, 120, 180, 255}, 7);
    drawRoleLabel(pack, c, "main menu background", 920, 750);
    pack.picture("mainBg.png", c);
}

void loadingPictures(Pack& pack) {
    // A framed landscape card in the upper half, clear of the dots, label and bar.
    Canvas c(kDesignWidth, kDesignHeight);
    Canvas card(600, 250);
    card.verticalGradient({90, 160, 230, 255}, {200, 230, 250, 255});
    card.fillEllipse(480, 70, 34, 34, {255, 220, 120, 255});
    // The hills are painted on the separate card, so its edges cut them off. Their highest point
    // is 170 - 40 - 15 = 115, below the box's start at 90.
    card.fillShape(0, 90, 600, 250, {70, 140, 70, 255}, [](float x, float y) {
        return y >= 170 - 40 * std::sin(x / 90.0f) - 15 * std::sin(x / 31.0f);
    });
    card.fillShape(0, 120, 600, 250, {40, 100, 50, 255},
                   [](float x, float y) { return y >= 205 - 25 * std::sin(x / 70.0f + 2.0f); });
    card.text(pack.fonts().get(Face::Bold, 40), "LOADING", 300, 215, {255, 255, 255, 255},
              {20, 50, 20, 255}, 2);
    // Six pixels larger than the card on each side and drawn before it, which leaves a wooden
    // frame.
    c.fillRoundedRect(206, 34, 612, 262, 14, {60, 40, 20, 255});
    c.draw(card, 212, 40);
    drawRoleLabel(pack, c, "loading landscape", 512, 312);
    pack.picture("loading_landscape.png", c);

    Canvas dot(16, 16);
    dot.fillEllipse(8, 8, 8, 8, {255, 240, 150, 90});
    dot.fillEllipse(8, 8, 5.5f, 5.5f, {255, 230, 80, 255});
    pack.picture("Loadinddot.png", dot);

    Canvas frame(440, 44);
    frame.fillRoundedRect(0, 0, 440, 44, 12, {40, 30, 20, 255});
    frame.fillRoundedRect(4, 4, 432, 36, 9, {90, 80, 70, 255});
    // The groove spans x 6 to 434 and y 6 to 38; the bar picture below has to fit inside it.
    frame.fillRoundedRect(6, 6, 428, 32, 8, {25, 25, 30, 255});
    pack.picture("Loadindbar_1.png", frame);

    // The bar sits 5 points right of the frame's centre, inside its dark groove.
    Canvas bar(416, 26);
    // With its centre at 225 the bar covers 17 to 433, one pixel short of the groove's right end,
    // so it has hardly any room to grow wider. Its height of 26 leaves 3 pixels above and below.
    bar.fillRoundedRect(0, 0, 416, 26, 6, {40, 170, 60, 255});
    bar.fillRoundedRect(2, 3, 412, 9, 4, {150, 240, 150, 180});
    pack.picture("Loadindbar_2.png", bar);
}

void mainMenuPictures(Pack& pack) {
    pack.picture("Morvane.png", titleWord(pack, 300, 96, "MORVANE", {150, 40, 40, 235}));
    pack.picture("Ship.png", titleWord(pack, 260, 96, "SHIP", {40, 80, 150, 235}));
    pack.picture("Brannick.png", titleWord(pack, 380, 100, "BRANNICK", {120, 60, 140, 235}));

    Canvas wheel(280, 280);
    // The diameter equals the canvas size, so the handles just touch the edges; a larger one would
    // be cut off.
    drawWheel(wheel, 140, 140, 280, {160, 100, 50, 255});
    pack.picture("Wheel.png", wheel);
    Canvas small(150, 150);
    drawWheel(small, 75, 75, 150, {190, 130, 70, 255});
    pack.picture("Small_Wheel.png", small);

    pack.picture("Play.png", makeButton(pack, 170, 84, {50, 170, 60, 255}, "PLAY"));
    pack.picture("Sound.png", soundButton(pack, true));
    pack.picture("Mute.png", soundButton(pack, false));
    pack.picture("mainMore.png", makeButton(pack, 220, 100, {230, 130, 30, 255}, "MORE"));
}

void levelSelectPictures(Pack& pack) {
    Canvas bg(kDesignWidth, kDesignHeight);
    bg.verticalGradient({70, 50, 120, 255}, {30, 110, 120, 255});
    Random rnd(106);
    for (int i = 0; i < 60; ++i) {
        const float x = rnd.range(0, kDesignWidth);
        const float y = rnd.range(0, kDesignHeight);
        bg.fillEllipse(x, y, 3, 3, {255, 255, 255, 50});
    }
    // A dotted trail through the thumbnail slots.
    const float slots[][2] = {{243, 447}, {505, 447}, {772, 447}, {664, 244}, {354, 244}};
    // Joins each slot to the next: left to right along the upper row, then back along the lower
    // one. The 5 is the number of slots and must follow the table.
    for (int s = 0; s + 1 < 5; ++s) {
        for (int k = 0; k <= 20; ++k) {
            // Both ends are included, giving 21 dots per stretch. From 243 to 505 they are 13.1
            // pixels apart, wider than the 8-pixel dots, so the trail stays dotted.
            const float t = k / 20.0f;
            const float x = slots[s][0] + (slots[s + 1][0] - slots[s][0]) * t;
            // Interpolates in design coordinates and converts afterwards, because the slots are
            // given with y upwards.
            const float y = row(slots[s][1] + (slots[s + 1][1] - slots[s][1]) * t);
            bg.fillEllipse(x, y, 4, 4, {255, 230, 150, 110});
        }
    }
    drawRoleLabel(pack, bg, "level select background", 900, 750);
    pack.picture("levelscreenBg.png", bg);

    pack.picture("levelscreenNExt.png", arrowButton(pack, true, "NEXT"));
    pack.picture("levelscreenPrevious.png", arrowButton(pack, false, "PREV"));
    pack.picture("Level-Screen.png", titleWord(pack, 440, 90, "SELECT LEVEL", {40, 120, 90, 235}));

    Canvas lock(90, 110);
    const Rgba metal{120, 125, 135, 255};
    lock.fillShape(15, 10, 75, 48, shade(metal, 0.6f), [](float x, float y) {
        const float d = std::hypot(x - 45.0f, y - 40.0f);
        // Keeps the ring between radius 20 and 29 down to y 46. The lock's body starts at y 44 and
        // is drawn later, so it hides the cut ends of the shackle.
        return y <= 46.0f && d >= 20.0f && d <= 29.0f;
    });
    lock.fillRoundedRect(6, 44, 78, 62, 10, shade(metal, 0.6f));
    lock.fillRoundedRect(9, 47, 72, 56, 8, metal);
    lock.fillEllipse(45, 66, 7, 7, {30, 30, 35, 255});
    // Starts at y 68, inside the round part that reaches down to 73, so the two merge into one
    // keyhole.
    lock.fillRect(42, 68, 6, 16, {30, 30, 35, 255});
    lock.text(pack.fonts().get(Face::Bold, 13), "LOCKED", 45, 94, {255, 255, 255, 255},
              {0, 0, 0, 0});
    pack.picture("levelscreenLock.png", lock);
}

}  // namespace

void makeMenuPictures(Pack& pack) {
    mainBackground(pack);
    loadingPictures(pack);
    mainMenuPictures(pack);
    levelSelectPictures(pack);
}

}  // namespace asset_pack
