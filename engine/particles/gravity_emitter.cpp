// Gravity-mode particle simulation and the factory that reads particle description files.
#include "engine/particles/gravity_emitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/particles/particles.h"

namespace engine::particles {

std::uint64_t Random::next() {
    // splitmix64: good spread even from small or similar seeds.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // Unsigned arithmetic wraps at 64 bits, which the mixing depends on. The state itself only
    // moves by the fixed step above, so equal seeds give equal sequences.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Random::signedUnit() {
    // Takes the top 53 bits, as many as a double holds exactly, and divides by 2^53, giving 0 up
    // to just under 1. The next line stretches that to -1 to 1, so 0.5 becomes 0. Rounding to
    // float can reach 1 itself.
    const double unit = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
    return static_cast<float>(unit * 2.0 - 1.0);
}

std::uint64_t seedFromName(const std::string& name) {
    std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    // The bytes are taken as unsigned: a negative char would be sign-extended and flip the upper
    // bits of the hash on some platforms only.
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

GravityEmitter::GravityEmitter(EmitterSettings settings, std::uint64_t seed,
                               std::string textureFile)
    : settings_(std::move(settings)), random_(seed), textureFile_(std::move(textureFile)) {
    const auto n = static_cast<std::size_t>(settings_.maxParticles);
    particles_.reserve(n);
    motion_.reserve(n);
    limit_ = particles_.capacity();
}

double GravityEmitter::particleArea() const {
    const double largest = largestParticleSize(settings_);
    return largest * largest;
}

void GravityEmitter::limitParticles(std::size_t count) {
    limit_ = std::min(count, particles_.capacity());
    if (particles_.size() > limit_) {
        particles_.resize(limit_);
        motion_.resize(limit_);
    }
}

namespace {

float channel(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Rounds half up by hand: std::lround is a library call here, and this runs per particle per
// frame.
std::uint8_t toByte(float v) {
    // The clamp keeps the sum between 0.5 and 255.5, so the cast yields 0 to 255; 0.5 gives 128.
    return static_cast<std::uint8_t>(channel(v) * 255.0f + 0.5f);
}

float size(float v) {
    return std::clamp(v, 0.0f, EmitterSettings::kMaxSize);
}

Color4B toColor(const ColorF& c) {
    return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
}

}  // namespace

// Every signedUnit() call takes the next number of the seeded sequence, so adding, dropping or
// reordering one changes the look of all later particles. Braced lists evaluate left to right,
// which keeps the order fixed inside them.
void GravityEmitter::emitOne() {
    const EmitterSettings& s = settings_;
    Random& r = random_;
    Particle p;
    Motion m;
    p.position = {s.sourcePositionVariance.x * r.signedUnit(),
                  s.sourcePositionVariance.y * r.signedUnit()};
    // A variance larger than the lifespan could make this negative. A particle with life 0 is
    // removed in the same update() that emitted it.
    m.life = std::max(0.0f, s.lifespan + s.lifespanVariance * r.signedUnit());
    // Degrees to radians, counter-clockwise from the x axis: 90 degrees at speed 100 gives a
    // velocity of about (0, 100).
    const float angle =
        (s.angle + s.angleVariance * r.signedUnit()) * std::numbers::pi_v<float> / 180.0f;
    const float speed = s.speed + s.speedVariance * r.signedUnit();
    m.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};

    auto vary = [&r](const ColorF& base, const ColorF& var) {
        return ColorF{
            channel(base.r + var.r * r.signedUnit()), channel(base.g + var.g * r.signedUnit()),
            channel(base.b + var.b * r.signedUnit()), channel(base.a + var.a * r.signedUnit())};
    };
    const ColorF start = vary(s.startColor, s.startColorVariance);
    const ColorF finish = vary(s.finishColor, s.finishColorVariance);
    const float startSize = size(s.startSize + s.startSizeVariance * r.signedUnit());
    // A negative finish size means the size stays as it started; no random number is drawn in that
    // case.
    const float finishSize = s.finishSize < 0.0f
                                 ? startSize
                                 : size(s.finishSize + s.finishSizeVariance * r.signedUnit());
    // Turns whole-life changes into changes per second: a life of 2 s and a size from 10 to 30
    // give 0.5 and a sizeDelta of 10. A zero life gets 0 rather than a division by zero.
    const float inv = m.life > 0.0f ? 1.0f / m.life : 0.0f;
    m.color = start;
    m.colorDelta = {(finish.r - start.r) * inv, (finish.g - start.g) * inv,
                    (finish.b - start.b) * inv, (finish.a - start.a) * inv};
    m.size = startSize;
    m.sizeDelta = (finishSize - startSize) * inv;
    p.size = startSize;
    p.color = toColor(start);
    // The two vectors run in parallel: index i in both is the same particle, so they must grow and
    // shrink together.
    particles_.push_back(p);
    motion_.push_back(m);
}

void GravityEmitter::update(float dt) {
    if (!(dt > 0.0f)) {
        return;
    }
    if (finished()) {
        return;  // nothing left to emit or move
    }
    const EmitterSettings& s = settings_;
    if (emitting_ && s.emissionRate > 0.0f) {
        const float interval = 1.0f / s.emissionRate;
        emitAccumulator_ += dt;
        while (particles_.size() < limit_ && emitAccumulator_ >= interval) {
            emitOne();
            emitAccumulator_ -= interval;
        }
        // A full pool does not bank emissions for later: the one that is due waits for room,
        // the rest are dropped. Less than one interval is carried, as when there is room, so
        // that no frame emits more than its own time allows.
        if (particles_.size() >= limit_) {
            emitAccumulator_ = std::min(emitAccumulator_, std::nextafter(interval, 0.0f));
        }
    }
    elapsed_ += dt;
    if (s.duration >= 0.0f && elapsed_ >= s.duration) {
        emitting_ = false;
    }

    std::size_t i = 0;
    while (i < particles_.size()) {
        Motion& m = motion_[i];
        m.life -= dt;
        if (m.life <= 0.0f) {
            // Swap-remove: order does not matter, and nothing is reallocated.
            particles_[i] = particles_.back();
            motion_[i] = motion_.back();
            particles_.pop_back();
            motion_.pop_back();
            continue;
        }
        Particle& p = particles_[i];
        m.velocity.x += s.gravity.x * dt;
        m.velocity.y += s.gravity.y * dt;
        p.position.x += m.velocity.x * dt;
        p.position.y += m.velocity.y * dt;
        m.color.r += m.colorDelta.r * dt;
        m.color.g += m.colorDelta.g * dt;
        m.color.b += m.colorDelta.b * dt;
        m.color.a += m.colorDelta.a * dt;
        m.size = size(m.size + m.sizeDelta * dt);
        p.color = toColor(m.color);
        p.size = m.size;
        ++i;
    }
}

namespace {

// Every file read in this run, by path: a hint makes a new emitter from the same file at every
// tap, and a long file would be read and parsed again each time.
struct Descriptions final : Runtime::State {
    // Null: the file could not be used (said when it was read).
    std::unordered_map<std::string, std::shared_ptr<const EmitterSettings>> files;
    // Clearing the set lets the next run report the same files again.
    void reset() override { files.clear(); }
};

// The texture named in a description lies beside it.
std::string textureBeside(const std::string& name, const std::string& texture) {
    // An empty name or an absolute path is returned as it is.
    if (texture.empty() || texture.front() == '/') {
        return texture;
    }
    const auto slash = name.find_last_of('/');
    // "fx/a.plist" with "b.png" gives "fx/b.png"; a description name without a folder leaves the
    // texture name alone.
    return slash == std::string::npos ? texture : name.substr(0, slash + 1) + texture;
}

std::shared_ptr<const EmitterSettings> readDescription(const std::string& path,
                                                       const std::string& name) {
    FileContents file = readRegularFile(path, kMaxParticleFileBytes);
    if (!file.ok) {
        logWarning("particle file \"%s\" is missing or unreadable (%s)", name.c_str(),
                   file.problem.c_str());
        return {};
    }
    ReadResult r = readEmitterSettings(file.bytes);
    if (!r.settings) {
        logWarning("particle file \"%s\" is malformed: %s", name.c_str(), r.error.c_str());
        return {};
    }
    if (!r.limited.empty()) {
        logWarning("particle file \"%s\": %s", name.c_str(), r.limited.c_str());
    }
    return std::make_shared<const EmitterSettings>(std::move(*r.settings));
}

}  // namespace

std::unique_ptr<GravityEmitter> loadEmitter(const std::string& path, const std::string& name) {
    auto& files = Runtime::instance().state<Descriptions>().files;
    auto it = files.find(path);
    if (it == files.end()) {
        it = files.emplace(path, readDescription(path, name)).first;
    }
    const std::shared_ptr<const EmitterSettings>& settings = it->second;
    if (!settings) {
        return nullptr;
    }
    return std::make_unique<GravityEmitter>(*settings, seedFromName(name),
                                            textureBeside(name, settings->textureFileName));
}

namespace {

// The wrapper converts the result to the base-class pointer; loadEmitter's own address would not
// match, since function pointers do not convert between return types.
std::unique_ptr<ParticleEmitter> makeEmitter(const std::string& path, const std::string& name) {
    return loadEmitter(path, name);
}

}  // namespace

void install() {
    setParticleEmitterFactory(&makeEmitter);
}

}  // namespace engine::particles
