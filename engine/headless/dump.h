// Scene-tree dump of the headless host: one node a line, two blanks of indent per level.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace engine::headless {

class TraceWriter;

// At most three decimals, trailing zeros and point dropped, never "-0": 1.5, 2, -0.25.
std::string formatNumber(double value);

// One node's line without indent: name, then file="..." or text="...", pos, scale, rot, z,
// opacity, visible and box (in the parent's coordinates).
std::string describeNode(Node& node);

// The subtree of `root`, depth first in draw order, indented by depth.
std::vector<std::string> dumpLines(Node& root);

// "dump", then the tree lines, every one of them a trace line; no tree without a root.
void writeDump(TraceWriter& trace, Node* root);

}  // namespace engine::headless
