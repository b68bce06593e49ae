// Picture nodes, text labels with their measurement, the bar progress indicator, particle nodes.
#include "engine/core/sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace engine {
namespace {

TextMeasurer* gTextMeasurer = nullptr;
ParticleEmitterFactory gEmitterFactory = nullptr;

constexpr float kEstimatedAdvance = 0.55f;  // of the font size, per character
constexpr float kEstimatedLineHeight = 1.2f;

}  // namespace

// --- sprite ---------------------------------------------------------------------------------

Sprite* Sprite::create(const std::string& pictureFile) {
    auto sprite = std::make_shared<Sprite>();
    sprite->setPicture(pictureFile);
    return autorelease(std::move(sprite));
}

void Sprite::setPicture(const std::string& pictureFile) {
    picture_ = pictureFile;
    setContentSize(Assets::instance().pictureSize(pictureFile));
}

// --- text -----------------------------------------------------------------------------------

void setTextMeasurer(TextMeasurer* measurer) {
    gTextMeasurer = measurer;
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
    const SizeF measured = gTextMeasurer != nullptr
                               ? gTextMeasurer->measure(text_, fontFile_, fontSize_)
                               : estimateTextSize(text_, fontSize_);
    // Each axis of fixed dimensions wins over the measured text.
    setContentSize({dimensions_.width > 0.0f ? dimensions_.width : measured.width,
                    dimensions_.height > 0.0f ? dimensions_.height : measured.height});
}

// --- progress bar ---------------------------------------------------------------------------

ProgressBar* ProgressBar::create(Sprite* picture) {
    auto bar = std::make_shared<ProgressBar>();
    if (picture == nullptr) {
        logWarning("ProgressBar::create: no picture given; the bar draws nothing");
    } else {
        bar->sprite_ = std::static_pointer_cast<Sprite>(picture->weak_from_this().lock());
        bar->setContentSize(picture->contentSize());
    }
    return autorelease(std::move(bar));
}

void ProgressBar::setPercentage(float p) {
    // clamp lets NaN through; an unknown amount shows an empty bar.
    percentage_ = std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 100.0f);
}

RectF ProgressBar::shownFraction() const {
    const float done = percentage_ / 100.0f;
    const float fx = (1.0f - rate_.x) + rate_.x * done;
    const float fy = (1.0f - rate_.y) + rate_.y * done;
    return {midpoint_.x * (1.0f - fx), midpoint_.y * (1.0f - fy), fx, fy};
}

// --- particles ------------------------------------------------------------------------------

void setParticleEmitterFactory(ParticleEmitterFactory factory) {
    gEmitterFactory = factory;
}

ParticleNode* ParticleNode::create(const std::string& plistFile) {
    auto node = std::make_shared<ParticleNode>();
    node->file_ = plistFile;
    if (gEmitterFactory != nullptr) {
        node->emitter_ = gEmitterFactory(Assets::instance().pathOf(plistFile), plistFile);
    }
    node->scheduleUpdate();
    return autorelease(std::move(node));
}

void ParticleNode::update(float dt) {
    if (emitter_) {
        emitter_->update(dt);
    }
}

}  // namespace engine
