// Screen manager: first scene, switches with and without transitions, touch gating, frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/actions.h"
#include "engine/core/assets.h"
#include "engine/core/layer.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"
#include "tests/engine/core_fixture.h"

namespace {

using engine::Layer;
using engine::Node;
using engine::Scene;
using engine::ScreenManager;
using engine::Transition;
using engine::Vec2;

// A screen that writes what happens to it into the test's journal (which outlives it).
class ProbeScreen : public Layer {
  public:
    // The destructor body runs before the members go, so `tag` and `journal` can still be read
    // here. The journal itself has to outlive the screen.
    ~ProbeScreen() override { note("destroyed"); }
    void onEnter() override {
        // The base class enters first and, in onExit, leaves last. An "enter" entry therefore
        // means the base class has finished entering, and an "exit" entry is written before it
        // starts to leave.
        Layer::onEnter();
        note("enter");
        // A screen that is entered a second time keeps the listener it has. Registering again
        // would deliver each touch twice and upset the listener counts the tests compare.
        if (!listener.isSet()) {
            listener = registerTouchHandlers();
        }
    }
    void onExit() override {
        note("exit");
        Layer::onExit();
    }
    bool onTouchBegan(engine::Touch& t, engine::TouchEvent&) override {
        note("began");
        // Copied, because the tests look at the touch after the handler has returned, when the
        // reference may no longer be good.
        lastTouch = t;
        return true;
    }
    void onTouchMoved(engine::Touch& t, engine::TouchEvent&) override {
        note("moved");
        lastTouch = t;
    }
    void onTouchEnded(engine::Touch& t, engine::TouchEvent&) override {
        note("ended");
        lastTouch = t;
    }

    // Null until makeScene() sets it, and note() then drops the entry. Screens made straight
    // through createScreenScene(), as in the failed set-up test, leave no trace in the journal.
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    engine::TouchListenerHandle listener;
    engine::Touch lastTouch{};

  private:
    // An entry is the tag, a space and the event, so screen "A" entering gives "A enter". The
    // tests compare these strings literally.
    void note(const char* what) {
        if (journal != nullptr) {
            journal->push_back(tag + " " + what);
        }
    }
};

class ScreenSwitchTest : public coretest::CoreTest {
  protected:
    // Builds a scene whose first child is a ProbeScreen and hands back plain pointers that keep
    // nothing alive. Pass the scene to the manager before the next frame: a scene nobody holds is
    // released then, as the failed set-up test shows. The journal and tag are attached after
    // set-up has run, so nothing that happens during init() is recorded.
    Scene* makeScene(const std::string& tag, ProbeScreen** screenOut = nullptr) {
        Scene* scene = Layer::createScreenScene<ProbeScreen>("ProbeScreen");
        auto* screen = static_cast<ProbeScreen*>(scene->children().at(0).get());
        screen->journal = &journal;
        screen->tag = tag;
        if (screenOut != nullptr) {
            *screenOut = screen;
        }
        return scene;
    }
    // Says whether the entry was written at some point since the journal was last cleared, not how
    // often or in what order. Tests that care about order or extra entries compare the whole
    // journal.
    bool noted(const std::string& entry) const {
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }
    std::size_t position(const std::string& entry) const {
        return static_cast<std::size_t>(std::find(journal.begin(), journal.end(), entry) -
                                        journal.begin());
    }

    // Shared by the screens of one test, which tell their entries apart by tag. It is a fixture
    // member, so it is still there when a switch destroys a screen in the middle of a test.
    std::vector<std::string> journal;
    ScreenManager& manager = ScreenManager::instance();
};

// No frame is stepped here: the first scene has to be running, and the hook called, by the time
// runFirstScene() returns. Later scenes wait for a frame instead.
TEST_F(ScreenSwitchTest, TheFirstSceneEntersAtOnce) {
    std::vector<Scene*> entered;
    // Set before the first scene runs, so that scene is reported too.
    manager.setSceneEnteredHook([&](Scene* s) { entered.push_back(s); });
    ProbeScreen* screen = nullptr;
    Scene* a = makeScene("A", &screen);
    manager.runFirstScene(a);
    EXPECT_EQ(manager.runningScene(), a);
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(screen->isRunning());
    EXPECT_EQ(journal, (std::vector<std::string>{"A enter"}));
    EXPECT_EQ(entered, (std::vector<Scene*>{a}));
    EXPECT_FALSE(manager.inTransition());
}

TEST_F(ScreenSwitchTest, ReplacingWithoutTransitionSwitchesAtTheNextFrame) {
    std::vector<Scene*> entered;
    manager.runFirstScene(makeScene("A"));
    // Set after A has entered, so the list compared below holds B alone.
    manager.setSceneEnteredHook([&](Scene* s) { entered.push_back(s); });
    Scene* b = makeScene("B");
    manager.replaceScene(b);
    // replaceScene() just records the request. Code that runs after it in the same frame still
    // finds the old scene entered and untouched.
    EXPECT_FALSE(noted("B enter"));
    EXPECT_FALSE(noted("A exit"));

    frames(1);
    // Without a transition one frame does the whole switch: A exits and is destroyed, B enters,
    // and no outgoing scene remains afterwards.
    EXPECT_EQ(manager.runningScene(), b);
    EXPECT_TRUE(noted("A exit"));
    EXPECT_TRUE(noted("A destroyed"));
    EXPECT_TRUE(noted("B enter"));
    EXPECT_EQ(entered, (std::vector<Scene*>{b}));
    EXPECT_FALSE(manager.inTransition());
    EXPECT_EQ(manager.outgoingScene(), nullptr);
}

// A decoding back end whose pictures are ready only once the test says so.
class HeldDecoder : public engine::PictureDecoder {
  public:
    std::shared_ptr<engine::PicturePixels> decode(const std::string&, const std::string&) override {
        // The pixels are handed over empty and at once. Whether decoding counts as finished is
        // told separately, by what advancePending() returns.
        return std::make_shared<engine::PicturePixels>();
    }
    bool advancePending() override {
        // Counted so that a test can check that decoding is moved on once a frame, no more and no
        // less.
        ++advances;
        return ready;
    }
    bool ready = false;
    int advances = 0;
};

// The label becomes the test's name suffix as it stands, without going through caseName() as in
// other suites, so it may hold nothing but letters, digits and underscores.
struct WaitCase {
    const char* label;
    Transition transition;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.label;
}

class SwitchWaitTest : public ScreenSwitchTest, public ::testing::WithParamInterface<WaitCase> {
  protected:
    void SetUp() override {
        ScreenSwitchTest::SetUp();
        // Installed after the base set-up and before the test body, so the pictures of the scenes
        // made in the body go through the held decoder.
        engine::Assets::instance().setPictureDecoder(&decoder);
    }
    void TearDown() override {
        // The asset store is shared by the whole process while the decoder is a member of this
        // fixture. The pointer has to be taken back before the fixture dies, and here that happens
        // before the base class tears down as well.
        engine::Assets::instance().setPictureDecoder(nullptr);
        ScreenSwitchTest::TearDown();
    }
    HeldDecoder decoder;
};

// While the new scene's pictures decode, the old one goes on running and taking no touches;
// the switch starts in the first frame after they are ready.
TEST_P(SwitchWaitTest, TheOldSceneRunsOnUntilTheNewScenesPicturesAreReady) {
    ProbeScreen* screen = nullptr;
    // Ready for now, so that A's own start does not wait. It is switched off before B is made.
    decoder.ready = true;
    manager.runFirstScene(makeScene("A", &screen));
    int ticks = 0;
    // An interval of 0 fires once in each frame, which makes the tick count a count of the frames
    // the old scene ran.
    screen->schedule(
        "tick", [&ticks](float) { ++ticks; }, 0.0f);
    frames(1);
    decoder.ready = false;
    Scene* b = makeScene("B");
    manager.replaceScene(b, GetParam().transition);
    // Both counters have already moved while A was starting, so the loop is measured as a
    // difference: five frames have to add exactly 5 to each.
    const int advancesBefore = decoder.advances;
    const int ticksBefore = ticks;
    for (int i = 0; i < 5; ++i) {
        frames(1);
        // The touches come after the frame and inside the waiting period, when A is still the
        // running scene and would otherwise receive them.
        manager.touchBegan(1, {10, 10});
        manager.touchEnded(1, {10, 10});
    }
    EXPECT_EQ(decoder.advances - advancesBefore, 5) << "decodings move on once a frame";
    EXPECT_EQ(ticks - ticksBefore, 5) << "the old scene runs on";
    EXPECT_NE(manager.runningScene(), b);
    EXPECT_FALSE(manager.inTransition());
    EXPECT_FALSE(noted("B enter"));
    EXPECT_FALSE(noted("A began")) << "no touches while a switch waits";

    decoder.ready = true;
    // This one frame finds the decoder ready and starts the switch. With no transition it is
    // finished in the same frame, while both kinds of fade are still under way at its end, which
    // is what the comparison with the kind expects.
    frames(1);
    EXPECT_EQ(manager.runningScene(), b);
    EXPECT_TRUE(noted("B enter"));
    EXPECT_EQ(manager.inTransition(), GetParam().transition.kind != Transition::Kind::None);
}

INSTANTIATE_TEST_SUITE_P(Switches, SwitchWaitTest,
                         ::testing::Values(WaitCase{"none", Transition::none()},
                                           WaitCase{"fade", Transition::fade(0.5f)},
                                           WaitCase{"crossFade", Transition::crossFade(1.0f)}),
                         [](const auto& tested) { return std::string(tested.param.label); });

// `frames` is the duration times 60, so a fade of 0.5 s takes 30. The test relies on it being
// exact, since it checks the state one frame before the end and at the end.
struct TransitionCase {
    Transition transition;
    int frames;  // of 1/60 s in the transition
};

void PrintTo(const TransitionCase& c, std::ostream* os) {
    *os << (c.transition.kind == Transition::Kind::Fade ? "fade " : "cross-fade ")
        << c.transition.duration << " s";
}

class TransitionTest : public ScreenSwitchTest,
                       public ::testing::WithParamInterface<TransitionCase> {};

// Follows one transition frame by frame. The frame that starts it is the first, the loop steps all
// but one of the rest, and a single frame ends it: for 60 frames that is 1 + 58 + 1.
TEST_P(TransitionTest, OldSceneRunsToTheEndThenGoes) {
    const TransitionCase& c = GetParam();
    ProbeScreen* oldScreen = nullptr;
    Scene* a = makeScene("A", &oldScreen);
    manager.runFirstScene(a);
    int oldTicks = 0;
    // A tick each 0.1 s is one tick in six frames, which gives the 1 expected after frames(6) and
    // the division by 6 at the end.
    oldScreen->schedule(
        "tick", [&](float) { ++oldTicks; }, 0.1f);
    oldScreen->runAction(engine::actions::repeatForever(engine::actions::rotateBy(1.0f, 360.0f)));
    // Kept outside the screen because the last frame destroys it. Reading oldScreen->rotation()
    // after that would use a dangling pointer, while this copy stays readable.
    float seenRotation = 0.0f;  // what the old scene's actions did, seen from its timers
    oldScreen->schedule(
        "watch", [&, oldScreen](float) { seenRotation = oldScreen->rotation(); }, 0.0f);
    frames(6);
    ASSERT_EQ(oldTicks, 1);

    Scene* b = makeScene("B");
    manager.replaceScene(b, c.transition);
    frames(1);
    // The new scene enters as the transition starts; both run.
    ASSERT_TRUE(manager.inTransition());
    EXPECT_TRUE(noted("B enter"));
    EXPECT_FALSE(noted("A exit"));
    EXPECT_EQ(manager.runningScene(), b);
    EXPECT_EQ(manager.outgoingScene(), a);
    EXPECT_EQ(manager.currentTransition().kind, c.transition.kind);
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(b->isRunning());

    // The starting frame already counts towards the transition, so progress is above 0 here. From
    // then on each frame has to raise it strictly.
    float progress = manager.transitionProgress();
    EXPECT_GT(progress, 0.0f);
    for (int i = 1; i < c.frames - 1; ++i) {
        frames(1);
        EXPECT_GT(manager.transitionProgress(), progress);
        progress = manager.transitionProgress();
    }
    EXPECT_LE(progress, 1.0f);
    // The rotation is compared across the last frame alone, so an old scene whose actions stop one
    // frame too soon is noticed.
    const float rotationBeforeLastFrame = seenRotation;
    frames(1);  // the transition's last frame
    EXPECT_NE(seenRotation, rotationBeforeLastFrame) << "old actions stopped early";
    EXPECT_FALSE(manager.inTransition());
    EXPECT_TRUE(noted("A exit"));
    EXPECT_TRUE(noted("A destroyed"));
    EXPECT_EQ(manager.outgoingScene(), nullptr);
    EXPECT_EQ(manager.runningScene(), b);
    // Six frames before the switch, then the whole transition.
    EXPECT_EQ(oldTicks, (6 + c.frames) / 6);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransitionTest,
                         ::testing::Values(TransitionCase{Transition::fade(1.0f), 60},
                                           TransitionCase{Transition::crossFade(1.0f), 60},
                                           TransitionCase{Transition::fade(0.5f), 30},
                                           TransitionCase{Transition::crossFade(2.0f), 120}),
                         coretest::PrintedName());

// The manager holds one waiting request. D takes the place of C, which is destroyed without having
// entered, and D's own transition does not start until the one to B is over.
TEST_F(ScreenSwitchTest, ARequestDuringATransitionWaitsAndTheLatestWins) {
    manager.runFirstScene(makeScene("A"));
    Scene* b = makeScene("B");
    manager.replaceScene(b, Transition::fade(1.0f));
    frames(1);
    manager.replaceScene(makeScene("C"), Transition::crossFade(0.5f));
    Scene* d = makeScene("D");
    manager.replaceScene(d, Transition::crossFade(0.5f));
    // With the frame above this makes 60, the full second of the fade. B is then alone on screen,
    // and D needs one more frame to begin.
    frames(59);
    EXPECT_FALSE(manager.inTransition());
    EXPECT_EQ(manager.runningScene(), b);
    EXPECT_TRUE(noted("A destroyed"));
    EXPECT_FALSE(noted("D enter"));

    frames(1);
    EXPECT_TRUE(manager.inTransition());
    EXPECT_EQ(manager.outgoingScene(), b);
    EXPECT_EQ(manager.runningScene(), d);
    // One frame has already started the cross-fade, so 29 more complete the 30 that 0.5 s takes.
    frames(29);
    EXPECT_FALSE(manager.inTransition());
    EXPECT_TRUE(noted("B destroyed"));
    EXPECT_TRUE(noted("C destroyed"));
    EXPECT_FALSE(noted("C enter"));
}

TEST_F(ScreenSwitchTest, TouchesAreDroppedWhileASwitchIsPendingOrRunning) {
    manager.runFirstScene(makeScene("A"));
    frames(1);
    manager.touchBegan(1, {10, 10});
    manager.touchEnded(1, {10, 10});
    EXPECT_TRUE(noted("A began"));
    EXPECT_TRUE(noted("A ended"));
    // Forgets A's accepted touch, so that a later "A began" can only come from a touch that should
    // have been dropped.
    journal.clear();

    manager.replaceScene(makeScene("B"), Transition::crossFade(1.0f));
    manager.touchBegan(2, {10, 10});  // pending
    manager.touchEnded(2, {10, 10});
    frames(1);
    // One frame has started the transition and 58 more follow, 59 of 60, so the last touches still
    // fall inside it.
    for (int i = 0; i < 58; ++i) {
        manager.touchBegan(3, {10, 10});  // in transition
        manager.touchMoved(3, {12, 10});
        manager.touchEnded(3, {12, 10});
        frames(1);
    }
    // The comparison covers the whole journal: no touch reached either screen, and A has not
    // exited yet.
    EXPECT_EQ(journal, (std::vector<std::string>{"B enter"}));

    frames(1);
    ASSERT_FALSE(manager.inTransition());
    manager.touchBegan(4, {10, 10});
    EXPECT_TRUE(noted("B began"));
    EXPECT_FALSE(noted("A began"));
}

// A touch is followed by its id. Going from (10,10) by (20,15) to (30,20), the previous location
// is the last one reported, (20,15), while the start stays at (10,10) up to the end.
TEST_F(ScreenSwitchTest, TheTouchCarriesItsStartAndPreviousLocation) {
    ProbeScreen* screen = nullptr;
    manager.runFirstScene(makeScene("A", &screen));
    manager.touchBegan(7, {10, 10});
    EXPECT_EQ(screen->lastTouch.id, 7);
    EXPECT_EQ(screen->lastTouch.location, (Vec2{10, 10}));
    manager.touchMoved(7, {20, 15});
    manager.touchMoved(7, {30, 20});
    EXPECT_EQ(screen->lastTouch.location, (Vec2{30, 20}));
    EXPECT_EQ(screen->lastTouch.previousLocation, (Vec2{20, 15}));
    EXPECT_EQ(screen->lastTouch.startLocation, (Vec2{10, 10}));
    manager.touchEnded(7, {31, 21});
    EXPECT_EQ(screen->lastTouch.location, (Vec2{31, 21}));
    EXPECT_EQ(screen->lastTouch.startLocation, (Vec2{10, 10}));
}

// The touch with id 1 began on A, which is gone after the frame. Its later move and end must not
// reach B, which never saw it begin, while a new touch goes to B normally.
TEST_F(ScreenSwitchTest, ASwitchEndsTouchesInProgress) {
    manager.runFirstScene(makeScene("A"));
    manager.touchBegan(1, {10, 10});
    manager.replaceScene(makeScene("B"));
    frames(1);
    ASSERT_TRUE(noted("A destroyed"));
    manager.touchMoved(1, {11, 10});
    manager.touchEnded(1, {12, 10});
    EXPECT_FALSE(noted("B moved"));
    EXPECT_FALSE(noted("B ended"));
    manager.touchBegan(2, {10, 10});
    EXPECT_TRUE(noted("B began"));
}

// The count goes 1, 1, 0: B's listener replaces A's, and the empty scene brings none. A listener
// left behind by A would show as 2 after the first switch.
TEST_F(ScreenSwitchTest, ADestroyedScreenTakesItsListenersWithIt) {
    auto& dispatcher = engine::EventDispatcher::instance();
    manager.runFirstScene(makeScene("A"));
    EXPECT_EQ(dispatcher.touchListenerCount(), 1u);
    manager.replaceScene(makeScene("B"));
    frames(1);
    EXPECT_EQ(dispatcher.touchListenerCount(), 1u);
    manager.replaceScene(Scene::create());
    frames(1);
    EXPECT_EQ(dispatcher.touchListenerCount(), 0u);
}

TEST_F(ScreenSwitchTest, AStoppedFrameLoopStepsNothing) {
    manager.runFirstScene(makeScene("A"));
    int ticks = 0;
    // Attached to the scene itself, not to its screen, and fires once a frame whatever the step
    // is: two steps of 0.5 s give two ticks and 1.0 s of elapsed time.
    manager.runningScene()->schedule(
        "t", [&](float) { ++ticks; }, 0.0f);
    frames(2, 0.5);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(manager.frameCount(), 2u);
    EXPECT_DOUBLE_EQ(manager.elapsedTime(), 1.0);

    manager.stopFrameLoop();
    // The request is kept while the loop stands still and is carried out in the first frame after
    // the restart. The three stopped frames add nothing to the frame count, hence 3 at the end.
    manager.replaceScene(makeScene("B"));
    frames(3);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(manager.frameCount(), 2u);
    EXPECT_FALSE(noted("B enter"));

    manager.startFrameLoop();
    frames(1);
    EXPECT_TRUE(noted("B enter"));
    EXPECT_EQ(manager.frameCount(), 3u);
}

TEST_F(ScreenSwitchTest, VisibleSizeFollowsTheView) {
    // Drops the view as well, so sizes fall back to zero until a new one is set. A scene takes the
    // visible size when it is created, so the order of the calls below matters.
    manager.reset();
    EXPECT_EQ(manager.visibleSize(), (engine::SizeF{0, 0}));
    EXPECT_EQ(Scene::create()->contentSize(), (engine::SizeF{0, 0}));
    manager.setView(std::make_unique<engine::FixedSizeView>(engine::SizeF{1280, 720}, "wide"));
    EXPECT_EQ(manager.visibleSize(), (engine::SizeF{1280, 720}));
    EXPECT_EQ(Scene::create()->contentSize(), (engine::SizeF{1280, 720}));
    auto* layer = Layer::createScreen<Layer>("Wide");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->contentSize(), (engine::SizeF{1280, 720}));
}

// The view's size is the host's: without its factory the engine makes none, and says so.
TEST_F(ScreenSwitchTest, ViewsComeOnlyFromTheHostsFactory) {
    EXPECT_EQ(engine::View::create("My Game"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("My Game"), std::string::npos) << log.lines[0];

    // From here on create() passes its title to the factory. The added "!" shows that the view
    // comes from this function and that the title reached it.
    engine::View::setFactory([](const std::string& title) {
        return std::make_unique<engine::FixedSizeView>(engine::SizeF{640, 480}, title + "!");
    });
    auto made = engine::View::create("x");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->frameSize(), (engine::SizeF{640, 480}));
    EXPECT_EQ(made->title(), "x!");
}

// A scene is returned even when its screen cannot be set up, so callers must look at the child
// count rather than for null. The live count of one above the baseline is that empty scene: the
// half-made screen has already been freed.
TEST_F(ScreenSwitchTest, AFailedSetUpYieldsAnEmptySceneAndLeavesNothingBehind) {
    Layer::failNextInits(1);
    Scene* empty = Layer::createScreenScene<ProbeScreen>("ProbeScreen");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->childCount(), 0u);
    EXPECT_EQ(Node::liveCount(), baseline + 1);

    Scene* full = Layer::createScreenScene<ProbeScreen>("ProbeScreen");
    ASSERT_EQ(full->childCount(), 1u);
    EXPECT_EQ(full->children()[0]->displayName(), "ProbeScreen");
    // Neither scene was given to the manager, so this frame releases both, and `empty` and `full`
    // must not be used after it.
    frames(1);
    EXPECT_EQ(Node::liveCount(), baseline);
}

TEST_F(ScreenSwitchTest, ResetEndsEverything) {
    std::vector<Scene*> entered;
    manager.setSceneEnteredHook([&](Scene* s) { entered.push_back(s); });
    manager.runFirstScene(makeScene("A"));
    manager.replaceScene(makeScene("B"), Transition::fade(1.0f));
    // Ten frames into a fade of 60, so reset() meets all three kinds of scene at once: A outgoing,
    // B running and, after the next request, C waiting. The loop is stopped too, to show that
    // reset() starts it again.
    frames(10);
    manager.replaceScene(makeScene("C"));
    manager.stopFrameLoop();

    manager.reset();
    // There is no "C exit" in the list because C never entered. It just has to be destroyed.
    for (const char* entry : {"A exit", "A destroyed", "B exit", "B destroyed", "C destroyed"}) {
        EXPECT_TRUE(noted(entry)) << entry;
    }
    EXPECT_EQ(manager.runningScene(), nullptr);
    EXPECT_FALSE(manager.inTransition());
    EXPECT_EQ(manager.frameCount(), 0u);
    EXPECT_TRUE(manager.frameLoopRunning());
    EXPECT_EQ(manager.view(), nullptr);
    EXPECT_EQ(Node::liveCount(), baseline);
    EXPECT_EQ(engine::EventDispatcher::instance().touchListenerCount(), 0u);

    // Emptied so that the next scene would show up here if reset() had kept the hook.
    entered.clear();
    manager.runFirstScene(Scene::create());
    EXPECT_TRUE(entered.empty()) << "the hook was kept";
}

// --- letting go of a scene -------------------------------------------------------------------

// Ways a screen's own callbacks can hold a shared reference to the screen.
struct SelfHoldCase {
    const char* label;
    // Stores a callback that captures the screen's shared pointer somewhere the screen's life
    // depends on. The screen then keeps itself alive, and counting references alone would never
    // free it.
    std::function<void(const std::shared_ptr<Layer>& screen)> hold;
};

void PrintTo(const SelfHoldCase& c, std::ostream* os) {
    *os << c.label;
}

class SceneReleaseTest : public ScreenSwitchTest,
                         public ::testing::WithParamInterface<SelfHoldCase> {
  protected:
    // A scene whose screen holds itself the case's way; `watch` sees the screen.
    Scene* selfHoldingScene(std::weak_ptr<Node>& watch) {
        Scene* scene = Layer::createScreenScene<Layer>("Layer");
        auto screen = std::static_pointer_cast<Layer>(scene->children().at(0));
        GetParam().hold(screen);
        // A weak pointer does not prolong the screen's life. Once this function returns, the scene
        // and the case's own callback are what hold the screen.
        watch = screen;
        return scene;
    }
};

// For the screen to expire, the engine has to drop its callbacks when it lets go of the scene.
// That is checked for an immediate switch and for one that passes through a transition of 0.1 s,
// or 6 frames, which the 10 frames cover.
TEST_P(SceneReleaseTest, TheOldScreenGoesWithItsScene) {
    manager.runFirstScene(Scene::create());
    for (const Transition transition : {Transition::none(), Transition::crossFade(0.1f)}) {
        std::weak_ptr<Node> watch;
        manager.replaceScene(selfHoldingScene(watch));
        frames(2);
        manager.replaceScene(Scene::create(), transition);
        frames(10);
        EXPECT_TRUE(watch.expired()) << "after a " << transition.duration << " s switch";
        EXPECT_EQ(Node::liveCount(), baseline + 1) << "only the new scene is left";
    }
}

// The scene is dropped while still waiting, so it has neither entered nor exited. Releasing
// callbacks on exit alone would leave this one alive.
TEST_P(SceneReleaseTest, ASceneOverriddenBeforeItRanGoesToo) {
    manager.runFirstScene(Scene::create());
    std::weak_ptr<Node> watch;
    manager.replaceScene(selfHoldingScene(watch));
    manager.replaceScene(Scene::create());  // the latest request wins
    frames(2);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Node::liveCount(), baseline + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneReleaseTest,
    ::testing::Values(SelfHoldCase{"a button callback",
                                   [](const std::shared_ptr<Layer>& screen) {
                                       screen->addChild(
                                           engine::ButtonMenu::create(engine::ImageButton::create(
                                               "b.png", "b.png", [screen] {})));
                                   }},
                      SelfHoldCase{"a timer",
                                   [](const std::shared_ptr<Layer>& screen) {
                                       screen->schedule(
                                           "tick", [screen](float) {}, 1.0f);
                                   }},
                      SelfHoldCase{"a child's one-shot timer",
                                   [](const std::shared_ptr<Layer>& screen) {
                                       Node* child = Node::create();
                                       screen->addChild(child);
                                       // The delay is far longer than the frames these tests run,
                                       // so the timer cannot fire and let go of the screen by
                                       // itself.
                                       child->scheduleOnce(
                                           "later", [screen](float) {}, 100.0f);
                                   }},
                      SelfHoldCase{"a touch listener",
                                   [](const std::shared_ptr<Layer>& screen) {
                                       auto listener = engine::TouchListener::create();
                                       listener->onTouchBegan = [screen](engine::Touch&,
                                                                         engine::TouchEvent&) {
                                           return false;
                                       };
                                       // Here the holder is the dispatcher, which outlives scenes.
                                       // The listener is tied to the screen by the node passed
                                       // with it, and has to go when that screen's scene is
                                       // released.
                                       engine::EventDispatcher::instance().addTouchListener(
                                           listener, screen.get());
                                   }}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

struct Counter : Node {
    int calls = 0;
    int add(int n) { return calls += n; }
};

// The values follow one counter: add(2) makes it 2 and bump() makes it 3. A use count of 1 shows
// that neither callback holds a share. Once the counter is gone, add(5) gives 0, the default of
// its return type, and bump() does nothing.
TEST_F(ScreenSwitchTest, AWeaklyBoundCallbackNeitherKeepsItsNodeNorOutlivesIt) {
    auto counter = std::make_shared<Counter>();
    std::function<int(int)> add = engine::bindWeak(counter.get(), &Counter::add);
    std::function<void()> bump = engine::bindWeak(counter.get(), [](Counter& c) { ++c.calls; });
    EXPECT_EQ(add(2), 2);
    bump();
    EXPECT_EQ(counter->calls, 3);
    EXPECT_EQ(counter.use_count(), 1);
    counter.reset();
    EXPECT_EQ(add(5), 0);
    bump();

    Counter loose;  // not made by a factory: nothing to bind to weakly
    std::function<int(int)> none = engine::bindWeak(&loose, &Counter::add);
    EXPECT_EQ(none(1), 0);
    EXPECT_EQ(loose.calls, 0);
    // The one line comes from binding to the loose node. Calling a callback whose node has gone is
    // normal and is not logged.
    EXPECT_EQ(log.lines.size(), 1u);
}

// A screen's set-up can already bind to it: the factory shares the layer before set-up runs.
struct BindingScreen : Layer {
    bool init() override {
        if (!Layer::init()) {
            return false;
        }
        // Bound weakly because the button belongs to the screen: a shared pointer captured here
        // would make the screen hold itself.
        addChild(engine::ButtonMenu::create(engine::ImageButton::create(
            "b.png", "b.png", engine::bindWeak(this, [](BindingScreen& s) { ++s.presses; }))));
        return true;
    }
    int presses = 0;
};

TEST_F(ScreenSwitchTest, SetUpBindsToItsOwnScreen) {
    Scene* scene = Layer::createScreenScene<BindingScreen>("BindingScreen");
    manager.runFirstScene(scene);
    auto* screen = static_cast<BindingScreen*>(scene->children().at(0).get());
    auto* menu = static_cast<engine::ButtonMenu*>(screen->children().at(0).get());
    // Presses the button directly, without a touch, so the test depends on the binding and not on
    // where the button lies.
    menu->item()->activate();
    EXPECT_EQ(screen->presses, 1);
}

// Each scene: a screen, a spinning picture, a timer, a one-shot that adds a node.
TEST_F(ScreenSwitchTest, AThousandSwitchesLeaveNoNodeBehind) {
    // The two fades last 0.05 s, or 3 frames, so the 5 frames stepped after each request complete
    // them.
    const Transition kinds[] = {Transition::none(), Transition::fade(0.05f),
                                Transition::crossFade(0.05f)};
    auto buildScene = [] {
        Scene* scene = Layer::createScreenScene<Layer>("Layer");
        Node* screen = scene->children().at(0).get();
        Node* picture = coretest::Box::create({10, 10});
        screen->addChild(picture, 5);
        screen->addChild(Node::create());
        picture->runAction(engine::actions::repeatForever(engine::actions::rotateBy(0.1f, 90.0f)));
        picture->runAction(
            engine::actions::sequence(engine::actions::delay(0.02f), engine::actions::hide()));
        // The plain pointers are good because the timer belongs to the screen, and the screen also
        // owns the picture.
        screen->schedule(
            "tick", [picture](float) { picture->setScale(2.0f); }, 0.0f);
        screen->scheduleOnce(
            "add", [screen](float) { screen->addChild(Node::create()); }, 0.01f);
        return scene;
    };
    manager.runFirstScene(buildScene());
    for (int i = 0; i < 1000; ++i) {
        manager.replaceScene(buildScene(), kinds[i % 3]);
        frames(5);
        ASSERT_FALSE(manager.inTransition());
        // The running scene: scene, screen, picture, plain node, the one-shot's node.
        ASSERT_EQ(Node::liveCount(), baseline + 5) << "after switch " << i;
    }
    manager.reset();
    EXPECT_EQ(Node::liveCount(), baseline);
}

}  // namespace
