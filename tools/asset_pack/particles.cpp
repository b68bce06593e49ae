// Particle descriptions of the pack: property lists for hint sparkles, menu motes and the
// puzzle's completion burst.
#include <cstdio>
#include <string>

#include "tools/asset_pack/pack.h"

namespace asset_pack {

namespace {

// Builds the particle files as text, with no drawing and no input but the constants here. A preset
// function fills an Emitter, plist() turns it into an XML property list, and makeParticles passes
// the text to Pack, which writes it and records the name. The presets share no state, so one
// effect can be tuned without touching the others.
struct Colour4 {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
};

// The presets name just the fields they change, and the rest keep these defaults. Designated
// initialisers must follow declaration order, so moving a field here means moving it in the
// presets too.
struct Emitter {
    int maxParticles = 50;
    float duration = -1;  // forever
    float lifespan = 1;
    float lifespanVariance = 0;
    float angle = 90;
    float angleVariance = 0;
    float speed = 50;
    float speedVariance = 0;
    float gravityX = 0;
    float gravityY = 0;
    Colour4 start;
    Colour4 startVariance{0, 0, 0, 0};
    // Same white as the start but with zero alpha, so an emitter that sets no colours still fades
    // out.
    Colour4 finish{1, 1, 1, 0};
    Colour4 finishVariance{0, 0, 0, 0};
    float startSize = 16;
    float startSizeVariance = 0;
    float finishSize = 4;
    float finishSizeVariance = 0;
    float emissionRate = 0;  // 0: left out, the reader derives it
    float sourceVarianceX = 0;
    float sourceVarianceY = 0;
    bool additive = false;
};

std::string number(float v) {
    char buffer[32];
    // Four significant digits hide float noise: 0.7f widened to double is 0.699999988, yet prints
    // as 0.7. From 10000 upwards this format switches to an exponent, as in 1e+04.
    std::snprintf(buffer, sizeof buffer, "%.4g", static_cast<double>(v));
    return buffer;
}

std::string plist(const Emitter& e) {
    std::string body;
    // Appends to body by reference, so the order of the calls below is the order of the keys in
    // the file.
    auto real = [&body](const char* key, float v) {
        body += "    <key>" + std::string(key) + "</key>\n    <real>" + number(v) + "</real>\n";
    };
    // Splits one colour into four keys: the prefix "startColor" gives startColorRed,
    // startColorGreen, startColorBlue and startColorAlpha. The joined string lives until the call
    // ends, so passing its c_str() is valid.
    auto colour = [&real](const std::string& prefix, const Colour4& c) {
        real((prefix + "Red").c_str(), c.r);
        real((prefix + "Green").c_str(), c.g);
        real((prefix + "Blue").c_str(), c.b);
        real((prefix + "Alpha").c_str(), c.a);
    };
    // Written by hand because the count is an integer element, while the helper above writes
    // reals.
    body += "    <key>maxParticles</key>\n    <integer>" + std::to_string(e.maxParticles) +
            "</integer>\n";
    real("duration", e.duration);
    real("particleLifespan", e.lifespan);
    real("particleLifespanVariance", e.lifespanVariance);
    real("angle", e.angle);
    real("angleVariance", e.angleVariance);
    real("speed", e.speed);
    real("speedVariance", e.speedVariance);
    real("gravityx", e.gravityX);
    real("gravityy", e.gravityY);
    colour("startColor", e.start);
    colour("startColorVariance", e.startVariance);
    colour("finishColor", e.finish);
    colour("finishColorVariance", e.finishVariance);
    real("startParticleSize", e.startSize);
    real("startParticleSizeVariance", e.startSizeVariance);
    real("finishParticleSize", e.finishSize);
    real("finishParticleSizeVariance", e.finishSizeVariance);
    // A zero must not reach the file as a real rate, so the key is dropped. The sparkles and
    // mainparticle.plist take this path.
    if (e.emissionRate > 0) {
        real("emissionRate", e.emissionRate);
    }
    real("sourcePositionVariancex", e.sourceVarianceX);
    real("sourcePositionVariancey", e.sourceVarianceY);
    body += std::string("    <key>blendAdditive</key>\n    ") +
            (e.additive ? "<true/>" : "<false/>") + "\n";
    body += "    <key>textureFileName</key>\n    <string></string>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

// The colour with its alpha gone: what a particle fades to.
Colour4 faded(Colour4 c) {
    // Red, green and blue stay as they were, so a particle turns transparent without drifting
    // towards black.
    return {c.r, c.g, c.b, 0.0f};
}

// A short sparkle that marks a hidden object; each level's file has its own colour and pace.
Emitter sparkle(Colour4 colour, float duration, float speed, int count) {
    // An angle of 90 with a variance of 180 covers the full circle, so sparks fly in every
    // direction. The speed spread scales with the speed: 50 gets 20, which means 30 to 70. No
    // emission rate is set.
    return {.maxParticles = count,
            .duration = duration,
            .lifespan = 0.7f,
            .lifespanVariance = 0.25f,
            .angle = 90,
            .angleVariance = 180,
            .speed = speed,
            .speedVariance = speed * 0.4f,
            .start = colour,
            .startVariance = {0.1f, 0.1f, 0.1f, 0.0f},
            .finish = faded(colour),
            .startSize = 18,
            .startSizeVariance = 6,
            .finishSize = 3,
            .finishSizeVariance = 2,
            .sourceVarianceX = 14,
            .sourceVarianceY = 14,
            .additive = true};
}

// Slow motes drifting up across the lower half of a menu, forever.
Emitter motes(Colour4 colour, float emissionRate) {
    // Unlike the sparkles, these grow as they fade, from about 12 to 22. At a rate of 6 and a mean
    // life of 5 about 30 are alive at once, below the cap of 40; raise the cap along with the rate
    // or the life.
    return {.maxParticles = 40,
            .duration = -1,
            .lifespan = 5,
            .lifespanVariance = 2,
            .angle = 90,
            .angleVariance = 25,
            .speed = 22,
            .speedVariance = 10,
            .gravityX = 3,
            .gravityY = 4,
            .start = colour,
            .startVariance = {0.05f, 0.05f, 0.1f, 0.15f},
            .finish = faded(colour),
            .startSize = 12,
            .startSizeVariance = 5,
            .finishSize = 22,
            .finishSizeVariance = 6,
            .emissionRate = emissionRate,
            .sourceVarianceX = 480,
            .sourceVarianceY = 60};
}

// Confetti: one short, dense burst falling under gravity, every colour.
Emitter confetti() {
    // The burst emits 600 * 0.35 = 210 particles, just under the cap of 220. The shortest life,
    // 1.3, outlasts the burst, so none is gone before the last appears. Each channel varies on its
    // own by 0.4 around 0.6, from 0.2 to 1.0, which gives the mix of colours. At speed 360 against
    // gravity 420, a piece shot straight up turns after about 0.86 and then falls.
    return {.maxParticles = 220,
            .duration = 0.35f,
            .lifespan = 1.8f,
            .lifespanVariance = 0.5f,
            .angle = 90,
            .angleVariance = 70,
            .speed = 360,
            .speedVariance = 120,
            .gravityY = -420,
            .start = {0.6f, 0.6f, 0.6f, 1.0f},
            .startVariance = {0.4f, 0.4f, 0.4f, 0.0f},
            .finish = {0.6f, 0.6f, 0.6f, 0.2f},
            .finishVariance = {0.4f, 0.4f, 0.4f, 0.0f},
            .startSize = 14,
            .startSizeVariance = 5,
            .finishSize = 10,
            .finishSizeVariance = 4,
            .emissionRate = 600,
            .sourceVarianceX = 60,
            .sourceVarianceY = 30};
}

}  // namespace

void makeParticles(Pack& pack) {
    // After the colour come duration, speed and particle count. The name is used as it stands,
    // space included, for both the path and the manifest line.
    pack.text("Untitled 1.plist", plist(sparkle({1.0f, 0.85f, 0.3f, 1.0f}, 3.0f, 60, 60)));
    pack.text("level8.plist", plist(sparkle({0.4f, 0.9f, 1.0f, 1.0f}, 3.5f, 50, 70)));
    pack.text("level7.plist", plist(sparkle({1.0f, 0.5f, 0.8f, 1.0f}, 3.0f, 75, 60)));
    pack.text("level5.plist", plist(sparkle({0.6f, 1.0f, 0.4f, 1.0f}, 4.0f, 45, 80)));
    pack.text("level6.plist", plist(sparkle({1.0f, 1.0f, 1.0f, 1.0f}, 2.5f, 90, 50)));
    pack.text("level9.plist", plist(sparkle({1.0f, 0.6f, 0.2f, 1.0f}, 3.5f, 65, 70)));
    pack.text("level11particle.plist", plist(sparkle({0.75f, 0.5f, 1.0f, 1.0f}, 4.0f, 55, 90)));
    // The rate of 0 leaves emissionRate out of this file, while levelscreen.plist states 6.
    pack.text("mainparticle.plist", plist(motes({0.85f, 0.92f, 1.0f, 0.6f}, 0)));
    pack.text("levelscreen.plist", plist(motes({1.0f, 0.9f, 0.6f, 0.55f}, 6)));
    pack.text("complete1.plist", plist(confetti()));
}

}  // namespace asset_pack
