// Particle nodes: an emitter made by the installed factory, stepped every frame.
#include "engine/core/particle_node.h"

#include "engine/core/assets.h"

namespace engine {
namespace {

ParticleEmitterFactory gEmitterFactory = nullptr;

}  // namespace

void setParticleEmitterFactory(ParticleEmitterFactory factory) {
    gEmitterFactory = factory;
}

ParticleNode* ParticleNode::create(const std::string& plistFile) {
    auto node = std::make_shared<ParticleNode>();
    node->file_ = plistFile;
    if (gEmitterFactory != nullptr) {
        node->emitter_ = gEmitterFactory(Assets::instance().pathOf(plistFile), plistFile);
        if (node->emitter_) {
            node->textureUse_ = PictureUse(node->emitter_->textureFile());
        }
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
