// Particle descriptions of the pack: property lists for hint sparkles, menu motes and the
// puzzle's completion burst.
#include <cstdio>
#include <string>

#include "tools/asset_pack/pack.h"

namespace asset_pack {

namespace {

struct Colour4 {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
};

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
    std::snprintf(buffer, sizeof buffer, "%.4g", static_cast<double>(v));
    return buffer;
}

std::string plist(const Emitter& e) {
    std::string body;
    auto real = [&body](const char* key, float v) {
        body += "    <key>" + std::string(key) + "</key>\n    <real>" + number(v) + "</real>\n";
    };
    auto colour = [&real](const std::string& prefix, const Colour4& c) {
        real((prefix + "Red").c_str(), c.r);
        real((prefix + "Green").c_str(), c.g);
        real((prefix + "Blue").c_str(), c.b);
        real((prefix + "Alpha").c_str(), c.a);
    };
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

// A short sparkle that marks a hidden object; each level's file has its own colour and pace.
Emitter sparkle(Colour4 colour, float duration, float speed, int count) {
    Emitter e;
    e.maxParticles = count;
    e.duration = duration;
    e.lifespan = 0.7f;
    e.lifespanVariance = 0.25f;
    e.angle = 90;
    e.angleVariance = 180;
    e.speed = speed;
    e.speedVariance = speed * 0.4f;
    e.start = colour;
    e.startVariance = {0.1f, 0.1f, 0.1f, 0.0f};
    e.finish = {colour.r, colour.g, colour.b, 0.0f};
    e.startSize = 18;
    e.startSizeVariance = 6;
    e.finishSize = 3;
    e.finishSizeVariance = 2;
    e.sourceVarianceX = 14;
    e.sourceVarianceY = 14;
    e.additive = true;
    return e;
}

// Slow motes drifting up across the lower half of a menu, forever.
Emitter motes(Colour4 colour, float emissionRate) {
    Emitter e;
    e.maxParticles = 40;
    e.duration = -1;
    e.lifespan = 5;
    e.lifespanVariance = 2;
    e.angle = 90;
    e.angleVariance = 25;
    e.speed = 22;
    e.speedVariance = 10;
    e.gravityX = 3;
    e.gravityY = 4;
    e.start = colour;
    e.startVariance = {0.05f, 0.05f, 0.1f, 0.15f};
    e.finish = {colour.r, colour.g, colour.b, 0.0f};
    e.startSize = 12;
    e.startSizeVariance = 5;
    e.finishSize = 22;
    e.finishSizeVariance = 6;
    e.emissionRate = emissionRate;
    e.sourceVarianceX = 480;
    e.sourceVarianceY = 60;
    return e;
}

// Confetti: one short, dense burst falling under gravity, every colour.
Emitter confetti() {
    Emitter e;
    e.maxParticles = 220;
    e.duration = 0.35f;
    e.lifespan = 1.8f;
    e.lifespanVariance = 0.5f;
    e.angle = 90;
    e.angleVariance = 70;
    e.speed = 360;
    e.speedVariance = 120;
    e.gravityY = -420;
    e.start = {0.6f, 0.6f, 0.6f, 1.0f};
    e.startVariance = {0.4f, 0.4f, 0.4f, 0.0f};
    e.finish = {0.6f, 0.6f, 0.6f, 0.2f};
    e.finishVariance = {0.4f, 0.4f, 0.4f, 0.0f};
    e.startSize = 14;
    e.startSizeVariance = 5;
    e.finishSize = 10;
    e.finishSizeVariance = 4;
    e.emissionRate = 600;
    e.sourceVarianceX = 60;
    e.sourceVarianceY = 30;
    return e;
}

}  // namespace

void makeParticles(Pack& pack) {
    pack.text("Untitled 1.plist", plist(sparkle({1.0f, 0.85f, 0.3f, 1.0f}, 3.0f, 60, 60)));
    pack.text("level8.plist", plist(sparkle({0.4f, 0.9f, 1.0f, 1.0f}, 3.5f, 50, 70)));
    pack.text("level7.plist", plist(sparkle({1.0f, 0.5f, 0.8f, 1.0f}, 3.0f, 75, 60)));
    pack.text("level5.plist", plist(sparkle({0.6f, 1.0f, 0.4f, 1.0f}, 4.0f, 45, 80)));
    pack.text("level6.plist", plist(sparkle({1.0f, 1.0f, 1.0f, 1.0f}, 2.5f, 90, 50)));
    pack.text("level9.plist", plist(sparkle({1.0f, 0.6f, 0.2f, 1.0f}, 3.5f, 65, 70)));
    pack.text("level11particle.plist", plist(sparkle({0.75f, 0.5f, 1.0f, 1.0f}, 4.0f, 55, 90)));
    pack.text("mainparticle.plist", plist(motes({0.85f, 0.92f, 1.0f, 0.6f}, 0)));
    pack.text("levelscreen.plist", plist(motes({1.0f, 0.9f, 0.6f, 0.55f}, 6)));
    pack.text("complete1.plist", plist(confetti()));
}

}  // namespace asset_pack
