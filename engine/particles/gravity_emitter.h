// Gravity-mode particle emitter: a fixed pool, a seeded generator, no allocation per step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/particle_node.h"
#include "engine/particles/plist_reader.h"

namespace engine::particles {

// Small deterministic generator, so a seed gives the same particles on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // -1 .. 1
    float signedUnit();

  private:
    std::uint64_t state_ = 0;
};

std::uint64_t seedFromName(const std::string& name);

class GravityEmitter final : public ParticleEmitter {
  public:
    GravityEmitter(EmitterSettings settings, std::uint64_t seed, std::string textureFile);

    void update(float dt) override;
    const std::vector<Particle>& particles() const override { return particles_; }
    bool additiveBlending() const override { return settings_.blendAdditive; }
    const std::string& textureFile() const override { return textureFile_; }

    double particleArea() const override;
    std::size_t maxParticles() const override { return particles_.capacity(); }
    void limitParticles(std::size_t count) override;
    bool finished() const override { return !emitting_ && particles_.empty(); }

    const EmitterSettings& settings() const { return settings_; }
    // False once a limited emission time has passed.
    bool isEmitting() const { return emitting_; }
    // The particles of its file (after the file's own bounds), and how many may live now.
    std::size_t capacity() const { return particles_.capacity(); }
    std::size_t limit() const { return limit_; }

  private:
    struct Motion {
        Vec2 velocity{};
        float life = 0.0f;
        ColorF color{};
        ColorF colorDelta{};
        float size = 0.0f;
        float sizeDelta = 0.0f;
    };
    void emitOne();

    EmitterSettings settings_;
    Random random_;
    std::string textureFile_;
    std::vector<Particle> particles_;
    std::vector<Motion> motion_;
    std::size_t limit_ = 0;
    float emitAccumulator_ = 0.0f;
    float elapsed_ = 0.0f;
    bool emitting_ = true;
};

// Far above any real particle file; a longer one is refused unread.
constexpr std::size_t kMaxParticleFileBytes = 8u * 1024 * 1024;

// Reads the file at `path` (`name` is the asset name, used in messages, for the seed and to
// find the texture beside the file). nullptr when the file is missing, not a regular file,
// longer than kMaxParticleFileBytes or malformed; that, or a particle count lowered to keep the
// draw bound, is one log line naming the file, once per file in a run. A file is read and
// parsed once a run: each later emitter from it (a hint tap makes one) is made from what was
// read then, or is nullptr again without a line.
std::unique_ptr<GravityEmitter> loadEmitter(const std::string& path, const std::string& name);

}  // namespace engine::particles
