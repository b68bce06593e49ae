// Particle-system nodes; the particle back end supplies the simulation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/node.h"

namespace engine {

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

    // What drawing costs: each particle covers at most this many square points a frame.
    virtual double particleArea() const { return 0.0; }
    // Particles its file asks for at most (after the file's own bounds).
    virtual std::size_t maxParticles() const { return 0; }
    // At most `count` particles live from now on (never more than maxParticles()); live ones
    // past it go.
    virtual void limitParticles(std::size_t /*count*/) {}
    // It emits no more and no particle is left: it draws nothing from now on.
    virtual bool finished() const { return false; }
};
using ParticleEmitterFactory = std::unique_ptr<ParticleEmitter> (*)(const std::string& plistPath,
                                                                    const std::string& name);
void setParticleEmitterFactory(ParticleEmitterFactory factory);  // nullptr: no emitter

// Particle system read from a property-list file.
//
// The emitters of one scene share one drawing budget: what their particles may cover a frame
// together. An emitter takes its share (its particle count times the area of its largest
// particle) as it enters a running scene; one that would pass what is left gets fewer particles,
// none when nothing is left, with one line per file. The share goes back when the emitter has
// finished (no emission, no particle left: from then on it costs nothing a frame), leaves the
// scene or goes.
class ParticleNode : public Node {
  public:
    // Square points a frame: one and a half screens of the 1024 x 768 design space. Filled with
    // large particles, that is 8 to 12 ms of SDL's software renderer on a busy machine, so that
    // a level frame stays within a 60 Hz interval whatever its particle files ask for; the
    // pack's hint sparkles take 35 000 to 52 000 each, so 22 or more sparkle at once.
    static constexpr std::uint64_t kSceneBudget = 3 * 1024 * 768 / 2;

    ParticleNode() = default;
    ~ParticleNode() override;
    static ParticleNode* create(const std::string& plistFile);
    NodeKind kind() const override { return NodeKind::Particles; }
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    const std::string& file() const { return file_; }
    ParticleEmitter* emitter() const { return emitter_.get(); }
    // Square points of its scene's budget it holds now.
    std::uint64_t budgetShare() const { return share_; }
    // Square points of the budget of the scene whose tree holds `node` its emitters hold.
    static std::uint64_t budgetUsedIn(const Node& node);

  private:
    void takeShare();
    void giveShareBack();

    std::string file_;
    std::unique_ptr<ParticleEmitter> emitter_;
    PictureUse textureUse_;
    const Node* budgetScene_ = nullptr;  // a key only: the scene the share was taken from
    std::uint64_t share_ = 0;
};

}  // namespace engine
