// Pictures of the parts puzzle: each item's finished picture, the parts cut from it at their
// snap points, the outline that shows where they go, the drop marker and the background.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/tables/puzzle_data.h"
#include "tools/asset_pack/art_tables.h"
#include "tools/asset_pack/pack.h"

namespace asset_pack {

namespace {

// The drop marker's size; every part must keep its own marker's box at its start and return
// points (at least 159 points away on one axis) and reach it from its snap point.
constexpr int kMarkerSize = 16;
constexpr int kMinHalf = 20;
constexpr int kMaxHalf = 159 - kMarkerSize / 2 - 1;
constexpr int kLoneHalf = 40;

// A part's box in design points (y up), centred on its snap point.
struct Tile {
    int cx = 0;
    int cy = 0;
    int hw = 0;
    int hh = 0;
    int maxHw = 0;  // the largest extents that keep the part on screen where it waits
    int maxHh = 0;
    int left() const { return cx - hw; }
    int right() const { return cx + hw; }
    int bottom() const { return cy - hh; }
    int top() const { return cy + hh; }
};

bool overlapsMarker(game::DesignPoint at, int hw, int hh, game::DesignPoint marker) {
    const int reachX = hw + kMarkerSize / 2;
    const int reachY = hh + kMarkerSize / 2;
    return std::abs(at.x - marker.x) <= reachX && std::abs(at.y - marker.y) <= reachY;
}

bool covers(const Tile& t, int x, int y) {
    return x >= t.left() && x < t.right() && y > t.bottom() && y <= t.top();
}

// Staggered rows leave holes and notches between the tiles; grow the tile that needs the least
// extra area over each, so the assembled item has no gaps in its middle.
void fillHoles(std::vector<Tile>& tiles) {
    int x0 = tiles[0].left(), x1 = tiles[0].right(), y0 = tiles[0].bottom(), y1 = tiles[0].top();
    for (const Tile& t : tiles) {
        x0 = std::min(x0, t.left());
        x1 = std::max(x1, t.right());
        y0 = std::min(y0, t.bottom());
        y1 = std::max(y1, t.top());
    }
    // Holes are judged on the first layout only, so growing tiles cannot start a cascade.
    std::vector<game::DesignPoint> holes;
    for (int y = y1; y > y0; y -= 2) {
        for (int x = x0; x < x1; x += 2) {
            bool left = false, right = false, below = false, above = false, covered = false;
            for (const Tile& t : tiles) {
                covered = covered || covers(t, x, y);
                const bool onRow = y > t.bottom() && y <= t.top();
                const bool onColumn = x >= t.left() && x < t.right();
                left = left || (onRow && t.right() <= x);
                right = right || (onRow && t.left() > x);
                below = below || (onColumn && t.top() < y);
                above = above || (onColumn && t.bottom() >= y);
            }
            // Enclosed holes, and notches open on one side only.
            if (!covered && int{left} + int{right} + int{below} + int{above} >= 3) {
                holes.push_back({x, y});
            }
        }
    }
    for (const game::DesignPoint h : holes) {
        if (std::any_of(tiles.begin(), tiles.end(),
                        [&](const Tile& t) { return covers(t, h.x, h.y); })) {
            continue;
        }
        Tile* best = nullptr;
        long bestCost = 0;
        for (Tile& t : tiles) {
            const int hw = std::max(t.hw, std::abs(h.x - t.cx) + 1);
            const int hh = std::max(t.hh, std::abs(h.y - t.cy) + 1);
            // Growing past the item's outer box makes a bump: that area counts four times.
            auto beyond = [&](int w2, int h2) {
                const int w = std::min(t.cx + w2, x1) - std::max(t.cx - w2, x0);
                const int v = std::min(t.cy + h2, y1) - std::max(t.cy - h2, y0);
                return 4L * w2 * h2 - static_cast<long>(std::max(0, w)) * std::max(0, v);
            };
            const long cost =
                4L * hw * hh - 4L * t.hw * t.hh + 4 * (beyond(hw, hh) - beyond(t.hw, t.hh));
            if (hw <= t.maxHw && hh <= t.maxHh && (best == nullptr || cost < bestCost)) {
                best = &t;
                bestCost = cost;
            }
        }
        if (best != nullptr) {
            best->hw = std::max(best->hw, std::abs(h.x - best->cx) + 1);
            best->hh = std::max(best->hh, std::abs(h.y - best->cy) + 1);
        }
    }
}

// Each half extent reaches half-way to the nearest neighbour on the farther side, so the tiles
// of a row or column leave no gaps; a part with no neighbour on an axis gets a fixed extent.
std::vector<Tile> layoutParts(const game::PuzzleItemRow& art) {
    std::vector<Tile> tiles;
    for (int k = 0; k < art.partCount; ++k) {
        const game::DesignPoint p = art.parts[k].snap;
        int nearest[4] = {0, 0, 0, 0};  // left, right, below, above
        for (int j = 0; j < art.partCount; ++j) {
            const game::DesignPoint q = art.parts[j].snap;
            const int dx = q.x - p.x;
            const int dy = q.y - p.y;
            if (j == k || (dx == 0 && dy == 0)) {
                continue;
            }
            auto keep = [](int& slot, int d) { slot = slot == 0 ? d : std::min(slot, d); };
            if (std::abs(dy) * 100 < std::abs(dx) * 35) {
                keep(nearest[dx < 0 ? 0 : 1], std::abs(dx));
            } else if (std::abs(dx) * 100 < std::abs(dy) * 35) {
                keep(nearest[dy < 0 ? 2 : 3], std::abs(dy));
            }
        }
        auto half = [](int a, int b) {
            const int d = std::max(a, b);
            return d == 0 ? kLoneHalf : (d + 1) / 2 + 2;
        };
        Tile t{p.x, p.y, half(nearest[0], nearest[1]), half(nearest[2], nearest[3])};
        // A part let go at its snap point must land on its own marker; lying at its start or
        // return point it should stay on the screen.
        const game::PuzzlePartRow& part = art.parts[k];
        const int needX = std::max(kMinHalf, std::abs(p.x - part.marker.x) - kMarkerSize / 2 + 2);
        const int needY = std::max(kMinHalf, std::abs(p.y - part.marker.y) - kMarkerSize / 2 + 2);
        t.maxHw = std::max(needX, std::min({kMaxHalf, part.start.x, kDesignWidth - part.start.x,
                                            part.back.x, kDesignWidth - part.back.x}));
        t.maxHh = std::max(needY, std::min({kMaxHalf, part.start.y, kDesignHeight - part.start.y,
                                            part.back.y, kDesignHeight - part.back.y}));
        t.hw = std::clamp(t.hw, needX, t.maxHw);
        t.hh = std::clamp(t.hh, needY, t.maxHh);
        tiles.push_back(t);
    }
    fillHoles(tiles);
    return tiles;
}

// Normalised placement inside the item's bounding box in picture pixels (y down).
struct Frame {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float px(float u) const { return x + u * w; }
    float py(float v) const { return y + v * h; }
    void rect(Canvas& c, float u0, float v0, float u1, float v1, Rgba colour,
              float radius = 4) const {
        c.fillRoundedRect(px(u0), py(v0), (u1 - u0) * w, (v1 - v0) * h, radius, colour);
    }
    float m() const { return std::min(w, h); }
};

struct Item {
    Rgba board;
    Rgba main;
    Rgba accent;
};

Item itemColours(int level) {
    const float hue = static_cast<float>((level - 1) * 36 + 15);
    return {hsv(hue, 0.18f, 0.97f), hsv(hue, 0.7f, 0.75f), hsv(hue + 180.0f, 0.6f, 0.55f)};
}

// A recognisable drawing of the item across its bounding box.
void drawItem(Canvas& c, const Frame& f, int level, const Item& col) {
    const Rgba dark = shade(col.main, 0.45f);
    switch (level) {
        case 1: {  // ladder lying on its side
            f.rect(c, 0.0f, 0.12f, 1.0f, 0.27f, col.main);
            f.rect(c, 0.0f, 0.73f, 1.0f, 0.88f, col.main);
            for (int i = 0; i < 9; ++i) {
                const float u = 0.05f + i * 0.1125f;
                f.rect(c, u, 0.27f, u + 0.035f, 0.73f, dark, 2);
            }
            break;
        }
        case 2:  // hammer: handle along the row, head down the column
            f.rect(c, 0.0f, 0.39f, 0.86f, 0.61f, col.main, 10);
            f.rect(c, 0.79f, 0.02f, 1.0f, 0.98f, {110, 115, 125, 255}, 8);
            f.rect(c, 0.81f, 0.05f, 0.86f, 0.95f, {170, 175, 185, 255}, 3);
            break;
        case 3:  // pen
            f.rect(c, 0.02f, 0.25f, 0.84f, 0.75f, col.main, 14);
            f.rect(c, 0.02f, 0.25f, 0.3f, 0.75f, dark, 14);
            f.rect(c, 0.07f, 0.1f, 0.27f, 0.26f, dark, 3);
            c.fillPolygon(
                {{f.px(0.84f), f.py(0.25f)}, {f.px(1.0f), f.py(0.5f)}, {f.px(0.84f), f.py(0.75f)}},
                {230, 200, 150, 255});
            c.fillPolygon(
                {{f.px(0.95f), f.py(0.42f)}, {f.px(1.0f), f.py(0.5f)}, {f.px(0.95f), f.py(0.58f)}},
                {30, 30, 30, 255});
            break;
        case 4:  // card
            f.rect(c, 0.03f, 0.05f, 0.97f, 0.95f, col.main, 14);
            f.rect(c, 0.03f, 0.17f, 0.97f, 0.32f, {25, 25, 30, 255}, 0);
            f.rect(c, 0.1f, 0.45f, 0.3f, 0.7f, {230, 190, 60, 255}, 5);
            for (int i = 0; i < 3; ++i) {
                f.rect(c, 0.4f, 0.48f + i * 0.13f, 0.9f, 0.54f + i * 0.13f, col.board, 2);
            }
            break;
        case 5: {  // goggles
            f.rect(c, 0.0f, 0.42f, 1.0f, 0.58f, dark, 6);
            for (const float u : {0.3f, 0.7f}) {
                c.fillEllipse(f.px(u), f.py(0.5f), 0.19f * f.w, 0.42f * f.h, dark);
                c.fillEllipse(f.px(u), f.py(0.5f), 0.15f * f.w, 0.34f * f.h, {150, 210, 240, 255});
                c.fillEllipse(f.px(u - 0.05f), f.py(0.38f), 0.04f * f.w, 0.08f * f.h,
                              {255, 255, 255, 200});
            }
            break;
        }
        case 6: {  // binoculars
            f.rect(c, 0.12f, 0.05f, 0.42f, 0.66f, col.main, 10);
            f.rect(c, 0.58f, 0.05f, 0.88f, 0.66f, col.main, 10);
            f.rect(c, 0.4f, 0.28f, 0.6f, 0.44f, dark, 4);
            const float r = std::min(0.17f * f.w, 0.25f * f.h);
            for (const float u : {0.27f, 0.73f}) {
                c.fillEllipse(f.px(u), f.py(0.74f), r, r, dark);
                c.fillEllipse(f.px(u), f.py(0.74f), r * 0.7f, r * 0.7f, {120, 180, 220, 255});
            }
            break;
        }
        case 7: {  // paper
            f.rect(c, 0.05f, 0.03f, 0.95f, 0.97f, {250, 250, 245, 255}, 2);
            c.fillPolygon(
                {{f.px(0.8f), f.py(0.03f)}, {f.px(0.95f), f.py(0.03f)}, {f.px(0.95f), f.py(0.15f)}},
                col.board);
            c.fillPolygon(
                {{f.px(0.8f), f.py(0.03f)}, {f.px(0.95f), f.py(0.15f)}, {f.px(0.8f), f.py(0.15f)}},
                {210, 210, 200, 255});
            for (int i = 0; i < 8; ++i) {
                f.rect(c, 0.12f, 0.22f + i * 0.09f, 0.88f, 0.235f + i * 0.09f, col.main, 0);
            }
            break;
        }
        case 8: {  // timer
            const float r = 0.44f * f.m();
            const float cx = f.px(0.5f);
            const float cy = f.py(0.55f);
            f.rect(c, 0.44f, 0.0f, 0.56f, 0.14f, dark, 3);
            c.fillEllipse(cx, cy, r, r, dark);
            c.fillEllipse(cx, cy, r * 0.86f, r * 0.86f, {250, 250, 240, 255});
            for (int i = 0; i < 12; ++i) {
                const float a = i * 3.14159265f / 6.0f;
                c.line({cx + 0.7f * r * std::cos(a), cy + 0.7f * r * std::sin(a)},
                       {cx + 0.8f * r * std::cos(a), cy + 0.8f * r * std::sin(a)}, 3, dark);
            }
            c.line({cx, cy}, {cx, cy - 0.6f * r}, 5, col.main);
            c.line({cx, cy}, {cx + 0.45f * r, cy + 0.1f * r}, 5, col.accent);
            break;
        }
        case 9: {  // cup on a saucer
            c.fillEllipse(f.px(0.45f), f.py(0.9f), 0.45f * f.w, 0.08f * f.h, dark);
            const float hr = 0.16f * f.m();
            c.fillRing(f.px(0.74f), f.py(0.45f), hr, hr * 0.55f, col.main);
            c.fillPolygon({{f.px(0.15f), f.py(0.08f)},
                           {f.px(0.75f), f.py(0.08f)},
                           {f.px(0.66f), f.py(0.86f)},
                           {f.px(0.24f), f.py(0.86f)}},
                          col.main);
            f.rect(c, 0.15f, 0.08f, 0.75f, 0.16f, shade(col.main, 1.3f), 3);
            break;
        }
        default: {  // helmet
            c.fillShape(f.px(0.05f), f.py(0.0f), f.px(0.95f), f.py(0.78f), col.main,
                        [&](float x, float y) {
                            const float u = (x - f.px(0.5f)) / (0.45f * f.w);
                            const float v = (y - f.py(0.78f)) / (0.76f * f.h);
                            return y <= f.py(0.78f) && u * u + v * v <= 1.0f;
                        });
            f.rect(c, 0.0f, 0.74f, 1.0f, 0.9f, dark, 6);
            f.rect(c, 0.46f, 0.04f, 0.54f, 0.74f, col.accent, 2);
            break;
        }
    }
}

int evenUp(int v) {
    return (v + 1) / 2 * 2;
}

// A picture centred on `centre` that holds every tile.
struct Placement {
    int w = 0;
    int h = 0;
    int left = 0;  // design x of column 0
    int top = 0;   // design y of row 0
    int col(int x) const { return x - left; }
    int row(int y) const { return top - y; }
};

Placement around(game::DesignPoint centre, const std::vector<Tile>& tiles) {
    int hx = 0;
    int hy = 0;
    for (const Tile& t : tiles) {
        hx = std::max({hx, std::abs(t.left() - centre.x), std::abs(t.right() - centre.x)});
        hy = std::max({hy, std::abs(t.bottom() - centre.y), std::abs(t.top() - centre.y)});
    }
    Placement p;
    p.w = evenUp(2 * hx);
    p.h = evenUp(2 * hy);
    p.left = centre.x - p.w / 2;
    p.top = centre.y + p.h / 2;
    return p;
}

constexpr int kNameSize = 40;
constexpr int kNameOutline = 3;
constexpr int kNameMargin = kNameOutline + 1;

// Width over height of the name as the bold face sets it.
float nameAspect(Pack& pack, const std::string& name) {
    TTF_Font* font = pack.fonts().get(Face::Bold, kNameSize);
    int w = 0;
    int h = 0;
    if (font == nullptr || TTF_SizeUTF8(font, name.c_str(), &w, &h) != 0 || h <= 0) {
        return 4.0f;
    }
    return static_cast<float>(w) / static_cast<float>(TTF_FontAscent(font) - TTF_FontDescent(font));
}

// A rectangle of the finished picture, in pixels (y down).
struct Room {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The rectangle covered by exactly one tile in which the name can be set largest.
Room roomForName(const std::vector<Tile>& tiles, const Placement& fin, float aspect) {
    std::vector<int> cover(static_cast<std::size_t>(fin.w * fin.h), 0);
    auto cell = [&](int x, int y) -> int& {
        return cover[static_cast<std::size_t>(y * fin.w + x)];
    };
    for (const Tile& t : tiles) {
        for (int y = fin.row(t.top()); y < fin.row(t.top()) + 2 * t.hh; ++y) {
            for (int x = fin.col(t.left()); x < fin.col(t.left()) + 2 * t.hw; ++x) {
                ++cell(x, y);
            }
        }
    }
    Room best;
    float bestScore = -1.0f;
    for (const Tile& t : tiles) {
        const int x0 = fin.col(t.left());
        const int w = 2 * t.hw;
        // Largest rectangles under a histogram of free heights, row by row.
        std::vector<int> height(static_cast<std::size_t>(w) + 1, 0);
        for (int y = fin.row(t.top()); y < fin.row(t.top()) + 2 * t.hh; ++y) {
            for (int i = 0; i < w; ++i) {
                auto& h = height[static_cast<std::size_t>(i)];
                h = cell(x0 + i, y) == 1 ? h + 1 : 0;
            }
            std::vector<int> stack;
            for (int i = 0; i <= w; ++i) {
                const int here = height[static_cast<std::size_t>(i)];
                while (!stack.empty() && height[static_cast<std::size_t>(stack.back())] >= here) {
                    const int h = height[static_cast<std::size_t>(stack.back())];
                    stack.pop_back();
                    const int from = stack.empty() ? 0 : stack.back() + 1;
                    const int span = i - from;
                    const float score =
                        std::min(static_cast<float>(h - 2 * kNameMargin),
                                 static_cast<float>(span - 2 * kNameMargin) / aspect);
                    if (h > 0 && score > bestScore) {
                        bestScore = score;
                        best = {x0 + from, y - h + 1, span, h};
                    }
                }
                stack.push_back(i);
            }
        }
    }
    return best;
}

void puzzle(Pack& pack, const game::PuzzleItemRow& art) {
    const std::vector<Tile> tiles = layoutParts(art);
    for (int k = 0; k < art.partCount; ++k) {
        const game::PuzzlePartRow& part = art.parts[k];
        const Tile& t = tiles[k];
        if (overlapsMarker(part.start, t.hw, t.hh, part.marker) ||
            overlapsMarker(part.back, t.hw, t.hh, part.marker) ||
            !overlapsMarker(part.snap, t.hw, t.hh, part.marker)) {
            pack.fail("puzzle part " + std::to_string(k + 1) + " of level " +
                      std::to_string(art.level) + " does not fit its drop marker");
        }
    }

    // Finished picture: opaque board tiles with the item drawn over them, cut to the tiles.
    const Placement fin = around(art.finishedAt, tiles);
    Canvas finished(fin.w, fin.h);
    const Item colours = itemColours(art.level);
    int bx0 = fin.w, by0 = fin.h, bx1 = 0, by1 = 0;
    for (const Tile& t : tiles) {
        finished.fillRect(fin.col(t.left()), fin.row(t.top()), 2 * t.hw, 2 * t.hh, colours.board);
        bx0 = std::min(bx0, fin.col(t.left()));
        by0 = std::min(by0, fin.row(t.top()));
        bx1 = std::max(bx1, fin.col(t.right()));
        by1 = std::max(by1, fin.row(t.bottom()));
    }
    const Frame frame{static_cast<float>(bx0), static_cast<float>(by0),
                      static_cast<float>(bx1 - bx0), static_cast<float>(by1 - by0)};
    drawItem(finished, frame, art.level, colours);
    std::string name = art.item;
    for (char& ch : name) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    // The name goes where one part alone covers the picture, so no other part shows a piece of
    // it and no letter is cut.
    const Room room = roomForName(tiles, fin, nameAspect(pack, name));
    TTF_Font* font = pack.fonts().fitting(Face::Bold, name, kNameSize, room.w - 2 * kNameMargin,
                                          room.h - 2 * kNameMargin);
    finished.text(font, name, room.x + room.w / 2.0f, room.y + room.h / 2.0f, {255, 255, 255, 255},
                  {30, 30, 30, 255}, kNameOutline);
    auto inTiles = [&](int col, int row) {
        const int x = fin.left + col;
        const int y = fin.top - row;  // pixel row r spans design y (top - r - 1, top - r)
        for (const Tile& t : tiles) {
            if (x >= t.left() && x < t.right() && y > t.bottom() && y <= t.top()) {
                return true;
            }
        }
        return false;
    };
    finished.maskAlpha([&](int x, int y) { return inTiles(x, y) ? 1.0f : 0.0f; });
    pack.picture(art.finished, finished);

    // Each part is the region of the finished picture that its box covers at its snap point.
    for (int k = 0; k < art.partCount; ++k) {
        const Tile& t = tiles[k];
        pack.picture(game::puzzlePartPicture(art, k + 1),
                     finished.crop(fin.col(t.left()), fin.row(t.top()), 2 * t.hw, 2 * t.hh));
    }

    // Outline, centred on the screen: a grey ghost of the finished picture and dashed tiles.
    const Placement out = around({kDesignWidth / 2, kDesignHeight / 2}, tiles);
    Canvas outline(out.w, out.h);
    const int dx = fin.left - out.left;
    const int dy = out.top - fin.top;
    for (int y = 0; y < fin.h; ++y) {
        for (int x = 0; x < fin.w; ++x) {
            const Rgba p = finished.pixel(x, y);
            if (p.a > 0) {
                const auto grey =
                    static_cast<std::uint8_t>((p.r * 30 + p.g * 59 + p.b * 11) / 100 * 3 / 4 + 40);
                outline.setPixel(x + dx, y + dy, {grey, grey, grey, 110});
            }
        }
    }
    for (const Tile& t : tiles) {
        outline.dashedRect(out.col(t.left()), out.row(t.top()), 2 * t.hw, 2 * t.hh, 8, 2,
                           {60, 60, 60, 220});
    }
    pack.picture(art.outline, outline);
}

void background(Pack& pack) {
    Canvas c(kDesignWidth, kDesignHeight);
    c.verticalGradient({150, 105, 65, 255}, {120, 80, 45, 255});
    Random rnd(4201);
    for (int plank = 0; plank < kDesignHeight; plank += 64) {
        c.fillRect(0, plank, kDesignWidth, 3, {80, 50, 25, 200});
        for (int g = 0; g < 6; ++g) {
            const float y = plank + rnd.range(8, 58);
            const float phase = rnd.range(0, 6.3f);
            c.fillShape(0, y - 4, kDesignWidth, y + 4, {100, 65, 35, 90}, [=](float x, float py) {
                return std::fabs(py - (y + 2.5f * std::sin(x / 80.0f + phase))) < 0.8f;
            });
        }
    }
    // Trays where the parts wait: design y 626..687 at the top, 53..131 at the bottom.
    c.fillRoundedRect(20, 768 - 720, 984, 118, 16, {230, 215, 180, 90});
    c.fillRoundedRect(20, 768 - 160, 984, 136, 16, {230, 215, 180, 90});
    drawRoleLabel(pack, c, "puzzle background", 512, 20);
    pack.picture("puzzleBg.png", c);

    // Never drawn by the game; its box is the drop zone of every part.
    Canvas marker(kMarkerSize, kMarkerSize);
    const float r = kMarkerSize / 2.0f;
    marker.fillEllipse(r, r, r, r, {120, 20, 20, 255});
    marker.fillEllipse(r, r, r - 2, r - 2, {220, 50, 50, 255});
    marker.line({r * 0.55f, r * 0.55f}, {r * 1.45f, r * 1.45f}, 2.5f, {255, 255, 255, 255});
    marker.line({r * 1.45f, r * 0.55f}, {r * 0.55f, r * 1.45f}, 2.5f, {255, 255, 255, 255});
    pack.picture(game::kDropMarkerPicture, marker);
}

}  // namespace

void makePuzzlePictures(Pack& pack) {
    background(pack);
    for (const game::PuzzleItemRow& art : game::kPuzzleItems) {
        puzzle(pack, art);
    }
}

}  // namespace asset_pack
