// Sizes of the placeholder pictures checked against the positions in the game's tables: the
// puzzle's drop zones, the assembled puzzle, the star outlines, the parked out-of-hints button,
// the full-screen pictures and the hiding overlays.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/geometry.h"

namespace {

const std::filesystem::path kAssetDir = HO_ASSET_DIR;
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 768;

struct Point {
    int x = 0;
    int y = 0;
};

// Puzzle item table: outline (centred on the screen), finished picture and its point, parts.
struct PuzzleItem {
    int level;
    const char* outline;
    const char* finished;
    Point finishedAt;
    const char* partPattern;
    int partCount;
};

const PuzzleItem kPuzzleItems[] = {
    {1, "level1Outline.png", "Ladder.png", {514, 393}, "ladderpart%d.png", 6},
    {2, "hammerOutline.png", "Hammer.png", {512, 384}, "hammerpart%d.png", 8},
    {3, "penOutluine.png", "Pen.png", {512, 384}, "penpart%d.png", 6},
    {4, "cardOutline.png", "Card.png", {512, 384}, "cardpart%d.png", 8},
    {5, "gogglesOUtline.png", "Goggles.png", {511, 381}, "goglespart%d.png", 8},
    {6, "binocularoutline.png", "Binocular.png", {526, 364}, "binocular%d.png", 10},
    {7, "paperOutline.png", "Paper.png", {512, 384}, "paper%d.png", 7},
    {8, "timerOutline.png", "Timer.png", {512, 384}, "timerpart%d.png", 7},
    {9, "cupOutline.png", "Cup.png", {512, 384}, "cuppart%d.png", 8},
    {10, "helmetOutline.png", "Helmet.png", {512, 384}, "helmetpart%d.png", 7},
};

struct PuzzlePart {
    int level;
    int part;
    Point start;
    Point marker;
    Point snap;
    Point back;
};

// Part table: start, drop-marker, snap and return points of every part.
// clang-format off
const PuzzlePart kPuzzleParts[] = {
    {1, 1, {159, 131}, {212, 468}, {218, 439}, {159, 131}},
    {1, 2, {507, 637}, {217, 296}, {242, 316}, {507, 634}},
    {1, 3, {830, 632}, {505, 468}, {486, 453}, {853, 651}},
    {1, 4, {489, 94}, {505, 296}, {548, 329}, {489, 94}},
    {1, 5, {162, 643}, {799, 468}, {781, 441}, {162, 643}},
    {1, 6, {832, 111}, {802, 296}, {822, 318}, {832, 111}},
    {2, 1, {300, 88}, {246, 385}, {248, 381}, {300, 88}},
    {2, 2, {141, 655}, {335, 385}, {339, 381}, {141, 655}},
    {2, 3, {846, 655}, {479, 385}, {490, 381}, {846, 655}},
    {2, 4, {129, 88}, {603, 385}, {605, 381}, {129, 88}},
    {2, 5, {535, 88}, {723, 509}, {723, 483}, {535, 88}},
    {2, 6, {352, 650}, {723, 385}, {723, 375}, {352, 650}},
    {2, 7, {599, 648}, {723, 295}, {723, 291}, {599, 648}},
    {2, 8, {778, 88}, {723, 247}, {723, 252}, {778, 88}},
    {3, 1, {895, 687}, {291, 384}, {273, 381}, {895, 687}},
    {3, 2, {140, 53}, {373, 384}, {368, 381}, {140, 53}},
    {3, 3, {137, 687}, {479, 384}, {484, 381}, {137, 687}},
    {3, 4, {476, 687}, {595, 384}, {594, 381}, {476, 687}},
    {3, 5, {500, 53}, {691, 384}, {695, 381}, {500, 53}},
    {3, 6, {808, 53}, {774, 384}, {777, 381}, {808, 53}},
    {4, 1, {505, 84}, {331, 491}, {366, 462}, {505, 84}},
    {4, 2, {169, 626}, {394, 412}, {408, 421}, {169, 626}},
    {4, 3, {313, 84}, {579, 491}, {601, 478}, {313, 84}},
    {4, 4, {121, 113}, {698, 450}, {684, 429}, {121, 113}},
    {4, 5, {437, 647}, {653, 299}, {657, 348}, {437, 647}},
    {4, 6, {677, 648}, {510, 388}, {519, 400}, {677, 648}},
    {4, 7, {893, 641}, {484, 267}, {504, 304}, {893, 641}},
    {4, 8, {779, 85}, {345, 285}, {357, 307}, {779, 85}},
    {5, 1, {505, 84}, {353, 435}, {366, 418}, {505, 84}},
    {5, 2, {169, 626}, {439, 436}, {447, 417}, {169, 626}},
    {5, 3, {313, 84}, {455, 360}, {383, 368}, {313, 84}},
    {5, 4, {121, 113}, {375, 369}, {454, 365}, {121, 113}},
    {5, 5, {437, 647}, {543, 423}, {534, 394}, {437, 647}},
    {5, 6, {677, 648}, {625, 439}, {623, 420}, {677, 648}},
    {5, 7, {893, 641}, {592, 374}, {598, 367}, {893, 641}},
    {5, 8, {779, 85}, {661, 361}, {658, 377}, {779, 85}},
    {6, 1, {519, 84}, {451, 526}, {458, 522}, {519, 84}},
    {6, 2, {88, 655}, {571, 522}, {575, 506}, {88, 655}},
    {6, 3, {374, 105}, {511, 415}, {512, 416}, {374, 105}},
    {6, 4, {185, 88}, {448, 458}, {442, 459}, {185, 88}},
    {6, 5, {275, 650}, {586, 439}, {586, 431}, {275, 650}},
    {6, 6, {510, 653}, {431, 390}, {439, 402}, {510, 653}},
    {6, 7, {730, 664}, {590, 374}, {590, 363}, {730, 664}},
    {6, 8, {702, 85}, {593, 276}, {598, 268}, {702, 85}},
    {6, 9, {915, 648}, {422, 247}, {432, 251}, {915, 648}},
    {6, 10, {886, 85}, {427, 328}, {429, 319}, {886, 85}},
    {7, 1, {497, 94}, {382, 491}, {402, 479}, {497, 94}},
    {7, 2, {246, 102}, {439, 436}, {426, 440}, {246, 102}},
    {7, 3, {186, 639}, {636, 474}, {626, 465}, {186, 639}},
    {7, 4, {440, 637}, {378, 314}, {392, 309}, {440, 637}},
    {7, 5, {688, 642}, {483, 319}, {509, 318}, {688, 642}},
    {7, 6, {914, 640}, {553, 405}, {565, 402}, {914, 640}},
    {7, 7, {768, 120}, {638, 308}, {621, 331}, {768, 120}},
    {8, 1, {497, 94}, {512, 533}, {512, 509}, {497, 94}},
    {8, 2, {246, 102}, {551, 403}, {569, 393}, {246, 102}},
    {8, 3, {186, 639}, {593, 342}, {581, 345}, {186, 639}},
    {8, 4, {440, 637}, {556, 269}, {570, 263}, {440, 637}},
    {8, 5, {688, 642}, {465, 267}, {454, 263}, {688, 642}},
    {8, 6, {914, 640}, {427, 339}, {446, 341}, {914, 640}},
    {8, 7, {768, 120}, {480, 410}, {457, 390}, {768, 120}},
    {9, 1, {505, 84}, {625, 490}, {599, 462}, {505, 84}},
    {9, 2, {169, 626}, {391, 490}, {429, 461}, {169, 626}},
    {9, 3, {313, 84}, {514, 526}, {514, 516}, {313, 84}},
    {9, 4, {121, 113}, {516, 448}, {512, 445}, {121, 113}},
    {9, 5, {437, 647}, {510, 324}, {514, 328}, {437, 647}},
    {9, 6, {677, 648}, {514, 382}, {517, 387}, {677, 648}},
    {9, 7, {893, 641}, {514, 268}, {514, 258}, {893, 641}},
    {9, 8, {779, 85}, {510, 219}, {514, 233}, {779, 85}},
    {10, 1, {497, 94}, {566, 492}, {575, 482}, {497, 94}},
    {10, 2, {246, 102}, {641, 414}, {638, 407}, {246, 102}},
    {10, 3, {186, 639}, {592, 351}, {613, 370}, {186, 639}},
    {10, 4, {410, 637}, {470, 445}, {497, 450}, {410, 637}},
    {10, 5, {688, 642}, {396, 296}, {512, 309}, {688, 642}},
    {10, 6, {914, 640}, {493, 352}, {498, 350}, {914, 640}},
    {10, 7, {768, 120}, {404, 367}, {412, 364}, {768, 120}},
};
// clang-format on

// Level data table: decoration overlay, scene object pictures and their points.
struct LevelObjects {
    int level;
    const char* decoration;
    const char* sceneObjectPattern;
    int points[10][2];
};

// clang-format off
const LevelObjects kLevelObjects[] = {
    {1, "level1Decorate.png", "level1_small%d.png",
     {{199, 199}, {805, 312}, {560, 469}, {786, 180}, {506, 211}, {36, 150}, {650, 191}, {971, 167}, {383, 195}, {49, 258}}},
    {2, "level_2Decorate.png", "level2bigobj%d.png",
     {{986, 261}, {123, 202}, {836, 317}, {510, 377}, {352, 174}, {634, 320}, {411, 260}, {162, 315}, {763, 214}, {630, 187}}},
    {3, "level3Decorate.png", "level3smallobj%d.png",
     {{733, 388}, {190, 196}, {714, 301}, {504, 382}, {608, 164}, {250, 279}, {560, 316}, {350, 262}, {1003, 328}, {402, 342}}},
    {4, "level4Decorate.png", "level4smallobj%d.png",
     {{586, 215}, {934, 168}, {20, 242}, {224, 416}, {35, 396}, {141, 588}, {1005, 481}, {457, 181}, {174, 294}, {628, 328}}},
    {5, "level5Decorate.png", "level5smallobj%d.png",
     {{781, 282}, {397, 497}, {967, 180}, {506, 298}, {365, 218}, {928, 290}, {602, 197}, {205, 306}, {131, 159}, {787, 199}}},
    {6, "level6Decorate.png", "level6smallobj%d.png",
     {{939, 304}, {186, 562}, {722, 444}, {299, 264}, {531, 335}, {639, 203}, {1000, 200}, {426, 221}, {634, 301}, {848, 321}}},
    {7, "level7Decorate.png", "level7smallobj%d.png",
     {{790, 325}, {219, 292}, {999, 185}, {402, 389}, {585, 368}, {671, 541}, {466, 354}, {280, 145}, {924, 357}, {652, 321}}},
    {8, "level8Decorate.png", "level8smallobj%d.png",
     {{619, 247}, {839, 235}, {726, 145}, {557, 175}, {215, 141}, {971, 167}, {458, 254}, {115, 506}, {73, 239}, {758, 307}}},
    {9, "level9Decorate.png", "level9smallobj%d.png",
     {{1003, 325}, {336, 532}, {985, 138}, {492, 357}, {641, 271}, {81, 331}, {760, 179}, {224, 210}, {842, 505}, {27, 372}}},
    {10, "level10Decorate.png", "level10smallobj%d.png",
     {{632, 255}, {144, 150}, {781, 240}, {52, 536}, {18, 230}, {577, 309}, {997, 404}, {613, 193}, {197, 278}, {1005, 235}}},
};
// clang-format on

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

Surface load(const std::string& name) {
    Surface loaded(IMG_Load((kAssetDir / name).string().c_str()), &SDL_FreeSurface);
    if (!loaded) {
        ADD_FAILURE() << "cannot load " << name << ": " << IMG_GetError();
        return {nullptr, &SDL_FreeSurface};
    }
    return {SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), &SDL_FreeSurface};
}

std::uint32_t rgbaAt(const SDL_Surface* s, int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::uint8_t alphaAt(const SDL_Surface* s, int x, int y) {
    return rgbaAt(s, x, y) & 0xff;
}

std::string partName(const PuzzleItem& item, int part) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, item.partPattern, part);
    return buffer;
}

// A picture's box at design factor 1 centred on a point, as the drop test sees it.
engine::RectF boxAt(const SDL_Surface* picture, Point centre) {
    const float w = static_cast<float>(picture->w);
    const float h = static_cast<float>(picture->h);
    return {centre.x - w / 2.0f, centre.y - h / 2.0f, w, h};
}

// Parked at design x 1200, the button is wholly off the 1024-wide screen only when narrower
// than twice its 176-point overhang.
TEST(AssetGeometry, OutOfHintsHomeButtonHidesWhenParked) {
    const Surface home = load("outHome.png");
    ASSERT_NE(home, nullptr);
    EXPECT_LT(home->w, 2 * (1200 - kDesignWidth));
}

TEST(AssetGeometry, StarsLieExactlyOnTheirOutlines) {
    const Point outlinePoints[5] = {{312, 298}, {414, 298}, {514, 298}, {614, 298}, {719, 298}};
    const Point starPoints[5] = {{312, 298}, {414, 298}, {514, 298}, {614, 298}, {719, 298}};
    const Surface outline = load("levelclearStar-Outline.png");
    const Surface star = load("levelclearStar.png");
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(star, nullptr);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(boxAt(star.get(), starPoints[i]), boxAt(outline.get(), outlinePoints[i]));
    }
}

// Centred on the screen and scaled by the design factors, they must fill it exactly; the
// overlays must also line up with the scene object points.
TEST(AssetGeometry, FullScreenPicturesHaveTheDesignSize) {
    std::vector<std::string> names = {"mainBg.png", "loading_landscape.png", "levelscreenBg.png",
                                      "puzzleBg.png"};
    for (const char* background :
         {"level1Bg.png", "level_2.png", "level3Bg.png", "level4Bg.png", "level5Bg.png",
          "level6Bg.png", "level7BG.png", "level8Bg.png", "level9Bg.png", "level10Bg.png"}) {
        names.emplace_back(background);
    }
    for (const LevelObjects& level : kLevelObjects) {
        names.emplace_back(level.decoration);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Surface picture = load(name);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->w, kDesignWidth);
        EXPECT_EQ(picture->h, kDesignHeight);
    }
}

// A part waiting at its start point, or sent back to its return point, must not count as
// dropped on its marker; let go at its snap point it must.
TEST(AssetGeometry, PartsMeetTheirDropMarkerOnlyAtTheSnapPoint) {
    const Surface marker = load("CloseNormal.png");
    ASSERT_NE(marker, nullptr);
    for (const PuzzlePart& row : kPuzzleParts) {
        SCOPED_TRACE("level " + std::to_string(row.level) + " part " + std::to_string(row.part));
        const Surface part = load(partName(kPuzzleItems[row.level - 1], row.part));
        ASSERT_NE(part, nullptr);
        const engine::RectF zone = boxAt(marker.get(), row.marker);
        EXPECT_FALSE(boxAt(part.get(), row.start).overlaps(zone));
        EXPECT_FALSE(boxAt(part.get(), row.back).overlaps(zone));
        EXPECT_TRUE(boxAt(part.get(), row.snap).overlaps(zone));
    }
}

// Design point of a picture's pixel column / row when the picture is centred on `centre`;
// only whole numbers keep the pixels of two pictures aligned.
float columnOrigin(const SDL_Surface* s, Point centre) {
    return centre.x - s->w / 2.0f;
}
float rowOrigin(const SDL_Surface* s, Point centre) {
    return centre.y + s->h / 2.0f;
}

// Every pixel of a part at its snap point is the finished picture's pixel at that place, and
// every visible pixel of the finished picture comes from some part.
TEST(AssetGeometry, PartsAtTheirSnapPointsMakeUpTheFinishedPicture) {
    for (const PuzzleItem& item : kPuzzleItems) {
        SCOPED_TRACE(item.finished);
        const Surface finished = load(item.finished);
        ASSERT_NE(finished, nullptr);
        const float finLeft = columnOrigin(finished.get(), item.finishedAt);
        const float finTop = rowOrigin(finished.get(), item.finishedAt);
        std::vector<bool> covered(static_cast<std::size_t>(finished->w * finished->h), false);
        for (const PuzzlePart& row : kPuzzleParts) {
            if (row.level != item.level) {
                continue;
            }
            SCOPED_TRACE(row.part);
            const Surface part = load(partName(item, row.part));
            ASSERT_NE(part, nullptr);
            const float dx = columnOrigin(part.get(), row.snap) - finLeft;
            const float dy = finTop - rowOrigin(part.get(), row.snap);
            ASSERT_EQ(dx, std::floor(dx));
            ASSERT_EQ(dy, std::floor(dy));
            int mismatches = 0;
            for (int y = 0; y < part->h; ++y) {
                for (int x = 0; x < part->w; ++x) {
                    const int fx = x + static_cast<int>(dx);
                    const int fy = y + static_cast<int>(dy);
                    const bool inside = fx >= 0 && fy >= 0 && fx < finished->w && fy < finished->h;
                    const std::uint32_t want = inside ? rgbaAt(finished.get(), fx, fy) : 0;
                    const std::uint32_t got = rgbaAt(part.get(), x, y);
                    if ((got & 0xff) == 0 && (want & 0xff) == 0) {
                        continue;  // both clear, whatever their colour bytes
                    }
                    mismatches += got != want;
                    if (inside) {
                        covered[static_cast<std::size_t>(fy * finished->w + fx)] = true;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
        int uncovered = 0;
        for (int y = 0; y < finished->h; ++y) {
            for (int x = 0; x < finished->w; ++x) {
                uncovered += alphaAt(finished.get(), x, y) > 0 &&
                             !covered[static_cast<std::size_t>(y * finished->w + x)];
            }
        }
        EXPECT_EQ(uncovered, 0);
    }
}

// The outline, centred on the screen, shows every place where a part goes.
TEST(AssetGeometry, OutlineReachesOverEverySnappedPart) {
    for (const PuzzleItem& item : kPuzzleItems) {
        SCOPED_TRACE(item.outline);
        const Surface outline = load(item.outline);
        ASSERT_NE(outline, nullptr);
        const engine::RectF shown = boxAt(outline.get(), {kDesignWidth / 2, kDesignHeight / 2});
        for (const PuzzlePart& row : kPuzzleParts) {
            if (row.level != item.level) {
                continue;
            }
            const Surface part = load(partName(item, row.part));
            ASSERT_NE(part, nullptr);
            const engine::RectF placed = boxAt(part.get(), row.snap);
            EXPECT_TRUE(shown.left() <= placed.left() && placed.right() <= shown.right() &&
                        shown.bottom() <= placed.bottom() && placed.top() <= shown.top())
                << "part " << row.part;
        }
    }
}

// Share of a scene object's visible pixels that the overlay covers almost opaquely.
float hiddenShare(const SDL_Surface* overlay, const SDL_Surface* object, Point at) {
    int visible = 0;
    int hidden = 0;
    const int left = at.x - object->w / 2;
    const int top = kDesignHeight - at.y - object->h / 2;
    for (int y = 0; y < object->h; ++y) {
        for (int x = 0; x < object->w; ++x) {
            const int ox = left + x;
            const int oy = top + y;
            if (alphaAt(object, x, y) < 128 || ox < 0 || oy < 0 || ox >= overlay->w ||
                oy >= overlay->h) {
                continue;
            }
            ++visible;
            hidden += alphaAt(overlay, ox, oy) >= 160;
        }
    }
    return visible == 0 ? 0.0f : static_cast<float>(hidden) / visible;
}

// The overlay hides part of several objects in every level but never the whole of one, and it
// leaves the top and bottom bars clear.
TEST(AssetGeometry, DecorationHidesPartOfSomeObjectsButNoneWhole) {
    for (const LevelObjects& level : kLevelObjects) {
        SCOPED_TRACE(level.decoration);
        const Surface overlay = load(level.decoration);
        ASSERT_NE(overlay, nullptr);
        int partlyHidden = 0;
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i + 1);
            char name[64];
            std::snprintf(name, sizeof name, level.sceneObjectPattern, i + 1);
            const Surface object = load(name);
            ASSERT_NE(object, nullptr);
            const float share =
                hiddenShare(overlay.get(), object.get(), {level.points[i][0], level.points[i][1]});
            EXPECT_LT(share, 0.75f);
            partlyHidden += share > 0.1f;
        }
        EXPECT_GE(partlyHidden, 4);
        for (int x = 0; x < overlay->w; x += 7) {
            for (const int designY : {620, 700, 60, 20}) {
                ASSERT_EQ(alphaAt(overlay.get(), x, kDesignHeight - designY), 0) << x;
            }
        }
    }
}

}  // namespace
