// One-item button menus: the item's screen box, taps, moving off, hidden buttons letting
// touches through, and a button whose action releases its own menu.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/temp_files.h"

namespace {

using engine::ButtonMenu;
using engine::ImageButton;
using engine::Node;
using engine::RectF;
using engine::Vec2;

using coretest::caseName;

// Scene: a swallowing listener that claims every touch at the bottom, above it a holder node
// with a menu at (300, 200) whose 40 x 20 item is scaled (2, 1.5): box x 260..340, y 185..215.
class MenuTest : public coretest::CoreTest {
  protected:
    // The asset root has to point at the temporary folder before the buttons are made, because
    // they name their pictures relative to it.
    void SetUp() override {
        CoreTest::SetUp();
        // Both pictures get the same 40 x 20 size, so the expected boxes hold whichever of the two
        // the item is showing.
        filetest::writeBytes(folder / "button.png", filetest::pngHeader(40, 20));
        filetest::writeBytes(folder / "pressed.png", filetest::pngHeader(40, 20));
        engine::Assets::instance().setRoot(folder.path().string());

        scene = runScene();
        Node* below = Node::create();
        scene->addChild(below);
        auto l = engine::TouchListener::create();
        l->swallowTouches = true;
        // Returning true claims the touch, which also brings its end here. A touch that gets past
        // the menu therefore leaves "be" in below_, while one the menu takes leaves it empty.
        l->onTouchBegan = [this](engine::Touch&, engine::TouchEvent&) {
            below_ += 'b';
            return true;
        };
        l->onTouchEnded = [this](engine::Touch&, engine::TouchEvent&) { below_ += 'e'; };
        // The listener is given away here, so its flags and callbacks must be set before this
        // line.
        engine::EventDispatcher::instance().addTouchListener(std::move(l), below);

        holder = Node::create();
        // The z of 1 puts the holder above `below`, so the menu is offered a touch before the
        // listener that swallows everything.
        scene->addChild(holder, 1);
        item = ImageButton::create("button.png", "pressed.png", [this] { ++activations; });
        item->setScale(2.0f, 1.5f);
        menu = ButtonMenu::create(item);
        menu->setPosition(300.0f, 200.0f);
        holder->addChild(menu);
        frames(1);  // from here on only the tree keeps the nodes
    }
    // Assets is one shared instance, so the root is put back; otherwise a later test would look
    // for its files in this test's temporary folder.
    void TearDown() override {
        CoreTest::TearDown();
        engine::Assets::instance().setRoot(".");
    }

    // A touch that begins at `from`, passes through `moves` and ends at `to`.
    static void touch(Vec2 from, std::vector<Vec2> moves, Vec2 to) {
        auto& screens = engine::ScreenManager::instance();
        // The same touch id, 1, goes through all three calls; it is what ties the moves and the
        // end to this beginning.
        screens.touchBegan(1, from);
        for (Vec2 m : moves) {
            screens.touchMoved(1, m);
        }
        screens.touchEnded(1, to);
    }

    filetest::TempFolder folder;
    // These raw pointers own nothing. After the frame in SetUp a node lives only while it hangs in
    // the tree, so a case that detaches one and still uses it must store it in `kept` first.
    engine::Scene* scene = nullptr;
    Node* holder = nullptr;
    ImageButton* item = nullptr;
    ButtonMenu* menu = nullptr;
    std::shared_ptr<Node> kept;  // keeps a node alive that a case takes out of the tree
    int activations = 0;
    std::string below_;  // what the listener below heard: 'b' began, 'e' ended
};

// --- taps -----------------------------------------------------------------------------------

struct TapCase {
    const char* label;
    Vec2 from;
    // Points visited between the beginning and the end; when empty, no move is sent at all.
    std::vector<Vec2> moves;
    Vec2 to;
    int activations;
    // Expected below_: empty when the menu claimed the touch, even if no action ran, and "be" when
    // the touch fell through.
    std::string below;
};

// GoogleTest finds this overload by argument type and prints the label when a case fails, instead
// of the raw bytes of the struct.
void PrintTo(const TapCase& c, std::ostream* os) {
    *os << c.label;
}

class TapTest : public MenuTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, ActionRunsOnlyForATouchThatBeginsAndEndsOnTheItem) {
    const TapCase& c = GetParam();
    touch(c.from, c.moves, c.to);
    EXPECT_EQ(activations, c.activations);
    // Tells apart two ways of not activating: the menu took the touch and dropped it, or never
    // took it.
    EXPECT_EQ(below_, c.below);
    // However the touch ended, the item must not stay selected.
    EXPECT_FALSE(item->isSelected());
}

// Edges count as inside: the corner (340, 215) activates, while x = 340.5 misses by half a unit
// and gives "be". A touch claimed at its beginning stays with the menu, so one that ends at (500,
// 500) runs no action and still leaves `below` empty. The reverse holds too: sliding onto the item
// never starts a tap.
INSTANTIATE_TEST_SUITE_P(
    Cases, TapTest,
    ::testing::Values(
        TapCase{"tap in the middle", {300, 200}, {}, {300, 200}, 1, ""},
        TapCase{"tap on the lower left corner", {260, 185}, {}, {260, 185}, 1, ""},
        TapCase{"tap on the upper right corner", {340, 215}, {}, {340, 215}, 1, ""},
        TapCase{"just right of the item", {340.5f, 200}, {}, {340.5f, 200}, 0, "be"},
        TapCase{"just above the item", {300, 215.5f}, {}, {300, 215.5f}, 0, "be"},
        TapCase{"off and back on before the end",
                {300, 200},
                {{500, 500}, {301, 201}},
                {301, 201},
                1,
                ""},
        TapCase{"moved off, ends off", {300, 200}, {{500, 500}}, {500, 500}, 0, ""},
        TapCase{"ends off without a move", {300, 200}, {}, {100, 100}, 0, ""},
        TapCase{"begins beside it, slides onto it", {500, 500}, {{300, 200}}, {300, 200}, 0, "be"}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(MenuTest, ItemShowsItsSelectedPictureWhileTheTouchIsOnIt) {
    auto& screens = engine::ScreenManager::instance();
    // The pictures are gathered and compared once, so a failure prints the whole sequence.
    std::vector<std::string> shown;
    screens.touchBegan(1, {300, 200});
    shown.push_back(item->currentPicture());
    screens.touchMoved(1, {500, 500});
    shown.push_back(item->currentPicture());
    // (310, 205) is inside the box again, so the item must go back to its pressed picture without
    // a new touch.
    screens.touchMoved(1, {310, 205});
    shown.push_back(item->currentPicture());
    screens.touchEnded(1, {310, 205});
    shown.push_back(item->currentPicture());
    EXPECT_EQ(shown,
              (std::vector<std::string>{"pressed.png", "button.png", "pressed.png", "button.png"}));
    EXPECT_EQ(activations, 1);
}

// --- hidden buttons -------------------------------------------------------------------------

// What a case may hide: the holder, the menu (and its item); `kept` may keep a node alive.
struct Parts {
    Node* holder;
    ButtonMenu* menu;
    // A reference to the fixture's member, so what a case stores here outlives both the Parts
    // object and the call to hide.
    std::shared_ptr<Node>& kept;
};

struct HiddenCase {
    const char* label;
    // Takes the nodes as an argument because the case table is built before any fixture exists, so
    // a lambda has no nodes to capture.
    std::function<void(Parts&)> hide;
    // Zero scale collapses the box, whereas an invisible or detached item keeps a box with area
    // and must still let touches through.
    bool boxHasArea;
};

void PrintTo(const HiddenCase& c, std::ostream* os) {
    *os << c.label;
}

class HiddenTest : public MenuTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenTest, TouchGoesOnToTheListenerBelow) {
    Parts parts{holder, menu, kept};
    GetParam().hide(parts);
    EXPECT_EQ(menu->itemScreenBox().hasArea(), GetParam().boxHasArea);
    touch({300, 200}, {}, {300, 200});
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(below_, "be");
}

// A single zero axis is enough: with x scaled to 0 the box is 0 wide, and its remaining height of
// 30 gives it no area.
INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenTest,
    ::testing::Values(
        HiddenCase{"item scaled to zero", [](Parts& p) { p.menu->item()->setScale(0.0f); }, false},
        HiddenCase{"item scaled to zero on x only",
                   [](Parts& p) { p.menu->item()->setScaleX(0.0f); }, false},
        HiddenCase{"menu scaled to zero", [](Parts& p) { p.menu->setScale(0.0f); }, false},
        HiddenCase{"holder scaled to zero", [](Parts& p) { p.holder->setScale(0.0f); }, false},
        HiddenCase{"item invisible", [](Parts& p) { p.menu->item()->setVisible(false); }, true},
        HiddenCase{"menu out of the scene",
                   [](Parts& p) {
                       // Must come before the removal. The tree is the menu's only owner by now,
                       // so removing it first would destroy the menu that the test body goes on to
                       // ask for its box.
                       p.kept = p.menu->shared_from_this();
                       p.menu->removeFromParent();
                   },
                   true}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(MenuTest, ShownAgainItTakesTouchesAgain) {
    menu->setScale(0.0f);
    touch({300, 200}, {}, {300, 200});
    menu->setScale(1.0f);
    touch({300, 200}, {}, {300, 200});
    EXPECT_EQ(activations, 1);
    // The one "be" comes from the first touch, made while the menu had zero scale; the second
    // touch went to the menu.
    EXPECT_EQ(below_, "be");
}

// --- screen box -----------------------------------------------------------------------------

struct BoxCase {
    const char* label;
    Vec2 holderPosition;
    float holderScale;
    float itemRotation;
    // Lower left corner, then width and height, in screen units.
    RectF expected;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.label;
}

class ScreenBoxTest : public MenuTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ScreenBoxTest, ItemBoxFollowsEveryTransformAbove) {
    const BoxCase& c = GetParam();
    holder->setPosition(c.holderPosition);
    holder->setScale(c.holderScale);
    item->setRotation(c.itemRotation);
    const RectF box = menu->itemScreenBox();
    // The box comes out of chained float transforms, including a rotation, so it is compared with
    // a tolerance.
    EXPECT_NEAR(box.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(box.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(box.width, c.expected.width, 1e-3f);
    EXPECT_NEAR(box.height, c.expected.height, 1e-3f);
}

// For the scaled holder the menu's (300, 200) becomes (150, 100) and the item's 80 x 30 becomes 40
// x 15, so the corner is 150 - 20 = 130 and 100 - 7.5 = 92.5. The quarter turn swaps the sides to
// 30 x 80 around (300, 200), which gives 285 and 160.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenBoxTest,
    ::testing::Values(BoxCase{"item scale only", {0, 0}, 1.0f, 0.0f, {260, 185, 80, 30}},
                      BoxCase{"moved holder", {10, -20}, 1.0f, 0.0f, {270, 165, 80, 30}},
                      BoxCase{"scaled holder", {0, 0}, 0.5f, 0.0f, {130, 92.5f, 40, 15}},
                      BoxCase{"quarter turn", {0, 0}, 1.0f, 90.0f, {285, 160, 30, 80}}),
    [](const auto& tested) { return caseName(tested.param.label); });

// --- lifetime -------------------------------------------------------------------------------

TEST_F(MenuTest, MenuRegistersOneListenerWhenMadeAndTakesNoTouchUntilItRuns) {
    auto& d = engine::EventDispatcher::instance();
    // SetUp has already registered listeners, so the test compares with this count and not with
    // zero.
    const std::size_t before = d.touchListenerCount();
    int otherActivations = 0;
    // Nothing but the release pool holds this menu until addChild below, so no frame may run in
    // between.
    ButtonMenu* loose = ButtonMenu::create(
        ImageButton::create("button.png", "button.png", [&] { ++otherActivations; }));
    loose->setPosition(600, 600);
    EXPECT_EQ(d.touchListenerCount(), before + 1);
    ASSERT_NE(d.find(loose->listener()), nullptr);
    EXPECT_EQ(d.find(loose->listener())->owner(), loose);
    touch({600, 600}, {}, {600, 600});
    // Being registered is not enough: the menu is in no running tree yet, so the tap passes it by.
    EXPECT_EQ(otherActivations, 0);
    holder->addChild(loose);
    touch({600, 600}, {}, {600, 600});
    EXPECT_EQ(otherActivations, 1);
}

TEST_F(MenuTest, ActionMayReleaseItsOwnMenu) {
    auto& d = engine::EventDispatcher::instance();
    int runs = 0;
    // Declared before the lambda, which captures it by reference and so sees the pointer assigned
    // on the next line by the time a tap runs it.
    ButtonMenu* closing = nullptr;
    closing = ButtonMenu::create(ImageButton::create("button.png", "button.png", [&] {
        ++runs;
        // The tree is the only owner at this point, so this line releases the menu and its item
        // while their own touch is still being handled.
        closing->removeFromParent();
    }));
    closing->setPosition(600, 600);
    holder->addChild(closing);
    // Lets the release pool drop its hold; with that still in place the removal would destroy
    // nothing and the counts below would not fall.
    frames(1);
    const std::size_t live = Node::liveCount();
    const std::size_t listeners = d.touchListenerCount();

    touch({600, 600}, {}, {600, 600});
    EXPECT_EQ(runs, 1);
    // Two nodes go: the menu and its item.
    EXPECT_EQ(Node::liveCount(), live - 2);
    EXPECT_EQ(d.touchListenerCount(), listeners - 1);
    touch({600, 600}, {}, {600, 600});
    EXPECT_EQ(runs, 1);
    // Only the second touch is heard below, since the first was taken by the menu that then
    // closed.
    EXPECT_EQ(below_, "be");
}

}  // namespace
