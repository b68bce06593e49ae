// Strict reader of particle descriptions written as property lists (text in, settings out).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"

namespace engine::particles {

struct ColorF {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    friend bool operator==(const ColorF&, const ColorF&) = default;
};

// One emitter's look and behaviour; every value is already clamped to its valid range.
struct EmitterSettings {
    // Past these a particle covers nothing sensible, and the renderer's geometry overflows.
    static constexpr int kMaxParticlesLimit = 2000;
    static constexpr float kMaxSize = 1024.0f;            // points across
    static constexpr float kMaxSpeed = 10000.0f;          // points per second
    static constexpr float kMaxGravity = 10000.0f;        // points per second squared
    static constexpr float kMaxDistance = 10000.0f;       // source position variance
    static constexpr float kMaxLifespan = 3600.0f;        // seconds
    static constexpr float kMaxDuration = 86400.0f;       // seconds
    static constexpr float kMaxEmissionRate = 100000.0f;  // particles per second
    static constexpr float kMaxAngle = 3600.0f;           // degrees
    // What one emitter may cover a frame at most (its particle count times the area of its
    // largest particle): eight screens of the 1024 x 768 design space. Past it the particle
    // count is lowered; a frame of the limits above would cover 2000 million points.
    static constexpr float kMaxDrawArea = 8.0f * 1024.0f * 768.0f;  // square points

    int maxParticles = 100;
    float duration = -1.0f;  // seconds of emission; negative = forever
    float lifespan = 1.0f;
    float lifespanVariance = 0.0f;
    float angle = 90.0f;  // degrees, counter-clockwise from +x
    float angleVariance = 0.0f;
    float speed = 100.0f;
    float speedVariance = 0.0f;
    Vec2 gravity{};
    ColorF startColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorF startColorVariance{0.0f, 0.0f, 0.0f, 0.0f};
    ColorF finishColor{1.0f, 1.0f, 1.0f, 0.0f};
    ColorF finishColorVariance{0.0f, 0.0f, 0.0f, 0.0f};
    float startSize = 16.0f;
    float startSizeVariance = 0.0f;
    // Negative: the particle keeps its start size (the format's own convention).
    float finishSize = -1.0f;
    float finishSizeVariance = 0.0f;
    float emissionRate = 100.0f;  // particles per second
    Vec2 sourcePositionVariance{};
    // From "blendAdditive", or else from "blendFuncDestination" (GL_ONE: additive).
    bool blendAdditive = false;
    std::string textureFileName;
};

struct ReadResult {
    std::optional<EmitterSettings> settings;
    std::string error;    // set when settings is empty
    std::string limited;  // set when the particle count was lowered to keep the draw bound
};

// The largest a particle of these settings grows (between its start and finish sizes, as the
// simulation clamps it), in points across.
float largestParticleSize(const EmitterSettings& settings);

// Parses a whole file's text. Structure and types are checked strictly; unknown keys are
// ignored, missing keys keep their defaults, out-of-range values are clamped, and then the
// particle count so that the emitter keeps within kMaxDrawArea.
ReadResult readEmitterSettings(std::string_view text);

}  // namespace engine::particles
