// Asset files that are not what they should be: not regular files, far too long, particle files
// that would cost seconds a frame to draw, pictures past the decoded-picture budget, sounds that
// cannot be read. Each is one line naming it, and the game goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/file_read.h"
#include "engine/core/particle_node.h"
#include "engine/core/services.h"
#include "engine/core/sprite.h"
#include "engine/headless/recorders.h"
#include "engine/particles/gravity_emitter.h"
#include "engine/particles/particles.h"
#include "engine/particles/plist_reader.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/fifo_guard.h"
#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;
using engine::Assets;
using engine::particles::EmitterSettings;
using filetest::pngHeader;

// Gives the engine's asset, picture, particle and sound code files of the wrong kind or size and
// checks that each leads to a reported problem and a fallback, a refusal or a lowered value.
// HostileFiles starts from a reset runtime and points Assets at a fresh temporary folder; tests
// put files there and then read the captured log. Derived fixtures add a small picture budget, the
// particle code or the headless host's two output streams. Reads that may meet a FIFO run inside
// returnsDespiteFifo, so that a blocked read fails a test instead of hanging it.
class HostileFiles : public coretest::CoreTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because it resets the runtime; the asset root is set on the
        // fresh state.
        CoreTest::SetUp();
        Assets::instance().setRoot(folder.path().string());
    }
    std::size_t linesNaming(const std::string& name) const {
        return static_cast<std::size_t>(
            std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
                // The quotes are part of what is searched for, so "a.png" does not match a line
                // about "extra.png".
                return line.find('"' + name + '"') != std::string::npos;
            }));
    }
    // Gives an empty text when there are no lines or several. A search in it then fails, so one
    // check covers both the number of lines and the wording.
    std::string onlyLine() const { return log.lines.size() == 1 ? log.lines[0] : std::string(); }
    // A file of `size` bytes that takes no room on disk.
    fs::path sparse(const std::string& name, off_t size) const {
        const fs::path path = folder / name;
        filetest::writeText(path, "");
        // truncate needs an existing file, hence the write before it. Growing the file leaves a
        // hole that reads as zero bytes, so a file of many megabytes costs next to nothing to
        // make.
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    }
    filetest::TempFolder folder;
};

// --- the reader every asset goes through ----------------------------------------------------

struct ReadCase {
    const char* label;
    // Builds the file inside the test's folder and returns the path to read. It runs in the test
    // body, when the folder exists, and not when the table of cases is set up.
    std::function<fs::path(const fs::path& folder)> make;
    bool ok;
    const char* problem;
};

// Found by GoogleTest through the type's namespace. It makes failures show the label, as the
// function member has no readable form.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

// CoreTest derives from the plain Test class, so the parameter is added with WithParamInterface.
// TestWithParam would bring in a second Test base.
class RegularFileRead : public HostileFiles, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(RegularFileRead, GivesTheBytesOrSaysWhyNot) {
    const fs::path path = GetParam().make(folder.path());
    engine::FileContents got;
    // `got` can be captured by reference because the worker thread is joined before
    // returnsDespiteFifo returns. The bound of 16 bytes is what the rows of 16 and 17 characters
    // are measured against.
    EXPECT_TRUE(filetest::returnsDespiteFifo(
        path, [&] { got = engine::readRegularFile(path.string(), 16); }));
    EXPECT_EQ(got.ok, GetParam().ok) << got.problem;
    EXPECT_NE(got.problem.find(GetParam().problem), std::string::npos) << got.problem;
    if (got.ok) {
        EXPECT_EQ(got.bytes, filetest::readText(path));
    } else {
        EXPECT_EQ(got.bytes, "");
    }
}

// The name is fixed, so a case can have one such file. That is enough, since each case runs with
// its own folder.
fs::path textFile(const fs::path& folder, const std::string& text) {
    filetest::writeText(folder / "file", text);
    return folder / "file";
}

// The bound is inclusive: 16 bytes pass and 17 are refused. Links are followed and judged by what
// they lead to, so a link to a text file is read while one to /dev/zero is not a regular file. The
// device needs that refusal, as reading it would never reach an end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegularFileRead,
    ::testing::Values(
        ReadCase{"a short file", [](const auto& f) { return textFile(f, "<plist/>"); }, true, ""},
        ReadCase{"an empty file", [](const auto& f) { return textFile(f, ""); }, true, ""},
        ReadCase{"just at the bound",
                 [](const auto& f) { return textFile(f, std::string(16, 'x')); }, true, ""},
        ReadCase{"one byte past the bound",
                 [](const auto& f) { return textFile(f, std::string(17, 'x')); }, false,
                 "larger than 16 bytes"},
        ReadCase{"a link to a file",
                 [](const auto& f) {
                     textFile(f, "linked");
                     fs::create_symlink(f / "file", f / "link");
                     return f / "link";
                 },
                 true, ""},
        ReadCase{"missing", [](const auto& f) { return f / "none"; }, false,
                 "No such file or directory"},
        ReadCase{"a folder",
                 [](const auto& f) {
                     fs::create_directory(f / "dir");
                     return f / "dir";
                 },
                 false, "not a regular file"},
        ReadCase{"a FIFO without a writer",
                 [](const auto& f) {
                     EXPECT_TRUE(filetest::makeFifo(f / "fifo"));
                     return f / "fifo";
                 },
                 false, "not a regular file"},
        ReadCase{"a link to an endless device",
                 [](const auto& f) {
                     fs::create_symlink("/dev/zero", f / "zero");
                     return f / "zero";
                 },
                 false, "not a regular file"}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

// Reads on a thread; nothing when the read has not ended within half a minute. It is then left
// running (on its own copies), so that a read that never ends fails the test instead of hanging.
std::optional<engine::FileContents> readWithin30s(const std::string& path, std::size_t bound) {
    // Shared between this function and the thread, because after a timeout the thread goes on
    // without its caller and may still set the result. For the same reason the path and the bound
    // are captured by value.
    auto result = std::make_shared<std::promise<engine::FileContents>>();
    std::future<engine::FileContents> done = result->get_future();
    // Detached, since a join would wait for the very read that does not end. std::async would not
    // help: the destructor of its future waits too.
    std::thread([result, path, bound] {
        result->set_value(engine::readRegularFile(path, bound));
    }).detach();
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        return std::nullopt;
    }
    return done.get();
}

// A file whose size reads as 0 yet holds bytes, as files under /proc do: the buffer grows while
// it is read, up to one byte past the bound and no further.
TEST(SizelessFileRead, IsReadToItsEndOrRefusedOneBytePastTheBound) {
    const std::string small = "/proc/sys/kernel/ostype";
    const std::string large = "/proc/self/maps";
    struct stat info {};
    ASSERT_EQ(::stat(small.c_str(), &info), 0) << small;
    // The test is worth something only while this file reports a size of 0. If a system gives it a
    // size, this check stops the test and does not let it pass for the wrong reason.
    ASSERT_EQ(info.st_size, 0) << small << " has a size: it would not show the growing read";
    const std::string text = filetest::readText(small);
    ASSERT_GT(text.size(), 1u) << small;
    struct Case {
        std::string path;
        std::size_t bound;
        bool ok;
    };
    // With the bound at the text's exact length the whole file is read; with one byte less it is
    // refused, which shows that reading goes one byte past the bound to notice the excess. The map
    // of a running process is far longer than 64 bytes.
    const Case cases[] = {
        {small, text.size(), true},
        {small, text.size() - 1, false},
        {large, 64, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.path + " read to " + std::to_string(c.bound) + " bytes";
        const std::optional<engine::FileContents> got = readWithin30s(c.path, c.bound);
        ASSERT_TRUE(got) << name << ": still reading after half a minute";
        EXPECT_EQ(got->ok, c.ok) << name << ": " << got->problem;
        if (c.ok) {
            EXPECT_EQ(got->bytes, text) << name;
        } else {
            EXPECT_EQ(got->problem, "larger than " + engine::byteCount(c.bound)) << name;
            EXPECT_EQ(got->bytes, "") << name;
        }
    }
}

// --- pictures -------------------------------------------------------------------------------

TEST_F(HostileFiles, AFifoInPlaceOfAPictureIsAMissingPicture) {
    ASSERT_TRUE(filetest::makeFifo(folder / "level3Bg.png"));
    engine::SizeF size;
    EXPECT_TRUE(filetest::returnsDespiteFifo(folder / "level3Bg.png", [&] {
        size = engine::Sprite::create("level3Bg.png")->contentSize();
    }));
    EXPECT_EQ(size, Assets::kFallbackPictureSize);
    EXPECT_FALSE(Assets::instance().pictureIsReadable("level3Bg.png"));
    // Both the sprite and the readability question above have met the bad file by now. onlyLine()
    // also proves that together they logged one line.
    EXPECT_NE(onlyLine().find("\"level3Bg.png\" cannot be read"), std::string::npos) << onlyLine();
    EXPECT_NE(onlyLine().find("not a regular file"), std::string::npos) << onlyLine();
}

// Writes down which pictures it was asked to decode and returns a default-made object instead of
// null, as the tests look only at the names.
class CountingDecoder final : public engine::PictureDecoder {
  public:
    std::shared_ptr<engine::PicturePixels> decode(const std::string& name,
                                                  const std::string&) override {
        decoded.push_back(name);
        return std::make_shared<engine::PicturePixels>();
    }
    std::vector<std::string> decoded;
};

// Pictures of 10 x 10 cost 400 bytes decoded; the budget holds two of them.
class PictureBudget : public HostileFiles {
  protected:
    void SetUp() override {
        HostileFiles::SetUp();
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
            // A header is enough here, since the size of a picture is read from it: 10 x 10 pixels
            // of four bytes make 400.
            filetest::writeBytes(folder / name, pngHeader(10, 10));
        }
        // Set after the base set-up, which resets the runtime, so that the small budget is the one
        // in force during the test.
        Assets::instance().setPictureBudgetForTesting(800);
    }
    // Needs a running scene, so runScene() has to be called first. Being a child of the scene
    // keeps the sprite, and with it the picture's bytes, in use when the release pool is drained.
    static engine::Sprite* sprite(const std::string& name) {
        auto* s = engine::Sprite::create(name);
        engine::ScreenManager::instance().runningScene()->addChild(s);
        return s;
    }
};

TEST_F(PictureBudget, APicturePastItIsAMissingPictureUntilTheCacheIsCleared) {
    runScene();
    sprite("a.png");
    sprite("a.png");  // one picture, counted once
    sprite("b.png");
    // Two pictures of 400 bytes fill the budget exactly, and that is still allowed; the third
    // below would make 1200.
    EXPECT_EQ(Assets::instance().heldPictureBytes(), 800u);
    EXPECT_TRUE(log.lines.empty());

    engine::Sprite* refused = sprite("c.png");
    EXPECT_EQ(refused->contentSize(), Assets::kFallbackPictureSize);
    EXPECT_FALSE(Assets::instance().pictureIsReadable("c.png"));
    EXPECT_EQ(Assets::instance().pictureSize("c.png"), Assets::kFallbackPictureSize);
    EXPECT_EQ(Assets::instance().heldPictureBytes(), 800u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("\"c.png\" (10 x 10) would pass the 800 bytes"), std::string::npos)
        << log.lines[0];
    // Said once; later uses of it are missing too, even with room again.
    sprite("c.png");
    EXPECT_EQ(linesNaming("c.png"), 1u);

    // Clearing the cache also forgets the refusal. The next use reads the header again and gets
    // the true size of 10 x 10.
    Assets::instance().clearCache();
    EXPECT_EQ(engine::Sprite::create("c.png")->contentSize(), (engine::SizeF{10, 10}));
}

TEST_F(PictureBudget, PicturesNoNodeUsesGiveTheirBytesBack) {
    engine::Scene* scene = runScene();
    engine::Sprite* a = sprite("a.png");
    sprite("b.png");
    a->removeFromParent();
    // Taking the sprite out of the scene is not enough: it lives on until the pool is drained, and
    // then its 400 bytes are given back. The new picture fits because 400 + 400 is just the
    // budget.
    engine::ReleasePool::instance().drain();
    EXPECT_EQ(Assets::instance().heldPictureBytes(), 400u);
    EXPECT_EQ(sprite("d.png")->contentSize(), (engine::SizeF{10, 10}));
    EXPECT_TRUE(log.lines.empty());

    scene->removeAllChildren();
    engine::ReleasePool::instance().drain();
    EXPECT_EQ(Assets::instance().heldPictureBytes(), 0u);
}

TEST_F(PictureBudget, DecodedPixelsCountUntilTheyAreDroppedAndARefusedPictureIsNeverDecoded) {
    CountingDecoder decoder;
    // The decoder is a local object that Assets is given by address. It is set back to null at the
    // end of the test, before the object goes away.
    Assets::instance().setPictureDecoder(&decoder);
    Assets::instance().setDecodeOnUse(true);
    engine::Scene* scene = runScene();
    sprite("a.png");
    sprite("b.png");
    sprite("c.png");
    // The third picture is missing from the list: the budget is checked before decoding, so a
    // refused picture costs no decoding time.
    EXPECT_EQ(decoder.decoded, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(Assets::instance().pixels("c.png"), nullptr);

    // No node uses them, but their pixels are held until the old scene's pictures are dropped.
    scene->removeAllChildren();
    engine::ReleasePool::instance().drain();
    // Unlike in the test above, the bytes stay counted after the nodes are gone, because the
    // decoded pixels are still held. A new picture is refused until releaseUnusedPictures() drops
    // them.
    EXPECT_EQ(Assets::instance().heldPictureBytes(), 800u);
    EXPECT_EQ(sprite("d.png")->contentSize(), Assets::kFallbackPictureSize);
    scene->removeAllChildren();
    engine::ReleasePool::instance().drain();
    Assets::instance().releaseUnusedPictures();
    EXPECT_EQ(Assets::instance().heldPictureBytes(), 0u);
    EXPECT_EQ(linesNaming("c.png"), 1u);
    EXPECT_EQ(linesNaming("d.png"), 1u);
    Assets::instance().setPictureDecoder(nullptr);
}

TEST_F(HostileFiles, TheDefaultBudgetHoldsTwoPicturesOfTheLargestSizeAndNotAThird) {
    EXPECT_EQ(Assets::instance().pictureBudget(), Assets::kPictureBudget);
    filetest::writeBytes(folder / "huge.png", pngHeader(8192, 8192));
    runScene();
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "huge" + std::to_string(i) + ".png";
        // Each copy needs its own name, because a picture used twice under one name is counted
        // once. The files are tiny: the 33-byte header alone claims the 8192 x 8192 size.
        fs::copy_file(folder / "huge.png", folder / name);
        engine::ScreenManager::instance().runningScene()->addChild(engine::Sprite::create(name));
        EXPECT_EQ(Assets::instance().pictureIsReadable(name), i <= 2) << name;
    }
    // One such picture takes 268435456 bytes decoded, so two take 536870912. The default budget
    // must hold that much and stay below three times the first number.
    EXPECT_EQ(Assets::instance().heldPictureBytes(), 2ull * 8192 * 8192 * 4);
    EXPECT_EQ(log.lines.size(), 1u);
}

// --- particle files -------------------------------------------------------------------------

class BadParticleFiles : public HostileFiles {
  protected:
    void SetUp() override {
        HostileFiles::SetUp();
        // Comes after the base set-up, which resets the runtime. The tests below rely on it to get
        // an emitter for a node made from a good file.
        engine::particles::install();
    }
    // Two particle nodes from the file, as two hint taps make them; whether they got an emitter.
    bool twoUses(const std::string& name) {
        bool made = false;
        EXPECT_TRUE(filetest::returnsDespiteFifo(folder / name, [&] {
            for (int i = 0; i < 2; ++i) {
                // The second node overwrites the answer of the first, so the result tells whether
                // the later use got an emitter.
                made = engine::ParticleNode::create(name)->emitter() != nullptr;
            }
        }));
        engine::ReleasePool::instance().drain();
        return made;
    }
};

TEST_F(BadParticleFiles, AFileThatCannotBeReadIsOneLineOncePerRun) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    // The two sparse files stand on either side of the size bound. One byte over is refused as too
    // large without being parsed; exactly at the bound the file is read, and its zero bytes are
    // then refused as malformed. The other rows cover a missing file, a FIFO, an endless device
    // and text that breaks off.
    const std::vector<Case> cases = {
        {"missing.plist", [](const auto&) {},
         "is missing or unreadable (No such file or directory)"},
        {"fifo.plist", [](const auto& p) { EXPECT_TRUE(filetest::makeFifo(p)); },
         "is missing or unreadable (not a regular file)"},
        {"level7.plist", [](const auto& p) { fs::create_symlink("/dev/zero", p); },
         "is missing or unreadable (not a regular file)"},
        {"long.plist",
         [this](const auto& p) {
             // sparse() puts the folder in front itself, so it is given the bare file name.
             sparse(p.filename(), static_cast<off_t>(engine::particles::kMaxParticleFileBytes) + 1);
         },
         "is missing or unreadable (larger than 8 MiB)"},
        // At the bound it is read, and then is no property list.
        {"zeros.plist",
         [this](const auto& p) {
             sparse(p.filename(), static_cast<off_t>(engine::particles::kMaxParticleFileBytes));
         },
         "is malformed"},
        {"bad.plist", [](const auto& p) { filetest::writeText(p, "<plist><dict><key>x</key>"); },
         "is malformed"},
    };
    for (const Case& c : cases) {
        // All rows share one log, so it is emptied to let the count below stand for this file
        // alone.
        log.lines.clear();
        c.make(folder / c.name);
        EXPECT_FALSE(twoUses(c.name)) << c.name;
        // The file was used twice, so exactly one line shows that the second use did not repeat
        // the message.
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_NE(log.lines[0].find(std::string("\"") + c.name + "\" " + c.says), std::string::npos)
            << log.lines[0];
    }
}

// Writes just the particle count and the sizes, the values that the draw cost is worked out from.
// Whatever else an emitter has is left to the reader's defaults.
std::string plistOf(int count, float startSize, float startVariance, float finishSize,
                    float finishVariance) {
    std::ostringstream body;
    body << "<plist version=\"1.0\"><dict>"
         << "<key>maxParticles</key><integer>" << count << "</integer>"
         << "<key>startParticleSize</key><real>" << startSize << "</real>"
         << "<key>startParticleSizeVariance</key><real>" << startVariance << "</real>"
         << "<key>finishParticleSize</key><real>" << finishSize << "</real>"
         << "<key>finishParticleSizeVariance</key><real>" << finishVariance << "</real>"
         << "</dict></plist>";
    return body.str();
}

struct CostCase {
    const char* label;
    int count;
    float startSize, startVariance, finishSize, finishVariance;
    int keptCount;  // the count the emitter gets
};

void PrintTo(const CostCase& c, std::ostream* os) {
    *os << c.label << ": " << c.count << " particles, kept " << c.keptCount;
}

// Needs no engine set-up, because readEmitterSettings takes the text itself and hands back
// settings, an error and a note of what it lowered.
class ParticleDrawCost : public ::testing::TestWithParam<CostCase> {};

TEST_P(ParticleDrawCost, AuthoredValuesStayAndCostlyOnesLoseParticles) {
    const CostCase& c = GetParam();
    const auto r = engine::particles::readEmitterSettings(
        plistOf(c.count, c.startSize, c.startVariance, c.finishSize, c.finishVariance));
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->maxParticles, c.keptCount);
    // The note must be there exactly when particles were taken away: a silent cut fails, and so
    // does a note about values that were kept.
    EXPECT_EQ(r.limited.empty(), c.keptCount == c.count) << r.limited;
    // Sizes are never what gets lowered.
    EXPECT_FLOAT_EQ(r.settings->startSize, std::min(c.startSize, EmitterSettings::kMaxSize));
    // The largest side a particle can reach: the greater of start and finish size, each with its
    // variance, but no more than kMaxSize. A negative finish size counts as 0. For 0 at the start
    // and 900 + 500 at the finish this gives 1400, which is cut to 1024, so that row keeps 6
    // particles like the one that starts at 1024.
    const float largest =
        std::min(EmitterSettings::kMaxSize,
                 std::max(c.startSize + c.startVariance,
                          c.finishSize < 0 ? 0.0f : c.finishSize + c.finishVariance));
    EXPECT_LE(static_cast<double>(r.settings->maxParticles) * largest * largest,
              static_cast<double>(EmitterSettings::kMaxDrawArea));
}

// The cost is count x size x size, against eight screens of 1024 x 768, or 6291456. 100 particles
// of 250 cost 6250000 and just fit. At size 100 the bound allows 629, as 630 would cost 6300000;
// at 300 it allows 69, and at 1024 exactly 6.
INSTANTIATE_TEST_SUITE_P(Cases, ParticleDrawCost,
                         ::testing::Values(
                             // Ordinary authored emitters keep every value.
                             CostCase{"500 sparks of 64", 500, 48, 16, -1, 0, 500},
                             CostCase{"300 of 100", 300, 100, 0, 20, 10, 300},
                             CostCase{"200 puffs growing to 170", 200, 40, 10, 150, 20, 200},
                             CostCase{"100 of 250", 100, 200, 50, -1, 0, 100},
                             CostCase{"20 of 500", 20, 500, 0, 100, 0, 20},
                             CostCase{"2000 of 16", 2000, 16, 0, -1, 0, 2000},
                             // Past eight screens a frame: as many as fit.
                             CostCase{"2000 of 1024", 2000, 1024, 0, -1, 0, 6},
                             CostCase{"2000 growing to 1024", 2000, 0, 0, 900, 500, 6},
                             CostCase{"2000 of 100", 2000, 90, 10, -1, 0, 629},
                             CostCase{"1000 of 300", 1000, 300, 0, 0, 0, 69}),
                         [](const auto& tested) { return coretest::caseName(tested.param.label); });

TEST_F(BadParticleFiles, ACostlyFileIsOneLineOncePerRunAndTheEmitterKeepsTheBound) {
    filetest::writeText(folder / "level7.plist", plistOf(2000, 1024, 0, -1, 0));
    EXPECT_TRUE(twoUses("level7.plist"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("\"level7.plist\": 2000 particles of up to 1024 points"),
              std::string::npos)
        << log.lines[0];
    auto* node = engine::ParticleNode::create("level7.plist");
    // The cast relies on the installed particle code making GravityEmitter objects. Another kind
    // of emitter there would need a change here.
    auto& emitter = static_cast<engine::particles::GravityEmitter&>(*node->emitter());
    EXPECT_EQ(emitter.capacity(), 6u);
    // Ten seconds of updates give the emitter time to fill up, so the check after the loop shows
    // that it reaches the lowered count and does not pass it.
    for (int i = 0; i < 600; ++i) {
        emitter.update(1.0f / 60.0f);
    }
    EXPECT_EQ(emitter.particles().size(), 6u);
    // The third node, made after the two in twoUses(), must not have added a line either.
    EXPECT_EQ(log.lines.size(), 1u);
    engine::ReleasePool::instance().drain();
}

TEST_F(BadParticleFiles, ThePacksOwnFilesKeepEveryValue) {
    std::size_t files = 0;
    // The folder comes from a macro set by the build. The files are read in place, not copied to
    // the temporary folder.
    for (const auto& entry : fs::directory_iterator(HO_ASSET_DIR)) {
        if (entry.path().extension() != ".plist") {
            continue;
        }
        ++files;
        const auto r = engine::particles::readEmitterSettings(filetest::readText(entry.path()));
        ASSERT_TRUE(r.settings) << entry.path() << ": " << r.error;
        EXPECT_EQ(r.limited, "") << entry.path();
    }
    // Guards against a pass without any check: with an empty or wrong folder the loop would test
    // nothing.
    EXPECT_GT(files, 5u);
}

// --- sounds in the headless host ------------------------------------------------------------

class HeadlessSounds : public HostileFiles {
  protected:
    // The trace and the warnings go to separate streams, so that a warning about a file cannot
    // change the trace that runs are compared by.
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(HeadlessSounds, EachSoundThatCannotBeReadIsOneLineAndTheTraceStaysAsItWas) {
    // A few bytes are enough for a sound that counts as readable: no warning is expected for this
    // file or for the music below.
    filetest::writeText(folder / "click.wav", "RIFF");
    filetest::writeText(folder / "bg.mp3", "ID3");
    ASSERT_TRUE(filetest::makeFifo(folder / "fifo.mp3"));
    fs::create_directory(folder / "folder.wav");
    sparse("long.wav", static_cast<off_t>(engine::kMaxSoundFileBytes) + 1);
    {
        // The block ends the recorder's life before the two streams are compared.
        engine::headless::TraceRecorder recorder(out, err);
        EXPECT_TRUE(filetest::returnsDespiteFifo(folder / "fifo.mp3", [] {
            // Three rounds tell the outputs apart: the trace repeats each request in each round,
            // while a bad file is warned about in the first round and then no more.
            for (int i = 0; i < 3; ++i) {
                for (const char* effect :
                     {"click.wav", "gone.wav", "fifo.mp3", "folder.wav", "long.wav"}) {
                    engine::audio().playEffect(effect, false, 1.0f, 0.0f, 1.0f);
                }
                engine::audio().playBackgroundMusic("bg.mp3", true);
                engine::audio().playBackgroundMusic("nomusic.mp3", true);
            }
        }));
    }
    std::string trace;
    for (int i = 0; i < 3; ++i) {
        // The trace lists sounds that cannot be read just like the good ones, as it records what
        // was asked for. The time stays at 0.000 because no frame is stepped.
        trace +=
            "0.000 effect click.wav\n0.000 effect gone.wav\n0.000 effect fifo.mp3\n"
            "0.000 effect folder.wav\n0.000 effect long.wav\n"
            "0.000 music bg.mp3 loop\n0.000 music nomusic.mp3 loop\n";
    }
    EXPECT_EQ(out.str(), trace);
    // The warnings come in the order of first use. click.wav and bg.mp3 are absent because they
    // can be read, and background music is called "music" where an effect is called "sound".
    EXPECT_EQ(err.str(),
              "warning: sound \"gone.wav\" cannot be played: No such file or directory\n"
              "warning: sound \"fifo.mp3\" cannot be played: not a regular file\n"
              "warning: sound \"folder.wav\" cannot be played: not a regular file\n"
              "warning: sound \"long.wav\" cannot be played: larger than 64 MiB\n"
              "warning: music \"nomusic.mp3\" cannot be played: No such file or directory\n");
}

}  // namespace
