// Asset paths and picture sizes read from PNG headers: good and bad headers, the per-name cache,
// one warning per bad picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/sprite.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/temp_files.h"

namespace {

using engine::Assets;
using engine::SizeF;
using filetest::Bytes;
using filetest::pngHeader;

using coretest::caseName;

// The folder is a member, so it exists before SetUp points the asset root at it and is deleted
// only after TearDown has moved the root away.
class AssetsTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        Assets::instance().setRoot(folder.path().string());
    }
    void TearDown() override {
        CoreTest::TearDown();
        // The asset object is shared by the whole process. Without this, later tests would look
        // for their files in a folder that is about to be deleted.
        Assets::instance().setRoot(".");
    }
    // The name is searched for with its quotes, so a line about "data.png" does not count as one
    // about "a.png".
    std::size_t warningsNaming(const std::string& name) const {
        return static_cast<std::size_t>(
            std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
                return line.find('"' + name + '"') != std::string::npos;
            }));
    }
    filetest::TempFolder folder;
};

// --- header reading -------------------------------------------------------------------------

Bytes changed(Bytes b, std::size_t at, unsigned char value) {
    // The header comes by value, so the caller's bytes stay as they were. Bytes 0 to 7 are the
    // signature, 8 to 11 the chunk length, 12 to 15 the chunk type and 16 to 23 width and height.
    // The index is not checked and must be below the 33 bytes of a full header.
    b[at] = value;
    return b;
}

Bytes cut(Bytes b, std::size_t size) {
    // A cut to 20 bytes leaves the width whole and the height missing. A size above the current
    // one would pad with zeros instead.
    b.resize(size);
    return b;
}

// make receives the path the test will read and may put a file or a folder there, or nothing at
// all. The size counts only when isPng is true, which is why the bad rows leave it empty.
struct HeaderCase {
    const char* label;
    std::function<void(const std::filesystem::path&)> make;
    bool isPng;
    SizeF size;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.label;
}

class PngHeaderTest : public AssetsTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(PngHeaderTest, SizeComesFromTheIhdrChunk) {
    const std::filesystem::path file = folder / "picture.png";
    GetParam().make(file);
    // No header can yield a negative size, so -1 shows whether a failed read has written to the
    // output.
    SizeF size{-1.0f, -1.0f};
    EXPECT_EQ(engine::readPngSize(file.string(), size), GetParam().isPng);
    if (GetParam().isPng) {
        EXPECT_EQ(size, GetParam().size);
    } else {
        EXPECT_EQ(size, (SizeF{-1.0f, -1.0f})) << "a failed read leaves the size alone";
    }
}

// The bytes are captured by value because the returned function runs much later, when the argument
// no longer exists.
auto bytes(Bytes b) {
    return [b](const std::filesystem::path& p) { filetest::writeBytes(p, b); };
}

// The rows at 8192 and 8193 pin the largest side from both directions. The damaged headers each
// differ from a good one in a single place: byte 1 belongs to the signature, byte 11 is the low
// byte of the chunk length, and byte 13 is the second letter of the chunk type.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngHeaderTest,
    ::testing::Values(
        HeaderCase{"small picture", bytes(pngHeader(3, 5)), true, {3, 5}},
        HeaderCase{"largest allowed picture", bytes(pngHeader(8192, 8192)), true, {8192, 8192}},
        HeaderCase{"wider than allowed", bytes(pngHeader(8193, 16)), false, {}},
        HeaderCase{"taller than allowed", bytes(pngHeader(1000, 540000)), false, {}},
        HeaderCase{
            "fake header at the PNG limit", bytes(pngHeader(0x7FFFFFFFu, 0x7FFFFFFFu)), false, {}},
        HeaderCase{"wrong signature", bytes(changed(pngHeader(3, 5), 1, 'J')), false, {}},
        HeaderCase{"cut off header", bytes(cut(pngHeader(3, 5), 20)), false, {}},
        HeaderCase{"first chunk is not IHDR", bytes(changed(pngHeader(3, 5), 13, 'D')), false, {}},
        HeaderCase{"wrong IHDR length", bytes(changed(pngHeader(3, 5), 11, 12)), false, {}},
        HeaderCase{"zero width", bytes(pngHeader(0, 5)), false, {}},
        HeaderCase{"width past the PNG limit", bytes(pngHeader(0x80000000u, 5)), false, {}},
        HeaderCase{"empty file", bytes({}), false, {}},
        HeaderCase{"text file",
                   [](const auto& p) { filetest::writeText(p, "not a picture at all"); },
                   false,
                   {}},
        HeaderCase{"missing file", [](const auto&) {}, false, {}},
        HeaderCase{
            "a folder", [](const auto& p) { std::filesystem::create_directory(p); }, false, {}}),
    [](const auto& tested) { return caseName(tested.param.label); });

// --- the cache and the warnings -------------------------------------------------------------

TEST_F(AssetsTest, EachPictureHeaderIsReadOnce) {
    filetest::writeBytes(folder / "icon.png", pngHeader(48, 32));
    filetest::writeBytes(folder / "bg.png", pngHeader(1024, 768));
    // The counter is not assumed to start at zero, so the checks compare against this reading.
    // Twenty sprites and the readability query together may add one read, and a second name adds
    // one more.
    const std::size_t reads = Assets::instance().headerReads();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(engine::Sprite::create("icon.png")->contentSize(), (SizeF{48, 32}));
    }
    EXPECT_TRUE(Assets::instance().pictureIsReadable("icon.png"));
    EXPECT_EQ(Assets::instance().headerReads(), reads + 1);
    EXPECT_EQ(Assets::instance().pictureSize("bg.png"), (SizeF{1024, 768}));
    EXPECT_EQ(Assets::instance().headerReads(), reads + 2);
    EXPECT_TRUE(log.lines.empty());
}

// says is a piece of the expected warning, so the rows also check that the reason given fits the
// fault: unreadable, not a PNG, or too large.
struct BadPictureCase {
    const char* label;
    std::function<void(const std::filesystem::path&)> make;
    const char* says;
};

void PrintTo(const BadPictureCase& c, std::ostream* os) {
    *os << c.label;
}

class BadPictureTest : public AssetsTest, public ::testing::WithParamInterface<BadPictureCase> {};

// A failure has to be remembered just like a size. Five sprites and the query that follows must
// leave a single line in the log, with every sprite getting the fallback size.
TEST_P(BadPictureTest, OneWarningThenTheFallbackSize) {
    GetParam().make(folder / "broken.png");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(engine::Sprite::create("broken.png")->contentSize(),
                  Assets::kFallbackPictureSize);
    }
    EXPECT_FALSE(Assets::instance().pictureIsReadable("broken.png"));
    // ASSERT and not EXPECT, because log.lines[0] is read below and would be out of range with an
    // empty log.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(warningsNaming("broken.png"), 1u);
    EXPECT_NE(log.lines[0].find(GetParam().says), std::string::npos) << log.lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPictureTest,
    ::testing::Values(BadPictureCase{"missing", [](const auto&) {}, "cannot be read"},
                      BadPictureCase{"not a png",
                                     [](const auto& p) { filetest::writeText(p, "GIF89a......"); },
                                     "not a PNG"},
                      BadPictureCase{"a folder",
                                     [](const auto& p) { std::filesystem::create_directory(p); },
                                     "cannot be read"},
                      BadPictureCase{"fake header claiming a huge size",
                                     bytes(pngHeader(0x7FFFFFFFu, 0x7FFFFFFFu)), "too large"},
                      BadPictureCase{"30000 x 30000", bytes(pngHeader(30000, 30000)), "too large"}),
    [](const auto& tested) { return caseName(tested.param.label); });

// Both folders hold a picture of the same name but a different size. If the sizes were kept across
// setRoot, the second query would still answer 10 x 10.
TEST_F(AssetsTest, PathsAreInsideTheRootAndANewRootForgetsTheSizes) {
    EXPECT_EQ(Assets::instance().pathOf("fonts/arial.ttf"),
              folder.path().string() + "/fonts/arial.ttf");
    filetest::writeBytes(folder / "a.png", pngHeader(10, 10));
    EXPECT_EQ(Assets::instance().pictureSize("a.png"), (SizeF{10, 10}));

    filetest::TempFolder other;
    filetest::writeBytes(other / "a.png", pngHeader(20, 30));
    Assets::instance().setRoot(other.path().string());
    EXPECT_EQ(Assets::instance().pictureSize("a.png"), (SizeF{20, 30}));
}

}  // namespace
