// Event dispatcher: priority by draw order, claims and swallowing, removal and registration
// inside a dispatch, listeners of destroyed nodes, named events.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"
#include "tests/engine/core_fixture.h"

namespace {

using engine::CustomListenerHandle;
using engine::EventDispatcher;
using engine::Node;
using engine::Scene;
using engine::Touch;
using engine::TouchEvent;
using engine::TouchListener;
using engine::TouchListenerHandle;

using coretest::caseName;
using coretest::PrintedName;

// Each listener built by this fixture writes "label:phase" to `trace`, and a test compares that
// whole string, so it checks in one go who heard a touch, in which order, and who did not. Phases
// are 'b' began, 'm' moved, 'e' ended and 'c' cancelled.
class TouchTest : public coretest::CoreTest {
  protected:
    // By default a listener claims the touch, lets it pass on to those below, and runs no action.
    struct Behaviour {
        bool claims = true;
        bool swallows = false;
        // Runs inside the callback of that phase ('b', 'm', 'e'), before the trace entry is
        // written, so a trace entry proves that the callback ran to its end.
        char actIn = 0;
        // Runs each time the `actIn` phase arrives, on later touches too, so an action meant to
        // happen once has to guard itself or remove its listener.
        std::function<void()> act;
    };

    // Registers a listener whose four callbacks differ only in the letter they record. The
    // callbacks capture the fixture by pointer, so they must not be called after it is gone.
    TouchListenerHandle listen(Node* owner, char label, Behaviour b) {
        auto l = TouchListener::create();
        l->swallowTouches = b.swallows;
        // `phase` is copied into four callbacks; the shared pointer gives them all one Behaviour
        // instead of four copies. It also keeps the Behaviour alive for as long as one of those
        // callbacks exists.
        auto shared = std::make_shared<Behaviour>(std::move(b));
        auto phase = [this, label, shared](char p) {
            if (shared->actIn == p && shared->act) {
                // The action may remove the very listener that is running. The note that follows
                // still reads `this` and `label` from the closure, so the dispatcher has to keep
                // the listener alive until its callback returns.
                shared->act();
            }
            note(label, p);
        };
        l->onTouchBegan = [phase, shared](Touch&, TouchEvent&) {
            phase('b');
            // The result of the began callback is the claim. It is read after the action has run,
            // and it decides whether the moves and the end of this touch reach the listener.
            return shared->claims;
        };
        l->onTouchMoved = [phase](Touch&, TouchEvent&) { phase('m'); };
        l->onTouchEnded = [phase](Touch&, TouchEvent&) { phase('e'); };
        l->onTouchCancelled = [phase](Touch&, TouchEvent&) { phase('c'); };
        return EventDispatcher::instance().addTouchListener(std::move(l), owner);
    }
    TouchListenerHandle listen(Node* owner, char label) {
        return listen(owner, label, Behaviour{});
    }

    static Behaviour plain(bool claims, bool swallows = false) {
        Behaviour b;
        b.claims = claims;
        b.swallows = swallows;
        return b;
    }
    // Claims, and runs `act` inside the callback of `phase`.
    static Behaviour acting(char phase, bool swallows, std::function<void()> act) {
        Behaviour b = plain(true, swallows);
        b.actIn = phase;
        b.act = std::move(act);
        return b;
    }
    static Behaviour acting(char phase, std::function<void()> act) {
        return acting(phase, false, std::move(act));
    }

    // With one-letter labels an entry takes three characters plus a separating space, so entries
    // start at 0, 4, 8 and so on. PriorityTest steps through the trace by that width.
    void note(char label, char phase) {
        if (!trace.empty()) {
            trace += ' ';
        }
        trace += label;
        trace += ':';
        trace += phase;
    }

    // One whole touch through the screen manager; returns what it reached.
    std::string tap(int id = 1) {
        // Clearing here makes the result cover this touch alone, so a second tap can be compared
        // without the first one's entries. Listeners and other dispatcher state carry over between
        // taps. Tests that drive the screen manager directly do not clear, and their trace grows
        // from the start of the test.
        trace.clear();
        auto& screens = engine::ScreenManager::instance();
        screens.touchBegan(id, {10.0f, 10.0f});
        screens.touchMoved(id, {12.0f, 10.0f});
        screens.touchEnded(id, {12.0f, 10.0f});
        return trace;
    }

    // A node in the running scene that only the scene keeps (the release pool is drained).
    static Node* child(Node* parent, int z = 0) {
        Node* n = Node::create();
        parent->addChild(n, z);
        return n;
    }

    std::string trace;
};

// --- priority -------------------------------------------------------------------------------

struct NodeSpec {
    // One letter that the other fields use to refer to this node. '-' is taken by the scene.
    char name;
    // The parent has to stand earlier in the list, because nodes are created in list order and
    // looked up with `at`, which throws for a letter not yet known.
    char parent;  // '-' : the scene
    int z;
};
struct PriorityCase {
    const char* label;
    std::vector<NodeSpec> nodes;
    // A letter may repeat: "AA" puts two listeners, a and b, on the same node. '-' puts one on the
    // scene itself.
    std::string owners;  // one listener per letter, labelled a, b, c... in this order
    char raise;          // a node given its own z again after the listeners (0: none)
    std::string expected;
};

void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << c.label;
}

class PriorityTest : public TouchTest, public ::testing::WithParamInterface<PriorityCase> {};

// No listener here claims, so each one hears the start and none hears the move or the end. The
// trace is then a plain list of began entries in the order of the walk.
TEST_P(PriorityTest, TopDrawnOwnerHearsFirst) {
    const PriorityCase& c = GetParam();
    Scene* scene = runScene();
    std::map<char, Node*> nodes{{'-', scene}};
    for (const NodeSpec& s : c.nodes) {
        nodes[s.name] = child(nodes.at(s.parent), s.z);
    }
    for (std::size_t i = 0; i < c.owners.size(); ++i) {
        listen(nodes.at(c.owners[i]), static_cast<char>('a' + i), plain(false));
    }
    if (c.raise != 0) {
        // Setting the same z again is not a no-op: it moves the node above siblings of equal z.
        // With A and B both at 0 the order is "ba"; after A is raised it must be "ab", although
        // the listeners were registered before the change.
        nodes.at(c.raise)->setZOrder(nodes.at(c.raise)->zOrder());
    }
    tap();
    std::string order;  // the labels of "a:b b:b ..." in the order they heard the touch
    // For the trace "b:b a:b" this reads positions 0 and 4 and gives "ba".
    for (std::size_t i = 0; i < trace.size(); i += 4) {
        order += trace[i];
    }
    EXPECT_EQ(order, c.expected) << trace;
}

// Expected letters are listener labels, not node names. In the case with owners "ACB", a is on A,
// b on C and c on B. B was added after A and is drawn over A's whole subtree, so C's z of 9 counts
// only inside A, and the order is B, C, A, or "cba".
INSTANTIATE_TEST_SUITE_P(
    Cases, PriorityTest,
    ::testing::Values(
        PriorityCase{"child before its parent", {{'A', '-', 0}, {'B', 'A', 0}}, "AB", 0, "ba"},
        PriorityCase{"later sibling first", {{'A', '-', 0}, {'B', '-', 0}}, "AB", 0, "ba"},
        PriorityCase{
            "registration order does not count", {{'A', '-', 0}, {'B', '-', 0}}, "BA", 0, "ab"},
        PriorityCase{"higher z first", {{'A', '-', 5}, {'B', '-', 0}}, "AB", 0, "ab"},
        PriorityCase{"a high z child stays under an upper sibling",
                     {{'A', '-', 0}, {'C', 'A', 9}, {'B', '-', 0}},
                     "ACB",
                     0,
                     "cba"},
        PriorityCase{"negative z child is still above its parent",
                     {{'A', '-', 0}, {'B', 'A', -1}, {'C', 'A', 0}},
                     "ABC",
                     0,
                     "cba"},
        PriorityCase{"the scene itself last", {{'A', '-', 0}}, "-A", 0, "ba"},
        PriorityCase{"one owner: later registration first", {{'A', '-', 0}}, "AA", 0, "ba"},
        PriorityCase{"reordering brings a node to the top",
                     {{'A', '-', 0}, {'B', '-', 0}},
                     "AB",
                     'A',
                     "ab"}),
    [](const auto& tested) { return caseName(tested.param.label); });

// --- who is eligible ------------------------------------------------------------------------

struct EligibilityCase {
    const char* label;
    // Receives the running scene and returns the node that will own the listener; it may ignore
    // the scene and build the node elsewhere.
    std::function<Node*(Scene* running)> makeOwner;
    bool reached;
};

void PrintTo(const EligibilityCase& c, std::ostream* os) {
    *os << c.label;
}

class EligibilityTest : public TouchTest, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(EligibilityTest, OnlyOwnersInTheRunningSceneHear) {
    Scene* scene = runScene();
    // The default behaviour claims, so an eligible owner gives all three entries and an ineligible
    // one leaves the trace empty.
    listen(GetParam().makeOwner(scene), 'L');
    EXPECT_EQ(tap(), GetParam().reached ? "L:b L:m L:e" : "");
}

// The case lambdas stand outside the fixture and cannot use its protected `child`, hence this free
// function.
Node* inScene(Scene* s) {
    Node* n = Node::create();
    s->addChild(n);
    return n;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EligibilityTest,
    ::testing::Values(EligibilityCase{"in the running scene", inScene, true},
                      EligibilityCase{"invisible",
                                      [](Scene* s) {
                                          Node* n = inScene(s);
                                          // Visibility and scale do not filter touches in the
                                          // dispatcher. A listener that should ignore touches on a
                                          // hidden node has to check that in its own callback.
                                          n->setVisible(false);
                                          return n;
                                      },
                                      true},
                      EligibilityCase{"scaled to zero",
                                      [](Scene* s) {
                                          Node* n = inScene(s);
                                          n->setScale(0.0f);
                                          return n;
                                      },
                                      true},
                      EligibilityCase{"never added", [](Scene*) { return Node::create(); }, false},
                      EligibilityCase{"taken out of the scene",
                                      [](Scene* s) {
                                          Node* n = inScene(s);
                                          // The scene lets go of the node here, yet it is returned
                                          // and used as an owner. No frame may run in between,
                                          // because the release pool is what still keeps it.
                                          n->removeFromParent();
                                          return n;
                                      },
                                      false},
                      EligibilityCase{"in a scene that never entered",
                                      [](Scene*) { return inScene(Scene::create()); }, false},
                      EligibilityCase{"running, but in another scene",
                                      [](Scene*) {
                                          Scene* other = Scene::create();
                                          // Entering the scene by hand makes it running without
                                          // making it the screen manager's current scene, so this
                                          // case shows that a running owner alone is not enough.
                                          other->onEnter();
                                          return inScene(other);
                                      },
                                      false}),
    [](const auto& tested) { return caseName(tested.param.label); });

// --- claims and swallowing ------------------------------------------------------------------

struct ClaimCase {
    const char* label;
    bool topClaims;
    bool topSwallows;
    bool bottomClaims;
    std::string expected;
};

void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.label;
}

class ClaimTest : public TouchTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimTest, MovesAndEndsReachOnlyTheClaimers) {
    const ClaimCase& c = GetParam();
    Scene* scene = runScene();
    Node* bottom = child(scene);
    // Both nodes have z 0, so the one added later is drawn on top and its listener is asked first.
    Node* top = child(scene);
    listen(bottom, 'B', plain(c.bottomClaims));
    listen(top, 'T', plain(c.topClaims, c.topSwallows));

    // The steps are sent one by one instead of through `tap`, so that a second finger and late
    // events can be mixed in.
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, {5.0f, 5.0f});
    screens.touchMoved(2, {6.0f, 5.0f});  // another finger: claimed by nobody
    screens.touchMoved(1, {7.0f, 5.0f});
    screens.touchEnded(1, {7.0f, 5.0f});
    screens.touchMoved(1, {8.0f, 5.0f});  // after the end: the claim is gone
    screens.touchEnded(1, {8.0f, 5.0f});
    EXPECT_EQ(trace, c.expected);
}

// Swallowing counts only together with a claim. When the top listener declines although it
// swallows, the touch goes on to B, which claims it and alone gets the move and the end. When
// nobody claims, both hear the start and nothing else.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimTest,
    ::testing::Values(
        ClaimCase{"top claims and swallows", true, true, true, "T:b T:m T:e"},
        ClaimCase{"top claims without swallowing", true, false, true, "T:b B:b T:m B:m T:e B:e"},
        ClaimCase{"top declines though it swallows", false, true, true, "T:b B:b B:m B:e"},
        ClaimCase{"top claims, bottom declines", true, false, false, "T:b B:b T:m T:e"},
        ClaimCase{"nobody claims", false, false, false, "T:b B:b"}),
    [](const auto& tested) { return caseName(tested.param.label); });

// A cancel reaches the claimer once and drops the claim, so the move and end that follow with the
// same id leave no entry.
TEST_F(TouchTest, CancelEndsTheClaim) {
    Scene* scene = runScene();
    listen(child(scene), 'T', plain(true, true));
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, {5.0f, 5.0f});
    screens.touchCancelled(1, {5.0f, 5.0f});
    screens.touchMoved(1, {6.0f, 5.0f});
    screens.touchEnded(1, {6.0f, 5.0f});
    EXPECT_EQ(trace, "T:b T:c");
}

// --- removal inside a dispatch --------------------------------------------------------------

enum class Removal { Self, All, OwnerDestroyed };

struct RemovalCase {
    const char* label;
    char phase;
    Removal how;
    std::string firstTouch;
    std::string secondTouch;
    // Touch listeners still registered after both taps: 1 when only T went and B stayed, 0 when
    // everything was removed.
    std::size_t listenersLeft;
};

void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.label;
}

class RemovalTest : public TouchTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, TheCallbackFinishesAndNothingMoreArrives) {
    const RemovalCase& c = GetParam();
    Scene* scene = runScene();
    Node* bottom = child(scene);
    Node* top = child(scene);
    frames(1);  // only the scene keeps the nodes now
    listen(bottom, 'B');
    // The callback needs its own handle, which exists only once `listen` has returned. Capturing
    // the variable by reference works because the callback first runs later, inside `tap`.
    TouchListenerHandle self;
    self = listen(top, 'T', acting(c.phase, [&] {
                      auto& d = EventDispatcher::instance();
                      switch (c.how) {
                          case Removal::Self:
                              d.removeTouchListener(self);
                              break;
                          case Removal::All:
                              d.removeAllListeners();
                              break;
                          case Removal::OwnerDestroyed:
                              // The scene holds the last reference, so this destroys the node
                              // while its own listener is running. The listener goes with it, so
                              // the action does not run again on the second touch with a dangling
                              // `top`.
                              top->removeFromParent();
                              break;
                      }
                  }));
    // Taken before the taps, so the check at the end can prove that the owner was really freed and
    // not merely detached.
    const std::size_t liveBefore = Node::liveCount();

    EXPECT_EQ(tap(), c.firstTouch);
    EXPECT_EQ(tap(), c.secondTouch);
    EXPECT_EQ(EventDispatcher::instance().touchListenerCount(), c.listenersLeft);
    if (c.how == Removal::OwnerDestroyed) {
        EXPECT_EQ(Node::liveCount(), liveBefore - 1);
    }
}

// Removal acts at once on listeners the walk has not reached: when T removes everything in began,
// B is gone before its turn and the touch ends as "T:b". When only T goes, B still gets its began
// in the same walk and then the move and the end. T's own entry always appears, as its callback
// runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemovalTest,
    ::testing::Values(
        RemovalCase{"itself in began", 'b', Removal::Self, "T:b B:b B:m B:e", "B:b B:m B:e", 1},
        RemovalCase{"everything in began", 'b', Removal::All, "T:b", "", 0},
        RemovalCase{"its owner destroyed in began", 'b', Removal::OwnerDestroyed, "T:b B:b B:m B:e",
                    "B:b B:m B:e", 1},
        RemovalCase{"itself in moved", 'm', Removal::Self, "T:b B:b T:m B:m B:e", "B:b B:m B:e", 1},
        RemovalCase{"everything in moved", 'm', Removal::All, "T:b B:b T:m", "", 0},
        RemovalCase{"its owner destroyed in moved", 'm', Removal::OwnerDestroyed,
                    "T:b B:b T:m B:m B:e", "B:b B:m B:e", 1}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(TouchTest, RemovingEverythingEndsATouchInProgress) {
    Scene* scene = runScene();
    listen(child(scene), 'T', plain(true, true));
    auto& screens = engine::ScreenManager::instance();
    screens.touchBegan(1, {5.0f, 5.0f});
    // From a timer, between the touch's start and its end.
    EventDispatcher::instance().removeAllListeners();
    // The claim must not outlive the listener: if it did, this move would add "T:m".
    screens.touchMoved(1, {6.0f, 5.0f});
    screens.touchEnded(1, {6.0f, 5.0f});
    EXPECT_EQ(trace, "T:b");
}

// A panel opening from a touch: every listener goes, the panel's new button hears only the
// next touch, and the engine's internal named listeners survive.
TEST_F(TouchTest, PanelOpenedInsideATouchStartsWithTheNextOne) {
    Scene* scene = runScene();
    Node* level = child(scene);
    Node* other = child(scene, 1);
    // The z values set the order: the panel button at 2 is above `other` at 1, which is above
    // `level` at 0. So O claims before L clears the listeners, and P would be first in line if it
    // could join the current touch.
    Node* panelButton = child(scene, 2);
    int background = 0;
    int gameEvent = 0;
    auto& d = EventDispatcher::instance();
    // The last argument marks the listener as internal, which exempts it from
    // `removeAllListeners`. "game.event" below is registered without it and is dropped.
    d.addCustomListener(
        "engine.background", [&] { ++background; }, true);
    d.addCustomListener("game.event", [&] { ++gameEvent; });
    listen(other, 'O');  // claims first, without swallowing
    listen(level, 'L', acting('b', true, [&] {
               d.removeAllListeners();
               listen(panelButton, 'P', plain(true, true));
           }));

    // O had claimed the touch but was removed by L's action, so it gets neither the move nor the
    // end. P, registered in the same action, stays silent until the second tap.
    EXPECT_EQ(tap(), "O:b L:b");
    EXPECT_EQ(tap(), "P:b P:m P:e");
    EXPECT_EQ(d.touchListenerCount(), 1u);
    d.dispatchCustomEvent("engine.background");
    d.dispatchCustomEvent("game.event");
    EXPECT_EQ(background, 1);
    EXPECT_EQ(gameEvent, 0);
}

// --- handles --------------------------------------------------------------------------------

// However a listener goes, the handles to it go stale: using one later touches nothing, not even
// a new listener that took over its slot.
struct StaleHandleCase {
    const char* label;
    // Makes the listener go; each case uses the dispatcher, the handle or the owner, whichever it
    // needs.
    std::function<void(EventDispatcher&, TouchListenerHandle, Node* owner)> removal;
};

void PrintTo(const StaleHandleCase& c, std::ostream* os) {
    *os << c.label;
}

class StaleHandleTest : public TouchTest, public ::testing::WithParamInterface<StaleHandleCase> {};

TEST_P(StaleHandleTest, AStaleHandleDoesNothing) {
    Scene* scene = runScene();
    Node* owner = child(scene);
    // Empties the release pool so that the scene alone holds the owner. Without it
    // `removeFromParent` would not destroy the node, and the listener would remain.
    frames(1);
    auto& d = EventDispatcher::instance();
    const TouchListenerHandle saved = listen(owner, 'S');
    ASSERT_TRUE(d.isRegistered(saved));

    GetParam().removal(d, saved, owner);
    EXPECT_EQ(d.find(saved), nullptr);
    d.removeTouchListener(saved);  // the listener is gone: this must not reach freed memory
    EXPECT_EQ(d.touchListenerCount(), 0u);

    Node* next = child(scene);
    const TouchListenerHandle fresh = listen(next, 'N', plain(true, true));
    // A handle that named only a slot could equal the old one once the slot is reused, and the
    // removal below would then take away the wrong listener.
    EXPECT_NE(fresh, saved);
    d.removeTouchListener(saved);
    EXPECT_TRUE(d.isRegistered(fresh));
    EXPECT_EQ(tap(), "N:b N:m N:e");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleHandleTest,
    ::testing::Values(
        StaleHandleCase{"all listeners removed", [](EventDispatcher& d, TouchListenerHandle,
                                                    Node*) { d.removeAllListeners(); }},
        StaleHandleCase{"removed by its handle", [](EventDispatcher& d, TouchListenerHandle h,
                                                    Node*) { d.removeTouchListener(h); }},
        StaleHandleCase{"its owner destroyed", [](EventDispatcher&, TouchListenerHandle,
                                                  Node* owner) { owner->removeFromParent(); }},
        StaleHandleCase{"the dispatcher reset",
                        [](EventDispatcher& d, TouchListenerHandle, Node*) { d.reset(); }}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(TouchTest, AnUnsetHandleNamesNothing) {
    auto& d = EventDispatcher::instance();
    const TouchListenerHandle none;
    EXPECT_FALSE(none.isSet());
    EXPECT_EQ(d.find(none), nullptr);
    d.removeTouchListener(none);
    // Without an owner nothing is registered, and the caller learns of it through an unset handle.
    EXPECT_FALSE(d.addTouchListener(TouchListener::create(), nullptr).isSet());
}

// --- registration inside a dispatch ---------------------------------------------------------

class LateRegistrationTest : public TouchTest, public ::testing::WithParamInterface<char> {};

TEST_P(LateRegistrationTest, TakesEffectFromTheNextTouch) {
    Scene* scene = runScene();
    Node* low = child(scene);
    Node* high = child(scene);
    // Keeps the action to one registration even if L were to hear a further touch.
    bool added = false;
    // Not swallowing: the new listener comes after it in the walk and would hear this touch.
    listen(low, 'L', acting(GetParam(), false, [&] {
               if (!added) {
                   added = true;
                   listen(high, 'N', plain(true, true));
               }
           }));
    EXPECT_EQ(tap(), "L:b L:m L:e");
    // N sits on the upper node and swallows, so L no longer hears the second touch.
    EXPECT_EQ(tap(), "N:b N:m N:e");
}

INSTANTIATE_TEST_SUITE_P(Phases, LateRegistrationTest, ::testing::Values('b', 'm', 'e'),
                         [](const auto& tested) {
                             // Test names may hold only letters, digits and underscores, so each
                             // phase letter gets a readable word.
                             return std::string(tested.param == 'b'   ? "InBegan"
                                                : tested.param == 'm' ? "InMoved"
                                                                      : "InEnded");
                         });

// --- destroyed scenes -----------------------------------------------------------------------

TEST_F(TouchTest, ListenersOfAReplacedSceneGoWithIt) {
    Scene* first = runScene();
    for (int i = 0; i < 3; ++i) {
        listen(child(first), 'F');
    }
    Scene* second = Scene::create();
    listen(child(second), 'S', plain(true, true));
    // Three listeners on the first scene and one on the second: registering does not require the
    // owner's scene to be running yet.
    EXPECT_EQ(EventDispatcher::instance().touchListenerCount(), 4u);

    engine::ScreenManager::instance().replaceScene(second);
    // The replaced scene has to be released before the counts below can hold, so frames are run
    // first.
    frames(2);
    EXPECT_EQ(Node::liveCount(), baseline + 2);  // the second scene and its child
    EXPECT_EQ(EventDispatcher::instance().touchListenerCount(), 1u);
    EXPECT_EQ(tap(), "S:b S:m S:e");
}

// --- named events ---------------------------------------------------------------------------

TEST_F(TouchTest, NamedEventsReachTheirListenersFromTheNextDispatchOn) {
    auto& d = EventDispatcher::instance();
    std::string heard;
    d.addCustomListener("engine.foreground", [&] {
        heard += 'f';
        // Each "engine.foreground" adds one more listener to the same name, which waits for the
        // next dispatch. The first dispatch gives "f". The second gives "f" from the original and
        // "n" from the listener added before, while the one added just now stays silent, so the
        // total is "ffn".
        d.addCustomListener("engine.foreground", [&] { heard += 'n'; });
    });
    d.addCustomListener("engine.background", [&] { heard += 'b'; });
    d.dispatchCustomEvent("engine.foreground");
    EXPECT_EQ(heard, "f");
    d.dispatchCustomEvent("engine.foreground");
    EXPECT_EQ(heard, "ffn");
    d.dispatchCustomEvent("unknown");
    // A reset drops the named listeners too, so the background event after it must not add a 'b'.
    d.reset();
    d.dispatchCustomEvent("engine.background");
    EXPECT_EQ(heard, "ffn");
}

// However a named-event listener goes, the handles to it go stale, as touch listeners' do: using
// one later touches nothing, not even a new listener that took over its slot.
struct StaleCustomHandleCase {
    const char* label;
    // When true, the callback removes its own listener, and the case's `removal` only has to
    // dispatch the event.
    bool removesItselfWhenHeard;
    std::function<void(EventDispatcher&, CustomListenerHandle)> removal;
};

void PrintTo(const StaleCustomHandleCase& c, std::ostream* os) {
    *os << c.label;
}

class StaleCustomHandleTest : public TouchTest,
                              public ::testing::WithParamInterface<StaleCustomHandleCase> {};

TEST_P(StaleCustomHandleTest, AStaleHandleDoesNothing) {
    auto& d = EventDispatcher::instance();
    std::string heard;
    // Declared ahead of the registration so that the callback can refer to it; the handle is
    // filled in before the first dispatch.
    CustomListenerHandle saved;
    saved = d.addCustomListener("game.event", [&] {
        heard += 's';
        if (GetParam().removesItselfWhenHeard) {
            d.removeCustomListener(saved);
        }
    });
    ASSERT_TRUE(d.isRegistered(saved));

    GetParam().removal(d, saved);
    EXPECT_FALSE(d.isRegistered(saved));
    d.removeCustomListener(saved);  // the listener is gone: this must not reach freed memory

    const CustomListenerHandle fresh = d.addCustomListener("game.event", [&] { heard += 'n'; });
    EXPECT_NE(fresh, saved);
    d.removeCustomListener(saved);
    EXPECT_TRUE(d.isRegistered(fresh));
    // In the case where the listener removes itself, `heard` already holds an 's' from that
    // dispatch. Clearing it makes the last check show only who answers now.
    heard.clear();
    d.dispatchCustomEvent("game.event");
    EXPECT_EQ(heard, "n");
}

// The second case removes the listener while its callback is on the stack, the named-event
// counterpart of the self-removal cases for touches.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaleCustomHandleTest,
    ::testing::Values(StaleCustomHandleCase{"removed by its handle", false,
                                            [](EventDispatcher& d, CustomListenerHandle h) {
                                                d.removeCustomListener(h);
                                            }},
                      StaleCustomHandleCase{"removed by its handle in its own callback", true,
                                            [](EventDispatcher& d, CustomListenerHandle) {
                                                d.dispatchCustomEvent("game.event");
                                            }},
                      StaleCustomHandleCase{
                          "all listeners removed", false,
                          [](EventDispatcher& d, CustomListenerHandle) { d.removeAllListeners(); }},
                      StaleCustomHandleCase{
                          "the dispatcher reset", false,
                          [](EventDispatcher& d, CustomListenerHandle) { d.reset(); }}),
    PrintedName());

// An internal listener is spared by `removeAllListeners` but can still be removed through its own
// handle.
TEST_F(TouchTest, AnInternalListenersHandleOutlivesRemoveAllListeners) {
    auto& d = EventDispatcher::instance();
    int heard = 0;
    const CustomListenerHandle internal = d.addCustomListener(
        "engine.background", [&] { ++heard; }, true);
    const CustomListenerHandle plain =
        d.addCustomListener("engine.background", [&] { heard += 10; });
    d.removeAllListeners();
    EXPECT_TRUE(d.isRegistered(internal));
    EXPECT_FALSE(d.isRegistered(plain));
    d.removeCustomListener(internal);
    d.dispatchCustomEvent("engine.background");
    // The two listeners add different amounts, so a failure tells which one survived: 1 means the
    // internal one, 10 the plain one and 11 both.
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(CustomListenerHandle().isSet());
    EXPECT_FALSE(d.isRegistered(CustomListenerHandle()));
}

}  // namespace
