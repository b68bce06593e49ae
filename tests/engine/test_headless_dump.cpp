// Scene dump of the headless host: number format, node lines and tree layout.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/particle_node.h"
#include "engine/core/progress_bar.h"
#include "engine/core/runtime.h"
#include "engine/core/sprite.h"
#include "engine/headless/dump.h"
#include "engine/headless/trace.h"
#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;
using engine::headless::describeNode;
using engine::headless::dumpLines;
using engine::headless::formatNumber;

// At most three decimals, no trailing zeros and no minus sign on a zero. So -0.0004 rounds to "0",
// and 0.1f, which is slightly above 0.1 once widened to double, still prints as "0.1". The value
// 0.0005001 lies just above the half, so its rounding does not hang on how 0.0005 is stored.
TEST(HeadlessDumpNumber, Format) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},           {-0.0, "0"},
        {2.0, "2"},           {1.5, "1.5"},
        {-0.25, "-0.25"},     {0.1f, "0.1"},
        {1.0 / 3.0, "0.333"}, {2.0 / 3.0, "0.667"},
        {-0.0004, "0"},       {0.0005001, "0.001"},
        {1024.0, "1024"},     {-768.5, "-768.5"},
        {100.10, "100.1"},    {12345.678, "12345.678"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
    }
}

void writeU32(std::ofstream& out, std::uint32_t v) {
    // PNG stores its numbers with the highest byte first. Shifting gives that order whatever the
    // byte order of the machine.
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    out.write(bytes, 4);
}

// The CRC-32 that PNG uses, worked out bit by bit from the lowest bit up, starting from all ones
// and inverted at the end.
std::uint32_t crc32(const unsigned char* data, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // The term in brackets is a mask: 0 - 1 wraps to all ones and 0 - 0 stays zero, so the
            // constant is mixed in only when the bit shifted out was set.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The PNG signature and header chunk only: enough for the picture size.
void writePngHeader(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    // The length is passed explicitly. The escape \x89 ends before the P because P is not a hex
    // digit.
    out.write("\x89PNG\r\n\x1a\n", 8);
    // Four bytes of chunk type and 13 of data. Those not set below stay zero, which covers the
    // compression, filter and interlace fields.
    std::array<unsigned char, 17> chunk = {'I', 'H', 'D', 'R'};
    for (int i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0, highest byte first, so a width of 40 is stored as 0, 0, 0,
        // 40.
        chunk[4 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        chunk[8 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    chunk[12] = 8;  // bit depth
    chunk[13] = 6;  // RGBA
    // The length field counts the 13 data bytes only, while the checksum written last covers the
    // type as well but not the length.
    writeU32(out, 13);
    out.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    writeU32(out, crc32(chunk.data(), chunk.size()));
}

class HeadlessDump : public ::testing::Test {
  protected:
    // The two pictures have different sizes and names, so a dump shows which one a node uses. The
    // asset root is set last, once the files are there.
    void SetUp() override {
        folder_ = temp_.path();
        writePngHeader(folder_ / "pic.png", 40, 20);
        writePngHeader(folder_ / "sel.png", 10, 10);
        engine::Runtime::instance().reset();
        engine::Assets::instance().setRoot(folder_.string());
    }
    void TearDown() override {
        // The kept nodes are let go first, so that the fixture no longer owns any when the runtime
        // is reset.
        keep_.clear();
        engine::Runtime::instance().reset();
    }
    // Keeps a node alive past the release pool.
    template <class T>
    T* keep(T* node) {
        // shared_from_this adds an owner, so the node must already be held by a shared_ptr. The
        // pointer is handed back with its own type, which lets a call to create be wrapped in
        // place.
        keep_.push_back(node->shared_from_this());
        return node;
    }

    filetest::TempFolder temp_;
    fs::path folder_;
    std::vector<std::shared_ptr<engine::Node>> keep_;
};

TEST_F(HeadlessDump, TreeIsIndentedInDrawOrderWithAllFields) {
    engine::Node* root = keep(engine::Node::create());
    root->setPosition(-0.25f, 1.5f);

    engine::Sprite* front = engine::Sprite::create("pic.png");
    front->setPosition(100.0f, 50.0f);
    front->setScale(2.0f, 0.5f);
    front->setRotation(30.0f);
    front->setOpacity(128);
    // The sprite is added first but with the higher z, so it must appear after the group.
    // Insertion order alone would give the opposite result.
    root->addChild(front, 2);

    engine::Node* group = engine::Node::create();
    group->setVisible(false);
    root->addChild(group, 1);
    engine::Sprite* inner = engine::Sprite::create("pic.png");
    inner->setPosition(-10.0f, 0.0f);
    inner->setScale(-1.0f);
    group->addChild(inner);

    // Boxes are in the parent's coordinates and centred on the position: 40 x 20 scaled by (2,0.5)
    // is 80 x 10, and around (100,50) it starts at (60,45). The rotation of 30 does not enter into
    // it, and a scale of -1 still gives a positive width. Children of a hidden node are listed
    // too, with their own visible flag.
    const std::vector<std::string> expected = {
        "Node pos=(-0.25,1.5) scale=(1,1) rot=0 z=0 opacity=255 visible=1 box=(-0.25,1.5,0,0)",
        "  Node pos=(0,0) scale=(1,1) rot=0 z=1 opacity=255 visible=0 box=(0,0,0,0)",
        "    Sprite file=\"pic.png\" pos=(-10,0) scale=(-1,-1) rot=0 z=0 opacity=255 visible=1 "
        "box=(-30,-10,40,20)",
        "  Sprite file=\"pic.png\" pos=(100,50) scale=(2,0.5) rot=30 z=2 opacity=128 visible=1 "
        "box=(60,45,80,10)",
    };
    EXPECT_EQ(dumpLines(*root), expected);
}

TEST_F(HeadlessDump, ContentFieldPerKind) {
    // Only the start of the line is compared, up to "pos=", so each row checks the kind and its
    // content field. Kinds without content go straight on to the position.
    struct Case {
        const char* what;
        std::function<engine::Node*()> make;
        const char* prefix;
    };
    const Case cases[] = {
        {"sprite", [] { return engine::Sprite::create("pic.png"); },
         "Sprite file=\"pic.png\" pos="},
        {"label with quotes and a line end",
         [] { return engine::TextLabel::create("say \"hi\"\nnow", "font.ttf", 20.0f); },
         "Label text=\"say \\\"hi\\\"\\nnow\" pos="},
        {"selected image button",
         [] {
             // A selected button must name the picture it shows at the moment, so the expected
             // file is the second one.
             auto* b = engine::ImageButton::create("pic.png", "sel.png", [] {});
             b->setSelected(true);
             return b;
         },
         "ImageButton file=\"sel.png\" pos="},
        {"progress bar",
         [] { return engine::ProgressBar::create(engine::Sprite::create("pic.png")); },
         "ProgressBar file=\"pic.png\" pos="},
        {"particles", [] { return engine::ParticleNode::create("stars.plist"); },
         "Particles file=\"stars.plist\" pos="},
        {"plain node", [] { return engine::Node::create(); }, "Node pos="},
        {"scene", [] { return engine::Scene::create(); }, "Scene pos="},
    };
    for (const Case& c : cases) {
        engine::Node* node = keep(c.make());
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // line begins with the prefix.
        EXPECT_EQ(describeNode(*node).rfind(c.prefix, 0), 0u)
            << c.what << ": " << describeNode(*node);
    }
}

TEST_F(HeadlessDump, EveryTraceLineCarriesTheTime) {
    engine::Node* root = keep(engine::Node::create());
    root->addChild(engine::Sprite::create("pic.png"));
    std::ostringstream out;
    // A fixed clock makes the output exact: 2.5 is written as "2.500" on every line, with the
    // indent of the tree coming after the time.
    engine::headless::TraceWriter trace(out, [] { return 2.5; });
    engine::headless::writeDump(trace, root);
    // A null root is allowed and gives the heading line alone, which is the last line expected
    // below.
    engine::headless::writeDump(trace, nullptr);
    EXPECT_EQ(out.str(),
              "2.500 dump\n"
              "2.500 Node pos=(0,0) scale=(1,1) rot=0 z=0 opacity=255 visible=1 box=(0,0,0,0)\n"
              "2.500   Sprite file=\"pic.png\" pos=(0,0) scale=(1,1) rot=0 z=0 opacity=255 "
              "visible=1 box=(-20,-10,40,20)\n"
              "2.500 dump\n");
}

}  // namespace
