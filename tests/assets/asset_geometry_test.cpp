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
#include "game/panels/level_complete_panel.h"
#include "game/tables/level_data.h"
#include "game/tables/puzzle_data.h"

namespace {

const std::filesystem::path kAssetDir = HO_ASSET_DIR;
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 768;

using Point = game::DesignPoint;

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
    const Surface outline = load("levelclearStar-Outline.png");
    const Surface star = load("levelclearStar.png");
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->w, outline->w);
    EXPECT_EQ(star->h, outline->h);
    // Neighbouring outlines stay apart, so each star shows which place it fills.
    for (int i = 1; i < game::kStarCount; ++i) {
        SCOPED_TRACE(i);
        const engine::Vec2 here = game::kStarPoints[static_cast<std::size_t>(i)];
        const engine::Vec2 next = game::kStarPoints[static_cast<std::size_t>(i + 1)];
        EXPECT_LE(static_cast<float>(outline->w), next.x - here.x);
    }
}

// Centred on the screen and scaled by the design factors, they must fill it exactly; the
// overlays must also line up with the scene object points.
TEST(AssetGeometry, FullScreenPicturesHaveTheDesignSize) {
    std::vector<std::string> names = {"mainBg.png", "loading_landscape.png", "levelscreenBg.png",
                                      "puzzleBg.png"};
    for (const game::LevelData& level : game::kLevelData) {
        names.emplace_back(level.backgroundFile);
        names.emplace_back(level.decorationFile);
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
    const Surface marker = load(game::kDropMarkerPicture);
    ASSERT_NE(marker, nullptr);
    for (const game::PuzzleItemRow& item : game::kPuzzleItems) {
        for (int k = 1; k <= item.partCount; ++k) {
            SCOPED_TRACE("level " + std::to_string(item.level) + " part " + std::to_string(k));
            const game::PuzzlePartRow& row = item.part(k);
            const Surface part = load(game::puzzlePartPicture(item, k));
            ASSERT_NE(part, nullptr);
            const engine::RectF zone = boxAt(marker.get(), row.marker);
            EXPECT_FALSE(boxAt(part.get(), row.start).overlaps(zone));
            EXPECT_FALSE(boxAt(part.get(), row.back).overlaps(zone));
            EXPECT_TRUE(boxAt(part.get(), row.snap).overlaps(zone));
        }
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
    for (const game::PuzzleItemRow& item : game::kPuzzleItems) {
        SCOPED_TRACE(item.finished);
        const Surface finished = load(item.finished);
        ASSERT_NE(finished, nullptr);
        const float finLeft = columnOrigin(finished.get(), item.finishedAt);
        const float finTop = rowOrigin(finished.get(), item.finishedAt);
        std::vector<bool> covered(static_cast<std::size_t>(finished->w * finished->h), false);
        for (int k = 1; k <= item.partCount; ++k) {
            SCOPED_TRACE(k);
            const game::PuzzlePartRow& row = item.part(k);
            const Surface part = load(game::puzzlePartPicture(item, k));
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

// The item's name is written on one part alone: no other part shows a piece of it, at its
// place or anywhere else. (The name is the only pure white in the pictures.)
TEST(AssetGeometry, TheItemsNameLiesWholeOnOnePart) {
    constexpr std::uint32_t kNameWhite = 0xffffffffu;
    for (const game::PuzzleItemRow& item : game::kPuzzleItems) {
        SCOPED_TRACE(item.item);
        int partsWithName = 0;
        for (int k = 1; k <= item.partCount; ++k) {
            const Surface part = load(game::puzzlePartPicture(item, k));
            ASSERT_NE(part, nullptr);
            bool named = false;
            for (int y = 0; y < part->h && !named; ++y) {
                for (int x = 0; x < part->w && !named; ++x) {
                    named = rgbaAt(part.get(), x, y) == kNameWhite;
                }
            }
            partsWithName += named;
        }
        EXPECT_EQ(partsWithName, 1);
    }
}

// The outline, centred on the screen, shows every place where a part goes.
TEST(AssetGeometry, OutlineReachesOverEverySnappedPart) {
    for (const game::PuzzleItemRow& item : game::kPuzzleItems) {
        SCOPED_TRACE(item.outline);
        const Surface outline = load(item.outline);
        ASSERT_NE(outline, nullptr);
        const engine::RectF shown = boxAt(outline.get(), {kDesignWidth / 2, kDesignHeight / 2});
        for (int k = 1; k <= item.partCount; ++k) {
            const Surface part = load(game::puzzlePartPicture(item, k));
            ASSERT_NE(part, nullptr);
            const engine::RectF placed = boxAt(part.get(), item.part(k).snap);
            EXPECT_TRUE(shown.left() <= placed.left() && placed.right() <= shown.right() &&
                        shown.bottom() <= placed.bottom() && placed.top() <= shown.top())
                << "part " << k;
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
    for (const game::LevelData& level : game::kLevelData) {
        SCOPED_TRACE(level.decorationFile);
        const Surface overlay = load(level.decorationFile);
        ASSERT_NE(overlay, nullptr);
        int partlyHidden = 0;
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i + 1);
            const Surface object = load(game::sceneObjectFile(level, i + 1));
            ASSERT_NE(object, nullptr);
            const game::DesignPoint p = level.sceneObjectPoints[static_cast<std::size_t>(i)];
            const float share = hiddenShare(overlay.get(), object.get(), {p.x, p.y});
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
