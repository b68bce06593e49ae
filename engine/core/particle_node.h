// Particle-system nodes; the particle back end supplies the simulation.
#pragma once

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
    PictureUse textureUse_;
};

}  // namespace engine
