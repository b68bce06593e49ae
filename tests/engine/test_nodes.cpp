// Scene-graph nodes: draw order, boxes and transforms, visibility, ownership, enter / exit.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/layer.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "tests/engine/core_fixture.h"

namespace {

using coretest::Box;
using engine::Node;
using engine::RectF;
using engine::SizeF;
using engine::Vec2;

// Gives the node tests a suite of their own on top of CoreTest, whose scene, frame, log and
// live-count helpers they use. The tests build small trees with the create functions and check
// them through raw pointers. The release pool holds a new node until a frame ends, so a pointer
// stays usable up to then; after that it needs a parent or a shared_ptr to keep the node alive.
class NodeTreeTest : public coretest::CoreTest {};

// --- draw order -----------------------------------------------------------------------------

struct OrderStep {
    // Letter by which later steps and the expected string refer to the child.
    char name;
    int z;
    bool reorder;  // false: add a new child with z; true: setZOrder(z) on an existing one
};
// The steps run in the order given; `expected` then spells the children's letters from first drawn
// to last.
struct OrderCase {
    const char* label;
    std::vector<OrderStep> steps;
    std::string expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

// Each case starts with a fresh parent and replays its own steps on it.
class DrawOrderTest : public NodeTreeTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DrawOrderTest, ChildrenComeByZThenArrival) {
    Node* parent = Node::create();
    // The two maps run in opposite directions: letter to node for the reorder steps, node to
    // letter for spelling out the result.
    std::map<char, Node*> byName;
    std::map<const Node*, char> names;
    for (const OrderStep& s : GetParam().steps) {
        if (s.reorder) {
            // at() throws for an unknown letter, so a reorder step has to come after the step that
            // adds its child.
            byName.at(s.name)->setZOrder(s.z);
        } else {
            Node* child = Node::create();
            byName[s.name] = child;
            names[child] = s.name;
            parent->addChild(child, s.z);
        }
    }
    // Read through a const node: the draw order is there for readers that change nothing.
    const Node& reader = *parent;
    std::string order;
    for (const auto& child : reader.children()) {
        order += names.at(child.get());
    }
    EXPECT_EQ(order, GetParam().expected);
}

// Setting a z counts as a new arrival, even when the value is the one the child already has. In
// the last case A3, B3, C1 starts as CAB; C raised to 3 goes behind its equals, giving ABC; A set
// to 3 again goes last, giving BCA.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawOrderTest,
    ::testing::Values(
        OrderCase{"equal z keeps the adding order",
                  {{'A', 0, false}, {'B', 0, false}, {'C', 0, false}},
                  "ABC"},
        OrderCase{"lower z first", {{'A', 5, false}, {'B', 1, false}, {'C', 3, false}}, "BCA"},
        OrderCase{"mixed z and arrival",
                  {{'A', 1, false}, {'B', 0, false}, {'C', 1, false}, {'D', 0, false}},
                  "BDAC"},
        OrderCase{"negative z goes under", {{'A', 0, false}, {'B', -2, false}}, "BA"},
        OrderCase{"same z again moves last among equals",
                  {{'A', 0, false}, {'B', 0, false}, {'C', 0, false}, {'A', 0, true}},
                  "BCA"},
        OrderCase{"reorder to a lower z",
                  {{'A', 0, false}, {'B', 0, false}, {'C', 0, false}, {'C', -1, true}},
                  "CAB"},
        OrderCase{
            "reorder to a higher z", {{'A', 10, false}, {'B', 5, false}, {'B', 12, true}}, "AB"},
        OrderCase{
            "reorder joins the end of its new equals",
            {{'A', 3, false}, {'B', 3, false}, {'C', 1, false}, {'C', 3, true}, {'A', 3, true}},
            "BCA"}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

TEST_F(NodeTreeTest, AddingAChildThatHasAParentIsRefused) {
    Node* first = Node::create();
    Node* second = Node::create();
    Node* child = Node::create();
    first->addChild(child);
    second->addChild(child);
    // The refused call must leave both sides alone: the child stays with its first parent and the
    // second gains nothing.
    EXPECT_EQ(child->parent(), first);
    EXPECT_EQ(second->childCount(), 0u);
    // The refusal is reported in exactly one line; the count is asserted first because the next
    // check indexes into the list.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("already has a parent"), std::string::npos);

    // Nor may a node go below itself.
    child->addChild(first);
    // Accepting this would close a cycle, with `first` both above and below `child`, so `first`
    // must remain a root and `child` must stay empty.
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(child->childCount(), 0u);
}

// --- boxes ----------------------------------------------------------------------------------

struct BoxCase {
    const char* label;
    SizeF size;
    // Where the middle of the box lies, since a node's default anchor is (0.5, 0.5).
    Vec2 position;
    float scaleX;
    float scaleY;
    // In degrees; the bounding box is expected to be the same with or without it.
    float rotation;
    RectF expected;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.label;
}

class BoundingBoxTest : public NodeTreeTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoundingBoxTest, CentredOnThePositionAndScaled) {
    const BoxCase& c = GetParam();
    Box* box = Box::create(c.size);
    box->setPosition(c.position);
    box->setScale(c.scaleX, c.scaleY);
    box->setRotation(c.rotation);
    // The inputs and results are numbers that a float holds exactly, so no tolerance is needed.
    EXPECT_EQ(box->boundingBox(), c.expected);
}

// For the uneven scale, 100 x 50 becomes 200 x 25 around (200, 100), so the corner is 200 - 100 =
// 100 and 100 - 12.5 = 87.5. A negative scale must still give a positive width, and zero scale or
// no content shrinks the box to the position itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundingBoxTest,
    ::testing::Values(
        BoxCase{"plain", {100, 50}, {200, 100}, 1, 1, 0, {150, 75, 100, 50}},
        BoxCase{"uneven scale", {100, 50}, {200, 100}, 2, 0.5f, 0, {100, 87.5f, 200, 25}},
        BoxCase{"scale zero is a point at the position",
                {100, 50},
                {200, 100},
                0,
                0,
                0,
                {200, 100, 0, 0}},
        BoxCase{
            "negative scale mirrors, same box", {100, 50}, {0, 0}, -1, 1, 0, {-50, -25, 100, 50}},
        BoxCase{"rotation ignored", {100, 50}, {0, 0}, 1, 1, 90, {-50, -25, 100, 50}},
        BoxCase{"no content", {0, 0}, {7, 9}, 3, 3, 0, {7, 9, 0, 0}}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

TEST_F(NodeTreeTest, ScenesAndLayersSitAtTheirBottomLeftCornerAndFillTheView) {
    engine::Scene* scene = engine::Scene::create();
    EXPECT_EQ(scene->anchor(), (Vec2{0, 0}));
    EXPECT_EQ(scene->contentSize(), (SizeF{1024, 768}));
    // With its anchor at the corner, a scene at the origin maps points to themselves. A centred
    // anchor would shift them by half the view, turning (12, 34) into (-500, -350).
    EXPECT_EQ(scene->worldTransform().apply({12, 34}), (Vec2{12, 34}));

    engine::Layer* layer = engine::Layer::createScreen<engine::Layer>("Probe");
    ASSERT_NE(layer, nullptr);
    layer->setPosition(10, 20);
    EXPECT_EQ(layer->boundingBox(), (RectF{10, 20, 1024, 768}));
    // Contrast with the two above: a plain node is anchored at its middle.
    EXPECT_EQ(Node::create()->anchor(), (Vec2{0.5f, 0.5f}));
}

struct RectCase {
    RectF rect;
    Vec2 point;
    bool contains;
};

// A box without size still contains its own corner point: (200, 100) is inside {200, 100, 0, 0},
// and (201, 100) is not. Plain TEST is enough here because the geometry types need no running
// engine.
TEST(GeometryTest, PointInBoxCountsTheEdges) {
    const std::vector<RectCase> cases = {
        {{0, 0, 10, 10}, {5, 5}, true},       {{0, 0, 10, 10}, {0, 0}, true},
        {{0, 0, 10, 10}, {10, 10}, true},     {{0, 0, 10, 10}, {10, 5}, true},
        {{0, 0, 10, 10}, {10.01f, 5}, false}, {{0, 0, 10, 10}, {5, -0.01f}, false},
        {{200, 100, 0, 0}, {200, 100}, true}, {{200, 100, 0, 0}, {201, 100}, false},
    };
    for (const RectCase& c : cases) {
        // The cases have no labels, so the message spells out the rectangle and the point.
        EXPECT_EQ(c.rect.contains(c.point), c.contains)
            << "rect " << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height
            << " point " << c.point.x << "," << c.point.y;
    }
}

TEST(GeometryTest, BoxesOverlapWhenEdgesTouch) {
    struct Case {
        RectF a;
        RectF b;
        bool overlaps;
    };
    // Sharing an edge or just a corner counts, as with (10, 10). The box at y = -6 with height 5
    // ends at -1 and so misses by one, and a box without size overlaps when it lies inside the
    // other.
    const std::vector<Case> cases = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true},    {{0, 0, 10, 10}, {10, 0, 5, 5}, true},
        {{0, 0, 10, 10}, {0, 10, 5, 5}, true},     {{0, 0, 10, 10}, {10, 10, 1, 1}, true},
        {{0, 0, 10, 10}, {10.5f, 0, 5, 5}, false}, {{0, 0, 10, 10}, {0, -6, 5, 5}, false},
        {{0, 0, 10, 10}, {2, 2, 1, 1}, true},      {{5, 5, 0, 0}, {0, 0, 10, 10}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlaps) << c.b.x << "," << c.b.y;
        // The answer must not depend on which box is asked, so each pair is also tried the other
        // way round.
        EXPECT_EQ(c.b.overlaps(c.a), c.overlaps) << "symmetric " << c.b.x << "," << c.b.y;
    }
}

// --- transforms -----------------------------------------------------------------------------

struct SpaceCase {
    const char* label;
    Vec2 parentPosition;
    float parentScaleX;
    float parentScaleY;
    // In degrees, positive turning clockwise on the screen.
    float parentRotation;
    Vec2 childPosition;
    Vec2 screenPoint;
    Vec2 expected;  // in the child's space
};

void PrintTo(const SpaceCase& c, std::ostream* os) {
    *os << c.label;
}

class NodeSpaceTest : public NodeTreeTest, public ::testing::WithParamInterface<SpaceCase> {};

// In "uneven parent scale off centre" the child's middle lies 10 right of the parent's, which the
// scale of 2 puts at screen (120, 100). The point (110, 102) is then -10 / 2 = -5 and 2 / 0.5 = 4
// away from it in the child's units. Counted from the child's corner, whose middle is (5, 5), that
// is (0, 9).
TEST_P(NodeSpaceTest, ScreenPointLandsInTheChildsSpace) {
    const SpaceCase& c = GetParam();
    engine::Scene* scene = runScene();
    Box* parent = Box::create({50, 50});
    Box* child = Box::create({10, 10});
    scene->addChild(parent);
    parent->addChild(child);
    parent->setPosition(c.parentPosition);
    parent->setScale(c.parentScaleX, c.parentScaleY);
    parent->setRotation(c.parentRotation);
    child->setPosition(c.childPosition);

    const Vec2 local = child->convertToNodeSpace(c.screenPoint);
    EXPECT_NEAR(local.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(local.y, c.expected.y, 1e-4f);
    // Sends the result forward through the child's world transform, so the two directions are
    // checked as inverses of each other as well as against the table.
    const Vec2 back = child->worldTransform().apply(local);
    EXPECT_NEAR(back.x, c.screenPoint.x, 1e-3f);
    EXPECT_NEAR(back.y, c.screenPoint.y, 1e-3f);
}

// Parent 50x50 centred on its position; child 10x10 centred on its position in the parent.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeSpaceTest,
    ::testing::Values(
        SpaceCase{"translated", {100, 100}, 1, 1, 0, {25, 25}, {100, 100}, {5, 5}},
        SpaceCase{"child corner", {100, 100}, 1, 1, 0, {25, 25}, {95, 95}, {0, 0}},
        SpaceCase{"scaled parent", {100, 100}, 2, 2, 0, {25, 25}, {90, 90}, {0, 0}},
        SpaceCase{"scaled parent far corner", {100, 100}, 2, 2, 0, {25, 25}, {110, 110}, {10, 10}},
        SpaceCase{"uneven parent scale", {100, 100}, 2, 0.5f, 0, {25, 25}, {100, 100}, {5, 5}},
        SpaceCase{
            "uneven parent scale off centre", {100, 100}, 2, 0.5f, 0, {35, 25}, {110, 102}, {0, 9}},
        // Clockwise quarter turn: the child's +x points down the screen.
        SpaceCase{"parent turned clockwise", {100, 100}, 1, 1, 90, {35, 25}, {100, 90}, {5, 5}},
        SpaceCase{"parent turned, child +x", {100, 100}, 1, 1, 90, {35, 25}, {100, 85}, {10, 5}}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

// One row describes a chain of grandparent, parent and node; settings a row doesn't name keep
// their defaults.
struct ShownCase {
    bool visible;
    float scaleX;
    float scaleY;
    bool parentVisible;
    float parentScale;
    bool grandparentVisible;
    bool shown;
};

// The rows change one thing at a time from a shown chain. A zero on a single axis hides the node,
// while a mirrored scale of -1 or a tiny 0.01 does not: the rule is about being zero, not about
// being small.
TEST_F(NodeTreeTest, ShownOnlyWhenItAndEveryAncestorIsVisibleWithScale) {
    const std::vector<ShownCase> cases = {
        {true, 1, 1, true, 1, true, true},         {false, 1, 1, true, 1, true, false},
        {true, 0, 1, true, 1, true, false},        {true, 1, 0, true, 1, true, false},
        {true, -1, 1, true, 1, true, true},        {true, 1, 1, false, 1, true, false},
        {true, 1, 1, true, 0, true, false},        {true, 1, 1, true, 1, false, false},
        {true, 0.01f, 0.01f, true, 1, true, true},
    };
    // A new chain for each row keeps one row's settings from leaking into the next.
    for (const ShownCase& c : cases) {
        Node* grandparent = Node::create();
        Node* parent = Node::create();
        Node* node = Node::create();
        grandparent->addChild(parent);
        parent->addChild(node);
        node->setVisible(c.visible);
        node->setScale(c.scaleX, c.scaleY);
        parent->setVisible(c.parentVisible);
        parent->setScale(c.parentScale);
        grandparent->setVisible(c.grandparentVisible);
        EXPECT_EQ(node->isShownOnScreen(), c.shown)
            << c.visible << " " << c.scaleX << "x" << c.scaleY << " parent " << c.parentVisible
            << "/" << c.parentScale << " grandparent " << c.grandparentVisible;
    }
}

// --- ownership ------------------------------------------------------------------------------

TEST_F(NodeTreeTest, TheReleasePoolDropsWhatNothingTookAtTheEndOfTheFrame) {
    engine::Scene* scene = runScene();
    // Weak pointers watch the two nodes without keeping them alive, so the pool and the tree alone
    // decide their fate.
    std::weak_ptr<Node> kept = Node::create()->weak_from_this();
    std::weak_ptr<Node> dropped = Node::create()->weak_from_this();
    // The shared_ptr from lock() lasts only for this statement; afterwards the scene is what keeps
    // the node.
    scene->addChild(kept.lock().get());
    // Three above the baseline: the scene, `kept` and `dropped`. The end of the frame takes away
    // only the last.
    EXPECT_EQ(Node::liveCount(), baseline + 3);

    frames(1);
    EXPECT_FALSE(dropped.lock());
    EXPECT_TRUE(kept.lock());
    EXPECT_EQ(Node::liveCount(), baseline + 2);
}

TEST_F(NodeTreeTest, RemovingAChildExitsItAndDestroysItUnlessHeld) {
    engine::Scene* scene = runScene();
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    scene->addChild(parent);
    parent->addChild(child);
    child->addChild(grandchild);
    // Ends the pool's hold on the new nodes, so that from here the tree is their only owner and
    // the removal below can really destroy one.
    frames(1);
    ASSERT_TRUE(grandchild->isRunning());

    std::weak_ptr<Node> watch = child->weak_from_this();
    // Keeps the child alive through the removal, so its parent and running state can still be read
    // afterwards.
    std::shared_ptr<Node> holder = child->shared_from_this();
    parent->removeChild(child);
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_FALSE(child->isRunning());
    // Exit has to travel down: the grandchild is still attached to the removed child, yet no
    // longer runs.
    EXPECT_FALSE(grandchild->isRunning());
    EXPECT_EQ(parent->childCount(), 0u);
    holder.reset();
    EXPECT_FALSE(watch.lock());
    // The scene and the parent remain; the grandchild went together with the child that owned it.
    EXPECT_EQ(Node::liveCount(), baseline + 2);
}

// --- enter / exit ---------------------------------------------------------------------------

TEST_F(NodeTreeTest, EnterAndExitReachTheWholeSubtree) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    root->addChild(a);
    a->addChild(b);
    EXPECT_FALSE(b->isRunning());

    // Called by hand because this tree belongs to no scene.
    root->onEnter();
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(b->isRunning());

    // A child added to a running parent enters at once, with its own subtree.
    Node* c = Node::create();
    Node* d = Node::create();
    c->addChild(d);
    b->addChild(c);
    EXPECT_TRUE(c->isRunning());
    EXPECT_TRUE(d->isRunning());

    root->onEnter();  // again: nothing changes
    EXPECT_TRUE(d->isRunning());

    // Must also reach c and d, which joined only after the root had entered.
    root->onExit();
    for (Node* n : {root, a, b, c, d}) {
        EXPECT_FALSE(n->isRunning());
    }
}

// An enter hook that adds a child must not enter that child twice.
class AddsOnEnter : public Node {
  public:
    // The base call comes first, so the node is already running when it adds the child, and
    // addChild enters that child at once. The danger is a second enter from the parent's own pass
    // over its children.
    void onEnter() override {
        Node::onEnter();
        // Adds the child on the first enter only; a later enter would find it in place.
        if (added == nullptr) {
            added = Counter::make();
            addChild(added);
        }
    }
    struct Counter : Node {
        // Handed to the release pool like other created nodes, so it survives until addChild takes
        // it.
        static Counter* make() { return autorelease(std::make_shared<Counter>()); }
        void onEnter() override {
            // Counted before the base call, so that every call shows up, including one on a node
            // that already runs.
            ++enters;
            Node::onEnter();
        }
        int enters = 0;
    };
    // Not an owner: the child lives as long as this node keeps it in its list.
    Counter* added = nullptr;
};

TEST_F(NodeTreeTest, ChildAddedByAnEnterHookEntersOnce) {
    auto owner = std::make_shared<AddsOnEnter>();
    owner->onEnter();
    ASSERT_NE(owner->added, nullptr);
    // A value of 2 would mean that both addChild and the parent's pass had entered the child.
    EXPECT_EQ(owner->added->enters, 1);
}

}  // namespace
