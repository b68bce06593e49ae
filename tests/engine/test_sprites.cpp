// Picture nodes, text labels, the bar progress indicator and particle nodes.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/particle_node.h"
#include "engine/core/progress_bar.h"
#include "engine/core/sprite.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/temp_files.h"

namespace {

using engine::ProgressBar;
using engine::RectF;
using engine::SizeF;
using engine::Sprite;
using engine::TextLabel;
using engine::Vec2;

using coretest::caseName;

// Fixture for tests that load pictures by relative name: it writes two PNG headers with known
// sizes, 120x30 and 16x90, and makes their folder the asset root.
class PictureTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        filetest::writeBytes(folder / "wide.png", filetest::pngHeader(120, 30));
        filetest::writeBytes(folder / "tall.png", filetest::pngHeader(16, 90));
        engine::Assets::instance().setRoot(folder.path().string());
    }
    void TearDown() override { CoreTest::TearDown(); }
    // A member of the fixture object, so the folder exists before SetUp and outlasts TearDown.
    filetest::TempFolder folder;
};

// --- sprites --------------------------------------------------------------------------------

TEST_F(PictureTest, SpriteTakesItsSizeFromThePictureAndFollowsASwap) {
    Sprite* s = Sprite::create("wide.png");
    EXPECT_EQ(s->contentSize(), (SizeF{120, 30}));
    s->setPicture("tall.png");
    EXPECT_EQ(s->picture(), "tall.png");
    EXPECT_EQ(s->contentSize(), (SizeF{16, 90}));
    // SetUp writes no such file, so the size must become the fallback one and not stay at the
    // previous picture's 16x90.
    s->setPicture("missing.png");
    EXPECT_EQ(s->contentSize(), engine::Assets::kFallbackPictureSize);
}

// --- labels ---------------------------------------------------------------------------------

struct EstimateCase {
    const char* label;
    std::string text;
    float fontSize;
    SizeF expected;
};

// GoogleTest finds this overload by the argument's type and prints the label in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const EstimateCase& c, std::ostream* os) {
    *os << c.label;
}

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

// The expected sizes work out to 0.55 of the font size per code point and 1.2 of it for the
// height. The two byte case has 5 code points in 6 bytes, so at size 10 it is 5 * 5.5 = 27.5 wide,
// where counting bytes would give 33. An empty text has no width but keeps its line height.
TEST_P(EstimateTest, CountsCodePointsNotBytes) {
    const SizeF s = engine::estimateTextSize(GetParam().text, GetParam().fontSize);
    EXPECT_FLOAT_EQ(s.width, GetParam().expected.width);
    EXPECT_FLOAT_EQ(s.height, GetParam().expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTest,
    ::testing::Values(EstimateCase{"empty", "", 20.0f, {0.0f, 24.0f}},
                      EstimateCase{"ascii", "00:59", 20.0f, {55.0f, 24.0f}},
                      EstimateCase{"two byte letters", "h\xC3\xA9llo", 10.0f, {27.5f, 12.0f}},
                      EstimateCase{
                          "three byte letters", "\xE6\x97\xA5\xE6\x9C\xAC", 10.0f, {11.0f, 12.0f}},
                      EstimateCase{"four byte letter", "\xF0\x9F\x98\x80!", 40.0f, {44.0f, 48.0f}}),
    [](const auto& tested) { return caseName(tested.param.label); });

// Gives 3 units per byte and the bare font size as height, so its results can't be mistaken for
// the estimate: "abcd" at size 10 measures 12x10 here but is estimated at 22x12.
class CountingMeasurer : public engine::TextMeasurer {
  public:
    SizeF measure(const std::string& text, const std::string& font, float size) override {
        ++calls;
        lastFont = font;
        return {static_cast<float>(text.size()) * 3.0f, size};
    }
    int calls = 0;
    std::string lastFont;
};

TEST_F(PictureTest, LabelSizesFollowDimensionsOrTheMeasuredText) {
    // No measurer has been installed in this test yet, so the label has to use the estimate.
    EXPECT_EQ(TextLabel::create("abcd", "fonts/arial.ttf", 10.0f)->contentSize(),
              engine::estimateTextSize("abcd", 10.0f));
    EXPECT_EQ(TextLabel::create("abcd", "fonts/arial.ttf", 10.0f, {200, 50})->contentSize(),
              (SizeF{200, 50}));

    CountingMeasurer measurer;
    engine::setTextMeasurer(&measurer);
    TextLabel* label = TextLabel::create("abcd", "fonts/arial.ttf", 10.0f);
    EXPECT_EQ(label->contentSize(), (SizeF{12, 10}));
    EXPECT_EQ(measurer.lastFont, "fonts/arial.ttf");
    // A zero dimension is filled in from the measured text while the other stays fixed: 4 bytes *
    // 3 = 12 wide, 40 high as given.
    EXPECT_EQ(TextLabel::create("abcd", "f.ttf", 10.0f, {0, 40})->contentSize(), (SizeF{12, 40}));
}

TEST_F(PictureTest, SetTextBumpsTheRevisionOnlyForANewText) {
    CountingMeasurer measurer;
    engine::setTextMeasurer(&measurer);
    TextLabel* label = TextLabel::create("00:60", "f.ttf", 20.0f);
    const std::uint64_t first = label->revision();
    // Taken after creation, so the checks below count only what setText adds, however often
    // creating the label measured.
    const int measured = measurer.calls;

    label->setText("00:60");
    EXPECT_EQ(label->revision(), first);
    EXPECT_EQ(measurer.calls, measured);

    // One character shorter, so a stale size would show: 4 * 3 = 12 wide now, against 15 for the
    // old text.
    label->setText("00:5");
    EXPECT_EQ(label->revision(), first + 1);
    EXPECT_EQ(measurer.calls, measured + 1);
    EXPECT_EQ(label->contentSize(), (SizeF{12, 20}));
}

// --- progress bar ---------------------------------------------------------------------------

struct BarCase {
    const char* label;
    // The point that stays in place as the bar shrinks. The shown part starts at midpoint * (1 -
    // shown size) on each axis: 1 * (1 - 0.3) = 0.7 for right to left, 0.5 * (1 - 0.5) = 0.25 from
    // the centre.
    Vec2 midpoint;
    // Per axis: 1 lets the percentage scale that side, 0 keeps it at full size, which is why the
    // horizontal cases expect a height of 1 even when empty.
    Vec2 rate;
    float percentage;
    // What percentage() must return after the value is limited to 0..100.
    float storedPercentage;
    // Position and size as fractions of the picture, not pixels.
    RectF shown;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.label;
}

// PictureTest already brings the GoogleTest base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class ProgressBarTest : public PictureTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBarTest, ShownPartFollowsMidpointRateAndPercentage) {
    const BarCase& c = GetParam();
    ProgressBar* bar = ProgressBar::create(Sprite::create("wide.png"));
    bar->setMidpoint(c.midpoint);
    bar->setBarChangeRate(c.rate);
    bar->setPercentage(c.percentage);
    EXPECT_FLOAT_EQ(bar->percentage(), c.storedPercentage);
    const RectF r = bar->shownFraction();
    EXPECT_NEAR(r.x, c.shown.x, 1e-6f);
    EXPECT_NEAR(r.y, c.shown.y, 1e-6f);
    EXPECT_NEAR(r.width, c.shown.width, 1e-6f);
    EXPECT_NEAR(r.height, c.shown.height, 1e-6f);
}

// Every ordered comparison with NaN is false, so a range check can let it slip through; its case
// below expects 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBarTest,
    ::testing::Values(
        BarCase{"left to right", {0, 0}, {1, 0}, 30, 30, {0, 0, 0.3f, 1}},
        BarCase{"right to left", {1, 0}, {1, 0}, 30, 30, {0.7f, 0, 0.3f, 1}},
        BarCase{"bottom to top", {0, 0}, {0, 1}, 75, 75, {0, 0, 1, 0.75f}},
        BarCase{
            "from the centre both ways", {0.5f, 0.5f}, {1, 1}, 50, 50, {0.25f, 0.25f, 0.5f, 0.5f}},
        BarCase{"empty", {0, 0}, {1, 0}, 0, 0, {0, 0, 0, 1}},
        BarCase{"above 100 is full", {0, 0}, {1, 0}, 150, 100, {0, 0, 1, 1}},
        BarCase{"below 0 is empty", {0, 0}, {1, 0}, -20, 0, {0, 0, 0, 1}},
        BarCase{"not a number is empty", {0, 0}, {1, 0}, kNaN, 0, {0, 0, 0, 1}}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(PictureTest, ProgressBarKeepsItsPictureOutsideTheTree) {
    ProgressBar* bar = ProgressBar::create(Sprite::create("wide.png"));
    runScene()->addChild(bar);
    frames(1);  // the pool lets go of the sprite
    // After that frame the bar's own reference has to keep the sprite alive, and the next lines
    // dereference it.
    ASSERT_NE(bar->sprite(), nullptr);
    EXPECT_EQ(bar->sprite()->picture(), "wide.png");
    // The bar holds the sprite without making it a child, so the sprite has no parent and the bar
    // counts no children, yet the bar still takes the picture's size.
    EXPECT_EQ(bar->sprite()->parent(), nullptr);
    EXPECT_EQ(bar->contentSize(), (SizeF{120, 30}));
    EXPECT_EQ(bar->childCount(), 0u);
}

// --- particles ------------------------------------------------------------------------------

class FakeEmitter : public engine::ParticleEmitter {
  public:
    // Adds up the time it is given, so a test can tell both whether and for how long it was
    // stepped.
    void update(float dt) override { stepped += dt; }
    const std::vector<engine::Particle>& particles() const override { return none_; }
    bool additiveBlending() const override { return false; }
    const std::string& textureFile() const override { return texture_; }
    float stepped = 0.0f;

  private:
    std::vector<engine::Particle> none_;
    std::string texture_;
};

// The factory is a free function with no state of its own, so it records its calls here; a test
// that counts them clears the list first.
std::vector<std::string> gFactoryCalls;

std::unique_ptr<engine::ParticleEmitter> fakeFactory(const std::string& path,
                                                     const std::string& name) {
    gFactoryCalls.push_back(path + "|" + name);
    return std::make_unique<FakeEmitter>();
}

TEST_F(PictureTest, ParticleNodeWithoutAFactoryHasNoEmitter) {
    engine::ParticleNode* p = engine::ParticleNode::create("hint.plist");
    EXPECT_EQ(p->emitter(), nullptr);
    EXPECT_EQ(p->file(), "hint.plist");
    runScene()->addChild(p);
    frames(3);  // nothing to step, nothing breaks
    EXPECT_EQ(p->contentSize(), (SizeF{}));
}

TEST_F(PictureTest, ParticleNodeStepsTheFactorysEmitterWhileItRuns) {
    gFactoryCalls.clear();
    // Has to come before create, which calls the factory straight away, as the count checked below
    // shows.
    engine::setParticleEmitterFactory(&fakeFactory);
    engine::ParticleNode* p = engine::ParticleNode::create("fx/hint.plist");
    ASSERT_EQ(gFactoryCalls.size(), 1u);
    // The factory gets the path resolved against the asset root and the name as it was passed in.
    EXPECT_EQ(gFactoryCalls[0], (folder / "fx/hint.plist").string() + "|fx/hint.plist");
    // The cast yields null both for a missing emitter and for one of another type, so the
    // assertion below covers both.
    auto* emitter = dynamic_cast<FakeEmitter*>(p->emitter());
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(p->isUpdateScheduled());

    // The node has no parent yet, so this reference keeps it, and the emitter pointer used below,
    // alive through the frames before it joins the scene.
    const std::shared_ptr<engine::Node> keep = p->shared_from_this();
    frames(2, 0.25);
    EXPECT_FLOAT_EQ(emitter->stepped, 0.0f);  // not in a running scene yet
    runScene()->addChild(p);
    frames(2, 0.25);
    // Only the two frames in the scene count: 2 * 0.25 = 0.5. Had the earlier two been stepped as
    // well, the sum would be 1.
    EXPECT_FLOAT_EQ(emitter->stepped, 0.5f);
}

}  // namespace
