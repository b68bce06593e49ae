// Text labels: measurement (installed measurer or an estimate) and layout.
#include "engine/core/label.h"

#include "engine/core/runtime.h"

namespace engine {
namespace {

constexpr float kEstimatedAdvance = 0.55f;  // of the font size, per character
constexpr float kEstimatedLineHeight = 1.2f;

}  // namespace

void setTextMeasurer(TextMeasurer* measurer) {
    Runtime::instance().backends().textMeasurer = measurer;
}

SizeF estimateTextSize(const std::string& text, float fontSize) {
    // Code points, not bytes: continuation bytes of UTF-8 look like 10xxxxxx.
    std::size_t codePoints = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
            ++codePoints;
        }
    }
    return {kEstimatedAdvance * fontSize * static_cast<float>(codePoints),
            kEstimatedLineHeight * fontSize};
}

TextLabel* TextLabel::create(const std::string& text, const std::string& fontFile, float fontSize,
                             SizeF dimensions, HAlign h, VAlign v) {
    auto label = std::make_shared<TextLabel>();
    label->text_ = text;
    label->fontFile_ = fontFile;
    label->fontSize_ = fontSize;
    label->dimensions_ = dimensions;
    label->hAlign_ = h;
    label->vAlign_ = v;
    label->relayout();
    return autorelease(std::move(label));
}

void TextLabel::setText(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    ++revision_;
    relayout();
}

void TextLabel::relayout() {
    TextMeasurer* measurer = Runtime::instance().backends().textMeasurer;
    const SizeF measured = measurer != nullptr ? measurer->measure(text_, fontFile_, fontSize_)
                                               : estimateTextSize(text_, fontSize_);
    // Each axis of fixed dimensions wins over the measured text.
    setContentSize({dimensions_.width > 0.0f ? dimensions_.width : measured.width,
                    dimensions_.height > 0.0f ? dimensions_.height : measured.height});
}

}  // namespace engine
