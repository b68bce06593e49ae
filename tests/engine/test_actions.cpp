// Timed actions: values over time, start values, composites, zero-length actions, stopping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/actions.h"
#include "engine/core/node.h"
#include "tests/engine/core_fixture.h"

namespace {

using engine::Node;
using engine::TimedAction;
using engine::Vec2;
namespace act = engine::actions;

// A running node stepped by hand, one actions pass per call.
class TimedActionTest : public coretest::CoreTest {
  protected:
    // The base set-up resets the runtime, so it has to run before the node exists. onEnter makes
    // the node a running one; without it the actions added by a case would wait and no step would
    // move them.
    void SetUp() override {
        CoreTest::SetUp();
        node = std::make_shared<Node>();
        node->onEnter();
    }
    void step(float dt) { node->stepActionsRecursive(dt); }
    std::shared_ptr<Node> node;
};

// One row of the value table. The action comes from a factory because runAction takes over a
// unique_ptr, which cannot be copied, while gtest copies its parameters. The read function narrows
// the node to the one float that is compared.
struct ValueCase {
    const char* label;
    std::function<void(Node&)> prepare;
    std::function<std::unique_ptr<TimedAction>()> make;
    std::function<float(const Node&)> read;
    // (step length, value after that step), applied in order
    std::vector<std::pair<float, float>> steps;
};

// gtest finds this overload by argument-dependent lookup and prints the label in failure messages,
// in place of a dump of the bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.label;
}

class ActionValueTest : public TimedActionTest, public ::testing::WithParamInterface<ValueCase> {};

// The step lengths add up, they are not points in time. For a turn by 90 degrees in 2 s from 30,
// the first step of 0.5 s gives 30 + 90 * 0.25 = 52.5 and the next one of 1.5 s ends at 120. The
// running sum t serves the failure message only.
TEST_P(ActionValueTest, ConstantRateFromTheStartValue) {
    const ValueCase& c = GetParam();
    c.prepare(*node);
    node->runAction(c.make());
    float t = 0.0f;
    for (const auto& [dt, expected] : c.steps) {
        step(dt);
        t += dt;
        EXPECT_NEAR(c.read(*node), expected, 1e-4f) << "at t=" << t;
    }
}

float readScaleX(const Node& n) {
    return n.scaleX();
}
float readScaleY(const Node& n) {
    return n.scaleY();
}

// The last argument builds each test's name from its label, and gtest needs the names within a
// suite to be distinct, so two labels must not differ only in characters that caseName drops or
// replaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionValueTest,
    ::testing::Values(
        ValueCase{"scaleTo one factor, x",
                  [](Node& n) { n.setScale(1.0f); },
                  [] { return act::scaleTo(1.0f, 3.0f); },
                  readScaleX,
                  {{0.25f, 1.5f}, {0.25f, 2.0f}, {0.5f, 3.0f}, {0.5f, 3.0f}}},
        ValueCase{"scaleTo one factor sets y too",
                  [](Node& n) { n.setScale(2.0f, 0.0f); },
                  [] { return act::scaleTo(1.0f, 1.0f); },
                  readScaleY,
                  {{0.5f, 0.5f}, {0.5f, 1.0f}}},
        ValueCase{"scaleTo per axis",
                  [](Node& n) { n.setScale(1.0f); },
                  [] { return act::scaleTo(2.0f, 3.0f, 0.0f); },
                  readScaleY,
                  {{0.5f, 0.75f}, {1.5f, 0.0f}}},
        ValueCase{"rotateBy adds to the rotation",
                  [](Node& n) { n.setRotation(30.0f); },
                  [] { return act::rotateBy(2.0f, 90.0f); },
                  [](const Node& n) { return n.rotation(); },
                  {{0.5f, 52.5f}, {1.5f, 120.0f}, {1.0f, 120.0f}}},
        ValueCase{"rotateBy backwards",
                  [](Node& n) { n.setRotation(0.0f); },
                  [] { return act::rotateBy(1.0f, -360.0f); },
                  [](const Node& n) { return n.rotation(); },
                  {{0.25f, -90.0f}, {0.75f, -360.0f}}},
        ValueCase{"moveTo x",
                  [](Node& n) { n.setPosition(20.0f, 50.0f); },
                  [] {
                      // The target is absolute, so the distance is 100 - 20 = 80, and a quarter of
                      // it puts x at 40.
                      return act::moveTo(1.0f, Vec2{100.0f, 10.0f});
                  },
                  [](const Node& n) { return n.position().x; },
                  {{0.25f, 40.0f}, {0.75f, 100.0f}}},
        ValueCase{"moveTo y",
                  [](Node& n) { n.setPosition(20.0f, 50.0f); },
                  [] {
                      // Here the value falls: y goes from 50 to 10, so half the time gives 30.
                      return act::moveTo(1.0f, Vec2{100.0f, 10.0f});
                  },
                  [](const Node& n) { return n.position().y; },
                  {{0.5f, 30.0f}, {0.5f, 10.0f}}},
        ValueCase{"fadeOut from the current opacity",
                  [](Node& n) { n.setOpacity(200); },
                  [] { return act::fadeOut(1.0f); },
                  [](const Node& n) { return static_cast<float>(n.opacity()); },
                  {{0.5f, 100.0f}, {0.25f, 50.0f}, {0.25f, 0.0f}}},
        ValueCase{"sequence carries the leftover into the next member",
                  [](Node& n) { n.setPosition(0.0f, 0.0f); },
                  [] {
                      // The first step of 0.75 s uses 0.5 s to reach 100 and hands the other 0.25
                      // s to the second move, which is then half done at 150. If the leftover were
                      // dropped, x would still be 100.
                      return act::sequence(act::moveTo(0.5f, Vec2{100.0f, 0.0f}),
                                           act::moveTo(0.5f, Vec2{200.0f, 0.0f}));
                  },
                  [](const Node& n) { return n.position().x; },
                  {{0.75f, 150.0f}, {0.25f, 200.0f}}},
        ValueCase{"sequence member starts from what the previous one left",
                  [](Node& n) { n.setScale(1.0f); },
                  [] { return act::sequence(act::scaleTo(0.5f, 2.0f), act::scaleTo(0.5f, 1.0f)); },
                  readScaleX,
                  {{0.5f, 2.0f}, {0.25f, 1.5f}, {0.25f, 1.0f}}},
        ValueCase{"sequence skips over a whole member in one step",
                  [](Node& n) { n.setPosition(0.0f, 0.0f); },
                  [] {
                      // One step of 0.8 s uses up the delay (0.2 s) and the first move (0.1 s).
                      // The 0.5 s left is half of the last move, which starts from 10 and so
                      // stands at 15.
                      return act::sequence(act::delay(0.2f), act::moveTo(0.1f, Vec2{10.0f, 0.0f}),
                                           act::moveTo(1.0f, Vec2{20.0f, 0.0f}));
                  },
                  [](const Node& n) { return n.position().x; },
                  {{0.8f, 15.0f}}},
        ValueCase{"spawn runs its members together",
                  [](Node& n) { n.setRotation(0.0f); },
                  [] {
                      // Adding rotation and x lets one reader watch both members. After 0.25 s
                      // that is 22.5 + 50 = 72.5; after a full second the move has long stopped at
                      // 100 while the turn has reached 90, which makes 190.
                      return act::spawn(act::moveTo(0.5f, Vec2{100.0f, 0.0f}),
                                        act::rotateBy(1.0f, 90.0f));
                  },
                  [](const Node& n) { return n.rotation() + n.position().x; },
                  {{0.25f, 72.5f}, {0.25f, 145.0f}, {0.5f, 190.0f}}},
        ValueCase{"repeatForever carries leftover across cycles",
                  [](Node& n) { n.setRotation(0.0f); },
                  [] { return act::repeatForever(act::rotateBy(1.0f, 90.0f)); },
                  [](const Node& n) { return n.rotation(); },
                  {{0.5f, 45.0f}, {2.0f, 225.0f}, {0.5f, 270.0f}, {0.25f, 292.5f}}},
        ValueCase{"repeatForever of a pulse",
                  [](Node& n) { n.setScale(1.0f); },
                  [] {
                      // One pulse lasts 1 s, so the steps end at phases 0.75, 0.25, 0.5 and 0.5 of
                      // a cycle. The last step is exactly one cycle long and has to come back to
                      // the same scale of 2.
                      return act::repeatForever(
                          act::sequence(act::scaleTo(0.5f, 2.0f), act::scaleTo(0.5f, 1.0f)));
                  },
                  readScaleX,
                  {{0.75f, 1.5f}, {0.5f, 1.5f}, {0.25f, 2.0f}, {1.0f, 2.0f}}}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

// A wheel turning for ever: the first turn shows the angles it always did, and after a simulated
// day it still turns the same 1.2 degrees a frame (the angle stays within one turn).
TEST_F(TimedActionTest, AForeverTurningNodeKeepsItsRateAfterADay) {
    // A turn of 360 degrees in 5 s is 72 degrees a second, or 1.2 degrees a frame at 60 frames a
    // second. That is the figure both frame loops check.
    node->runAction(act::repeatForever(act::rotateBy(5.0f, 360.0f)));
    constexpr float kFrame = 1.0f / 60.0f;
    // The loop stops at frame 299, at 358.8 degrees. Frame 300 would complete the turn, where the
    // angle may start again from zero and the plain product no longer holds.
    for (int frame = 1; frame < 300; ++frame) {
        step(kFrame);
        ASSERT_NEAR(node->rotation(), 1.2f * static_cast<float>(frame), 1e-3f) << frame;
    }
    // Steps of a whole second pass the day in 86400 calls, which is 17280 turns. If the angle
    // simply grew, it would reach millions of degrees, where a float can no longer resolve 1.2
    // degrees to the tolerance used below.
    for (int second = 0; second < 24 * 60 * 60; ++second) {
        step(1.0f);
    }
    EXPECT_LE(std::fabs(node->rotation()), 360.0f);
    // Ten seconds of frames are two turns, so the loop also crosses the point where the angle
    // wraps.
    for (int frame = 1; frame <= 600; ++frame) {
        const float before = node->rotation();
        step(kFrame);
        // std::remainder brings the difference into -180 to 180, so a wrap does not count as a
        // jump. Going from 359 to 0.2 is a plain difference of -358.8 but a remainder of 1.2.
        const float turned = std::remainder(node->rotation() - before, 360.0f);
        ASSERT_NEAR(turned, 1.2f, 1e-3f) << "frame " << frame << " from " << before;
    }
}

// The start value is taken on the first pass, not in runAction. Half of the way from 2 to 4 is 3;
// had the scale of 1 been captured when the action was added, the result would be 2.5.
TEST_F(TimedActionTest, StartsFromTheValueTheNodeHasOnTheFirstStep) {
    node->setScale(1.0f);
    node->runAction(act::scaleTo(1.0f, 4.0f));
    node->setScale(2.0f);  // after runAction, before the first pass
    step(0.5f);
    EXPECT_FLOAT_EQ(node->scaleX(), 3.0f);
}

// An instant action changes nothing in runAction and is applied and removed by the next pass,
// however short that pass is. Each row starts from a state that the action must visibly alter.
TEST_F(TimedActionTest, ZeroLengthActionsTakeEffectOnTheNextStep) {
    struct Case {
        const char* label;
        std::function<void(Node&)> prepare;
        std::function<std::unique_ptr<TimedAction>()> make;
        std::function<bool(const Node&)> changed;
    };
    const std::vector<Case> cases = {
        {"hide", [](Node& n) { n.setVisible(true); }, [] { return act::hide(); },
         [](const Node& n) { return !n.isVisible(); }},
        {"show", [](Node& n) { n.setVisible(false); }, [] { return act::show(); },
         [](const Node& n) { return n.isVisible(); }},
        {"scaleTo in 0 s", [](Node& n) { n.setScale(1.0f); },
         [] { return act::scaleTo(0.0f, 0.5f); },
         [](const Node& n) { return n.scaleX() == 0.5f && n.scaleY() == 0.5f; }},
        {"moveTo in 0 s", [](Node& n) { n.setPosition(0.0f, 0.0f); },
         [] {
             return act::moveTo(0.0f, Vec2{3.0f, 4.0f});
         },
         [](const Node& n) {
             return n.position() == Vec2{3.0f, 4.0f};
         }},
        {"sequence of instants", [](Node& n) { n.setVisible(true); },
         [] { return act::sequence(act::show(), act::hide()); },
         [](const Node& n) { return !n.isVisible(); }},
    };
    // All rows share one node. This works because prepare resets the property under test, and
    // because the count of 0 at the end of a row is what lets the next row expect exactly 1.
    for (const Case& c : cases) {
        c.prepare(*node);
        node->runAction(c.make());
        EXPECT_FALSE(c.changed(*node)) << c.label << ": applied before any step";
        EXPECT_EQ(node->runningActionCount(), 1u) << c.label;
        step(1.0f / 60.0f);
        EXPECT_TRUE(c.changed(*node)) << c.label;
        EXPECT_EQ(node->runningActionCount(), 0u) << c.label;
    }
}

TEST_F(TimedActionTest, SequenceEndsOnTheFrameItsTimeIsUp) {
    // Six frames of 1/60 s are one 0.1 s delay; the hide comes on the sixth.
    node->runAction(act::sequence(act::delay(0.1f), act::hide()));
    // 1/60 has no exact binary form, so six float steps need not add up to exactly 0.1. The hide
    // must still come on the sixth frame and not slip to a seventh.
    for (int frame = 1; frame <= 6; ++frame) {
        EXPECT_TRUE(node->isVisible()) << "before frame " << frame;
        step(1.0f / 60.0f);
    }
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->runningActionCount(), 0u);
}

// The steps end at 0.3, 0.4 and 0.5 s. At 0.4 s two of the three delays are over, yet the hide
// behind the spawn must wait for the longest one. The duration is read before std::move gives the
// spawn to the sequence.
TEST_F(TimedActionTest, SpawnLastsAsLongAsItsLongestMember) {
    auto s = act::spawn(act::delay(0.2f), act::delay(0.5f), act::delay(0.3f));
    EXPECT_FLOAT_EQ(s->duration(), 0.5f);
    node->runAction(act::sequence(std::move(s), act::hide()));
    step(0.3f);
    EXPECT_TRUE(node->isVisible());
    step(0.1f);
    EXPECT_TRUE(node->isVisible());
    step(0.1f);
    EXPECT_FALSE(node->isVisible());
}

// The delays drop out of the count at 0.5 s and 1 s. The repeating action is still counted after a
// step worth a thousand of its cycles and goes only when stopAllActions is called.
TEST_F(TimedActionTest, CountsActionsUntilTheyAreDone) {
    node->runAction(act::delay(0.5f));
    node->runAction(act::delay(1.0f));
    node->runAction(act::repeatForever(act::delay(0.1f)));
    EXPECT_EQ(node->runningActionCount(), 3u);
    step(0.5f);
    EXPECT_EQ(node->runningActionCount(), 2u);
    step(0.5f);
    EXPECT_EQ(node->runningActionCount(), 1u);
    step(100.0f);
    EXPECT_EQ(node->runningActionCount(), 1u);
    node->stopAllActions();
    EXPECT_EQ(node->runningActionCount(), 0u);
}

// A cycle of no length uses up no time, so repeating until the step is spent would never end. One
// pass runs hide and then show, which leaves the node visible and the action still counted.
TEST_F(TimedActionTest, ZeroLengthCycleRunsOncePerStep) {
    node->setVisible(true);
    node->runAction(act::repeatForever(act::sequence(act::hide(), act::show())));
    step(1.0f / 60.0f);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->runningActionCount(), 1u);
}

TEST_F(TimedActionTest, ActionsWaitWhileTheNodeIsNotRunning) {
    node->onExit();
    node->setScale(1.0f);
    node->runAction(act::scaleTo(1.0f, 2.0f));
    step(0.5f);
    EXPECT_FLOAT_EQ(node->scaleX(), 1.0f);
    node->onEnter();
    step(0.5f);
    EXPECT_FLOAT_EQ(node->scaleX(), 1.5f);
}

// Stops every action of its target from inside the actions pass.
class StopsAll : public TimedAction {
  public:
    // The length of 1 s is longer than the step in the test, so the action cannot leave the list
    // just by finishing.
    StopsAll() : TimedAction(1.0f) {}
    std::unique_ptr<TimedAction> clone() const override { return std::make_unique<StopsAll>(); }
    // The base class step still runs on this object after the stop, so the node must keep the
    // action alive until this call returns, even though it has been taken out of the running ones.
    float step(float dt) override {
        target()->stopAllActions();
        return TimedAction::step(dt);
    }

  protected:
    void apply(float) override {}
};

TEST_F(TimedActionTest, StopAllActionsInsideThePassIsSafe) {
    node->setScale(1.0f);
    node->runAction(std::make_unique<StopsAll>());
    node->runAction(act::scaleTo(1.0f, 2.0f));
    step(0.5f);
    EXPECT_EQ(node->runningActionCount(), 0u);
    // Whether the second action still gets its share of the pass in which it was stopped is left
    // open. The scale is therefore recorded after that pass, and only later passes must not change
    // it.
    const float scaleAfterStop = node->scaleX();
    step(0.5f);
    EXPECT_FLOAT_EQ(node->scaleX(), scaleAfterStop);
}

TEST_F(TimedActionTest, CloneStartsAfresh) {
    // The original is driven directly through start and step, without runAction, to bring it half
    // way before it is cloned. The copy must report the full second, since the hide adds no time,
    // and not the half that remains.
    auto original = act::sequence(act::moveTo(1.0f, Vec2{10.0f, 0.0f}), act::hide());
    original->start(node.get());
    original->step(0.5f);
    auto copy = original->clone();
    EXPECT_FLOAT_EQ(copy->duration(), 1.0f);

    // A second node at the origin shows where the copy begins. Half a second in, x is 5 and the
    // node is still visible; a copy that had inherited the progress would have got to the hide by
    // then.
    auto other = std::make_shared<Node>();
    other->onEnter();
    other->runAction(std::move(copy));
    other->stepActionsRecursive(0.5f);
    EXPECT_FLOAT_EQ(other->position().x, 5.0f);
    EXPECT_TRUE(other->isVisible());
    other->stepActionsRecursive(0.5f);
    EXPECT_FALSE(other->isVisible());
}

// A null action is turned down by returning null: nothing is added to the node and exactly one
// line reaches the captured log.
TEST_F(TimedActionTest, NullActionsAreRefusedWithAMessage) {
    EXPECT_EQ(node->runAction(nullptr), nullptr);
    EXPECT_EQ(node->runningActionCount(), 0u);
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
