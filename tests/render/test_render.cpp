// Render checks: small scenes drawn in software and read back pixel by pixel.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/log.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/particle_node.h"
#include "engine/core/progress_bar.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/core/touch.h"
#include "engine/particles/particles.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/offscreen.h"
#include "engine/sdl/picture_decoder.h"
#include "engine/sdl/scene_renderer.h"
#include "tests/render/pictures.h"
#include "tests/render/stderr_capture.h"

namespace {

namespace fs = std::filesystem;
using engine::Color3B;
using engine::ScreenManager;
using engine::SizeF;
using engine::Sprite;
using engine::Vec2;

// The view set in SetUp has this size and frames are read back with the same bounds, so one engine
// point is one pixel.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Written out by hand as half of kWidth and kHeight (64 / 2 and 48 / 2), so a change of either
// size must be made here too.
constexpr Vec2 kCentre{32.0f, 24.0f};

using rendertest::Rgb;

// Compares channel by channel, so rounding in blending or scaling does not fail a test: with the
// default tolerance {128, 0, 128} accepts 122 to 134 in red and blue and up to 6 in green. It
// returns an AssertionResult so that a failed EXPECT_TRUE prints both colours.
testing::AssertionResult near(const Rgb& actual, const Rgb& expected, int tolerance = 6) {
    if (std::abs(actual.r - expected.r) <= tolerance &&
        std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << actual << " is not near " << expected;
}

const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};

// Keeps the text of every line logged while it is the sink, so tests can check how often something
// was reported.
class LineCollector : public engine::LogSink {
  public:
    void write(engine::LogPriority, std::string_view, std::string_view text) override {
        // Copies the characters into a string of its own, as the view need not outlive the call.
        lines.emplace_back(text);
    }
    // Counts lines, not occurrences: a line naming the word twice adds 1. An empty word would
    // match every line.
    int mentioning(const std::string& word) const {
        int n = 0;
        for (const auto& l : lines) {
            n += l.find(word) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> lines;
};

// Takes surface coordinates, with row 0 at the top, and checks no bounds: x and y must lie inside
// the surface.
Rgb pixelOf(SDL_Surface* s, int x, int y) {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_LockSurface(s);
    // Rows are stepped by pitch, the length of a row in bytes, which may be more than width times
    // pixel size because of padding.
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 value = 0;
    // memcpy reads the pixel without asking for alignment; SDL_GetRGB then picks the channels out
    // by the surface's own format, so callers need not know the channel order.
    std::memcpy(&value, row + x * s->format->BytesPerPixel, sizeof value);
    SDL_UnlockSurface(s);
    SDL_GetRGB(value, s->format, &r, &g, &b);
    return {r, g, b};
}

// Writes a 16 x 16 picture; `paint` gives the colour of each pixel (row 0 is the top).
void writePicture(const fs::path& path, const std::function<SDL_Color(int x, int y)>& paint) {
    rendertest::writePicture(path, 16, 16, paint);
}

// Common ground of the suites here: a folder of 16 x 16 pictures for each suite, and for each test
// a reset engine showing the empty scene_. Tests add nodes to scene_ and read pixels back through
// at() or litPixels().
class Render : public ::testing::Test {
  protected:
    // GoogleTest calls this once for each suite, and the derived fixtures inherit it, so every
    // suite writes the pictures anew after the previous suite's teardown removed them.
    static void SetUpTestSuite() {
        ASSERT_TRUE(engine::sdl::initOffscreen());
        // One folder per process: CTest runs the cases side by side.
        dir_ = fs::temp_directory_path() / ("ho_render_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Builds a paint function that ignores the coordinates and holds its colour by value, so
        // it stays valid after the call that made it.
        auto solid = [](SDL_Color c) { return [c](int, int) { return c; }; };
        writePicture(dir_ / "red.png", solid({255, 0, 0, 255}));
        writePicture(dir_ / "green.png", solid({0, 255, 0, 255}));
        writePicture(dir_ / "blue.png", solid({0, 0, 255, 255}));
        writePicture(dir_ / "white.png", solid({255, 255, 255, 255}));
        // Top half red, bottom half blue: shows which way up a picture is drawn.
        writePicture(dir_ / "split.png", [](int, int y) {
            return y < 8 ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 0, 255, 255};
        });
        // A PNG whose header is fine but whose data is not.
        {
            // The block closes both streams at its end, so corrupt.png is complete on disk before
            // a test opens it.
            std::ifstream in(dir_ / "red.png", std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            std::ofstream out(dir_ / "corrupt.png", std::ios::binary);
            // The first 33 bytes of a PNG are the 8-byte signature and the 25-byte IHDR chunk (4
            // length, 4 type, 13 data, 4 checksum). The picture's size can therefore be read,
            // while the 64 filler bytes after it form no valid chunk.
            out << bytes.substr(0, 33) << std::string(64, '\x5a');
        }
    }
    static void TearDownTestSuite() {
        engine::sdl::shutdown();
        // Takes the files that single tests added along with the common pictures.
        fs::remove_all(dir_);
    }

    // The order matters: the reset comes first so that it cannot undo what follows, and the sink,
    // decoder, asset root and view are in place before the scene is made and run.
    void SetUp() override {
        engine::Runtime::instance().reset();
        engine::setLogSink(&log_);
        ASSERT_TRUE(engine::sdl::initOffscreen());  // installs the picture decoder again
        engine::Assets::instance().setRoot(dir_.string());
        // The tests write files under the same names again and again, so textures left from an
        // earlier test must not stand in for this one's.
        engine::sdl::dropOffscreenTextures();
        ScreenManager::instance().setView(
            std::make_unique<engine::FixedSizeView>(SizeF{kWidth, kHeight}, "render test"));
        scene_ = engine::Scene::create();
        ScreenManager::instance().runFirstScene(scene_);
    }
    // GoogleTest destroys the fixture after TearDown, so the reset still finds log_, which the
    // sink points to, alive.
    void TearDown() override { engine::Runtime::instance().reset(); }

    // Only makes and places the sprite; the caller adds it to a node. The position counts in the
    // space of that parent, so the default is the middle of the view only under an unmoved parent
    // such as scene_.
    static Sprite* sprite(const std::string& picture, Vec2 at = kCentre) {
        Sprite* s = Sprite::create(picture);
        s->setPosition(at);
        return s;
    }
    // A full-screen sprite in one colour.
    static Sprite* backdrop(Color3B colour) {
        Sprite* s = sprite("white.png");
        // 64 / 16 = 4 and 48 / 16 = 3, so the 16 x 16 picture, centred by sprite(), covers the
        // view exactly.
        s->setScale(kWidth / 16.0f, kHeight / 16.0f);
        // The tint multiplies the picture's colour, and white times a colour is that colour.
        s->setColor(colour);
        return s;
    }

    // The colour drawn at an engine point (origin bottom-left).
    Rgb at(Vec2 p) {
        SDL_Surface* s = engine::sdl::renderOffscreenFrame();
        EXPECT_NE(s, nullptr);
        if (s == nullptr) {
            return {};
        }
        // Flips the y axis, since surface rows count from the top: y = 30 reads row 48 - 1 - 30 =
        // 17. Fractions are cut off, so points must lie in 0 to 63 by 0 to 47.
        return pixelOf(s, static_cast<int>(p.x), kHeight - 1 - static_cast<int>(p.y));
    }
    Rgb at(float x, float y) { return at(Vec2{x, y}); }
    // Draws one frame and counts the pixels in it that are visibly not black.
    int litPixels() {
        SDL_Surface* s = engine::sdl::renderOffscreenFrame();
        int lit = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgb c = pixelOf(s, x, y);
                // The sum must exceed 60, so a faint smear such as {20, 20, 20} does not count
                // while a pure blue pixel at 255 does.
                lit += (c.r + c.g + c.b) > 60 ? 1 : 0;
            }
        }
        return lit;
    }

    // Starts a transition to `next` and moves it to `progress`.
    void transitionTo(engine::Scene* next, engine::Transition t, float progress) {
        auto& screens = ScreenManager::instance();
        screens.replaceScene(next, t);
        // replaceScene only asks for the change; this step of no time lets the transition begin
        // without moving it on.
        screens.stepFrame(0.0);
        ASSERT_TRUE(screens.inTransition());
        for (int i = 0; i < 8 && screens.transitionProgress() < progress - 1e-4f; ++i) {
            // Asks for exactly the time still needed: a 2 second transition at 0 wants 0.25 * 2 =
            // 0.5 seconds to reach 0.25. Should a step advance less than asked, the next one asks
            // for the rest, and eight tries bound the loop.
            screens.stepFrame((progress - screens.transitionProgress()) * t.duration);
        }
        ASSERT_NEAR(screens.transitionProgress(), progress, 1e-3);
        ASSERT_TRUE(screens.inTransition());
    }

    // One path for the whole process, shared by every suite built on this fixture.
    static inline fs::path dir_;
    // GoogleTest makes a new fixture object for each test, so the counts start from nothing every
    // time.
    LineCollector log_;
    engine::Scene* scene_ = nullptr;
};

TEST_F(Render, SpriteIsDrawnInItsColourWhereItStands) {
    // The sprite covers x 12 to 28 and y 22 to 38. Were the y axis flipped it would stand around y
    // = 18 and cover (20, 12), which is expected to be black.
    scene_->addChild(sprite("red.png", {20.0f, 30.0f}));
    EXPECT_TRUE(near(at(20.0f, 30.0f), kRed));
    EXPECT_TRUE(near(at(14.0f, 24.0f), kRed));    // inside, near the bottom-left corner
    EXPECT_TRUE(near(at(20.0f, 12.0f), kBlack));  // below it
    EXPECT_TRUE(near(at(50.0f, 30.0f), kBlack));
    // Drawing a good picture must log nothing at all, not just no error.
    EXPECT_TRUE(log_.lines.empty());
}

// One way of altering a white sprite that stands at the centre, and the colour then expected
// there.
struct LookCase {
    const char* name;
    std::function<void(Sprite&)> change;
    Rgb expected;  // at the centre
};
// GoogleTest finds this overload by the argument's type and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteLook : public Render, public ::testing::WithParamInterface<LookCase> {};

TEST_P(SpriteLook, AtTheCentre) {
    Sprite* s = sprite("white.png");
    scene_->addChild(s);
    // The change comes after the sprite has joined the scene, so it must reach a node that is
    // already in use.
    GetParam().change(*s);
    EXPECT_TRUE(near(at(kCentre), GetParam().expected));
}

// Opacity scales the colour over a black frame: white at 128 gives 255 * 128 / 255 = 128 in each
// channel, and red at 100 gives {100, 0, 0}. The cases with a scale of zero, on both axes or on
// one, must leave the background untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteLook,
    ::testing::Values(LookCase{"plain", [](Sprite&) {}, kWhite},
                      LookCase{"opacityZero", [](Sprite& s) { s.setOpacity(0); }, kBlack},
                      LookCase{
                          "halfOpacity", [](Sprite& s) { s.setOpacity(128); }, {128, 128, 128}},
                      LookCase{"scaleZero", [](Sprite& s) { s.setScale(0.0f); }, kBlack},
                      LookCase{"scaleXZero", [](Sprite& s) { s.setScale(0.0f, 1.0f); }, kBlack},
                      LookCase{"invisible", [](Sprite& s) { s.setVisible(false); }, kBlack},
                      LookCase{"colour",
                               [](Sprite& s) {
                                   s.setColor({0, 255, 0});
                               },
                               kGreen},
                      LookCase{"colourAndOpacity",
                               [](Sprite& s) {
                                   s.setColor({255, 0, 0});
                                   s.setOpacity(100);
                               },
                               {100, 0, 0}}),
    [](const ::testing::TestParamInfo<LookCase>& tested) {
        // Becomes the suffix of the test's name, so each case's name must be unique within the
        // list and made of letters, digits or underscores.
        return std::string(tested.param.name);
    });

// One transform of the red over blue picture, with several points to check, as a single pixel
// could not tell a turn from a mirror image.
struct PlaceCase {
    const char* name;
    std::function<void(Sprite&)> change;
    // y grows upwards here, as in the engine: {0, 4} is four points above the centre.
    std::vector<std::pair<Vec2, Rgb>> expected;  // offsets from the centre
};
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class SpritePlacement : public Render, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(SpritePlacement, Pixels) {
    Sprite* s = sprite("split.png");
    scene_->addChild(s);
    GetParam().change(*s);
    // Every entry draws its own frame, all with the same sprite state.
    for (const auto& [offset, colour] : GetParam().expected) {
        EXPECT_TRUE(near(at(kCentre.x + offset.x, kCentre.y + offset.y), colour))
            << "offset " << offset.x << ", " << offset.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpritePlacement,
    ::testing::Values(
        // The picture's top row is drawn at the top of the screen.
        PlaceCase{"upright", [](Sprite&) {}, {{{0, 4}, kRed}, {{0, -4}, kBlue}, {{0, 10}, kBlack}}},
        PlaceCase{"mirroredVertically",
                  [](Sprite& s) { s.setScaleY(-1.0f); },
                  {{{0, 4}, kBlue}, {{0, -4}, kRed}}},
        PlaceCase{"stretched",
                  [](Sprite& s) { s.setScale(2.0f, 0.5f); },
                  {{{12, 2}, kRed}, {{-12, -2}, kBlue}, {{0, 6}, kBlack}, {{20, 0}, kBlack}}},
        // Clockwise: the top half turns to the right.
        PlaceCase{"rotated90",
                  [](Sprite& s) { s.setRotation(90.0f); },
                  {{{4, 0}, kRed}, {{-4, 0}, kBlue}}},
        PlaceCase{"rotatedMinus90",
                  [](Sprite& s) { s.setRotation(-90.0f); },
                  {{{4, 0}, kBlue}, {{-4, 0}, kRed}}},
        // A diamond reaches further along the axes than the square did, and not into the
        // square's corners.
        PlaceCase{"rotated45",
                  [](Sprite& s) { s.setRotation(45.0f); },
                  {{{10, 0}, kRed},
                   {{0, 10}, kRed},
                   {{-10, 0}, kBlue},
                   {{0, -10}, kBlue},
                   {{7, 7}, kBlack},
                   {{-7, -7}, kBlack}}},
        // A quarter turn of a stretched picture keeps the stretch along the picture's axes.
        PlaceCase{"rotated90Stretched",
                  [](Sprite& s) {
                      // The scale is set after the rotation and still applies along the picture's
                      // own axes. The picture is 8 wide and 32 high, then turned clockwise to 32
                      // wide and 8 high, so {12, 0} lies in its red top half and {0, 6} outside
                      // it.
                      s.setRotation(90.0f);
                      s.setScale(0.5f, 2.0f);
                  },
                  {{{12, 0}, kRed}, {{-12, 0}, kBlue}, {{0, 6}, kBlack}}},
        PlaceCase{"rotated180",
                  [](Sprite& s) { s.setRotation(180.0f); },
                  {{{0, 4}, kBlue}, {{0, -4}, kRed}}}),
    [](const ::testing::TestParamInfo<PlaceCase>& tested) {
        return std::string(tested.param.name);
    });

TEST_F(Render, ParentTransformAndVisibilityReachTheChildren) {
    engine::Node* group = engine::Node::create();
    // The offsets add up: (10, 5) for the group and (22, 19) for the child put the sprite at (32,
    // 24).
    group->setPosition(10.0f, 5.0f);
    scene_->addChild(group);
    group->addChild(sprite("green.png", {22.0f, 19.0f}));
    EXPECT_TRUE(near(at(32.0f, 24.0f), kGreen));
    group->setScale(0.0f);
    EXPECT_TRUE(near(at(32.0f, 24.0f), kBlack));
    // The scale is restored first, so that only the hidden group can explain the black pixel in
    // the next check.
    group->setScale(1.0f);
    group->setVisible(false);
    EXPECT_TRUE(near(at(32.0f, 24.0f), kBlack));
}

// Two sprites on the same spot; the colour seen there tells which was drawn last.
struct OrderCase {
    const char* name;
    int firstZ;   // red, added first
    int secondZ;  // blue, added second
    // When set, the first sprite gets its own z value once more after both have been added.
    bool reorderFirst;
    Rgb expected;
};
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawOrder : public Render, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DrawOrder, TopMostWins) {
    Sprite* first = sprite("red.png");
    Sprite* second = sprite("blue.png");
    scene_->addChild(first, GetParam().firstZ);
    scene_->addChild(second, GetParam().secondZ);
    if (GetParam().reorderFirst) {
        // The value does not change, yet the call moves the sprite behind its equals in the
        // drawing order: red, added first, ends up above blue.
        first->setZOrder(GetParam().firstZ);
    }
    EXPECT_TRUE(near(at(kCentre), GetParam().expected));
}

// Lower z is drawn first and equal z keeps the order of adding. With 5 against 0 red wins although
// it was added first; with 0 against 0 blue wins because it came later.
INSTANTIATE_TEST_SUITE_P(Cases, DrawOrder,
                         ::testing::Values(OrderCase{"laterAddedOnTop", 0, 0, false, kBlue},
                                           OrderCase{"higherZOnTop", 5, 0, false, kRed},
                                           OrderCase{"lowerZBelow", -1, 3, false, kBlue},
                                           OrderCase{"reorderedGoesLast", 0, 0, true, kRed}),
                         [](const ::testing::TestParamInfo<OrderCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(Render, ChildIsDrawnOverItsParent) {
    Sprite* parent = sprite("red.png");
    scene_->addChild(parent, 10);
    // A child's position counts from its parent's bottom-left corner, so the middle of the 16 x 16
    // parent is (8, 8) and not (0, 0).
    Sprite* child = sprite("blue.png", {8.0f, 8.0f});  // the parent's centre, in its space
    // At half size the child is 8 x 8 and reaches 4 points from the centre, which leaves the
    // parent visible at 6.
    child->setScale(0.5f);
    // z orders siblings only. A child at -5 is still drawn after its parent, whatever z the parent
    // has among its own siblings.
    parent->addChild(child, -5);
    EXPECT_TRUE(near(at(kCentre), kBlue));
    EXPECT_TRUE(near(at(kCentre.x + 6, kCentre.y), kRed));
}

TEST_F(Render, ButtonDrawsItsCurrentPicture) {
    auto* item = engine::ImageButton::create("red.png", "blue.png", [] {});
    auto* menu = engine::ButtonMenu::create(item);
    menu->setPosition(kCentre);
    scene_->addChild(menu);
    EXPECT_TRUE(near(at(kCentre), kRed));
    // Changes the state directly, with no touch involved, so the check is about drawing alone.
    item->setSelected(true);
    EXPECT_TRUE(near(at(kCentre), kBlue));
}

TEST_F(Render, ProgressBarShowsTheFilledPartOnly) {
    auto* bar = engine::ProgressBar::create(Sprite::create("white.png"));
    bar->setPosition(kCentre);
    bar->setScale(2.0f);  // 32 x 32
    // A midpoint of x = 0 with a change rate on x only makes the bar grow from its left edge at
    // full height.
    bar->setMidpoint({0.0f, 0.0f});
    bar->setBarChangeRate({1.0f, 0.0f});
    scene_->addChild(bar);
    // x is an offset from the bar's centre. The bar spans -16 to 16, so its filled part ends at
    // -16 + 32 * percent / 100: at 0 for 50 percent and at 8 for 75 percent, where 4 is filled and
    // 12 is not.
    struct Case {
        float percent;
        float x;
        Rgb expected;
    };
    for (const Case& c :
         {Case{0.0f, -12.0f, kBlack}, Case{50.0f, -4.0f, kWhite}, Case{50.0f, 4.0f, kBlack},
          Case{75.0f, 4.0f, kWhite}, Case{75.0f, 12.0f, kBlack}, Case{100.0f, 14.0f, kWhite}}) {
        bar->setPercentage(c.percent);
        EXPECT_TRUE(near(at(kCentre.x + c.x, kCentre.y), c.expected))
            << c.percent << "% at " << c.x;
    }
}

TEST_F(Render, BadPicturesDrawNothingAndAreReportedOnce) {
    scene_->addChild(sprite("corrupt.png"));
    scene_->addChild(sprite("missing.png", {10.0f, 10.0f}));
    // Each round draws two frames, so six go by in all. A failed load must be remembered, or the
    // counts below would grow with every frame.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(at(kCentre), kBlack));
        EXPECT_TRUE(near(at(10.0f, 10.0f), kBlack));
    }
    EXPECT_EQ(log_.mentioning("corrupt.png"), 1);
    EXPECT_EQ(log_.mentioning("missing.png"), 1);
}

TEST_F(Render, ScreenshotWritesTheFrameAsPng) {
    scene_->addChild(sprite("green.png", {8.0f, 8.0f}));
    const std::string path = (dir_ / "shot.png").string();
    ASSERT_TRUE(engine::sdl::saveScreenshot(path));
    engine::sdl::SurfacePtr shot(IMG_Load(path.c_str()));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->w, kWidth);
    EXPECT_EQ(shot->h, kHeight);
    // The file's rows count from the top, so a point 8 above the bottom edge is in row 48 - 1 - 8
    // = 39.
    EXPECT_TRUE(near(pixelOf(shot.get(), 8, kHeight - 1 - 8), kGreen));
    EXPECT_TRUE(near(pixelOf(shot.get(), 40, 20), kBlack));

    // These folders are never created, so the file cannot be opened. The call must return false
    // and log the path once, and the full path keeps other lines out of that count.
    const std::string bad = (dir_ / "no" / "such" / "folder" / "shot.png").string();
    EXPECT_FALSE(engine::sdl::saveScreenshot(bad));
    EXPECT_EQ(log_.mentioning(bad), 1);
}

// --- transitions ---------------------------------------------------------------------------

class Transitions : public Render {
  protected:
    void SetUp() override {
        // The base SetUp must run first: it creates the scene_ that the backdrop is added to.
        Render::SetUp();
        scene_->addChild(backdrop({255, 0, 0}));
        next_ = engine::Scene::create();
        next_->addChild(backdrop({0, 0, 255}));
    }
    engine::Scene* next_ = nullptr;
};

TEST_F(Transitions, CrossFadeMidpointMixesBothScenes) {
    transitionTo(next_, engine::Transition::crossFade(1.0f), 0.5f);
    EXPECT_TRUE(near(at(kCentre), {128, 0, 128}));
    // A second point near the corner shows that the whole frame is mixed, not only the middle.
    EXPECT_TRUE(near(at(2.0f, 2.0f), {128, 0, 128}));
}

TEST_F(Transitions, CrossFadeFollowsProgress) {
    transitionTo(next_, engine::Transition::crossFade(2.0f), 0.25f);
    // At 0.25 the old scene keeps 255 * 0.75 = 191 and the new one has 255 * 0.25 = 64. The
    // duration of 2 seconds shows that progress counts, not elapsed seconds.
    EXPECT_TRUE(near(at(kCentre), {191, 0, 64}));
}

// Each half of the fade belongs to one scene: the old one darkens from 0 to 0.5 and the new one
// brightens from 0.5 to 1. At 0.25 and at 0.75 half the light is left, 255 * 0.5 = 128.
TEST_F(Transitions, FadeGoesThroughBlack) {
    transitionTo(next_, engine::Transition::fade(1.0f), 0.25f);
    EXPECT_TRUE(near(at(kCentre), {128, 0, 0}));  // the old scene, half dark
    ScreenManager::instance().stepFrame(0.25);
    ASSERT_NEAR(ScreenManager::instance().transitionProgress(), 0.5f, 1e-3);
    EXPECT_TRUE(near(at(kCentre), kBlack));
    ScreenManager::instance().stepFrame(0.25);
    EXPECT_TRUE(near(at(kCentre), {0, 0, 128}));  // the new scene, half dark
}

TEST_F(Transitions, AfterTheTransitionOnlyTheNewSceneIsDrawn) {
    transitionTo(next_, engine::Transition::crossFade(1.0f), 0.5f);
    // One second is more than the half still to go, so this step passes the end. The step of no
    // time after it lets the manager settle before its state is checked.
    ScreenManager::instance().stepFrame(1.0);
    ScreenManager::instance().stepFrame(0.0);
    ASSERT_FALSE(ScreenManager::instance().inTransition());
    EXPECT_TRUE(near(at(kCentre), kBlue));
}

// --- labels --------------------------------------------------------------------------------

class Labels : public Render {
  protected:
    void SetUp() override {
        Render::SetUp();
        // Installed after Render::SetUp, because that begins by resetting the runtime.
        engine::sdl::installTextMeasurer();
    }
};

TEST_F(Labels, MissingFontFallsBackWithOneLine) {
    auto* label = engine::TextLabel::create("Hi", "fonts/none.ttf", 24.0f);
    label->setPosition(kCentre);
    scene_->addChild(label);
    // Two separate frames are drawn on purpose: the text must show in both, while the missing font
    // is reported once.
    EXPECT_GT(litPixels(), 20);
    EXPECT_GT(litPixels(), 20);
    EXPECT_EQ(log_.mentioning("fonts/none.ttf"), 1);
    // Layout and drawing use the same font.
    TTF_Font* font = engine::sdl::fontFor("fonts/none.ttf", 24.0f);
    // A font that cannot be found still yields a usable one, so callers get the fallback and not
    // null.
    ASSERT_NE(font, nullptr);
    const SizeF measured = engine::sdl::measureText(font, "Hi");
    // The sizes must match exactly. If layout measured with another font than the one drawn,
    // labels would be placed by the wrong box.
    EXPECT_EQ(label->contentSize(), measured);
}

// What the font back end reported belongs to the run: a reset (the next test, say) starts afresh.
TEST_F(Labels, AResetForgetsWhichFontsWereReported) {
    // Both rounds are the same. The second one proves the point: without the reset the font would
    // count as already reported and the log would stay empty.
    for (int run = 1; run <= 2; ++run) {
        engine::sdl::fontFor("fonts/none.ttf", 20.0f);
        engine::sdl::fontFor("fonts/none.ttf", 20.0f);
        EXPECT_EQ(log_.mentioning("fonts/none.ttf"), 1) << "run " << run;
        engine::Runtime::instance().reset();
        log_.lines.clear();
        // The reset is followed by setting the sink again, as in SetUp; the next round's line has
        // to reach log_.
        engine::setLogSink(&log_);
    }
}

TEST_F(Labels, ColourAndHidingApply) {
    auto* label = engine::TextLabel::create("MMMM", "fonts/none.ttf", 30.0f);
    label->setPosition(kCentre);
    label->setColor({0, 255, 0});
    scene_->addChild(label);
    SDL_Surface* s = engine::sdl::renderOffscreenFrame();
    int green = 0;
    int other = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = pixelOf(s, x, y);
            green += c.g > 128 ? 1 : 0;
            // The tint scales each channel, so even the smoothed edges of the letters are darker
            // greens. Any red or blue above 40 would mean the colour was not applied everywhere.
            other += (c.r > 40 || c.b > 40) ? 1 : 0;
        }
    }
    EXPECT_GT(green, 30);
    EXPECT_EQ(other, 0);
    label->setScale(0.0f);
    EXPECT_EQ(litPixels(), 0);
    // Brings the scale back, so that the empty frame after it comes from the opacity alone.
    label->setScale(1.0f);
    label->setOpacity(0);
    EXPECT_EQ(litPixels(), 0);
}

// Uses a drawer of its own, so its counters start at zero and no other frame adds to them. The
// surface, renderer and drawer are declared in order of dependence, and C++ destroys them in
// reverse.
TEST_F(Labels, TexturedOnceUntilTheTextChanges) {
    engine::sdl::SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    engine::sdl::RendererPtr renderer(SDL_CreateSoftwareRenderer(surface.get()));
    ASSERT_TRUE(renderer);
    engine::sdl::SceneRenderer drawer(renderer.get());

    auto* label = engine::TextLabel::create("00:59", "fonts/none.ttf", 20.0f);
    label->setPosition(kCentre);
    scene_->addChild(label);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ScreenManager::instance().stepFrame(1.0 / 60.0);
            drawer.drawFrame();
        }
    };
    frames(30);
    EXPECT_EQ(drawer.labelRasterizations(), 1u);
    // Setting equal text must not discard the texture: what counts is whether the content differs,
    // not that the setter was called.
    label->setText("00:59");  // the same text
    frames(30);
    EXPECT_EQ(drawer.labelRasterizations(), 1u);
    label->setText("00:58");
    frames(30);
    EXPECT_EQ(drawer.labelRasterizations(), 2u);
    // The colour is part of the texture, so a new colour costs one more rasterization, the third.
    label->setColor({255, 0, 0});
    frames(5);
    EXPECT_EQ(drawer.labelRasterizations(), 3u);

    // A label that is gone leaves nothing behind, and a new one is textured afresh.
    label->removeFromParent();
    // The cache is tidied while drawing, so one frame has to pass before the count can fall to 0.
    frames(1);
    EXPECT_EQ(drawer.cachedLabelCount(), 0u);
    auto* other = engine::TextLabel::create("x", "fonts/none.ttf", 20.0f);
    scene_->addChild(other);
    frames(3);
    EXPECT_EQ(drawer.labelRasterizations(), 4u);
    EXPECT_EQ(drawer.cachedLabelCount(), 1u);
}

// --- particles -----------------------------------------------------------------------------

std::string particleFile(bool additive) {
    return std::string(
               "<plist><dict>"
               "<key>maxParticles</key><integer>1</integer>"
               "<key>particleLifespan</key><real>100</real>"
               "<key>emissionRate</key><real>100</real>"
               "<key>speed</key><real>0</real>"
               "<key>startParticleSize</key><real>12</real>"
               "<key>startColorRed</key><real>0</real><key>startColorGreen</key><real>0</real>"
               "<key>startColorBlue</key><real>1</real><key>startColorAlpha</key><real>1</real>"
               "<key>finishColorRed</key><real>0</real><key>finishColorGreen</key><real>0</real>"
               "<key>finishColorBlue</key><real>1</real><key>finishColorAlpha</key><real>1</real>"
               "<key>textureFileName</key><string>white.png</string>"
               "<key>blendAdditive</key>") +
           (additive ? "<true/>" : "<false/>") + "</dict></plist>";
}

TEST_F(Render, ParticlesAreDrawnAtTheNodeWithTheirBlending) {
    // The temporary stream closes at the end of the statement, so the file is fully written before
    // a node loads it.
    std::ofstream(dir_ / "normal.plist") << particleFile(false);
    std::ofstream(dir_ / "additive.plist") << particleFile(true);
    engine::particles::install();
    scene_->addChild(backdrop({255, 0, 0}));
    struct Case {
        const char* file;
        Vec2 at;
        Rgb expected;
    };
    // Blue drawn normally hides the red backdrop; added to it, it gives {255, 0, 255}. The two
    // nodes are 32 points apart and the particles 12 wide, so they cannot touch.
    for (const Case& c : {Case{"normal.plist", {16.0f, 24.0f}, kBlue},
                          Case{"additive.plist", {48.0f, 24.0f}, {255, 0, 255}}}) {
        auto* node = engine::ParticleNode::create(c.file);
        ASSERT_NE(node->emitter(), nullptr) << c.file;
        node->setPosition(c.at);
        scene_->addChild(node);
        // At 100 per second, 0.1 seconds would emit about 10 particles; the maximum of 1 in the
        // file holds it to one.
        node->update(0.1f);
        ASSERT_EQ(node->emitter()->particles().size(), 1u);
        EXPECT_TRUE(near(at(c.at), c.expected)) << c.file;
        // The particle reaches 6 points from its centre, so 10 above it the backdrop must show.
        EXPECT_TRUE(near(at(c.at.x, c.at.y + 10.0f), kRed)) << c.file;
    }
}

TEST_F(Render, HugeParticlesAreDrawnWithinBoundsAndNeverCrash) {
    // Sizes past what the software renderer survives, and a node scaled past any screen.
    std::ofstream(dir_ / "huge.plist")
        << "<plist><dict><key>maxParticles</key><integer>40</integer>"
           "<key>particleLifespan</key><real>5</real><key>emissionRate</key><real>1000</real>"
           "<key>speed</key><real>0</real>"
           "<key>startParticleSize</key><real>40000</real>"
           "<key>finishParticleSize</key><real>1e9</real>"
           "<key>startColorAlpha</key><real>1</real><key>finishColorAlpha</key><real>1</real>"
           "<key>textureFileName</key><string>white.png</string></dict></plist>";
    std::ofstream(dir_ / "small.plist") << particleFile(false);
    engine::particles::install();
    auto* huge = engine::ParticleNode::create("huge.plist");
    ASSERT_NE(huge->emitter(), nullptr);
    huge->setPosition(kCentre);
    scene_->addChild(huge);
    // Five steps of half a second make 2.5 seconds, within the first particles' life of 5, so
    // their size is still growing towards 1e9 from frame to frame.
    for (int i = 0; i < 5; ++i) {
        huge->update(0.5f);
        EXPECT_EQ(litPixels(), kWidth * kHeight) << "a particle of the largest size covers all";
    }
    // Removed first, or its particles would fill the frame in which the scaled node must draw
    // nothing.
    huge->removeFromParent();
    auto* scaled = engine::ParticleNode::create("small.plist");
    scaled->setPosition(kCentre);
    // The 12 point particle becomes 1.2e8 points wide through its node. Unlike an oversized
    // particle, which is still drawn, such a quad is skipped.
    scaled->setScale(1.0e7f);
    scene_->addChild(scaled);
    scaled->update(0.1f);
    // Shows that a particle does exist, so the empty frame is the drawing's doing and not a lack
    // of particles.
    ASSERT_EQ(scaled->emitter()->particles().size(), 1u);
    EXPECT_EQ(litPixels(), 0) << "a quad past the renderer's range is left out";
}

// --- picture decoding and release -----------------------------------------------------------

class Pictures : public Render {
  protected:
    void SetUp() override {
        Render::SetUp();
        engine::Assets::instance().setDecodeOnUse(true);
    }
    void TearDown() override {
        engine::Assets::instance().setDecodeOnUse(false);
        Render::TearDown();
    }
    // The drawer behind the offscreen frames, so its counters reflect what at() and fadeTo() draw.
    static engine::sdl::SceneRenderer& drawer() {
        return *engine::sdl::offscreenRenderer(kWidth, kHeight);
    }
    // Runs a whole fade to `next`, drawing every frame; the decodes seen during it. The fade
    // starts once the new scene's pictures are in; until then the old scene is drawn.
    static std::size_t fadeTo(engine::Scene* next) {
        auto& screens = ScreenManager::instance();
        // Taken before the scene is replaced, so decodes during the wait ahead of the fade count
        // as well.
        const std::size_t before = engine::Assets::instance().pictureDecodes();
        screens.replaceScene(next, engine::Transition::fade(0.5f));
        // A limit in real time, because the number of frames the wait takes is not fixed. If it
        // passes, the checks after the loop fail instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Both conditions are needed: before the switch begins inTransition() is still false, and
        // testing it alone would end the loop at once.
        while ((screens.runningScene() != next || screens.inTransition()) &&
               std::chrono::steady_clock::now() < deadline) {
            screens.stepFrame(1.0 / 30.0);
            // Each frame is really drawn, as a decode set off by drawing would otherwise go
            // unnoticed.
            engine::sdl::renderOffscreenFrame();
        }
        EXPECT_EQ(screens.runningScene(), next);
        EXPECT_FALSE(screens.inTransition());
        return engine::Assets::instance().pictureDecodes() - before;
    }
};

TEST_F(Pictures, DecodedWhenTheSceneIsBuiltNotDuringItsTransition) {
    scene_->addChild(sprite("red.png"));
    EXPECT_TRUE(near(at(kCentre), kRed));
    // Read after red.png has been drawn, so that only the new scene's three pictures can raise the
    // count.
    const std::size_t before = engine::Assets::instance().pictureDecodes();
    engine::Scene* next = engine::Scene::create();
    next->addChild(sprite("blue.png"));
    next->addChild(
        engine::ButtonMenu::create(engine::ImageButton::create("green.png", "white.png", [] {})));
    EXPECT_EQ(engine::Assets::instance().pictureDecodes(), before + 3)
        << "every picture of the new scene, the pressed button's too, is decoded as it is made";
    EXPECT_EQ(fadeTo(next), 0u) << "no frame of the fade decodes";
    EXPECT_TRUE(near(at(kCentre), kBlue));
}

TEST_F(Pictures, PicturesOfAGoneSceneAreReleasedAndSharedOnesKept) {
    engine::sdl::SceneRenderer& textures = drawer();
    scene_->addChild(sprite("red.png"));
    scene_->addChild(sprite("white.png", {4.0f, 4.0f}));
    // lock() gives a shared owner of the node, which keeps it, and with it the use of split.png,
    // alive although it has no parent.
    std::shared_ptr<engine::Node> kept =
        sprite("split.png")->weak_from_this().lock();  // alive outside any scene
    EXPECT_TRUE(near(at(kCentre), kRed));
    engine::Assets::instance().finishDecoding();
    EXPECT_EQ(textures.cachedPictureCount(), 3u)
        << "textures are made for every decoded picture, drawn or not";

    engine::Scene* next = engine::Scene::create();
    next->addChild(sprite("white.png"));
    EXPECT_EQ(fadeTo(next), 0u);
    // Called for the frame it draws; the colour is not used. Textures are counted only after a
    // frame has followed the change of scene.
    at(kCentre);
    EXPECT_EQ(textures.cachedPictureCount(), 2u) << "red.png went with the old scene";
    EXPECT_EQ(engine::Assets::instance().decodedPictureCount(), 2u)
        << "white.png for the new scene, split.png for the node still held";
    EXPECT_EQ(engine::Assets::instance().usesOf("red.png"), 0u);
    // Drops the last user of split.png. With an empty scene coming next, white.png loses its user
    // as well, and both counts must reach 0.
    kept.reset();
    engine::Scene* last = engine::Scene::create();
    EXPECT_EQ(fadeTo(last), 0u);
    at(kCentre);
    EXPECT_EQ(engine::Assets::instance().decodedPictureCount(), 0u);
    EXPECT_EQ(textures.cachedPictureCount(), 0u);
}

// 1024 x 1100, 4.4 MB of pixels (more than one frame's upload): green on top, blue below.
constexpr int kBigWidth = 1024;
constexpr int kBigHeight = 1100;
// The ASSERT returns from this function only, so after a failed save the calling test continues
// without the file.
void writeBigPicture(const fs::path& path) {
    engine::sdl::SurfacePtr big(
        SDL_CreateRGBSurfaceWithFormat(0, kBigWidth, kBigHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    const SDL_Rect top{0, 0, kBigWidth, kBigHeight / 2};
    const SDL_Rect bottom{0, kBigHeight / 2, kBigWidth, kBigHeight / 2};
    SDL_FillRect(big.get(), &top, SDL_MapRGBA(big->format, 0, 255, 0, 255));
    SDL_FillRect(big.get(), &bottom, SDL_MapRGBA(big->format, 0, 0, 255, 255));
    ASSERT_EQ(IMG_SavePNG(big.get(), path.c_str()), 0);
}

// Decoded while the view is a window's size: on the small test view the picture would be
// reduced to what that view can show, well within one frame's upload.
Sprite* viewFilling(const std::string& picture) {
    auto& screens = ScreenManager::instance();
    screens.setView(std::make_unique<engine::FixedSizeView>(SizeF{1024, 768}, "window"));
    Sprite* s = Sprite::create(picture);
    screens.setView(std::make_unique<engine::FixedSizeView>(SizeF{kWidth, kHeight}, "render test"));
    s->setPosition(kCentre);
    s->setScale(static_cast<float>(kWidth) / kBigWidth, static_cast<float>(kHeight) / kBigHeight);
    return s;
}

TEST_F(Pictures, AnUploadLargerThanItsBudgetGoesOnOverTheNextCalls) {
    using Budget = engine::sdl::SceneRenderer::UploadBudget;
    constexpr std::size_t kFrame = engine::sdl::PngDecoder::kUploadBytesPerFrame;
    constexpr std::size_t kBytes = std::size_t{kBigWidth} * 4u * kBigHeight;
    static_assert(kBytes > kFrame, "the picture must not fit one frame");
    writeBigPicture(dir_ / "big.png");
    drawer();  // the live renderer the upload goes to
    Sprite* big = viewFilling("big.png");
    const std::shared_ptr<engine::PicturePixels> pixels =
        engine::Assets::instance().pixels("big.png");
    ASSERT_NE(pixels, nullptr);

    Budget spent{kFrame};
    // With a single byte gone the whole texture no longer fits the budget. The call must refuse
    // and leave the budget as it was.
    spent.spend(1);  // something else went in first this frame
    EXPECT_FALSE(engine::sdl::SceneRenderer::uploadDecoded("big.png", pixels, spent));
    EXPECT_EQ(spent.left, kFrame - 1) << "not made: its texture alone is more than is left";

    // Made in a call of its own (a new texture costs its size), then filled a budget at a time.
    int calls = 0;
    bool whole = false;
    // Twenty calls are the limit, so an upload that never finishes fails the count below rather
    // than looping for ever.
    while (!whole && calls < 20) {
        Budget budget{kFrame};
        whole = engine::sdl::SceneRenderer::uploadDecoded("big.png", pixels, budget);
        ++calls;
        if (!whole) {
            // Less than one row, 1024 * 4 = 4096 bytes, may be left over: the upload goes row by
            // row and stops when the next row does not fit.
            EXPECT_LT(budget.left, kBigWidth * 4u) << "call " << calls << " used its budget";
        }
    }
    // One call makes the texture and the rest fill it, rounded up. The picture has 1024 * 4 * 1100
    // = 4,505,600 bytes; a budget of 2,000,000, say, would need 3 calls to fill it and 4 in all.
    EXPECT_EQ(calls, 1 + static_cast<int>((kBytes + kFrame - 1) / kFrame));
    scene_->addChild(big);
    EXPECT_TRUE(near(at(kCentre.x, kHeight - 4.0f), kGreen)) << "its first rows";
    EXPECT_TRUE(near(at(kCentre.x, 4.0f), kBlue)) << "its last rows";
}

// A texture whose picture is let go is filled again by the next picture of its size and format
// (SDL clears every texture it makes, which costs as much as filling it).
TEST_F(Pictures, ATextureLetGoIsFilledByTheNextPictureOfItsSize) {
    engine::sdl::SceneRenderer& textures = drawer();
    scene_->addChild(sprite("red.png"));
    EXPECT_TRUE(near(at(kCentre), kRed));
    engine::Scene* blue = engine::Scene::create();
    blue->addChild(sprite("blue.png"));
    // Both pictures are in use until the fade ends, so blue.png needs a texture of its own and
    // red.png's becomes spare only afterwards.
    EXPECT_EQ(fadeTo(blue), 0u);
    at(kCentre);
    EXPECT_EQ(textures.spareTextureCount(), 1u) << "red.png's, kept";

    writeBigPicture(dir_ / "big.png");
    engine::Scene* next = engine::Scene::create();
    next->addChild(viewFilling("big.png"));
    engine::Assets::instance().finishDecoding();
    EXPECT_EQ(textures.spareTextureCount(), 1u) << "a picture of another size makes its own";
    next->addChild(sprite("green.png"));
    engine::Assets::instance().finishDecoding();
    EXPECT_EQ(textures.spareTextureCount(), 0u) << "green.png fills red.png's texture";
    EXPECT_EQ(fadeTo(next), 0u);
    // The centre and a point near each corner are read, so remains of red.png anywhere in the
    // reused texture would show.
    for (const Vec2 d : {Vec2{0, 0}, Vec2{-6, -6}, Vec2{6, 6}, Vec2{-6, 6}, Vec2{6, -6}}) {
        EXPECT_TRUE(near(at(kCentre.x + d.x, kCentre.y + d.y), kGreen))
            << "the new picture's pixels at " << d.x << ", " << d.y;
    }

    // Spare textures must go along with those in use.
    textures.clearTextures();
    EXPECT_EQ(textures.spareTextureCount(), 0u);
}

// The new scene's pictures decode and go into textures over the frames before the switch, the
// old scene drawn meanwhile.
TEST_F(Pictures, ASwitchWaitsDrawingTheOldSceneWhileTheNewPicturesGoIn) {
    writeBigPicture(dir_ / "big.png");
    scene_->addChild(backdrop({255, 0, 0}));
    EXPECT_TRUE(near(at(kCentre), kRed));

    auto& screens = ScreenManager::instance();
    engine::Scene* next = engine::Scene::create();
    next->addChild(viewFilling("big.png"));
    screens.replaceScene(next);
    int waited = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // The step comes before the check and the drawing: once it has switched scenes the loop
        // ends, so the red check sees only frames of the old scene.
        screens.stepFrame(1.0 / 60.0);
        if (screens.runningScene() == next || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        ++waited;
        EXPECT_TRUE(near(at(kCentre), kRed)) << "the old scene is drawn while the switch waits";
    }
    ASSERT_EQ(screens.runningScene(), next);
    EXPECT_GE(waited, 1) << "more than one frame's upload takes two frames at least";
    EXPECT_TRUE(near(at(kCentre.x, kHeight - 4.0f), kGreen)) << "its first rows";
    EXPECT_TRUE(near(at(kCentre.x, 4.0f), kBlue)) << "its last rows";
}

// A picture with no transparent pixel, drawn upright at full strength, is copied without
// blending: the same pixels as a blended copy of it, wherever and at whatever size it lands.
TEST_F(Pictures, OpaquePicturesAreCopiedToThePixelsABlendedCopyGives) {
    // 16 * x reaches 240 and 255 - 13 * y falls to 60, so neither wraps in a byte. Neighbouring
    // pixels differ, which makes a copy shifted by one pixel visible.
    auto pattern = [](int x, int y) {
        return SDL_Color{static_cast<Uint8>(16 * x), static_cast<Uint8>(255 - 13 * y),
                         static_cast<Uint8>((x * y * 7) % 256), 255};
    };
    writePicture(dir_ / "photo.png", pattern);
    writePicture(dir_ / "holed.png", [&](int x, int y) {
        SDL_Color c = pattern(x, y);
        // A single transparent pixel is enough to keep a picture from being copied without
        // blending.
        c.a = x == 3 && y == 3 ? 0 : 255;
        return c;
    });
    {
        // A format with no alpha channel at all: the other way for a picture to be opaque.
        engine::sdl::SurfacePtr rgb(
            SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 24, SDL_PIXELFORMAT_RGB24));
        SDL_FillRect(rgb.get(), nullptr, SDL_MapRGB(rgb->format, 200, 100, 50));
        ASSERT_EQ(IMG_SavePNG(rgb.get(), (dir_ / "rgb.png").c_str()), 0);
    }
    struct Placement {
        Vec2 at;
        Vec2 scale;
    };
    // These cover whole and fractional positions, enlarging, shrinking and clipping at the edge.
    // Some overlap, so the comparison below has to draw them in the same order.
    const Placement placements[] = {
        {{12.0f, 10.0f}, {1.0f, 1.0f}}, {{20.5f, 30.25f}, {1.0f, 1.0f}},
        {{32.0f, 24.0f}, {2.5f, 1.7f}}, {{50.0f, 12.0f}, {0.7f, 0.6f}},
        {{60.0f, 42.0f}, {1.3f, 0.8f}},  // partly off the view
    };
    for (const Placement& p : placements) {
        Sprite* s = sprite("photo.png", p.at);
        s->setScale(p.scale.x, p.scale.y);
        scene_->addChild(s);
    }
    // Far outside the view, these two count as pictures but leave no pixel in the frame to be
    // compared.
    scene_->addChild(sprite("holed.png", {-100.0f, -100.0f}));
    scene_->addChild(sprite("rgb.png", {-100.0f, -100.0f}));
    at(kCentre);
    EXPECT_EQ(drawer().opaquePictureCount(), 2u) << "photo.png and rgb.png; holed.png blends";
    SDL_Surface* out = engine::sdl::offscreenSurface();
    ASSERT_NE(out, nullptr);
    // Copied out now, because the comparison below draws onto the same surface and overwrites it.
    const std::vector<Uint8> ours(static_cast<Uint8*>(out->pixels),
                                  static_cast<Uint8*>(out->pixels) + out->pitch * out->h);

    // The same copies, blended, straight through SDL onto the same target.
    SDL_Renderer* r = drawer().renderer();
    engine::sdl::SurfacePtr loaded(IMG_Load((dir_ / "photo.png").c_str()));
    engine::sdl::SurfacePtr argb(
        SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    engine::sdl::TexturePtr texture(SDL_CreateTextureFromSurface(r, argb.get()));
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const Placement& p : placements) {
        const float w = 16.0f * p.scale.x;
        const float h = 16.0f * p.scale.y;
        // SDL places a rectangle by its top-left corner with y downwards. The first placement, at
        // (12, 10) with scale 1, becomes x = 12 - 8 = 4 and y = 48 - 10 - 8 = 30.
        const SDL_FRect dst{p.at.x - w / 2.0f, kHeight - p.at.y - h / 2.0f, w, h};
        SDL_RenderCopyF(r, texture.get(), nullptr, &dst);
    }
    // SDL may queue drawing commands; they must have run before the surface's bytes are read
    // directly.
    SDL_RenderFlush(r);
    const std::vector<Uint8> blended(static_cast<Uint8*>(out->pixels),
                                     static_cast<Uint8*>(out->pixels) + out->pitch * out->h);
    EXPECT_TRUE(ours == blended) << "pixel for pixel";
    EXPECT_NE(std::count(ours.begin(), ours.end(), Uint8{0}), static_cast<long>(ours.size()));
}

TEST_F(Pictures, SwappedPicturesCountTheirUsers) {
    Sprite* s = sprite("red.png");
    scene_->addChild(s);
    auto& assets = engine::Assets::instance();
    EXPECT_EQ(assets.usesOf("red.png"), 1u);
    s->setPicture("blue.png");
    // Setting the picture it already has must not count the sprite as a second user.
    s->setPicture("blue.png");
    EXPECT_EQ(assets.usesOf("red.png"), 0u);
    EXPECT_EQ(assets.usesOf("blue.png"), 1u);
    EXPECT_TRUE(near(at(kCentre), kBlue));
    // Swapping back within a scene decodes nothing again: pixels go only with a scene.
    const std::size_t decodes = assets.pictureDecodes();
    // red.png has had no user since the swap, yet its pixels are still there, so the decode count
    // must not move.
    s->setPicture("red.png");
    EXPECT_TRUE(near(at(kCentre), kRed));
    EXPECT_EQ(assets.pictureDecodes(), decodes);
    s->removeFromParent();
    ScreenManager::instance().stepFrame(0.0);
    EXPECT_EQ(assets.usesOf("red.png"), 0u);
}

TEST_F(Pictures, DamagedPicturesGiveOneLineOfOursAndNothingFromTheLibrary) {
    // A text chunk with a wrong checksum before the end: libpng warns about it and draws on.
    std::ifstream in(dir_ / "red.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is given because the text contains zero bytes, where a plain literal would end.
    // The 22 bytes are 4 of length (10), 4 of type, 10 of data and 4 of checksum.
    const std::string chunk = std::string("\0\0\0\x0atEXtComment\0hi\0\0\0\0", 22);
    std::ofstream(dir_ / "warned.png", std::ios::binary)
        << bytes.substr(0, 33) + chunk + bytes.substr(33);
    // A huge but real picture: refused from its header, never decoded.
    {
        // Just 8200 pixels in a single row, about 32 KB, so it is the width that is refused and
        // not the amount of data.
        engine::sdl::SurfacePtr wide(
            SDL_CreateRGBSurfaceWithFormat(0, 8200, 1, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_FillRect(wide.get(), nullptr, SDL_MapRGBA(wide->format, 255, 255, 255, 255));
        ASSERT_EQ(IMG_SavePNG(wide.get(), (dir_ / "wide.png").c_str()), 0);
    }
    // Creation is inside the captured stretch as well as drawing, since decoding on use decodes as
    // each sprite is made.
    const std::string printed = rendertest::stderrDuring([&] {
        scene_->addChild(sprite("warned.png", {16.0f, 24.0f}));
        scene_->addChild(sprite("corrupt.png", {48.0f, 24.0f}));
        Sprite* wide = sprite("wide.png");
        // If drawn, it would be 82 x 40 points of white above the other two sprites, so the checks
        // at all three points would fail.
        wide->setScale(0.01f, 40.0f);
        scene_->addChild(wide);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(near(at(16.0f, 24.0f), kRed)) << "drawn as decoded";
            EXPECT_TRUE(near(at(48.0f, 24.0f), kBlack));
            EXPECT_TRUE(near(at(kCentre), kBlack)) << "the huge picture draws nothing";
        }
    });
    EXPECT_EQ(printed, "") << "the picture library printed on its own";
    for (const char* name : {"warned.png", "corrupt.png", "wide.png"}) {
        EXPECT_EQ(log_.mentioning(name), 1) << name;
    }
    EXPECT_EQ(log_.mentioning("too large"), 1);
}

}  // namespace
