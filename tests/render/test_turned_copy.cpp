// Large turned pictures drawn straight into the software target: the same pixels as SDL's own
// geometry path, compared frame against frame.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/node.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/sdl/affine_blit.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/offscreen.h"
#include "engine/sdl/scene_renderer.h"

namespace {

namespace fs = std::filesystem;
using engine::ScreenManager;
using engine::SizeF;
using engine::Sprite;
using engine::Vec2;

// Size of both targets and of the view in SetUp. The output holds 76800 pixels, so the quarter
// that TurnedQuadSize tests around is 19200; changing either number shifts the expected results
// there and in the tests that scale sprites.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A picture whose every pixel differs from its neighbours (colour and alpha), so that a texel
// taken one off shows.
void writeNoise(const fs::path& path, int w, int h, bool translucent) {
    // The ASSERT macros return from the enclosing function, which must therefore return void; here
    // they leave writeNoise but not its caller.
    engine::sdl::SurfacePtr s(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(s);
    // The seed is fixed and restarts on each call, so the pictures are the same on every run and a
    // mismatch can be reproduced.
    unsigned seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
        return static_cast<Uint8>(seed >> 16);
    };
    for (int y = 0; y < h; ++y) {
        // The pitch is in bytes and may include padding, so the row offset is added to a byte
        // pointer before the cast to 32-bit pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const Uint8 r = next();
            const Uint8 g = next();
            const Uint8 b = next();
            // Some fully clear, some opaque, the rest in between.
            const Uint8 a = translucent ? static_cast<Uint8>(((x + y) % 5) * 255 / 4) : 255;
            row[x] = SDL_MapRGBA(s->format, r, g, b, a);
        }
    }
    ASSERT_EQ(IMG_SavePNG(s.get(), path.string().c_str()), 0) << IMG_GetError();
}

// One output with its own pixels and renderer. Member order matters: the renderer draws into the
// surface and the drawer uses both, so they are built in this order and destroyed in reverse.
struct Target {
    engine::sdl::SurfacePtr surface;
    engine::sdl::RendererPtr renderer;
    std::unique_ptr<engine::sdl::SceneRenderer> drawer;
    // Direct: the scene renderer may write the surface itself.
    Target(bool direct, Uint32 format)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, format)),
          renderer(SDL_CreateSoftwareRenderer(surface.get())) {
        drawer = std::make_unique<engine::sdl::SceneRenderer>(renderer.get(),
                                                              direct ? surface.get() : nullptr);
    }
    // Returns the raw 32-bit value, with the pitch turned from bytes into pixels; this holds only
    // for formats of four bytes per pixel.
    Uint32 pixel(int x, int y) const {
        return static_cast<const Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x];
    }
};

struct Comparison {
    int differing = 0;  // pixels with a channel more than the tolerance off
    int worst = 0;      // largest channel difference
};

// Compares byte by byte without knowing the channel order, so both targets must have the same
// format. A pixel counts once however many channels differ: 0x10203040 against 0x10233041 has a
// worst difference of 3 and adds one to the count at tolerance 0. The top byte is compared even
// where the format has no alpha.
Comparison compare(const Target& a, const Target& b, int tolerance) {
    Comparison c;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Uint32 p = a.pixel(x, y);
            const Uint32 q = b.pixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                                 static_cast<int>((q >> shift) & 0xFF)));
            }
            c.worst = std::max(c.worst, worst);
            c.differing += worst > tolerance ? 1 : 0;
        }
    }
    return c;
}

// With and without alpha in the target: a window's surface has none.
class TurnedCopy : public ::testing::TestWithParam<Uint32> {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(engine::sdl::initOffscreen());
        // The process id keeps test processes running at the same time from sharing, or deleting,
        // each other's pictures.
        dir_ = fs::temp_directory_path() / ("ho_turned_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        writeNoise(dir_ / "noise.png", 96, 80, true);
        writeNoise(dir_ / "solid.png", 64, 64, false);
        writeNoise(dir_ / "backdrop.png", 32, 24, false);
    }
    static void TearDownTestSuite() {
        engine::sdl::shutdown();
        fs::remove_all(dir_);
    }
    void SetUp() override {
        engine::Runtime::instance().reset();
        ASSERT_TRUE(engine::sdl::initOffscreen());
        engine::Assets::instance().setRoot(dir_.string());
        engine::sdl::dropOffscreenTextures();
        // The view has the size of the targets, so positions and scales in the tests can be worked
        // out directly in output pixels.
        ScreenManager::instance().setView(
            std::make_unique<engine::FixedSizeView>(SizeF{kWidth, kHeight}, "turned copy test"));
        scene_ = engine::Scene::create();
        ScreenManager::instance().runFirstScene(scene_);
        // Something to blend over: an upright copy, drawn by SDL in both.
        Sprite* back = Sprite::create("backdrop.png");
        back->setPosition({kWidth / 2.0f, kHeight / 2.0f});
        // Ten times in both directions, 32 by 24 to 320 by 240: the opaque backdrop covers the
        // whole output. It is not turned, so it must not add to turnedBlits.
        back->setScale(kWidth / 32.0f, kHeight / 24.0f);
        scene_->addChild(back);
    }
    void TearDown() override { engine::Runtime::instance().reset(); }

    // Draws the scene both ways.
    void drawBoth() {
        direct_.drawer->drawFrame();
        sdl_.drawer->drawFrame();
        // SDL may hold back queued draw commands; without the flush, compare could read surfaces
        // that lack part of the frame.
        SDL_RenderFlush(direct_.renderer.get());
        SDL_RenderFlush(sdl_.renderer.get());
    }

    static fs::path dir_;
    engine::Scene* scene_ = nullptr;
    // GoogleTest builds a new fixture for each test, so targets and their blit counters start
    // afresh, and GetParam is already valid in these initialisers.
    Target direct_{true, GetParam()};
    Target sdl_{false, GetParam()};
};

fs::path TurnedCopy::dir_;

INSTANTIATE_TEST_SUITE_P(Targets, TurnedCopy,
                         ::testing::Values(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888),
                         [](const ::testing::TestParamInfo<Uint32>& p) {
                             // GoogleTest needs a distinct name for each parameter, made of
                             // letters, digits or underscores.
                             return p.param == SDL_PIXELFORMAT_RGB888 ? std::string("Rgb888")
                                                                      : std::string("Argb8888");
                         });

struct Case {
    const char* name;
    const char* picture;
    float degrees;
    float scaleX;
    float scaleY;
    Vec2 at;
    std::uint8_t opacity;
    engine::Color3B color;
};

TEST_P(TurnedCopy, LargeTurnedPicturesMatchSdlsGeometry) {
    const Vec2 centre{kWidth / 2.0f, kHeight / 2.0f};
    // Each picture must show at least a quarter of the output to take the direct path. The noise
    // at 2.5 covers 240 by 200, or 48000 pixels; the thin case covers 336 by 64, or 21504 before
    // clipping, so it has little to spare.
    const Case cases[] = {
        {"30 degrees", "noise.png", 30.0f, 2.5f, 2.5f, centre, 255, {255, 255, 255}},
        {"45 degrees", "noise.png", 45.0f, 2.5f, 2.5f, centre, 255, {255, 255, 255}},
        {"just past a quarter", "noise.png", 90.5f, 2.5f, 2.5f, centre, 255, {255, 255, 255}},
        {"200 degrees", "noise.png", 200.0f, 2.5f, 2.5f, centre, 255, {255, 255, 255}},
        {"359 degrees", "noise.png", 359.0f, 2.5f, 2.5f, centre, 255, {255, 255, 255}},
        {"mirrored", "noise.png", 30.0f, -2.5f, 2.5f, centre, 255, {255, 255, 255}},
        {"mirrored both ways", "noise.png", 123.0f, -2.0f, -3.0f, centre, 255, {255, 255, 255}},
        {"half opacity, tinted", "noise.png", 45.0f, 2.5f, 2.5f, centre, 128, {200, 90, 255}},
        {"opaque picture, faded", "solid.png", 77.0f, 3.5f, 3.5f, centre, 200, {255, 255, 255}},
        {"opaque picture", "solid.png", 300.0f, 3.5f, 2.0f, centre, 255, {255, 255, 255}},
        {"partly off the bottom left",
         "noise.png",
         30.0f,
         4.0f,
         4.0f,
         {20.0f, 10.0f},
         255,
         {255, 255, 255}},
        {"partly off the top right",
         "noise.png",
         250.0f,
         5.0f,
         4.0f,
         {300.0f, 230.0f},
         255,
         {255, 255, 255}},
        {"covering the whole output", "solid.png", 10.0f, 9.0f, 9.0f, centre, 255, {255, 255, 255}},
        {"stretched thin", "noise.png", 15.0f, 3.5f, 0.8f, centre, 255, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* s = Sprite::create(c.picture);
        s->setPosition(c.at);
        s->setRotation(c.degrees);
        s->setScale(c.scaleX, c.scaleY);
        s->setOpacity(c.opacity);
        s->setColor(c.color);
        scene_->addChild(s);
        // The counter runs on across the cases, so each one checks the increase instead of a
        // total.
        const std::uint64_t before = direct_.drawer->turnedBlits();
        drawBoth();
        // Without this check the pixel comparison would also pass if both targets had gone through
        // SDL.
        EXPECT_EQ(direct_.drawer->turnedBlits(), before + 1) << "not drawn by the new path";
        // The same corners, pixels, texels and blend: not a level off anywhere.
        const Comparison diff = compare(direct_, sdl_, 0);
        EXPECT_EQ(diff.differing, 0) << "worst " << diff.worst;
        // The next case must have just one turned sprite in the scene, or the blit count would
        // rise by more than one.
        s->removeFromParent();
    }
}

// At scale 1.2 the sprite covers 115.2 by 96, about 11060 pixels, under the 19200 limit. Its
// bounding box at 30 degrees is roughly 148 by 141, about 20800, which is over it, so the test
// also fails if size is judged by the box.
TEST_P(TurnedCopy, SmallTurnedPicturesStayWithSdl) {
    Sprite* s = Sprite::create("noise.png");
    s->setPosition({kWidth / 2.0f, kHeight / 2.0f});
    s->setRotation(30.0f);
    s->setScale(1.2f);  // a fifth of the output
    scene_->addChild(s);
    drawBoth();
    EXPECT_EQ(direct_.drawer->turnedBlits(), 0u);
    EXPECT_EQ(compare(direct_, sdl_, 0).differing, 0);
    // Without a surface to write, even a large one goes to SDL.
    s->setScale(3.0f);
    drawBoth();
    // The total is one because the small frame added nothing; at scale 3 the same sprite covers
    // 288 by 240 before clipping.
    EXPECT_EQ(direct_.drawer->turnedBlits(), 1u);
    EXPECT_EQ(sdl_.drawer->turnedBlits(), 0u);
}

TEST(TurnedQuadSize, AQuarterOfTheOutputShownIsLarge) {
    // Lists the corners in order around the square, as neighbouring edges, not as two triangles.
    // Colours and texture coordinates stay zero. A plain array can't be returned from a function,
    // hence std::to_array.
    auto square = [](float x, float y, float side) {
        SDL_Vertex q[4] = {};
        q[0].position = {x, y};
        q[1].position = {x + side, y};
        q[2].position = {x + side, y + side};
        q[3].position = {x, y + side};
        return std::to_array(q);
    };
    struct SizeCase {
        float x, y, side;
        bool large;
    };
    const SizeCase cases[] = {
        {0.0f, 0.0f, 130.0f, false},           // 16900 of 76800 pixels; a quarter is 19200
        {0.0f, 0.0f, 138.0f, false},           // 19044: just under
        {0.0f, 0.0f, 139.0f, true},            // 19321: just over
        {-1000.0f, -1000.0f, 5000.0f, true},   // all of the output
        {-1000.0f, -1000.0f, 1100.0f, false},  // 100 x 100 of it shown
        {400.0f, 0.0f, 500.0f, false},         // wholly off to the right
    };
    // Size is judged by the part inside the output: the square of side 1100 at -1000 shows only
    // 10000 pixels and is not large, although its full area is far over the limit.
    for (const SizeCase& c : cases) {
        const auto q = square(c.x, c.y, c.side);
        const SDL_Vertex v[4] = {q[0], q[1], q[2], q[3]};
        EXPECT_EQ(engine::sdl::largeTurnedQuad(v, kWidth, kHeight), c.large)
            << c.x << ", " << c.y << ", " << c.side;
    }
}

}  // namespace
