// Transition frames read back pixel by pixel against the scenes drawn alone: the cross-fade and
// the fade through black, on a software target whose pixels the renderer may or may not touch
// itself; and the clear a frame starts with, which only an opaque picture over every pixel
// replaces.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/scene_renderer.h"
#include "tests/engine/temp_files.h"
#include "tests/render/pictures.h"

namespace {

namespace fs = std::filesystem;
using engine::Scene;
using engine::ScreenManager;
using engine::Sprite;
using engine::Transition;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kFrame = 1.0 / 60.0;

using rendertest::Rgb;
using rendertest::writePicture;

using Pixels = std::vector<Rgb>;

// A software frame of the view's size. With `direct`, the renderer is told the surface it draws
// into (as the offscreen one and a software window's are); without, it knows only the renderer.
// A window's surface has no alpha (SDL_PIXELFORMAT_RGB888).
struct Target {
    explicit Target(bool direct, Uint32 format = SDL_PIXELFORMAT_ARGB8888)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, format)),
          renderer(SDL_CreateSoftwareRenderer(surface.get())),
          scene(std::make_unique<engine::sdl::SceneRenderer>(renderer.get(),
                                                             direct ? surface.get() : nullptr)) {}
    ~Target() { scene.reset(); }  // textures before their renderer
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    Pixels frame() {
        scene->drawFrame();
        return read();
    }
    // `root` drawn on its own over black.
    Pixels alone(engine::Node* root) {
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        scene->drawTree(root);
        return read();
    }
    // Fills the target with one colour, as a frame before may have left it.
    void paint(SDL_Color c) {
        SDL_FillRect(surface.get(), nullptr, SDL_MapRGB(surface->format, c.r, c.g, c.b));
    }
    Pixels read() {
        SDL_RenderFlush(renderer.get());
        Pixels out;
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
            for (int x = 0; x < kWidth; ++x) {
                Uint8 r = 0;
                Uint8 g = 0;
                Uint8 b = 0;
                SDL_GetRGB(row[x], surface->format, &r, &g, &b);
                out.push_back({r, g, b});
            }
        }
        return out;
    }

    engine::sdl::SurfacePtr surface;
    engine::sdl::RendererPtr renderer;
    std::unique_ptr<engine::sdl::SceneRenderer> scene;
};

// Every pixel of `frame` is `over` at `overAlpha` / 255 on `under`, give or take `tolerance`.
testing::AssertionResult mixes(const Pixels& frame, const Pixels& under, const Pixels& over,
                               int overAlpha, int tolerance = 2) {
    for (std::size_t i = 0; i < frame.size(); ++i) {
        auto mix = [&](int u, int o) {
            return (o * overAlpha + u * (255 - overAlpha) + 127) / 255;
        };
        const Rgb want{mix(under[i].r, over[i].r), mix(under[i].g, over[i].g),
                       mix(under[i].b, over[i].b)};
        const Rgb got = frame[i];
        if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
            std::abs(got.b - want.b) > tolerance) {
            return testing::AssertionFailure() << "pixel (" << i % kWidth << ", " << i / kWidth
                                               << ") is " << got << ", not near " << want;
        }
    }
    return testing::AssertionSuccess();
}

const Pixels kBlackFrame(static_cast<std::size_t>(kWidth) * kHeight, Rgb{});

// The outgoing scene's share of a cross-fade frame at the screen manager's progress now.
int outgoingAlpha() {
    const float p = ScreenManager::instance().transitionProgress();
    return static_cast<int>(std::lround((1.0f - p) * 255.0f));
}

class Frames : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Runtime::instance().reset();
        engine::setLogSink(&log_);
        ASSERT_TRUE(engine::sdl::initOffscreen());
        engine::Assets::instance().setRoot(folder_.path().string());
        ScreenManager::instance().setView(std::make_unique<engine::FixedSizeView>(
            engine::SizeF{kWidth, kHeight}, "transition frames"));
        // Four full-size opaque backgrounds, each its own pattern; a dotted picture half of whose
        // pixels are transparent; plain white; white with a see-through middle.
        for (int k = 0; k < 4; ++k) {
            writePicture(folder_ / ("back" + std::to_string(k) + ".png"), kWidth, kHeight,
                         [k](int x, int y) {
                             return SDL_Color{static_cast<Uint8>(x * 4 + k * 50),
                                              static_cast<Uint8>(y * 5 + k * 30),
                                              static_cast<Uint8>(250 - x * 3 - k * 40), 255};
                         });
        }
        writePicture(folder_ / "dots.png", 16, 16, [](int x, int y) {
            return (x + y) % 2 == 0 ? SDL_Color{255, 255, 0, 255} : SDL_Color{0, 0, 0, 0};
        });
        writePicture(folder_ / "white.png", 16, 16, [](int, int) {
            return SDL_Color{255, 255, 255, 255};
        });
        writePicture(folder_ / "hole.png", 16, 16, [](int x, int y) {
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            return inside ? SDL_Color{0, 0, 0, 0} : SDL_Color{255, 255, 255, 255};
        });
    }
    void TearDown() override {
        engine::Runtime::instance().reset();
        kept_.clear();
        engine::setLogSink(nullptr);
    }

    // A scene on background `k`, with a few pictures over it in places of their own; kept for
    // the whole test.
    Scene* scene(int k) {
        Scene* s = Scene::create();
        kept_.push_back(s->shared_from_this());
        Sprite* back = Sprite::create("back" + std::to_string(k) + ".png");
        back->setPosition({kWidth / 2.0f, kHeight / 2.0f});
        s->addChild(back);
        Sprite* dots = Sprite::create("dots.png");
        dots->setPosition({12.0f + 10.0f * static_cast<float>(k), 30.0f});
        s->addChild(dots);
        Sprite* square = Sprite::create("white.png");
        square->setPosition({50.0f - 8.0f * static_cast<float>(k), 12.0f});
        square->setColor({0, 200, 100});
        square->setOpacity(160);
        s->addChild(square);
        return s;
    }

    // Steps the frames (drawing each when `draw` is given) until the transition is at `progress`.
    static void stepTo(float progress, Target* draw) {
        auto& screens = ScreenManager::instance();
        for (int i = 0;
             i < 600 && screens.inTransition() && screens.transitionProgress() < progress - 1e-4f;
             ++i) {
            screens.stepFrame(kFrame);
            if (draw != nullptr) {
                draw->frame();
            }
        }
    }

    std::vector<std::shared_ptr<engine::Node>> kept_;
    filetest::TempFolder folder_;
    struct Quiet : engine::LogSink {
        void write(engine::LogPriority, std::string_view, std::string_view) override {}
    } log_;
};

// --- the cross-fade ------------------------------------------------------------------------

struct CrossFadeCase {
    const char* name;
    bool direct;       // the renderer may touch the target's pixels itself
    bool frameBefore;  // the frame before the switch was drawn (and so shows the old scene)
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
};

void PrintTo(const CrossFadeCase& c, std::ostream* os) {
    *os << c.name;
}

class CrossFade : public Frames, public ::testing::WithParamInterface<CrossFadeCase> {};

// At its first frame, its middle and its last frame the cross-fade is the old scene over the
// new one at one minus the progress; after it, the new scene alone.
TEST_P(CrossFade, MixesTheTwoScenesAsTheyAreDrawnAlone) {
    auto& screens = ScreenManager::instance();
    Target target(GetParam().direct, GetParam().format);
    Scene* from = scene(0);
    Scene* to = scene(1);
    const Pixels fromAlone = target.alone(from);
    const Pixels toAlone = target.alone(to);
    screens.runFirstScene(from);
    screens.stepFrame(kFrame);
    if (GetParam().frameBefore) {
        ASSERT_TRUE(mixes(target.frame(), fromAlone, fromAlone, 255, 0));
    }
    screens.replaceScene(to, Transition::crossFade(1.0f));
    screens.stepFrame(kFrame);
    ASSERT_TRUE(screens.inTransition());
    ASSERT_NEAR(screens.transitionProgress(), kFrame, 1e-4);
    EXPECT_TRUE(mixes(target.frame(), toAlone, fromAlone, outgoingAlpha())) << "first frame";

    stepTo(0.5f, &target);
    EXPECT_TRUE(mixes(target.frame(), toAlone, fromAlone, outgoingAlpha())) << "middle";

    stepTo(1.0f - static_cast<float>(kFrame), &target);
    ASSERT_TRUE(screens.inTransition());
    EXPECT_TRUE(mixes(target.frame(), toAlone, fromAlone, outgoingAlpha())) << "last frame";

    screens.stepFrame(kFrame);
    ASSERT_FALSE(screens.inTransition());
    EXPECT_TRUE(mixes(target.frame(), toAlone, toAlone, 255, 0)) << "after";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CrossFade,
    ::testing::Values(CrossFadeCase{"DirectAfterAFrame", true, true},
                      CrossFadeCase{"DirectWithNoFrameBefore", true, false},
                      CrossFadeCase{"DirectNoAlphaAfterAFrame", true, true, SDL_PIXELFORMAT_RGB888},
                      CrossFadeCase{"DirectNoAlphaWithNoFrameBefore", true, false,
                                    SDL_PIXELFORMAT_RGB888},
                      CrossFadeCase{"RendererOnlyAfterAFrame", false, true},
                      CrossFadeCase{"RendererOnlyWithNoFrameBefore", false, false}),
    [](const auto& p) { return std::string(p.param.name); });

class OneAfterAnother : public Frames, public ::testing::WithParamInterface<bool> {};

// Transitions one after the other: each cross-fade shows the scene it leaves, not one an earlier
// transition left or darkened.
TEST_P(OneAfterAnother, EachCrossFadeShowsTheSceneItLeaves) {
    auto& screens = ScreenManager::instance();
    Target target(GetParam());
    Scene* scenes[4] = {scene(0), scene(1), scene(2), scene(3)};
    Pixels alone[4];
    for (int k = 0; k < 4; ++k) {
        alone[k] = target.alone(scenes[k]);
    }
    screens.runFirstScene(scenes[0]);
    const Transition ways[3] = {Transition::fade(0.5f), Transition::crossFade(0.5f),
                                Transition::crossFade(0.5f)};
    for (int k = 1; k < 4; ++k) {
        screens.replaceScene(scenes[k], ways[k - 1]);
        screens.stepFrame(kFrame);
        target.frame();
        stepTo(0.5f, &target);
        if (ways[k - 1].kind == Transition::Kind::CrossFade) {
            EXPECT_TRUE(mixes(target.frame(), alone[k], alone[k - 1], outgoingAlpha()))
                << "into scene " << k;
        }
        stepTo(1.0f, &target);
        ASSERT_FALSE(screens.inTransition());
        EXPECT_TRUE(mixes(target.frame(), alone[k], alone[k], 255, 0)) << "scene " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, OneAfterAnother, ::testing::Bool(), [](const auto& p) {
    return std::string(p.param ? "Direct" : "RendererOnly");
});

// --- the fade through black ----------------------------------------------------------------

struct FadeCase {
    const char* name;
    bool direct;
    Uint32 format;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.name;
}

class FadeThroughBlack : public Frames, public ::testing::WithParamInterface<FadeCase> {};

// A quarter of the way the old scene at half its brightness, at three quarters the new one.
TEST_P(FadeThroughBlack, DarkensTheOldSceneThenBrightensTheNewOne) {
    auto& screens = ScreenManager::instance();
    Target target(GetParam().direct, GetParam().format);
    Scene* from = scene(2);
    Scene* to = scene(3);
    const Pixels fromAlone = target.alone(from);
    const Pixels toAlone = target.alone(to);
    screens.runFirstScene(from);
    screens.stepFrame(kFrame);
    target.frame();
    screens.replaceScene(to, Transition::fade(1.0f));
    screens.stepFrame(0.25);
    ASSERT_NEAR(screens.transitionProgress(), 0.25, 1e-4);
    EXPECT_TRUE(mixes(target.frame(), kBlackFrame, fromAlone, 128));
    screens.stepFrame(0.25);
    EXPECT_TRUE(mixes(target.frame(), kBlackFrame, kBlackFrame, 255, 0)) << "the midpoint";
    screens.stepFrame(0.25);
    EXPECT_TRUE(mixes(target.frame(), kBlackFrame, toAlone, 128));
    screens.stepFrame(0.25);
    ASSERT_FALSE(screens.inTransition());
    EXPECT_TRUE(mixes(target.frame(), toAlone, toAlone, 255, 0));
}

INSTANTIATE_TEST_SUITE_P(Targets, FadeThroughBlack,
                         ::testing::Values(FadeCase{"Direct", true, SDL_PIXELFORMAT_ARGB8888},
                                           FadeCase{"DirectNoAlpha", true, SDL_PIXELFORMAT_RGB888},
                                           FadeCase{"RendererOnly", false,
                                                    SDL_PIXELFORMAT_ARGB8888}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- the clear a frame starts with ----------------------------------------------------------

struct FirstPictureCase {
    const char* name;
    const char* picture;
    std::function<void(Sprite&)> place;  // from full-size at the centre
    int x;                               // a pixel (top-down) the picture leaves to the clear
    int y;
    Rgb shown;   // what that pixel shows over black
    Rgb centre;  // what the picture shows at the target's centre, over black
};

void PrintTo(const FirstPictureCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstPicture : public Frames, public ::testing::WithParamInterface<FirstPictureCase> {};

// A frame whose first picture does not replace every pixel of the target starts from black,
// whatever the frame before left there, with SDL drawing it or the renderer writing the target's
// pixels itself (a large turned picture).
TEST_P(FirstPicture, ThatLeavesAnyPixelUncoveredIsDrawnOnBlack) {
    const FirstPictureCase& c = GetParam();
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct pixel access" : "SDL's drawing only");
        Target target(direct);
        Scene* s = Scene::create();
        Sprite* first = Sprite::create(c.picture);
        first->setPosition({kWidth / 2.0f, kHeight / 2.0f});
        first->setScale(kWidth / 16.0f, kHeight / 16.0f);
        c.place(*first);
        s->addChild(first);
        ScreenManager::instance().runFirstScene(s);
        ScreenManager::instance().stepFrame(kFrame);
        target.paint({255, 0, 0, 255});
        const Pixels frame = target.frame();
        const Rgb got = frame[static_cast<std::size_t>(c.y * kWidth + c.x)];
        EXPECT_TRUE(mixes({got}, {c.shown}, {c.shown}, 255)) << got << " at " << c.x << ", " << c.y;
        // ...and the picture itself is there, not cleared away after it was drawn.
        const Rgb middle = frame[static_cast<std::size_t>(kHeight / 2 * kWidth + kWidth / 2)];
        EXPECT_TRUE(mixes({middle}, {c.centre}, {c.centre}, 255)) << middle << " at the centre";
        ScreenManager::instance().reset();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPicture,
    ::testing::Values(
        FirstPictureCase{
            "Smaller", "white.png", [](Sprite& p) { p.setScale(1.0f); }, 1, 1, {}, {255, 255, 255}},
        FirstPictureCase{"OnePixelShort",
                         "white.png",
                         [](Sprite& p) {
                             p.setPosition({kWidth / 2.0f + 1.0f, kHeight / 2.0f});
                         },
                         0,
                         20,
                         {},
                         {255, 255, 255}},
        FirstPictureCase{"Turned",
                         "white.png",
                         [](Sprite& p) { p.setRotation(20.0f); },
                         0,
                         0,
                         {},
                         {255, 255, 255}},
        FirstPictureCase{"SeeThroughPixels", "hole.png", [](Sprite&) {}, 32, 24, {}, {}},
        FirstPictureCase{"HalfOpacity",
                         "white.png",
                         [](Sprite& p) { p.setOpacity(128); },
                         30,
                         20,
                         {128, 128, 128},
                         {128, 128, 128}}),
    [](const auto& p) { return std::string(p.param.name); });

// Drawn over the whole target, an opaque picture is the frame: nothing of the frame before
// shows, mirrored or not.
TEST_F(Frames, AnOpaquePictureOverTheWholeTargetIsTheFrame) {
    Target target(false);
    Scene* s = scene(0);
    Scene* mirrored = scene(0);
    mirrored->children().front()->setScale(-1.0f, 1.0f);
    const Pixels plain = target.alone(s);
    const Pixels flipped = target.alone(mirrored);
    ScreenManager::instance().runFirstScene(s);
    ScreenManager::instance().stepFrame(kFrame);
    target.paint({255, 0, 0, 255});
    EXPECT_TRUE(mixes(target.frame(), plain, plain, 255, 0));
    ScreenManager::instance().replaceScene(mirrored);
    ScreenManager::instance().stepFrame(kFrame);
    target.paint({255, 0, 0, 255});
    EXPECT_TRUE(mixes(target.frame(), flipped, flipped, 255, 0));
}

}  // namespace
