// Scene-tree dump of the headless host.
#include "engine/headless/dump.h"

#include <cstdio>

#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/particle_node.h"
#include "engine/core/progress_bar.h"
#include "engine/core/sprite.h"
#include "engine/headless/trace.h"

namespace engine::headless {
namespace {

// Quotes and backslashes escaped, line ends written as \n, so a node stays on one line.
std::string quoted(const std::string& s) {
    // Works byte by byte. The characters it escapes are all ASCII, so the bytes of a multi-byte
    // UTF-8 character pass through unchanged, as do control characters without a case here. The
    // text a"b comes out as "a\"b".
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

// No blank follows the comma, so a pair stays one blank-separated word of the dump line.
std::string pair(float a, float b) {
    return "(" + formatNumber(a) + "," + formatNumber(b) + ")";
}

// The picture or text a node shows, as its first field; empty for nodes that show neither.
std::string contentField(Node& node) {
    // The casts below are unchecked: each relies on kind() naming the node's real class, so a new
    // case must pair the kind with its own type.
    switch (node.kind()) {
        case NodeKind::Sprite:
            return " file=" + quoted(static_cast<Sprite&>(node).picture());
        case NodeKind::ImageButton:
            return " file=" + quoted(static_cast<ImageButton&>(node).currentPicture());
        case NodeKind::ProgressBar: {
            // A bar without a sprite still gets its field, as file="".
            const Sprite* sprite = static_cast<ProgressBar&>(node).sprite();
            return " file=" + quoted(sprite ? sprite->picture() : std::string{});
        }
        case NodeKind::Particles:
            return " file=" + quoted(static_cast<ParticleNode&>(node).file());
        case NodeKind::Label:
            return " text=" + quoted(static_cast<TextLabel&>(node).text());
        default:
            return {};
    }
}

void appendSubtree(Node& node, int depth, std::vector<std::string>& lines) {
    // The node's line is added before its children are visited, so a parent precedes its subtree.
    // Depth 2 gives four blanks. All levels of the recursion append to the one vector.
    lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + describeNode(node));
    for (const auto& child : node.children()) {
        appendSubtree(*child, depth + 1, lines);
    }
}

}  // namespace

std::string formatNumber(double value) {
    char buf[64];
    // Any finite float fits the buffer: sign, 39 digits, point and three decimals take 44
    // characters.
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    // Text without a point, such as "inf", is left alone. With one, the zeros stop at the point at
    // the latest, so the string cannot run empty and whole tens survive: "10.000" becomes "10.",
    // then "10".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    // Small negative values round to minus zero: -0.0004 prints as "-0.000" and is stripped to
    // "-0" by now.
    if (s == "-0") {
        s = "0";
    }
    return s;
}

std::string describeNode(Node& node) {
    const RectF box = node.boundingBox();
    std::string line = node.displayName();
    line += contentField(node);
    line += " pos=" + pair(node.position().x, node.position().y);
    line += " scale=" + pair(node.scaleX(), node.scaleY());
    line += " rot=" + formatNumber(node.rotation());
    line += " z=" + std::to_string(node.zOrder());
    line += " opacity=" + std::to_string(node.opacity());
    line += node.isVisible() ? " visible=1" : " visible=0";
    line += " box=(" + formatNumber(box.x) + "," + formatNumber(box.y) + "," +
            formatNumber(box.width) + "," + formatNumber(box.height) + ")";
    return line;
}

std::vector<std::string> dumpLines(Node& root) {
    std::vector<std::string> lines;
    appendSubtree(root, 0, lines);
    return lines;
}

void writeDump(TraceWriter& trace, Node* root) {
    // Written before the null check, so a dump asked for without a scene still shows in the trace.
    trace.line("dump");
    if (root == nullptr) {
        return;
    }
    for (const std::string& line : dumpLines(*root)) {
        trace.line(line);
    }
}

}  // namespace engine::headless
