// Timers and scheduler passes: intervals, one-shots, cancelling, pass order, tree changes mid-pass.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/actions.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "tests/engine/core_fixture.h"

namespace {

using engine::Node;
using engine::ScreenManager;

// The note of a second start of a waiting timer.
const std::string kDroppedTick =
    "schedule: timer \"tick\" is already waiting; its callback stays, the new one is dropped";
// Compared with the log word for word, so a change to the engine's message must be repeated here.
// The quoted word is the timer's key.
const std::string kDroppedPanel =
    "schedule: timer \"panel\" is already waiting; its callback stays, the new one is dropped";

// Gives each test a running scene with one child, because timers advance only for nodes inside the
// running scene.
class TimerTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        // The base fixture comes first, as `runScene` needs the engine state it prepares.
        CoreTest::SetUp();
        scene = runScene();
        node = Node::create();
        scene->addChild(node);
    }
    // Both pointers are plain observers: the engine owns the scene and the scene owns the node.
    // After a test removes the node or replaces the scene, they may dangle.
    engine::Scene* scene = nullptr;
    Node* node = nullptr;
};

// `runs` is the total expected after `frames` passes of `dt` seconds, not the number in the last
// pass.
struct IntervalCase {
    float interval;
    double dt;
    int frames;
    int runs;
};

// Rounding recovers the whole frame rate from `dt`: 0.25 prints as 1/4, and 1.0 / 60.0 as 1/60
// even if the division lands just below 60.
void PrintTo(const IntervalCase& c, std::ostream* os) {
    *os << "every " << c.interval << " s for " << c.frames << " frames of 1/"
        << std::lround(1.0 / c.dt) << " s";
}

class RepeatingIntervalTest : public TimerTest,
                              public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(RepeatingIntervalTest, FirstRunOneIntervalAfterTheStart) {
    const IntervalCase& c = GetParam();
    int runs = 0;
    node->schedule(
        "tick", [&](float) { ++runs; }, c.interval);
    frames(c.frames, c.dt);
    EXPECT_EQ(runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatingIntervalTest,
    ::testing::Values(IntervalCase{0.1f, 1.0 / 60.0, 5, 0}, IntervalCase{0.1f, 1.0 / 60.0, 6, 1},
                      IntervalCase{0.1f, 1.0 / 60.0, 11, 1}, IntervalCase{0.1f, 1.0 / 60.0, 12, 2},
                      IntervalCase{0.1f, 1.0 / 60.0, 600, 100},
                      IntervalCase{1.0f, 1.0 / 60.0, 59, 0}, IntervalCase{1.0f, 1.0 / 60.0, 60, 1},
                      IntervalCase{1.0f, 1.0 / 60.0, 3600, 60}, IntervalCase{0.5f, 0.25, 4, 2},
                      IntervalCase{0.3f, 0.25, 6, 5},  // remainders carried
                      IntervalCase{0.0f, 1.0 / 60.0, 7, 7}),
    coretest::PrintedName());

TEST_F(TimerTest, AFrameLongerThanTheIntervalCatchesUpAFewRunsAndKeepsThePhase) {
    int runs = 0;
    node->schedule(
        "tick", [&](float) { ++runs; }, 0.1f);
    // 0.25 s holds two whole intervals and leaves 0.05 s over. The next frame adds 0.05 s, which
    // completes the third interval; a timer that discarded the rest would still stand at 2.
    frames(1, 0.25);
    EXPECT_EQ(runs, 2);
    frames(1, 0.05);
    EXPECT_EQ(runs, 3);
    // A stall: six hundred runs were missed; one pass catches up four of them and drops the rest.
    frames(1, 60.0);
    EXPECT_EQ(runs, 7);
}

TEST_F(TimerTest, SchedulingAKeyAgainOnlyChangesTheInterval) {
    std::vector<int> calls;
    node->schedule(
        "tick", [&](float) { calls.push_back(1); }, 1.0f);
    frames(1, 0.5);
    // The 0.5 s already counted survive this call and only the interval becomes 0.6 s. Callback 1
    // therefore runs after 0.1 s more, and callback 2 is never stored.
    node->schedule(
        "tick", [&](float) { calls.push_back(2); }, 0.6f);
    EXPECT_EQ(node->timerCount(), 1u);
    frames(1, 0.1);  // 0.6 s since the start: the changed interval is due
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_EQ(log.lines, std::vector<std::string>{kDroppedTick});
}

TEST_F(TimerTest, ARestartedTimerCountsFromZero) {
    int runs = 0;
    node->schedule(
        "tick", [&](float) { ++runs; }, 1.0f);
    frames(1, 0.7);
    // Unlike scheduling over a waiting key, removing it first discards the elapsed time. Had the
    // first 0.7 s been kept, the next 0.7 s would reach 1.4 s and run the timer too early.
    node->unschedule("tick");
    EXPECT_FALSE(node->isScheduled("tick"));
    node->schedule(
        "tick", [&](float) { ++runs; }, 1.0f);
    frames(1, 0.7);
    EXPECT_EQ(runs, 0);
    frames(1, 0.3);
    EXPECT_EQ(runs, 1);
}

TEST_F(TimerTest, RestartInsideItsOwnCallbackCountsFromZero) {
    int runs = 0;
    // The callback needs a name so that it can pass itself to `schedule` again. It is captured by
    // reference and must outlive the frames below.
    std::function<void(float)> tick = [&](float) {
        ++runs;
        node->unschedule("tick");
        node->schedule("tick", tick, 1.0f);
    };
    node->schedule("tick", tick, 0.5f);
    frames(1, 0.5);
    EXPECT_EQ(runs, 1);
    // The frame that ran the callback must not count toward the new timer: 0.5 s plus 0.9 s would
    // already exceed the 1.0 s interval. The run is due only after the further 0.1 s.
    frames(1, 0.9);
    EXPECT_EQ(runs, 1);
    frames(1, 0.1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(node->timerCount(), 1u);
}

TEST_F(TimerTest, OneShotWithNoDelayRunsOnTheNextPassOnly) {
    int runs = 0;
    node->scheduleOnce(
        "now", [&](float) { ++runs; }, 0.0f);
    // A delay of zero still waits for a pass; the callback does not run inside `scheduleOnce`.
    EXPECT_EQ(runs, 0);
    frames(1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(node->isScheduled("now"));
    frames(5);
    EXPECT_EQ(runs, 1);
}

TEST_F(TimerTest, OneShotRunsAfterItsDelay) {
    int runs = 0;
    node->scheduleOnce(
        "later", [&](float) { ++runs; }, 2.5f);
    // At 60 frames per second 2.5 s are 150 frames, so frame 149 is the last one without a run.
    frames(149);
    EXPECT_EQ(runs, 0);
    frames(1);
    EXPECT_EQ(runs, 1);
}

TEST_F(TimerTest, AWaitingOneShotKeepsItsFirstDueTime) {
    std::vector<int> calls;
    node->scheduleOnce(
        "panel", [&](float) { calls.push_back(1); }, 1.0f);
    frames(1, 0.6);
    // For a waiting one-shot the second call changes nothing, neither callback nor delay. The run
    // comes at 0.6 + 0.4 = 1.0 s; a replaced timer would be due at 1.6 s, inside the later 1.0 s
    // frame that checks for a second call.
    node->scheduleOnce(
        "panel", [&](float) { calls.push_back(2); }, 1.0f);
    EXPECT_EQ(node->timerCount(), 1u);
    frames(1, 0.4);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    frames(1, 1.0);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_EQ(log.lines, std::vector<std::string>{kDroppedPanel});
}

TEST_F(TimerTest, OneShotCanBeArmedAgainFromItsOwnCallback) {
    int runs = 0;
    // Arming the same key here works only if the one-shot no longer counts as waiting while its
    // callback runs; otherwise the new one would be dropped. The condition re-arms after runs 1
    // and 2, so three runs happen in total.
    std::function<void(float)> once = [&](float) {
        if (++runs < 3) {
            node->scheduleOnce("again", once, 0.0f);
        }
    };
    node->scheduleOnce("again", once, 0.0f);
    frames(1);
    EXPECT_EQ(runs, 1);  // the new one waits for the next pass
    frames(5);
    EXPECT_EQ(runs, 3);
}

TEST_F(TimerTest, UnscheduleInsideItsOwnCallbackStopsItEvenWhenCatchingUp) {
    int runs = 0;
    node->schedule(
        "tick",
        [&](float) {
            ++runs;
            node->unschedule("tick");
        },
        0.1f);
    // One second covers ten intervals, so several catch-up runs are due in this pass. The first
    // removes the timer, and the catch-up loop has to notice that before it calls again.
    frames(1, 1.0);
    frames(10, 0.1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(node->timerCount(), 0u);
}

TEST_F(TimerTest, UnscheduleAllInsideACallbackStopsTheRestOfThisPass) {
    std::vector<std::string> calls;
    node->schedule(
        "a",
        [&](float) {
            calls.push_back("a");
            // "b" belongs to the same node and is due in this very pass, so the walk over the
            // node's timers must check for removal before each call.
            node->unscheduleAll();
        },
        0.0f);
    node->schedule(
        "b", [&](float) { calls.push_back("b"); }, 0.0f);
    frames(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
}

TEST_F(TimerTest, TimersAddedDuringAPassWaitForTheNextOne) {
    Node* later = Node::create();
    scene->addChild(later);  // walked after `node` in the same pass
    int runs = 0;
    // Covers two ways a new timer could slip into the current pass: on a node the walk has not
    // reached yet, and on the node whose timers are being walked. Both have a delay or interval of
    // 0, so only the rule about new timers holds them back; the second pass runs both.
    node->scheduleOnce(
        "arm",
        [&](float) {
            later->scheduleOnce(
                "fire", [&](float) { ++runs; }, 0.0f);
            node->schedule(
                "own", [&](float) { ++runs; }, 0.0f);
        },
        0.0f);
    frames(1);
    EXPECT_EQ(runs, 0);
    frames(1);
    EXPECT_EQ(runs, 2);
}

TEST_F(TimerTest, TimersOfANodeOutsideTheRunningSceneDoNotRun) {
    auto outside = std::make_shared<Node>();
    int runs = 0;
    outside->schedule(
        "tick", [&](float) { ++runs; }, 0.0f);
    frames(3);
    EXPECT_EQ(runs, 0);

    // A screen built before it enters starts counting when it enters.
    Node* early = Node::create();
    // `create` leaves the node without a lasting owner, and it has no parent for the next sixty
    // frames. This reference keeps it alive until `addChild`, and again after `removeFromParent`.
    std::shared_ptr<Node> keep = early->shared_from_this();
    early->schedule(
        "tick", [&](float) { ++runs; }, 0.5f);
    // One second passes, twice the interval, yet none of it counts. After the node enters, it
    // takes a full 30 frames, 0.5 s, to the first run.
    frames(60);
    EXPECT_EQ(runs, 0);
    scene->addChild(early);
    frames(29);
    EXPECT_EQ(runs, 0);
    frames(1);
    EXPECT_EQ(runs, 1);

    // Removed from the running scene: it stops.
    early->removeFromParent();
    frames(120);
    EXPECT_EQ(runs, 1);
}

TEST_F(TimerTest, TimersEndWithTheirScene) {
    int runs = 0;
    node->schedule(
        "tick", [&](float) { ++runs; }, 0.0f);
    // A weak reference lets the test see the node destroyed without keeping it alive itself.
    std::weak_ptr<Node> watch = node->weak_from_this();
    frames(2);
    EXPECT_EQ(runs, 2);
    ScreenManager::instance().replaceScene(engine::Scene::create());
    // The old scene has to be gone by the end of this one frame, and its timer must not get a last
    // run on the way out: the count stays at 2.
    frames(1);
    EXPECT_FALSE(watch.lock());
    frames(5);
    EXPECT_EQ(runs, 2);
}

TEST_F(TimerTest, ANodeRemovingItselfInItsCallbackLivesUntilTheCallbackEnds) {
    Node* doomed = Node::create();
    scene->addChild(doomed);
    int after = 0;
    doomed->schedule(
        "bye",
        [&, doomed](float) {
            // The parent gives up its reference here while the callback is still executing. The
            // pass must hold its own, or the next line and the callback's captures would use freed
            // memory. By the end of the frame that reference is gone too, as the weak pointer
            // shows.
            doomed->removeFromParent();
            doomed->setScale(2.0f);  // still alive here
            ++after;
        },
        0.0f);
    std::weak_ptr<Node> watch = doomed->weak_from_this();
    frames(1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(watch.lock());
}

// Three siblings A, B, C, each with a per-pass timer; the action runs inside A's or B's first
// callback. No sibling present at the start of the pass may be skipped or run twice.
struct MidPassCase {
    const char* label;
    char actor;
    std::function<void(Node& scene, std::map<char, Node*>& nodes)> act;
    // Zero marks a sibling that was removed before its turn and so must not run.
    std::map<char, int> runsAfterFirstPass;
    // The scene's child order after the pass, one letter per child, with '?' for a child the
    // action added.
    std::string orderAfter;
};

void PrintTo(const MidPassCase& c, std::ostream* os) {
    *os << c.label;
}

class MidPassChangeTest : public TimerTest, public ::testing::WithParamInterface<MidPassCase> {};

TEST_P(MidPassChangeTest, EverySiblingRunsOnce) {
    const MidPassCase& c = GetParam();
    // Takes the fixture's own node out, so that the scene holds just A, B and C and the order
    // string has no extra entry.
    node->removeFromParent();
    std::map<char, Node*> nodes;
    std::map<char, int> runs;
    std::map<const Node*, char> names;
    bool acted = false;
    for (char name : std::string("ABC")) {
        Node* n = Node::create();
        nodes[name] = n;
        names[n] = name;
        scene->addChild(n);
    }
    for (char name : std::string("ABC")) {
        // `name` is copied because the loop variable changes with each turn; the other captures
        // are references to locals that outlive the single frame below.
        nodes[name]->schedule(
            "tick",
            [&, name](float) {
                ++runs[name];
                if (name == c.actor && !acted) {
                    acted = true;
                    c.act(*scene, nodes);
                }
            },
            0.0f);
    }
    frames(1);
    for (auto [name, expected] : c.runsAfterFirstPass) {
        // For a sibling that never ran, indexing the map inserts 0, which is what the removal
        // cases compare with.
        EXPECT_EQ(runs[name], expected) << name;
    }
    std::string order;
    for (const auto& child : scene->children()) {
        order += names.count(child.get()) != 0 ? names[child.get()] : '?';
    }
    EXPECT_EQ(order, c.orderAfter);
}

// Each action shifts the child list under the running walk. When B removes A, a walk by index
// would step over C; when A moves itself on top, it would meet A again at the end; a child added
// at -5 pushes A one place on, so A would run twice. Setting the z-order A already has still moves
// it behind its equals, hence "BCA".
INSTANTIATE_TEST_SUITE_P(
    Cases, MidPassChangeTest,
    ::testing::Values(MidPassCase{"A removes itself",
                                  'A',
                                  [](Node&, auto& n) { n['A']->removeFromParent(); },
                                  {{'A', 1}, {'B', 1}, {'C', 1}},
                                  "BC"},
                      MidPassCase{"A removes B",
                                  'A',
                                  [](Node&, auto& n) { n['B']->removeFromParent(); },
                                  {{'A', 1}, {'B', 0}, {'C', 1}},
                                  "AC"},
                      MidPassCase{"B removes A",
                                  'B',
                                  [](Node&, auto& n) { n['A']->removeFromParent(); },
                                  {{'A', 1}, {'B', 1}, {'C', 1}},
                                  "BC"},
                      MidPassCase{"A clears the scene",
                                  'A',
                                  [](Node& s, auto&) { s.removeAllChildren(); },
                                  {{'A', 1}, {'B', 0}, {'C', 0}},
                                  ""},
                      MidPassCase{"A reorders C under everything",
                                  'A',
                                  [](Node&, auto& n) { n['C']->setZOrder(-1); },
                                  {{'A', 1}, {'B', 1}, {'C', 1}},
                                  "CAB"},
                      MidPassCase{"A moves itself on top",
                                  'A',
                                  [](Node&, auto& n) { n['A']->setZOrder(0); },
                                  {{'A', 1}, {'B', 1}, {'C', 1}},
                                  "BCA"},
                      MidPassCase{"A adds a child",
                                  'A',
                                  [](Node& s, auto&) { s.addChild(Node::create(), -5); },
                                  {{'A', 1}, {'B', 1}, {'C', 1}},
                                  "?ABC"}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

TEST_F(TimerTest, PassesRunActionsThenUpdatesThenTimers) {
    struct Probe : Node {
        // `Node::create` would build a plain node, so the probe needs its own factory, which hands
        // ownership to the release pool in the same way.
        static Probe* make() { return autorelease(std::make_shared<Probe>()); }
        void update(float dt) override {
            seenScale = scaleX();
            seenDt = dt;
        }
        float seenScale = 0.0f;
        float seenDt = 0.0f;
    };
    Probe* probe = Probe::make();
    scene->addChild(probe);
    probe->scheduleUpdate();
    float timerSaw = 0.0f;
    probe->scheduleOnce(
        "t", [&](float) { timerSaw = probe->scaleX(); }, 0.0f);
    // An action of zero duration reaches its end value in its first step. Both the update and the
    // timer see 3 in the same frame, which shows that actions ran before either of them.
    probe->runAction(engine::actions::scaleTo(0.0f, 3.0f));
    frames(1, 0.02);
    EXPECT_FLOAT_EQ(probe->seenScale, 3.0f);
    EXPECT_FLOAT_EQ(probe->seenDt, 0.02f);
    EXPECT_FLOAT_EQ(timerSaw, 3.0f);

    // An action run from a timer starts in the next frame's actions pass.
    probe->scheduleOnce(
        "a", [&](float) { probe->runAction(engine::actions::scaleTo(0.0f, 5.0f)); }, 0.0f);
    // The timer fires after this frame's actions are done, so the scale stays 3 here and becomes 5
    // one frame later.
    frames(1);
    EXPECT_FLOAT_EQ(probe->scaleX(), 3.0f);
    frames(1);
    EXPECT_FLOAT_EQ(probe->scaleX(), 5.0f);

    probe->unscheduleUpdate();
    probe->setScale(7.0f);
    frames(1);
    // The last update saw 5. The scale is 7 by now, so an update still running would have recorded
    // that.
    EXPECT_FLOAT_EQ(probe->seenScale, 5.0f);
}

}  // namespace
