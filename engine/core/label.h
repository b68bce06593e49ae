// Text labels and the measurer that sizes them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/node.h"

namespace engine {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Measures text for layout; the SDL back end installs a real one (TrueType), the default
// estimates from the font size so that headless runs stay deterministic without fonts.
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    virtual SizeF measure(const std::string& text, const std::string& fontFile, float fontSize) = 0;
};
void setTextMeasurer(TextMeasurer* measurer);  // not owned; nullptr = estimate
SizeF estimateTextSize(const std::string& text, float fontSize);

class TextLabel : public Node {
  public:
    TextLabel() = default;
    // Zero dimensions: the label is sized to its text.
    static TextLabel* create(const std::string& text, const std::string& fontFile, float fontSize,
                             SizeF dimensions = {}, HAlign h = HAlign::Left,
                             VAlign v = VAlign::Top);
    NodeKind kind() const override { return NodeKind::Label; }

    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    const std::string& fontFile() const { return fontFile_; }
    float fontSize() const { return fontSize_; }
    SizeF dimensions() const { return dimensions_; }
    HAlign hAlign() const { return hAlign_; }
    VAlign vAlign() const { return vAlign_; }
    // Bumped whenever the text really changes; renderers keep a texture until it (or the
    // label's colour) changes.
    std::uint64_t revision() const { return revision_; }

  private:
    void relayout();
    std::string text_;
    std::string fontFile_;
    float fontSize_ = 0.0f;
    SizeF dimensions_{};
    HAlign hAlign_ = HAlign::Left;
    VAlign vAlign_ = VAlign::Top;
    std::uint64_t revision_ = 0;
};

}  // namespace engine
