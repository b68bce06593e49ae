// Seeded mutation runs over the readers of outside input: the headless script parser, the
// particle property-list reader, the PNG size reader and the settings parser. Each run starts
// from the asset pack's files and a few built-in seeds, checks what the reader promises on
// every input, and ends with the inputs that once broke a reader (kept as regression rows).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/headless/script.h"
#include "engine/particles/gravity_emitter.h"
#include "engine/particles/plist_reader.h"
#include "tests/engine/temp_files.h"
#include "tests/fuzz/mutator.h"

namespace {

namespace fs = std::filesystem;

// Inputs per target: every mutation kind many times over, each target within about two seconds
// under the sanitizers (the PNG reader goes through a file per input).
constexpr std::size_t kScriptInputs = 50000;
// If inputCount leaves this number as it is, run() asks for more than 20000 / 50 = 400 accepted
// inputs, so changing it moves that floor too.
constexpr std::size_t kPlistInputs = 20000;
constexpr std::size_t kPngInputs = 4000;
constexpr std::size_t kSettingsInputs = 50000;
// One fixed seed per target: a failure is reproduced by running the same test again.
constexpr std::uint64_t kScriptSeed = 0x5C121F7;
constexpr std::uint64_t kPlistSeed = 0x9A271C1E;
constexpr std::uint64_t kPngSeed = 0x9E6;
constexpr std::uint64_t kSettingsSeed = 0x5E771465;

// Counts the lines and drops their text. The PNG test compares the count before and after a
// lookup, so the total may keep growing from one input to the next.
class CountingLog : public engine::LogSink {
  public:
    void write(engine::LogPriority, std::string_view, std::string_view) override { ++lines; }
    std::size_t lines = 0;
};

// The check lambdas capture the fixture and raise accepted_ themselves. run() knows nothing of
// what a reader returns, so a new check that forgets to count its accepted inputs fails the floor
// at the end of run().
class Fuzz : public ::testing::Test {
  protected:
    // The sink is a raw pointer to a member of this fixture. TearDown has to take it back while
    // log_ still exists, or later log lines would go to a destroyed object.
    void SetUp() override { engine::setLogSink(&log_); }
    void TearDown() override { engine::setLogSink(nullptr); }

    // Runs `check` over mutated inputs, then over `regressions`; fails with the input that broke
    // it, escaped so that it can be pasted into the regression table.
    void run(std::uint64_t seed, std::size_t inputs, std::vector<std::string> seeds,
             fuzz::Dictionary dictionary, std::size_t maxSize,
             const std::vector<std::string>& regressions,
             const std::function<bool(const std::string&)>& check) {
        // The ASSERT lines leave run() and not the test that called it, so statements after the
        // call, such as putting the asset root back, still execute.
        ASSERT_FALSE(seeds.empty());
        // Seeds are checked as they stand, before they are moved into the mutator below. A failure
        // here points at the reader or the check itself and not at a mutation.
        for (const std::string& s : seeds) {
            ASSERT_TRUE(check(s)) << "a seed fails: \"" << fuzz::escaped(s) << '"';
        }
        // These rows are checked as written and are not handed to the mutator, so adding one does
        // not change the mutated sequence that follows.
        for (const std::string& r : regressions) {
            ASSERT_TRUE(check(r)) << "regression: \"" << fuzz::escaped(r) << '"';
        }
        // The seeds and the dictionary are by-value parameters, so moving them here leaves a
        // caller's own const tables intact. Both are spent after this line.
        fuzz::Mutator mutator(seed, std::move(seeds), std::move(dictionary), maxSize);
        const std::size_t count = fuzz::inputCount(inputs);
        // The seed and regression passes above have already raised the counter through the same
        // check. Without this reset they would count towards the floor meant for mutated inputs.
        accepted_ = 0;
        const std::string failed = fuzz::firstFailure(mutator, count, check);
        EXPECT_TRUE(failed.empty()) << "failing input: \"" << fuzz::escaped(failed) << '"';
        // Mutations that all fail the first check would leave everything past it untried.
        EXPECT_GT(accepted_, count / 50) << "of " << count << " inputs";
    }

    CountingLog log_;
    // Inputs the reader accepted (the checks count them).
    std::size_t accepted_ = 0;
};

// --- Headless script lines ---

TEST_F(Fuzz, ScriptParserKeepsEveryCommandInsideItsBounds) {
    using engine::headless::parseScriptLine;
    using Kind = engine::headless::ScriptCommand::Kind;
    // The seeds cover a trailing carriage return, a line of blanks, and comments with and without
    // a command before them. The two long ones describe the same stretch of time: 86400 seconds at
    // 60 frames a second are 5184000 frames.
    const std::vector<std::string> seeds = {
        "wait 2.5",       "frames 12",  "tap 512 384", "down -3.5 10\r", "move 1 2",
        "up 0.25 768",    "background", "foreground",  "dump # now",     "screenshot a.png",
        "quit",           "   \t ",     "wait 86400",  "frames 5184000", "# only a comment",
        "tap 1e38 -1e38",
    };
    const fuzz::Dictionary words = {"wait", "frames",     "tap",        "down", "move",
                                    "up",   "background", "foreground", "dump", "screenshot",
                                    "quit", "#",          " ",          "\t"};
    // 1e300 is a finite double, so a finiteness test alone lets it through and the bound on
    // seconds has to stop it. 18446744073709551615 is the largest unsigned 64-bit value, and 1e12
    // seconds would be 6e13 frames, far past 32 bits.
    const std::vector<std::string> regressions = {"wait 1e300", "frames 18446744073709551615",
                                                  "wait 1e12"};
    run(kScriptSeed, kScriptInputs, seeds, words, 512, regressions,
        [this](const std::string& line) {
            const auto parsed = parseScriptLine(line);
            // A line that yields no command must either leave the kind at None or say what is
            // wrong. A half-recognised command with an empty error text fails the check.
            if (!parsed.ok()) {
                return parsed.command.kind == Kind::None || !parsed.error.empty();
            }
            // Counted before the bounds are looked at: the floor measures how many lines got past
            // the parser, not how many had good values.
            ++accepted_;
            const auto& c = parsed.command;
            switch (c.kind) {
                case Kind::Wait:
                    // The range is tested on the seconds and again on the frame count made from
                    // them, so a mismatch between the two limits shows as well. At 1/60 a wait of
                    // 2.5 seconds comes to about 150 frames.
                    return std::isfinite(c.seconds) && c.seconds >= 0.0 &&
                           c.seconds <= engine::headless::kMaxWaitSeconds &&
                           engine::headless::framesForWait(c.seconds, 1.0 / 60.0) <=
                               engine::headless::kMaxFrames;
                case Kind::Frames:
                    return c.frames <= engine::headless::kMaxFrames;
                case Kind::Tap:
                case Kind::Down:
                case Kind::Move:
                case Kind::Up:
                    // Coordinates have to be finite but are not held to a screen size, which is
                    // why the seed with 1e38 and -1e38 passes.
                    return std::isfinite(c.point.x) && std::isfinite(c.point.y);
                case Kind::Screenshot:
                    return !c.file.empty();
                default:
                    // Kinds without a case above carry no value that this check bounds. A new
                    // command with a number or a name needs its own case here, or it passes
                    // unchecked.
                    return true;
            }
        });
}

// --- Particle property lists ---

bool finite(float v) {
    return std::isfinite(v);
}

// The limit applies to both signs, so -limit passes. A true result therefore says nothing about a
// value being positive. NaN and the infinities are refused whatever the limit.
bool within(float v, float limit) {
    return std::isfinite(v) && std::fabs(v) <= limit;
}

// Base colours and their variances share this test, and its range runs from -1 to 1 rather than
// from 0, so a negative channel is accepted.
bool colourInRange(const engine::particles::ColorF& c) {
    for (const float v : {c.r, c.g, c.b, c.a}) {
        if (!finite(v) || v < -1.0f || v > 1.0f) {
            return false;
        }
    }
    return true;
}

// The reader's promise: every value clamped to a range the emitter and renderer can take.
// Every particle alive at its largest still covers at most the bound a frame.
bool drawCostBounded(const engine::particles::EmitterSettings& s) {
    using S = engine::particles::EmitterSettings;
    // A negative finish size counts as 0 and its variance is left out, so the start size alone
    // decides the maximum on the next line.
    const float finish = s.finishSize < 0.0f ? 0.0f : s.finishSize + s.finishSizeVariance;
    // Holding this as a double makes the whole product below a double, with no integer overflow.
    // For the last regression row taken as written, 2000 particles of size 1024 give 2000 * 1024 *
    // 1024 = 2,097,152,000.
    const double largest =
        std::min(S::kMaxSize, std::max(s.startSize + s.startSizeVariance, finish));
    return s.maxParticles * largest * largest <= static_cast<double>(S::kMaxDrawArea);
}

// The order matters: drawCostBounded comes last, after the sizes are known to be finite, because
// std::max and std::min give no dependable answer on NaN.
bool settingsDrawable(const engine::particles::EmitterSettings& s) {
    using S = engine::particles::EmitterSettings;
    // Zero particles is a valid setting. The lower bound also matters to the caller, which
    // converts maxParticles to an unsigned size when it checks the pool.
    return s.maxParticles >= 0 && s.maxParticles <= S::kMaxParticlesLimit &&
           within(s.startSize, S::kMaxSize) && within(s.startSizeVariance, S::kMaxSize) &&
           within(s.finishSize, S::kMaxSize) && within(s.finishSizeVariance, S::kMaxSize) &&
           within(s.speed, S::kMaxSpeed) && within(s.speedVariance, S::kMaxSpeed) &&
           within(s.gravity.x, S::kMaxGravity) && within(s.gravity.y, S::kMaxGravity) &&
           within(s.sourcePositionVariance.x, S::kMaxDistance) &&
           within(s.sourcePositionVariance.y, S::kMaxDistance) &&
           within(s.lifespan, S::kMaxLifespan) && within(s.lifespanVariance, S::kMaxLifespan) &&
           within(s.duration, S::kMaxDuration) && within(s.emissionRate, S::kMaxEmissionRate) &&
           within(s.angle, S::kMaxAngle) && within(s.angleVariance, S::kMaxAngle) &&
           colourInRange(s.startColor) && colourInRange(s.startColorVariance) &&
           colourInRange(s.finishColor) && colourInRange(s.finishColorVariance) &&
           drawCostBounded(s);
}

TEST_F(Fuzz, PropertyListReaderGivesDrawableSettingsOrAnError) {
    std::vector<std::string> seeds = fuzz::filesEndingIn(HO_ASSET_DIR, ".plist", 1 << 16);
    // Asserted before the built-in seed is added. After that the list could not be empty, and a
    // wrong asset folder would go unnoticed.
    ASSERT_FALSE(seeds.empty()) << "no particle files in " << HO_ASSET_DIR;
    seeds.push_back(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>maxParticles</key>"
        "<integer>50</integer><key>startParticleSize</key><real>8</real><key>blendAdditive</key>"
        "<true/><key>textureFileName</key><string>dot.png</string></dict></plist>");
    // Besides tags and keys the words hold markup that changes how the text around it is read,
    // such as comment and CDATA marks, and two bad character references: XML allows no character
    // 0, and 0x110000 is one past the last Unicode code point.
    const fuzz::Dictionary words = {"<dict>",
                                    "</dict>",
                                    "<key>",
                                    "</key>",
                                    "<real>",
                                    "</real>",
                                    "<integer>",
                                    "</integer>",
                                    "<string>",
                                    "</string>",
                                    "<true/>",
                                    "<false/>",
                                    "<array>",
                                    "</array>",
                                    "<plist>",
                                    "</plist>",
                                    "<!--",
                                    "-->",
                                    "<![CDATA[",
                                    "]]>",
                                    "&amp;",
                                    "&#0;",
                                    "&#x110000;",
                                    "maxParticles",
                                    "startParticleSize",
                                    "finishParticleSize",
                                    "speed",
                                    "emissionRate",
                                    "particleLifespan",
                                    "duration",
                                    "gravityx",
                                    "angleVariance",
                                    "blendFuncDestination",
                                    "textureImageData",
                                    "textureFileName",
                                    "startColorAlpha"};
    // The first three rows push one value far up; 2147483648 is one more than a signed 32-bit
    // integer holds. The last row is about a product: its count and its size are each moderate,
    // but together they cover a huge area.
    const std::vector<std::string> regressions = {
        "<plist><dict><key>finishParticleSize</key><real>1e9</real></dict></plist>",
        "<plist><dict><key>startParticleSize</key><real>40000</real></dict></plist>",
        "<plist><dict><key>maxParticles</key><integer>2147483648</integer></dict></plist>",
        "<plist><dict><key>maxParticles</key><integer>2000</integer><key>startParticleSize</key>"
        "<real>1024</real></dict></plist>",
    };
    run(kPlistSeed, kPlistInputs, std::move(seeds), words, 1 << 16, regressions,
        [this](const std::string& text) {
            const auto result = engine::particles::readEmitterSettings(text);
            // A refusal has to carry a message, and it ends the check here, because there are no
            // settings to look at.
            if (!result.settings) {
                return !result.error.empty();
            }
            ++accepted_;
            // The ranges are checked before an emitter is built, so a value that slipped past the
            // reader is reported as such and not as odd behaviour of the simulation.
            if (!settingsDrawable(*result.settings)) {
                return false;
            }
            // A few simulated frames of the emitter on those settings stay finite and in its pool.
            engine::particles::GravityEmitter emitter(*result.settings, 7, "");
            // The first update passes no time at all, a step in which any division by the frame
            // time would give an infinity or NaN. The other seven add up to about 0.12 seconds.
            for (int frame = 0; frame < 8; ++frame) {
                emitter.update(frame == 0 ? 0.0f : 1.0f / 60.0f);
            }
            // The conversion to an unsigned size relies on settingsDrawable having refused
            // negative counts; -1 would turn into a huge limit that nothing exceeds.
            if (emitter.particles().size() >
                static_cast<std::size_t>(result.settings->maxParticles)) {
                return false;
            }
            for (const auto& p : emitter.particles()) {
                if (!finite(p.position.x) || !finite(p.position.y) || !finite(p.size) ||
                    !finite(p.rotation)) {
                    return false;
                }
            }
            return true;
        });
}

// --- PNG headers ---

std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 8 bytes of signature, 4 of chunk length (13) and 4 of chunk name make 16.
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t v : {width, height}) {
        // PNG stores numbers with the highest byte first. A width of 1024, or 0x400, becomes the
        // bytes 00 00 04 00.
        for (const int shift : {24, 16, 8, 0}) {
            b += static_cast<char>((v >> shift) & 0xFF);
        }
    }
    // Five bytes finish the IHDR data (8 bits a channel, colour type 6, three zeros) and four zero
    // bytes take the place of the checksum, for 16 + 8 + 9 = 33 bytes in all.
    b += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
    return b;
}

TEST_F(Fuzz, PngSizeReaderGivesASizeWithinTheBoundsOrNone) {
    // One scratch file, rewritten for each input.
    filetest::TempFolder folder;
    // With an empty path the file name below would be relative, and the test would write into the
    // current directory.
    ASSERT_FALSE(folder.path().empty());
    // The header and a little of what follows: the reader looks at nothing further.
    std::vector<std::string> seeds = fuzz::filesEndingIn(HO_ASSET_DIR, ".png", 64);
    ASSERT_FALSE(seeds.empty()) << "no pictures in " << HO_ASSET_DIR;
    seeds.push_back(pngHeader(1024, 768));
    seeds.push_back(pngHeader(8192, 8192));
    // Words with zero bytes need an explicit length. The sizes among them are 2147483647, 8192
    // (0x2000), 8193 (0x2001), 0 and 4294967295, ready to land in a width or height field.
    const fuzz::Dictionary words = {std::string("\x89PNG\r\n\x1a\n", 8),
                                    "IHDR",
                                    "IDAT",
                                    "IEND",
                                    std::string("\0\0\0\x0d", 4),
                                    std::string("\x7f\xff\xff\xff", 4),
                                    std::string("\0\0\x20\0", 4),
                                    std::string("\0\0\x20\x01", 4),
                                    std::string("\0\0\0\0", 4),
                                    std::string("\xff\xff\xff\xff", 4)};
    // The rows differ in shape: both sides extreme, a square of 900,000,000 pixels, a narrow strip
    // of 540,000,000 pixels, and a width of zero with an ordinary height.
    const std::vector<std::string> regressions = {pngHeader(2147483647, 2147483647),
                                                  pngHeader(30000, 30000), pngHeader(1000, 540000),
                                                  pngHeader(0, 5)};
    const fs::path file = folder.path() / "picture.png";
    engine::Assets& assets = engine::Assets::instance();
    // Assets is shared by the whole process, so the old root is copied here and put back after the
    // run. Later tests in the same program would otherwise look for pictures in the scratch
    // folder.
    const std::string oldRoot = assets.root();
    assets.setRoot(folder.path().string());
    run(kPngSeed, kPngInputs, std::move(seeds), words, 256, regressions,
        [&](const std::string& bytes) {
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before the reader opens it. Truncating keeps the tail of a longer earlier
            // input from surviving.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            // The fields of a header are unsigned, so -1 cannot come from one. That lets the check
            // below tell an untouched size from a written one.
            engine::SizeF size{-1.0f, -1.0f};
            const bool ok = engine::readPngSize(file.string(), size);
            accepted_ += ok ? 1 : 0;
            if (ok && !engine::pictureSizeAllowed(static_cast<std::uint64_t>(size.width),
                                                  static_cast<std::uint64_t>(size.height))) {
                return false;
            }
            if (!ok && (size.width != -1.0f || size.height != -1.0f)) {
                return false;  // a refused header leaves the size alone
            }
            // Through the asset cache: the same answer, and at most one line for a bad file.
            assets.clearCache();
            // Taken as a starting point because log_ keeps counting over the whole run. The cache
            // is cleared just before, since the file name is the same for all inputs and an older
            // answer could otherwise be compared with the new bytes.
            const std::size_t linesBefore = log_.lines;
            const engine::SizeF cached = assets.pictureSize("picture.png");
            // Asked a second time so that a bad file which is reported again on a repeated lookup
            // breaks the one-line limit.
            assets.pictureSize("picture.png");
            const bool oneLineAtMost = log_.lines - linesBefore <= (ok ? 0u : 1u);
            const bool sameSize =
                ok ? cached == size : cached == engine::Assets::kFallbackPictureSize;
            // The readability question comes after the line count was compared, so anything it
            // logs does not enter that limit.
            return oneLineAtMost && sameSize && assets.pictureIsReadable("picture.png") == ok;
        });
    assets.setRoot(oldRoot);
}

// --- Settings files ---

constexpr std::string_view kApplication = "hidden-objects";

TEST_F(Fuzz, SettingsParserAcceptsOnlyWhatTheStoreWritesBackTheSame) {
    const std::string header = "# hidden-objects settings v1\n";
    // The header alone is a valid file with no values. Others hold the two ends of a 32-bit
    // integer and percent-coded names, where %20 is a blank, %25 the percent sign and %00 a zero
    // byte.
    const std::vector<std::string> seeds = {
        header, header + "int HINTS 10\nbool isRunMoreThanOnce true\n",
        header + "int Level_1_score -2147483648\nint Level_10_score 2147483647\n",
        header + "bool a%20b false\nint %25%00 0\n", header + "bool MUSIC false\nint HINTS 0\n"};
    // "%2" is an escape cut short, and "%0A" is a coded line feed: written back uncoded inside a
    // name, it would split one entry into two lines.
    const fuzz::Dictionary words = {"bool ", "int ", "true", "false", "%",     "%2",
                                    "%0A",   "\n",   " ",    header,  "HINTS", "# hidden-objects"};
    // One more than the largest 32-bit integer, a last line without its line feed, an entry
    // without a value, and a single zero byte, which needs the explicit length to be more than an
    // empty string.
    const std::vector<std::string> regressions = {header + "int HINTS 2147483648\n",
                                                  header + "int HINTS 10", header + "bool HINTS\n",
                                                  std::string("\0", 1)};
    run(kSettingsSeed, kSettingsInputs, seeds, words, 1 << 14, regressions,
        [this](const std::string& text) {
            const engine::ParsedSettings parsed = engine::parseSettingsText(text, kApplication);
            if (!parsed.ok) {
                return parsed.values.empty() && !parsed.error.empty();  // nothing half-read
            }
            ++accepted_;
            // What was accepted is written back in a form that reads as the same values.
            const engine::ParsedSettings again = engine::parseSettingsText(
                engine::settingsText(parsed.values, kApplication), kApplication);
            // The values are compared and not the text, so the writer is free to order or format
            // entries in its own way as long as reading them gives the same result.
            return again.ok && again.values == parsed.values;
        });
}

}  // namespace
