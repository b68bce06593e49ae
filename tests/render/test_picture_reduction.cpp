// Pictures far larger than the screen are reduced once as they are decoded, drawn over the box of
// their own size; the pack's never are. A picture that fails to decode is decoded and named once
// a run, and a damaged one drawn as decoded is named once however often it is decoded again.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/copy_clip.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/offscreen.h"
#include "engine/sdl/picture_decoder.h"
#include "engine/sdl/picture_reduction.h"
#include "engine/sdl/scene_renderer.h"
#include "tests/engine/temp_files.h"
#include "tests/support/case_names.h"

namespace engine::sdl {
// Checks the path of a picture from its stored size to drawn pixels, starting with plain functions
// and ending with whole frames. Tables of cases drive the size rule and the cutting of huge
// copies, while the box filter runs on small surfaces built by hand and read back as 0xAARRGGBB.
// The later tests share a fixture that resets the engine's singletons, points the asset table at a
// temporary folder and starts an empty scene on a 64 x 48 view. They then write PNG files, put
// sprites of them in the running scene, and look at the decoded surface, the offscreen frame, the
// decode counter and the captured log lines.
void PrintTo(const PixelSize& s, std::ostream* os) {
    *os << s.width << " x " << s.height;
}
}  // namespace engine::sdl

namespace {

namespace fs = std::filesystem;
using engine::SizeF;
using engine::sdl::PixelSize;

// --- the size kept --------------------------------------------------------------------------

struct SizeCase {
    // Printed as the case's name; says which side of the rule the numbers are on.
    const char* label;
    PixelSize picture;
    SizeF screen;
    // The expected result, equal to `picture` where no reduction is due.
    PixelSize kept;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.label;
}

class KeptSize : public testing::TestWithParam<SizeCase> {};

// Goes through both steps: the screen gives a limit, and the limit gives the size, so a wrong
// factor in either shows here.
TEST_P(KeptSize, IsAtMostTwiceTheScreenWithItsAspect) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(engine::sdl::reducedPictureSize(c.picture, engine::sdl::pictureSizeLimit(c.screen)),
              c.kept);
}

// One scale serves both sides, set by the tighter one, and fractions are dropped. For 3000 x 1000
// on 1024 x 768 the limit is 2048 x 1536; 2048 / 3000 is the smaller ratio, and 1000 times it is
// 682.7, kept as 682. In the same way 2049 x 10 gives 9.995 and so 9 rows. A side that would fall
// to 0 stays at 1, and an empty screen sets no limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptSize,
    testing::Values(SizeCase{"the pack's wheel", {280, 280}, {1024, 768}, {280, 280}},
                    SizeCase{"twice the screen exactly", {2048, 1536}, {1024, 768}, {2048, 1536}},
                    SizeCase{"8192 square", {8192, 8192}, {1024, 768}, {1536, 1536}},
                    SizeCase{"8192 square on a small screen", {8192, 8192}, {512, 384}, {768, 768}},
                    SizeCase{
                        "wider than the screen allows", {3000, 1000}, {1024, 768}, {2048, 682}},
                    SizeCase{"taller than the screen allows", {100, 3000}, {1024, 768}, {51, 1536}},
                    SizeCase{"one pixel past", {2049, 10}, {1024, 768}, {2048, 9}},
                    SizeCase{"a thread keeps a pixel", {8192, 1}, {800, 600}, {1600, 1}},
                    SizeCase{"no screen", {8192, 8192}, {0, 0}, {8192, 8192}}),
    test_support::PrintedName());

TEST(PictureReduction, ThePacksPicturesAreNeverReducedAtTheUsualSizes) {
    std::size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(HO_ASSET_DIR)) {
        if (entry.path().extension() != ".png") {
            continue;
        }
        // Counted so that an empty or wrong folder cannot pass by never entering the loop; the
        // check is after it.
        ++pictures;
        SizeF size;
        ASSERT_TRUE(engine::readPngSize(entry.path().string(), size)) << entry.path();
        const PixelSize own{static_cast<int>(size.width), static_cast<int>(size.height)};
        // The 800 x 600 screen is the strictest of the four in both directions: its limit is 1600
        // x 1200, and a picture within that fits the others too.
        for (const SizeF screen :
             {SizeF{800, 600}, SizeF{1024, 768}, SizeF{1280, 720}, SizeF{2048, 1536}}) {
            EXPECT_EQ(engine::sdl::reducedPictureSize(own, engine::sdl::pictureSizeLimit(screen)),
                      own)
                << entry.path().filename() << " at " << screen.width << " x " << screen.height;
        }
    }
    EXPECT_GT(pictures, 50u);
}

// --- the box filter -------------------------------------------------------------------------

engine::sdl::SurfacePtr bgra(int w, int h, const std::vector<std::uint32_t>& argb) {
    // BGRA32 names the order of the bytes in memory, whatever the machine's byte order, which is
    // what lets the bytes below be written one by one.
    engine::sdl::SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_BGRA32));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // An empty `argb` gives a transparent black surface, used as the target of a
            // reduction; otherwise it must hold w * h values, row by row.
            const std::uint32_t v = argb.empty() ? 0 : argb[static_cast<std::size_t>(y * w + x)];
            // Rows are stepped by the pitch, which may be larger than 4 * w.
            auto* p = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + 4 * x;
            p[0] = static_cast<std::uint8_t>(v);        // blue
            p[1] = static_cast<std::uint8_t>(v >> 8);   // green
            p[2] = static_cast<std::uint8_t>(v >> 16);  // red
            p[3] = static_cast<std::uint8_t>(v >> 24);  // alpha
        }
    }
    return s;
}

// The reverse of bgra(): puts the four bytes back into 0xAARRGGBB. It holds only for surfaces in
// that byte order.
std::uint32_t argbAt(const SDL_Surface& s, int x, int y) {
    const auto* p = static_cast<const std::uint8_t*>(s.pixels) + y * s.pitch + 4 * x;
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

TEST(BoxReduce, WeighsColoursByOpacityAndKeepsOpaqueBoxesOpaque) {
    // Two 2 x 2 boxes side by side: white beside transparent black, and four opaque greys.
    const engine::sdl::SurfacePtr source = bgra(4, 2,
                                                {0xFFFFFFFF, 0x00000000, 0xFF000000, 0xFFFFFFFF,
                                                 0xFFFFFFFF, 0x00000000, 0xFF646464, 0xFF656565});
    const engine::sdl::SurfacePtr out = bgra(2, 1, {});
    engine::sdl::boxReduce(*source, *out);
    // Two of the four pixels are opaque, so the mean alpha is 510 / 4 = 127.5, rounded up to 0x80.
    // The clear pixels have no weight in the colour, which stays 0xFF; a plain mean would have
    // darkened it to about half.
    EXPECT_EQ(argbAt(*out, 0, 0), 0x80FFFFFFu) << "white at half strength, not grey";
    // The greys are 0, 255, 100 and 101: 456 / 4 = 114, which is 0x72. Alpha must come out as
    // exactly 0xFF, or an opaque picture would count as a blended one.
    EXPECT_EQ(argbAt(*out, 1, 0), 0xFF727272u) << "the mean grey, fully opaque";
}

TEST(BoxReduce, UnevenBoxesCoverEveryPixelOnce) {
    // 5 x 3 into 2 x 2: boxes of 2 or 3 columns and 1 or 2 rows; each output pixel shows the
    // one colour of its own box.
    std::vector<std::uint32_t> argb(15);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Blue or green tells the column box and added red the row box, so a pixel taken into
            // the wrong box would mix two colours. The splits are at 5 / 2 = 2 and 3 / 2 = 1,
            // rounded down.
            argb[static_cast<std::size_t>(y * 5 + x)] =
                0xFF000000u | (x < 2 ? 0x0000FFu : 0x00FF00u) | (y < 1 ? 0xFF0000u : 0u);
        }
    }
    const engine::sdl::SurfacePtr source = bgra(5, 3, argb);
    const engine::sdl::SurfacePtr out = bgra(2, 2, {});
    engine::sdl::boxReduce(*source, *out);
    EXPECT_EQ(argbAt(*out, 0, 0), 0xFFFF00FFu);
    EXPECT_EQ(argbAt(*out, 1, 0), 0xFFFFFF00u);
    EXPECT_EQ(argbAt(*out, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(argbAt(*out, 1, 1), 0xFF00FF00u);
}

// --- huge copies cut to the output ---------------------------------------------------------

struct ClipCase {
    const char* label;
    SDL_Rect src;
    SDL_FRect dst;
    // SDL_RendererFlip bits, 0 for none.
    int flip;
    // What clipLargeCopy() returns: false when nothing of the copy reaches the output. The two
    // rectangles after it are then not compared.
    bool shown;
    SDL_Rect keptSrc;
    SDL_FRect keptDst;
};
void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.label;
}

class CutCopy : public testing::TestWithParam<ClipCase> {};

// On a 100 x 100 output; 100 source pixels over 3000 output pixels are 30 each.
TEST_P(CutCopy, KeepsTheSourcePixelsThatReachTheOutput) {
    const ClipCase& c = GetParam();
    // Copies, because clipLargeCopy() changes both rectangles in place and the parameter is const.
    SDL_Rect src = c.src;
    SDL_FRect dst = c.dst;
    ASSERT_EQ(engine::sdl::clipLargeCopy(src, dst, c.flip, {0, 0, 100, 100}), c.shown);
    if (!c.shown) {
        return;
    }
    EXPECT_EQ(src.x, c.keptSrc.x);
    EXPECT_EQ(src.y, c.keptSrc.y);
    EXPECT_EQ(src.w, c.keptSrc.w);
    EXPECT_EQ(src.h, c.keptSrc.h);
    EXPECT_FLOAT_EQ(dst.x, c.keptDst.x);
    EXPECT_FLOAT_EQ(dst.y, c.keptDst.y);
    EXPECT_FLOAT_EQ(dst.w, c.keptDst.w);
    EXPECT_FLOAT_EQ(dst.h, c.keptDst.h);
}

// The kept target is where the kept source pixels already lay, so the cut moves nothing: from
// -1000, 32 pixels of 30 give -40, and 6 of them give 180. Mirrored, columns 32 to 38 are counted
// from the other side, 100 - 38 = 62, with the same target. The extra pixel on each side stops at
// the edge of the source rectangle: at the far corner 97 to 100 leaves 3, not 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutCopy,
    testing::Values(
        // Source pixels 33.3 to 36.7 reach it: 32 to 38 are kept, one more each side.
        ClipCase{"centred",
                 {0, 0, 100, 100},
                 {-1000, -1000, 3000, 3000},
                 0,
                 true,
                 {32, 32, 6, 6},
                 {-40, -40, 180, 180}},
        ClipCase{"mirrored across",
                 {0, 0, 100, 100},
                 {-1000, -1000, 3000, 3000},
                 SDL_FLIP_HORIZONTAL,
                 true,
                 {62, 32, 6, 6},
                 {-40, -40, 180, 180}},
        ClipCase{"a part of the texture",
                 {10, 20, 50, 50},
                 {-20, -500, 1500, 1500},
                 0,
                 true,
                 {10, 35, 5, 6},
                 {-20, -50, 150, 180}},
        ClipCase{"at its far corner",
                 {0, 0, 100, 100},
                 {-2950, -2950, 3000, 3000},
                 0,
                 true,
                 {97, 97, 3, 3},
                 {-40, -40, 90, 90}},
        ClipCase{"beside the output", {0, 0, 100, 100}, {150, 0, 3000, 3000}, 0, false, {}, {}},
        // No more than twice the output: left to the renderer.
        ClipCase{"not that large",
                 {0, 0, 16, 16},
                 {-50, -50, 200, 200},
                 0,
                 true,
                 {0, 0, 16, 16},
                 {-50, -50, 200, 200}}),
    test_support::PrintedName());

// --- decoded and drawn ----------------------------------------------------------------------

constexpr int kWidth = 64;
// Small, so that modest pictures pass the limit of twice the view, 128 x 96.
constexpr int kHeight = 48;

// Keeps the text of each log message so that a test can count how often a picture was named.
class Lines : public engine::LogSink {
  public:
    void write(engine::LogPriority, std::string_view, std::string_view text) override {
        lines.emplace_back(text);
    }
    // Counts lines, not mentions. The name must stand in double quotes, so a longer file name that
    // ends the same way does not match.
    int naming(const std::string& name) const {
        int n = 0;
        for (const std::string& line : lines) {
            n += line.find('"' + name + '"') != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // Not emptied during a test, so the counts add up from its start.
    std::vector<std::string> lines;
};

// Writes a picture of `w` x `h`; `paint` gives each pixel as 0xAARRGGBB (row 0 is the top).
void writePicture(const fs::path& path, int w, int h,
                  const std::function<std::uint32_t(int x, int y)>& paint) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            argb[static_cast<std::size_t>(y * w + x)] = paint(x, y);
        }
    }
    const engine::sdl::SurfacePtr s = bgra(w, h, argb);
    // A failed assertion leaves only this function; the calling test goes on without its file.
    ASSERT_EQ(IMG_SavePNG(s.get(), path.c_str()), 0) << IMG_GetError();
}

class DecodedPictures : public ::testing::Test {
  protected:
    // Once after the last test of the fixture, so the backend is not shut down between tests.
    static void TearDownTestSuite() { engine::sdl::shutdown(); }
    void SetUp() override {
        // Comes first, so that the root, view and scene set below are not lost to it.
        engine::Runtime::instance().reset();
        engine::setLogSink(&log);
        ASSERT_TRUE(engine::sdl::initOffscreen());
        engine::Assets::instance().setRoot(folder.path().string());
        engine::Assets::instance().setDecodeOnUse(true);
        engine::sdl::dropOffscreenTextures();
        engine::ScreenManager::instance().setView(
            std::make_unique<engine::FixedSizeView>(SizeF{kWidth, kHeight}, "reduction test"));
        // The tests add their sprites to runningScene(), so there must be one before they start.
        engine::ScreenManager::instance().runFirstScene(engine::Scene::create());
    }
    void TearDown() override { engine::Runtime::instance().reset(); }

    // Shows a new scene holding a sprite of each picture (drawn once, as a window would).
    static void showSceneOf(const std::vector<std::string>& pictures) {
        auto& screens = engine::ScreenManager::instance();
        engine::Scene* next = engine::Scene::create();
        for (const std::string& name : pictures) {
            engine::Sprite* sprite = engine::Sprite::create(name);
            sprite->setPosition({kWidth / 2.0f, kHeight / 2.0f});
            next->addChild(sprite);
        }
        // Only asks for the switch; the loop below steps frames until it has happened.
        screens.replaceScene(next);
        // The switch waits for the new scene's pictures, which decode on the decoding worker.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Measured in real time, not frames: the steps pass quickly while another thread decodes.
        // The deadline turns a switch that never comes into a failure instead of a hang.
        while (screens.runningScene() != next && std::chrono::steady_clock::now() < deadline) {
            screens.stepFrame(1.0 / 60.0);
        }
        ASSERT_EQ(screens.runningScene(), next);
        screens.stepFrame(1.0 / 60.0);  // the old scene and its pictures go
        engine::sdl::renderOffscreenFrame();
    }
    static std::uint32_t drawnAt(int x, int y) {  // engine point, origin bottom-left
        // Draws a new frame on each call, so it shows the scene as it is now.
        SDL_Surface* frame = engine::sdl::renderOffscreenFrame();
        EXPECT_NE(frame, nullptr);
        if (frame == nullptr) {
            return 0;
        }
        // Rows in the surface run from the top, so point y = 0 is row 47. The copy by memcpy
        // avoids reading the bytes through a pointer of another type, and the mask below drops the
        // alpha byte, leaving 0xRRGGBB.
        std::uint32_t v = 0;
        std::memcpy(&v,
                    static_cast<const std::uint8_t*>(frame->pixels) +
                        (kHeight - 1 - y) * frame->pitch + 4 * x,
                    4);
        return v & 0xFFFFFFu;
    }
    // Null when the table's pixels for `name` are not a SurfacePixels. The pointer owns nothing,
    // and surface() has been called once before a test reads opaque().
    static engine::sdl::SurfacePixels* decoded(const std::string& name) {
        auto* pixels = dynamic_cast<engine::sdl::SurfacePixels*>(
            engine::Assets::instance().pixels(name).get());
        if (pixels != nullptr) {
            pixels->surface();
        }
        return pixels;
    }

    filetest::TempFolder folder;
    Lines log;
};

TEST_F(DecodedPictures, ALargePictureIsReducedAndDrawnOverItsWholeBox) {
    // 300 x 200: red on the left, blue on the right; a copy with one transparent pixel.
    auto halves = [](int x, int) { return x < 150 ? 0xFFFF0000u : 0xFF0000FFu; };
    writePicture(folder / "large.png", 300, 200, halves);
    writePicture(folder / "holed.png", 300, 200,
                 [&](int x, int y) { return x == 7 && y == 7 ? 0u : halves(x, y); });
    engine::Sprite* large = engine::Sprite::create("large.png");
    large->setPosition({32.0f, 24.0f});
    // Centred on (32, 24), this spans 2 to 62 across and 4 to 44 up, the edges the samples below
    // rely on.
    large->setScale(0.2f);  // 60 x 40 on the 64 x 48 view
    engine::Sprite* holed = engine::Sprite::create("holed.png");
    // Only its decoded pixels matter; visible, it would cover the picture that is sampled.
    holed->setVisible(false);
    engine::ScreenManager::instance().runningScene()->addChild(large);
    engine::ScreenManager::instance().runningScene()->addChild(holed);

    EXPECT_EQ(large->contentSize(), (SizeF{300, 200})) << "the node keeps the picture's size";
    EXPECT_EQ(large->boundingBox().width, 60.0f);
    engine::sdl::SurfacePixels* pixels = decoded("large.png");
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(pixels->surface(), nullptr);
    // 128 / 300 is a smaller ratio than 96 / 200, and 200 times it is 85.3, kept as 85.
    EXPECT_EQ((PixelSize{pixels->surface()->w, pixels->surface()->h}), (PixelSize{128, 85}))
        << "at most twice the view";
    EXPECT_TRUE(pixels->opaque());
    ASSERT_NE(decoded("holed.png"), nullptr);
    // The boxes are 2 or 3 pixels on a side, so one clear pixel is at least a ninth of its box,
    // too much for rounding to hide.
    EXPECT_FALSE(decoded("holed.png")->opaque()) << "a transparent pixel keeps it blended";

    // The quad's corners and halves: (2, 4) to (62, 44).
    EXPECT_EQ(drawnAt(3, 5), 0xFF0000u);
    EXPECT_EQ(drawnAt(3, 43), 0xFF0000u);
    // The colours meet at 2 + 150 * 0.2 = 32; two pixels to each side is beyond the reach of the
    // filter's blending.
    EXPECT_EQ(drawnAt(30, 24), 0xFF0000u);
    EXPECT_EQ(drawnAt(34, 24), 0x0000FFu);
    EXPECT_EQ(drawnAt(61, 5), 0x0000FFu);
    EXPECT_EQ(drawnAt(61, 43), 0x0000FFu);
    EXPECT_EQ(drawnAt(1, 24), 0u) << "nothing beyond its box";
    EXPECT_EQ(drawnAt(32, 2), 0u);
    // The message is evaluated only on failure, when there is a line, so front() is not called on
    // an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(DecodedPictures, APictureThatFailsIsDecodedAndNamedOnce) {
    // A header that claims 2000 x 2000 and nothing behind it: each try allocates all of that.
    filetest::Bytes lying = filetest::pngHeader(2000, 2000);
    // Filler that forms no valid chunk, so reading fails after the size is known.
    lying.insert(lying.end(), 64, 0x5a);
    filetest::writeBytes(folder / "lying.png", lying);
    showSceneOf({"lying.png"});
    // Taken after the first failure, so that any later try shows as a difference.
    const std::size_t decodes = engine::Assets::instance().pictureDecodes();
    EXPECT_EQ(log.naming("lying.png"), 1);
    for (int i = 0; i < 3; ++i) {
        // The empty scene lets go of the picture, so each round asks for it anew.
        showSceneOf({});
        showSceneOf({"lying.png"});
    }
    EXPECT_EQ(engine::Assets::instance().pictureDecodes(), decodes) << "not tried again";
    EXPECT_EQ(log.naming("lying.png"), 1);
    EXPECT_EQ(engine::Assets::instance().pictureSize("lying.png"), (SizeF{2000, 2000}))
        << "its box stays that of its header, as in the headless host";

    // Another folder (here the same one again): its files are tried afresh.
    engine::Assets::instance().setRoot(folder.path().string());
    showSceneOf({"lying.png"});
    // One line from before the root was set and one after it.
    EXPECT_EQ(log.naming("lying.png"), 2);
}

TEST_F(DecodedPictures, ADamagedPictureDrawnAsDecodedIsNamedOnce) {
    // A text chunk with a wrong checksum before the pixels: libpng warns and decodes on.
    writePicture(folder / "red.png", 16, 16, [](int, int) { return 0xFFFF0000u; });
    const std::string bytes = filetest::readText(folder / "red.png");
    // The length is given because the text holds zero bytes: 4 for the size, 4 for the type, 10 of
    // data ("Comment", a zero, "hi") and 4 of checksum make 22.
    const std::string chunk = std::string("\0\0\0\x0atEXtComment\0hi\0\0\0\0", 22);
    // The first 33 bytes are the signature (8) and the whole IHDR chunk (25), which must stay
    // first; the new chunk goes right behind it.
    filetest::writeText(folder / "warned.png", bytes.substr(0, 33) + chunk + bytes.substr(33));
    showSceneOf({"warned.png"});
    const std::size_t decodes = engine::Assets::instance().pictureDecodes();
    EXPECT_EQ(log.naming("warned.png"), 1);
    showSceneOf({});
    showSceneOf({"warned.png"});
    // Unlike a picture that failed, one that decoded with a warning is decoded again, yet it adds
    // no second line to the log.
    EXPECT_EQ(engine::Assets::instance().pictureDecodes(), decodes + 1)
        << "its pixels went with the scene and are decoded again";
    EXPECT_EQ(drawnAt(32, 24), 0xFF0000u);
    EXPECT_EQ(log.naming("warned.png"), 1);
}

// A picture drawn far larger than the view, upright (plainly and mirrored) or a quarter turned,
// shows what SDL's own copy of the whole of it shows.
TEST_F(DecodedPictures, AHugeCopyShowsWhatTheWholeCopyWould) {
    writePicture(folder / "pattern.png", 16, 16, [](int x, int y) {
        return 0xFF000000u | static_cast<std::uint32_t>(16 * x) << 16 |
               static_cast<std::uint32_t>(255 - 13 * y) << 8 |
               static_cast<std::uint32_t>((x * y * 7) % 256);
    });
    struct Placement {
        engine::Vec2 at;
        engine::Vec2 scale;
        float rotation;
    };
    // Each covers the 64 x 48 view many times over; the first is 640 x 480. Negative scales mirror
    // the picture, and the last two exchange its axes.
    for (const Placement& p : {Placement{{20.0f, 30.0f}, {40.0f, 30.0f}, 0.0f},
                               Placement{{50.0f, 10.0f}, {-25.0f, 20.0f}, 0.0f},
                               Placement{{-60.0f, 70.0f}, {19.5f, -33.3f}, 0.0f},
                               Placement{{20.0f, 30.0f}, {40.0f, 25.0f}, 90.0f},
                               Placement{{70.0f, -10.0f}, {-22.0f, 31.0f}, 270.0f}}) {
        engine::Scene* scene = engine::ScreenManager::instance().runningScene();
        engine::Sprite* huge = engine::Sprite::create("pattern.png");
        huge->setPosition(p.at);
        huge->setScale(p.scale.x, p.scale.y);
        huge->setRotation(p.rotation);
        scene->addChild(huge);
        SDL_Surface* out = engine::sdl::renderOffscreenFrame();
        ASSERT_NE(out, nullptr);
        // A copy, because the comparison below is drawn into the same surface and would overwrite
        // this frame.
        const std::vector<std::uint8_t> ours(
            static_cast<std::uint8_t*>(out->pixels),
            static_cast<std::uint8_t*>(out->pixels) + out->pitch * out->h);

        // The whole copy, as the renderer would ask SDL for it uncut.
        engine::Affine w = huge->worldTransform();
        // A quarter turn's cosine is not exactly zero in floating point; tiny terms are set to 0
        // so that the exact test of w.a below can tell a turned picture.
        for (float* v : {&w.a, &w.b, &w.c, &w.d}) {
            *v = std::abs(*v) < 1e-3f ? 0.0f : *v;
        }
        const bool quarter = w.a == 0.0f;
        // Turned, the scales sit in the off-diagonal terms. A turn of 270 has both signs opposite
        // to one of 90, so it is drawn as a turn of 90 with both mirrorings exchanged.
        const float sx = quarter ? -w.b : w.a;
        const float sy = quarter ? w.c : w.d;
        // The middle of the 16 x 16 picture. SDL turns a copy about the centre of its rectangle
        // when given no other point, so the rectangle is built around this one at its unturned
        // size.
        const engine::Vec2 centre = w.apply({8.0f, 8.0f});
        const float width = 16.0f * std::abs(sx);
        const float height = 16.0f * std::abs(sy);
        // The engine's y runs up and SDL's down, hence the subtraction from the view's height.
        const SDL_FRect dst{centre.x - width / 2.0f, kHeight - centre.y - height / 2.0f, width,
                            height};
        const int flip = (sx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (sy < 0 ? SDL_FLIP_VERTICAL : 0);
        SDL_Renderer* r = engine::sdl::offscreenRenderer(kWidth, kHeight)->renderer();
        engine::sdl::SurfacePtr loaded(IMG_Load((folder / "pattern.png").c_str()));
        engine::sdl::TexturePtr texture(SDL_CreateTextureFromSurface(r, loaded.get()));
        // Set to linear because nearest sampling would show hard steps between texels and differ
        // from the engine's frame.
        SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderCopyExF(r, texture.get(), nullptr, &dst, quarter ? 90.0 : 0.0, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
        // SDL may hold drawing commands back; they must have run before the pixels are read.
        SDL_RenderFlush(r);
        const auto* whole = static_cast<const std::uint8_t*>(out->pixels);
        int worst = 0;
        long lit = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // Byte by byte, so the largest error of a single channel counts, not an average that
            // could hide it.
            worst = std::max(worst, std::abs(ours[i] - whole[i]));
            lit += ours[i] != 0 ? 1 : 0;
        }
        // A texel's neighbour differs by 13 or more: a few levels are the filter's rounding.
        EXPECT_LE(worst, 4) << "at scale " << p.scale.x << " x " << p.scale.y << ", turned "
                            << p.rotation;
        // Without this, two black frames would agree and pass.
        EXPECT_GT(lit, static_cast<long>(ours.size()) / 2) << "the copy covers the view";
        // The next placement must be drawn alone, as its comparison copy is.
        huge->removeFromParent();
    }
}

}  // namespace
