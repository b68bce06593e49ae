// Picture nodes, text labels, the bar-type progress indicator and particle-system nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"

namespace engine {

class Sprite : public Node {
  public:
    Sprite() = default;
    static Sprite* create(const std::string& pictureFile);
    NodeKind kind() const override { return NodeKind::Sprite; }

    // Swaps the picture; the content size follows the new picture.
    void setPicture(const std::string& pictureFile);
    const std::string& picture() const { return picture_; }

  private:
    std::string picture_;
};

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

// Bar-type progress indicator drawn from a sprite's picture.
class ProgressBar : public Node {
  public:
    ProgressBar() = default;
    static ProgressBar* create(Sprite* picture);
    NodeKind kind() const override { return NodeKind::ProgressBar; }

    Sprite* sprite() const { return sprite_.get(); }
    void setMidpoint(Vec2 m) { midpoint_ = m; }
    Vec2 midpoint() const { return midpoint_; }
    void setBarChangeRate(Vec2 r) { rate_ = r; }
    Vec2 barChangeRate() const { return rate_; }
    // 0..100, clamped.
    void setPercentage(float p);
    float percentage() const { return percentage_; }
    // Shown part of the picture as fractions of its size (origin bottom-left).
    RectF shownFraction() const;

  private:
    std::shared_ptr<Sprite> sprite_;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 rate_{1.0f, 1.0f};
    float percentage_ = 0.0f;
};

// Simulation of one particle emitter; the particle back end supplies it.
struct Particle {
    Vec2 position{};  // node space, relative to the emitter's source
    float size = 0.0f;
    float rotation = 0.0f;
    Color4B color{};
};
class ParticleEmitter {
  public:
    virtual ~ParticleEmitter() = default;
    virtual void update(float dt) = 0;
    virtual const std::vector<Particle>& particles() const = 0;
    virtual bool additiveBlending() const = 0;
    virtual const std::string& textureFile() const = 0;  // may be empty: a soft dot
};
using ParticleEmitterFactory = std::unique_ptr<ParticleEmitter> (*)(const std::string& plistPath,
                                                                    const std::string& name);
void setParticleEmitterFactory(ParticleEmitterFactory factory);  // nullptr: no emitter

// Particle system read from a property-list file.
class ParticleNode : public Node {
  public:
    ParticleNode() = default;
    static ParticleNode* create(const std::string& plistFile);
    NodeKind kind() const override { return NodeKind::Particles; }
    void update(float dt) override;
    const std::string& file() const { return file_; }
    ParticleEmitter* emitter() const { return emitter_.get(); }

  private:
    std::string file_;
    std::unique_ptr<ParticleEmitter> emitter_;
};

}  // namespace engine
