// Particle descriptions: the strict reader, clamping, the gravity simulation and the factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/particle_node.h"
#include "engine/core/runtime.h"
#include "engine/particles/gravity_emitter.h"
#include "engine/particles/particles.h"
#include "engine/particles/plist_reader.h"
#include "tests/engine/temp_files.h"

namespace {

using engine::particles::EmitterSettings;
using engine::particles::GravityEmitter;
using engine::particles::readEmitterSettings;

// Puts the XML header, the doctype and a single dict around a body of key and value pairs, so a
// test spells out only the pairs it is about. Cases about the outer structure itself, such as a
// wrong root or two dicts, can't use it and write their whole text by hand.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>\n" +
           body + "</dict></plist>\n";
}

// Two things are left out on purpose of the checks in ReadsEveryKnownKeyAndIgnoresUnknownOnes:
// there is no emissionRate, so the rate must be derived, and no finishColorRed, so a default must
// show. speedVariance is an integer element although its field is a float, and someArray is a
// nested value that has to be skipped whole.
const std::string kFullBody =
    "<key>maxParticles</key><integer>50</integer>\n"
    "<key>duration</key><real>2.5</real>\n"
    "<key>particleLifespan</key><real>1.5</real>\n"
    "<key>particleLifespanVariance</key><real>0.25</real>\n"
    "<key>angle</key><real>45</real>\n"
    "<key>angleVariance</key><real>10</real>\n"
    "<key>speed</key><real>120</real>\n"
    "<key>speedVariance</key><integer>20</integer>\n"
    "<key>gravityx</key><real>3</real>\n"
    "<key>gravityy</key><real>-98.5</real>\n"
    "<key>startColorRed</key><real>0.25</real>\n"
    "<key>startColorGreen</key><real>0.5</real>\n"
    "<key>startColorBlue</key><real>0.75</real>\n"
    "<key>startColorAlpha</key><real>1</real>\n"
    "<key>finishColorAlpha</key><real>0.125</real>\n"
    "<key>startParticleSize</key><real>32</real>\n"
    "<key>finishParticleSize</key><real>8</real>\n"
    "<key>sourcePositionVariancex</key><real>7</real>\n"
    "<key>sourcePositionVariancey</key><real>9</real>\n"
    "<key>blendAdditive</key><true/>\n"
    "<key>textureFileName</key><string>spark.png</string>\n"
    "<key>emitterType</key><real>0</real>\n"
    "<key>someArray</key><array><integer>1</integer><string>x</string></array>\n";

// Parses one description that mixes known and unknown keys. The ASSERT has to come before the
// dereference: a rejected text has no settings, and the reader's error is printed instead.
TEST(ParticleReader, ReadsEveryKnownKeyAndIgnoresUnknownOnes) {
    const auto r = readEmitterSettings(plist(kFullBody));
    ASSERT_TRUE(r.settings) << r.error;
    const EmitterSettings& s = *r.settings;
    EXPECT_EQ(s.maxParticles, 50);
    EXPECT_FLOAT_EQ(s.duration, 2.5f);
    EXPECT_FLOAT_EQ(s.lifespan, 1.5f);
    EXPECT_FLOAT_EQ(s.lifespanVariance, 0.25f);
    EXPECT_FLOAT_EQ(s.angle, 45.0f);
    EXPECT_FLOAT_EQ(s.angleVariance, 10.0f);
    EXPECT_FLOAT_EQ(s.speed, 120.0f);
    EXPECT_FLOAT_EQ(s.speedVariance, 20.0f);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(s.gravity, (engine::Vec2{3.0f, -98.5f}));
    EXPECT_EQ(s.startColor, (engine::particles::ColorF{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_FLOAT_EQ(s.finishColor.a, 0.125f);
    EXPECT_FLOAT_EQ(s.finishColor.r, 1.0f);  // missing: default
    EXPECT_FLOAT_EQ(s.startSize, 32.0f);
    EXPECT_FLOAT_EQ(s.finishSize, 8.0f);
    EXPECT_EQ(s.sourcePositionVariance, (engine::Vec2{7.0f, 9.0f}));
    EXPECT_TRUE(s.blendAdditive);
    EXPECT_EQ(s.textureFileName, "spark.png");
    // No emission rate given: enough to refill the pool once per lifespan.
    EXPECT_FLOAT_EQ(s.emissionRate, 50.0f / 1.5f);
}

// A dict without keys is valid, unlike a missing dict. The particle count is compared with a
// default-built EmitterSettings, so this test follows a change of that default, while the duration
// is pinned to -1, the value for emitting forever.
TEST(ParticleReader, EmptyDictGivesDefaults) {
    const auto r = readEmitterSettings(plist(""));
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->maxParticles, EmitterSettings{}.maxParticles);
    EXPECT_FLOAT_EQ(r.settings->duration, -1.0f);
    EXPECT_FALSE(r.settings->blendAdditive);
    EXPECT_TRUE(r.settings->textureFileName.empty());
}

struct BadCase {
    const char* name;
    std::string text;
};
// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Without it a failing case would not be shown by its short name.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class ParticleReaderRejects : public ::testing::TestWithParam<BadCase> {};

// A rejection has two halves: no settings at all, not even the keys read before the mistake, and a
// non-empty reason that a caller can log.
TEST_P(ParticleReaderRejects, Malformed) {
    const auto r = readEmitterSettings(GetParam().text);
    EXPECT_FALSE(r.settings);
    EXPECT_FALSE(r.error.empty());
}

// Built from kFullBody during static initialization, which runs from top to bottom within a file,
// so it has to stay below that string.
const std::string kGood = plist(kFullBody);

// The text ends in a closing dict tag of 7 characters, a closing plist tag of 8 and a newline.
// Cutting 10 characters removes the newline, the plist tag and the last bracket of the dict tag,
// so every pair is complete and only the closing is broken. The names become part of the test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleReaderRejects,
    ::testing::Values(
        BadCase{"empty", ""}, BadCase{"truncated", kGood.substr(0, kGood.size() / 2)},
        BadCase{"truncatedAtEnd", kGood.substr(0, kGood.size() - 10)},
        BadCase{"numberAsString", plist("<key>maxParticles</key><string>50</string>")},
        BadCase{"badInteger", plist("<key>maxParticles</key><integer>5x</integer>")},
        BadCase{"badReal", plist("<key>speed</key><real>fast</real>")},
        BadCase{"emptyReal", plist("<key>speed</key><real></real>")},
        BadCase{"nonFiniteReal", plist("<key>speed</key><real>inf</real>")},
        BadCase{"stringAsNumberForTexture",
                plist("<key>textureFileName</key><integer>3</integer>")},
        BadCase{"boolGivenString", plist("<key>blendAdditive</key><string>yes</string>")},
        BadCase{"keyWithoutValue", plist("<key>speed</key>")},
        BadCase{"valueWithoutKey", plist("<real>1</real><key>speed</key>")},
        BadCase{"unknownElement", plist("<key>when</key><date>2020-01-01</date>")},
        BadCase{"unknownInNestedArray", plist("<key>a</key><array><foo/></array>")},
        BadCase{"nestedDictOddPairs", plist("<key>d</key><dict><key>x</key></dict>")},
        BadCase{"strayText", plist("hello<key>speed</key><real>1</real>")},
        BadCase{"trueWithContent", plist("<key>blendAdditive</key><true>1</true>")},
        BadCase{"wrongRoot", "<dict><key>speed</key><real>1</real></dict>"},
        BadCase{"twoDicts", "<plist><dict/><dict/></plist>"},
        BadCase{"noDict", "<plist><array/></plist>"}),
    [](const ::testing::TestParamInfo<BadCase>& tested) { return std::string(tested.param.name); });

struct ClampCase {
    const char* name;
    std::string body;
    // A pointer to member lets one test body check whichever field the case names. It fits float
    // fields only, which is why the particle count and the colour channels have a test of their
    // own.
    float EmitterSettings::*field;
    float expected;
};
void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << c.name;
}

class ParticleReaderClamps : public ::testing::TestWithParam<ClampCase> {};

// Out of range is not malformed: the description must still be accepted, with just the value
// brought back.
TEST_P(ParticleReaderClamps, Value) {
    const auto r = readEmitterSettings(plist(GetParam().body));
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_FLOAT_EQ((*r.settings).*(GetParam().field), GetParam().expected);
}

// Sizes, variances, rates and lifespans stop at 0 from below. Speed may be negative, so it is
// limited by magnitude: -1e9 becomes -kMaxSpeed. For finish size and duration a negative value has
// a meaning, so -7 and -5 both become the one mark -1. With a lifespan of 0 the rate can't be
// derived as 30 / 0, and the count itself, 30 a second, is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleReaderClamps,
    ::testing::Values(
        ClampCase{"negativeLifespan", "<key>particleLifespan</key><real>-3</real>",
                  &EmitterSettings::lifespan, 0.0f},
        ClampCase{"negativeLifespanVariance", "<key>particleLifespanVariance</key><real>-1</real>",
                  &EmitterSettings::lifespanVariance, 0.0f},
        ClampCase{"negativeStartSize", "<key>startParticleSize</key><real>-2</real>",
                  &EmitterSettings::startSize, 0.0f},
        ClampCase{"negativeSizeVariance", "<key>startParticleSizeVariance</key><real>-2</real>",
                  &EmitterSettings::startSizeVariance, 0.0f},
        ClampCase{"finishSizeKeepsStart", "<key>finishParticleSize</key><real>-7</real>",
                  &EmitterSettings::finishSize, -1.0f},
        ClampCase{"negativeRate", "<key>emissionRate</key><real>-4</real>",
                  &EmitterSettings::emissionRate, 0.0f},
        ClampCase{"zeroLifespanRate",
                  "<key>maxParticles</key><integer>30</integer>"
                  "<key>particleLifespan</key><real>0</real>",
                  &EmitterSettings::emissionRate, 30.0f},
        ClampCase{"negativeDurationIsForever", "<key>duration</key><real>-5</real>",
                  &EmitterSettings::duration, -1.0f},
        // Values a renderer cannot draw are brought back into range.
        ClampCase{"hugeStartSize", "<key>startParticleSize</key><real>40000</real>",
                  &EmitterSettings::startSize, EmitterSettings::kMaxSize},
        ClampCase{"hugeFinishSize", "<key>finishParticleSize</key><real>1e9</real>",
                  &EmitterSettings::finishSize, EmitterSettings::kMaxSize},
        ClampCase{"hugeSizeVariance", "<key>finishParticleSizeVariance</key><real>1e8</real>",
                  &EmitterSettings::finishSizeVariance, EmitterSettings::kMaxSize},
        ClampCase{"hugeSpeed", "<key>speed</key><real>-1e9</real>", &EmitterSettings::speed,
                  -EmitterSettings::kMaxSpeed},
        ClampCase{"hugeSpeedVariance", "<key>speedVariance</key><real>1e9</real>",
                  &EmitterSettings::speedVariance, EmitterSettings::kMaxSpeed},
        ClampCase{"hugeLifespan", "<key>particleLifespan</key><real>1e9</real>",
                  &EmitterSettings::lifespan, EmitterSettings::kMaxLifespan},
        ClampCase{"hugeDuration", "<key>duration</key><real>1e12</real>",
                  &EmitterSettings::duration, EmitterSettings::kMaxDuration},
        ClampCase{"hugeRate", "<key>emissionRate</key><real>1e9</real>",
                  &EmitterSettings::emissionRate, EmitterSettings::kMaxEmissionRate},
        ClampCase{"hugeAngle", "<key>angle</key><real>1e9</real>", &EmitterSettings::angle,
                  EmitterSettings::kMaxAngle}),
    [](const ::testing::TestParamInfo<ClampCase>& tested) {
        return std::string(tested.param.name);
    });

// The count stays within 1 to 2000 and may be given as a real. Colour channels and their variances
// stay within 0 to 1.
TEST(ParticleReader, ClampsParticleCountAndColours) {
    struct Case {
        const char* body;
        int expected;
    };
    // The lower bound is 1 rather than 0, so a description can't ask for an empty pool.
    for (const Case& c : {Case{"<key>maxParticles</key><integer>100000000</integer>", 2000},
                          Case{"<key>maxParticles</key><real>2000.9</real>", 2000},
                          Case{"<key>maxParticles</key><integer>0</integer>", 1},
                          Case{"<key>maxParticles</key><integer>-40</integer>", 1}}) {
        const auto r = readEmitterSettings(plist(c.body));
        ASSERT_TRUE(r.settings) << c.body;
        EXPECT_EQ(r.settings->maxParticles, c.expected) << c.body;
    }
    const auto r = readEmitterSettings(
        plist("<key>startColorRed</key><real>2.5</real><key>startColorGreen</key><real>-1</real>"
              "<key>finishColorVarianceAlpha</key><integer>9</integer>"));
    ASSERT_TRUE(r.settings);
    EXPECT_FLOAT_EQ(r.settings->startColor.r, 1.0f);
    EXPECT_FLOAT_EQ(r.settings->startColor.g, 0.0f);
    EXPECT_FLOAT_EQ(r.settings->finishColorVariance.a, 1.0f);
}

// The switch may be a true or false element or a number, where 0 is false and 1 is true. A string
// is still refused, as the boolGivenString case shows.
TEST(ParticleReader, BooleansAcceptNumbers) {
    for (const auto& [body, expected] :
         std::vector<std::pair<std::string, bool>>{{"<true/>", true},
                                                   {"<false/>", false},
                                                   {"<integer>1</integer>", true},
                                                   {"<real>0</real>", false}}) {
        const auto r = readEmitterSettings(plist("<key>blendAdditive</key>" + body));
        ASSERT_TRUE(r.settings) << body;
        EXPECT_EQ(r.settings->blendAdditive, expected) << body;
    }
}

// The destination factor decides: 1 gives additive blending and 771 does not, with the same source
// of 770. The third case shows that the source may be missing.
TEST(ParticleReader, BlendingFromEditorBlendFactors) {
    struct Case {
        const char* body;
        bool additive;
    };
    const Case cases[] = {
        {"<key>blendFuncSource</key><integer>770</integer>"
         "<key>blendFuncDestination</key><integer>1</integer>",
         true},
        {"<key>blendFuncSource</key><integer>770</integer>"
         "<key>blendFuncDestination</key><integer>771</integer>",
         false},
        {"<key>blendFuncDestination</key><real>1</real>", true},
        // An explicit switch wins over the factors.
        {"<key>blendAdditive</key><false/><key>blendFuncDestination</key><integer>1</integer>",
         false},
    };
    for (const Case& c : cases) {
        const auto r = readEmitterSettings(plist(c.body));
        ASSERT_TRUE(r.settings) << c.body << ": " << r.error;
        EXPECT_EQ(r.settings->blendAdditive, c.additive) << c.body;
    }
    // A factor of the wrong type rejects the whole description; it is not skipped like an unknown
    // key.
    EXPECT_FALSE(
        readEmitterSettings(plist("<key>blendFuncDestination</key><string>one</string>")).settings);
}

// --- simulation ----------------------------------------------------------------------------

EmitterSettings fountain() {
    // Returned by value, so a test changes its own copy. With frames of 1/60 s the rate of 1000
    // gives about 16.7 particles a frame, so the pool of 40 is full on the third frame. The
    // lifespan of 5 s, give or take 1, outlasts the short tests, so no particle expires in them.
    EmitterSettings s;
    s.maxParticles = 40;
    s.lifespan = 5.0f;
    s.lifespanVariance = 1.0f;
    s.emissionRate = 1000.0f;
    s.speed = 50.0f;
    s.speedVariance = 20.0f;
    s.angleVariance = 180.0f;
    s.sourcePositionVariance = {10.0f, 10.0f};
    s.gravity = {0.0f, -30.0f};
    return s;
}

// The 200 frames take about 3.3 s, less than the shortest lifespan of 4 s, so the pool fills once
// and is still full at the end.
TEST(GravityEmitter, EmitsUpToTheLimitWithoutGrowingThePool) {
    GravityEmitter e(fountain(), 7, "");
    const std::size_t capacity = e.capacity();
    ASSERT_GE(capacity, 40u);
    const engine::Particle* storage = nullptr;
    for (int i = 0; i < 200; ++i) {
        e.update(1.0f / 60.0f);
        EXPECT_LE(e.particles().size(), 40u);
        // The address is taken at the first full frame and compared from then on. A reallocation
        // during stepping would change it and leave a reader with a stale pointer.
        if (e.particles().size() == 40u) {
            if (storage == nullptr) {
                storage = e.particles().data();
            }
            // Once full, stepping reuses the same storage.
            EXPECT_EQ(e.particles().data(), storage);
        }
    }
    EXPECT_EQ(e.particles().size(), 40u);
    EXPECT_EQ(e.capacity(), capacity);
}

// Ten steps of 0.1 s at 10 a second make 10 particles. The pool of 1000 and the long lifespan keep
// other limits out of the count, and the margin of 1 allows for rounding in the summed time steps.
TEST(GravityEmitter, EmitsAtItsRate) {
    EmitterSettings s = fountain();
    s.maxParticles = 1000;
    s.emissionRate = 10.0f;
    GravityEmitter e(s, 1, "");
    for (int i = 0; i < 10; ++i) {
        e.update(0.1f);
    }
    EXPECT_NEAR(static_cast<double>(e.particles().size()), 10.0, 1.0);
}

// The simulation depends on nothing but the settings, the seed and the steps, so two emitters with
// equal input are compared exactly, without a tolerance.
TEST(GravityEmitter, SameSeedSameParticlesOtherSeedOtherParticles) {
    GravityEmitter a(fountain(), 42, "");
    GravityEmitter b(fountain(), 42, "");
    GravityEmitter c(fountain(), 43, "");
    for (int i = 0; i < 90; ++i) {
        a.update(1.0f / 60.0f);
        b.update(1.0f / 60.0f);
        c.update(1.0f / 60.0f);
    }
    // The loop below indexes b by the size of a, so a difference must end the test here.
    ASSERT_EQ(a.particles().size(), b.particles().size());
    bool differs = false;
    for (std::size_t i = 0; i < a.particles().size(); ++i) {
        EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);
        EXPECT_EQ(a.particles()[i].color, b.particles()[i].color);
        EXPECT_EQ(a.particles()[i].size, b.particles()[i].size);
        // One differing position is enough. Indexing c by the size of a works because after 90
        // frames, 1.5 s, each pool has long been full and nothing has expired.
        differs = differs || !(a.particles()[i].position == c.particles()[i].position);
    }
    EXPECT_TRUE(differs);
    EXPECT_NE(engine::particles::seedFromName("a.plist"),
              engine::particles::seedFromName("b.plist"));
}

// Follows a single particle to the middle of its life. The first step of 0.001 s at 1000 a second
// emits it, and 50 steps of 0.01 s bring it to 0.5 s of its 1 s.
TEST(GravityEmitter, GravityColourAndSizeFollowTheLifespan) {
    EmitterSettings s;
    s.maxParticles = 1;
    s.lifespan = 1.0f;
    s.emissionRate = 1000.0f;
    s.speed = 0.0f;
    s.gravity = {0.0f, -100.0f};
    s.startColor = {1.0f, 0.0f, 0.0f, 1.0f};
    s.finishColor = {0.0f, 0.0f, 1.0f, 0.0f};
    s.startSize = 40.0f;
    s.finishSize = 0.0f;
    GravityEmitter e(s, 3, "");
    e.update(0.001f);
    ASSERT_EQ(e.particles().size(), 1u);
    for (int i = 0; i < 50; ++i) {
        e.update(0.01f);
    }
    const engine::Particle& p = e.particles().front();
    EXPECT_FLOAT_EQ(p.position.x, 0.0f);
    // Half of 100 times 0.5 squared is a fall of 12.5. The tolerance of 1 leaves room for the
    // error of adding up motion in steps.
    EXPECT_NEAR(p.position.y, -0.5f * 100.0f * 0.5f * 0.5f, 1.0f);
    // Halfway between 255 and 0 is 127.5 in the byte channels, hence the margin of 3. The size is
    // likewise halfway from 40 to 0.
    EXPECT_NEAR(p.color.r, 127, 3);
    EXPECT_NEAR(p.color.b, 127, 3);
    EXPECT_NEAR(p.color.a, 127, 3);
    EXPECT_NEAR(p.size, 20.0f, 0.5f);
}

// A finish size of -1 is a mark and not an end point: blending from 12 towards -1 would shrink the
// particle, while here it must stay at exactly 12.
TEST(GravityEmitter, NegativeFinishSizeKeepsTheStartSize) {
    EmitterSettings s;
    s.maxParticles = 1;
    s.emissionRate = 1000.0f;
    s.startSize = 12.0f;
    s.finishSize = -1.0f;
    GravityEmitter e(s, 3, "");
    for (int i = 0; i < 30; ++i) {
        e.update(0.02f);
    }
    ASSERT_EQ(e.particles().size(), 1u);
    EXPECT_FLOAT_EQ(e.particles().front().size, 12.0f);
}

// The 40 frames take about 0.67 s, past the duration of 0.5 s but short of the lifespan of 1 s, so
// emission has stopped while particles still live. The last of them expires by 1.5 s, well inside
// the 2 s that follow.
TEST(GravityEmitter, LimitedDurationStopsEmittingAndParticlesDie) {
    EmitterSettings s = fountain();
    s.duration = 0.5f;
    s.lifespan = 1.0f;
    s.lifespanVariance = 0.0f;
    GravityEmitter e(s, 9, "");
    for (int i = 0; i < 40; ++i) {
        e.update(1.0f / 60.0f);
    }
    EXPECT_FALSE(e.isEmitting());
    EXPECT_GT(e.particles().size(), 0u);
    for (int i = 0; i < 120; ++i) {
        e.update(1.0f / 60.0f);
    }
    EXPECT_TRUE(e.particles().empty());
}

// A full pool skips the emissions it has no room for instead of saving them up: once its
// particles expire, a frame emits no more than its own time allows.
TEST(GravityEmitter, AFullPoolBanksNoEmissionsForLater) {
    // The bounds are the emissions of one frame, rounded both ways: 10 a second over 0.25 s is
    // 2.5, so 2 or 3 particles, and 1000 a second over 1/60 s is 16.7, so 16 or 17.
    struct Case {
        float rate;
        float dt;
        std::size_t most;   // rate * dt rounded up
        std::size_t least;  // rate * dt rounded down
    };
    const Case cases[] = {
        {10.0f, 0.1f, 1, 1},
        {10.0f, 1.0f / 60.0f, 1, 0},
        {10.0f, 0.25f, 3, 2},
        {1000.0f, 1.0f / 60.0f, 17, 16},
    };
    for (const Case& c : cases) {
        std::ostringstream label;
        label << c.rate << " a second, frames of " << c.dt << " s";
        const std::string name = label.str();
        EmitterSettings s = fountain();
        // Must stay above the largest allowed count, 17. Saved-up emissions would fill the pool to
        // 20, and that has to stand out in every case.
        s.maxParticles = 20;
        s.lifespan = 30.0f;
        s.lifespanVariance = 0.0f;
        s.emissionRate = c.rate;
        GravityEmitter e(s, 5, "");
        // One long frame fills the pool with particles that all expire together.
        e.update(5.0f);
        ASSERT_EQ(e.particles().size(), 20u) << name;
        // Enough frames for 40 s, more than the 30 s lifespan, so the loop ends even if the
        // particles never expire. The ASSERT after the loop tells the two endings apart.
        const int frames = static_cast<int>(40.0f / c.dt);
        int frame = 0;
        for (; frame < frames && !e.particles().empty(); ++frame) {
            EXPECT_EQ(e.particles().size(), 20u) << name << ", frame " << frame;
            e.update(c.dt);
        }
        ASSERT_TRUE(e.particles().empty()) << name << ": the particles never expired";
        // The first frame after the pool has emptied is the one that would show a burst. The lower
        // bound then checks that emission resumes at its rate.
        e.update(c.dt);
        EXPECT_LE(e.particles().size(), c.most) << name << ": a burst after 25 s with a full pool";
        EXPECT_GE(e.particles().size(), c.least) << name;
    }
}

// --- files and the factory -----------------------------------------------------------------

class LineCollector : public engine::LogSink {
  public:
    // The view is copied into a string because its text need not outlive the call. Priority and
    // the other argument are dropped, since the tests count lines and search their text.
    void write(engine::LogPriority, std::string_view, std::string_view text) override {
        lines.emplace_back(text);
    }
    std::vector<std::string> lines;
};

class ParticleFiles : public ::testing::Test {
  protected:
    // The sink is handed over after the reset, the order a test must also keep if it resets the
    // runtime midway. The fx folder is made here because opening a file for writing does not
    // create its directory.
    void SetUp() override {
        dir_ = temp_.path();
        std::filesystem::create_directories(dir_ / "fx");
        engine::Runtime::instance().reset();
        engine::setLogSink(&log_);
    }
    // Runs before the fixture's members are destroyed, so the runtime is reset while log_ still
    // exists.
    void TearDown() override { engine::Runtime::instance().reset(); }
    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir_ / name;
        // The stream is a temporary, so it is closed and its text written out by the end of this
        // statement, before a caller reads the path.
        std::ofstream(path) << text;
        return path.string();
    }
    filetest::TempFolder temp_;
    std::filesystem::path dir_;
    LineCollector log_;
};

// Covers a file that is absent and one that is present but has a string where a number belongs.
// The log must carry the name passed beside the path, so a user sees the name the game uses.
TEST_F(ParticleFiles, MissingOrMalformedFileGivesOneLineAndNoEmitter) {
    const std::string bad = write("fx/bad.plist", plist("<key>speed</key><string>x</string>"));
    struct Case {
        std::string path;
        std::string name;
    };
    for (const Case& c :
         {Case{(dir_ / "nothere.plist").string(), "nothere.plist"}, Case{bad, "fx/bad.plist"}}) {
        // Cleared per case so that the count below belongs to one load. That count is an ASSERT
        // because the next line indexes the first entry.
        log_.lines.clear();
        EXPECT_EQ(engine::particles::loadEmitter(c.path, c.name), nullptr);
        ASSERT_EQ(log_.lines.size(), 1u) << c.name;
        EXPECT_NE(log_.lines[0].find(c.name), std::string::npos) << log_.lines[0];
    }
}

TEST_F(ParticleFiles, TextureIsFoundBesideTheDescription) {
    const std::string path = write("fx/spark.plist", kGood);
    const auto e = engine::particles::loadEmitter(path, "fx/spark.plist");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->textureFile(), "fx/spark.png");
    EXPECT_TRUE(e->additiveBlending());
    EXPECT_TRUE(log_.lines.empty());
}

// The root is set and the factory installed before the nodes are created, since they are asked for
// by names relative to the root. A node is returned even when its file is unusable, so a caller
// has to check the emitter, not the node, for null.
TEST_F(ParticleFiles, InstalledFactoryGivesParticleNodesAnEmitter) {
    write("good.plist", kGood);
    write("bad.plist", "<plist><dict><key>x</key>");
    engine::Assets::instance().setRoot(dir_.string());
    engine::particles::install();
    auto* good = engine::ParticleNode::create("good.plist");
    auto* bad = engine::ParticleNode::create("bad.plist");
    ASSERT_NE(good, nullptr);
    ASSERT_NE(bad, nullptr);
    EXPECT_NE(good->emitter(), nullptr);
    EXPECT_EQ(bad->emitter(), nullptr);
    // The two nodes were given no parent. The pool is drained once they have been checked, and
    // neither pointer is used after this.
    engine::ReleasePool::instance().drain();
}

}  // namespace
