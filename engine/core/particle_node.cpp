// Particle nodes: an emitter made by the installed factory, stepped every frame.
#include "engine/core/particle_node.h"

#include "engine/core/assets.h"
#include "engine/core/runtime.h"

namespace engine {

// Read only when a node is created: nodes made earlier keep their emitter, and Runtime::reset()
// clears the installed factory.
void setParticleEmitterFactory(ParticleEmitterFactory factory) {
    Runtime::instance().backends().particleEmitters = factory;
}

ParticleNode* ParticleNode::create(const std::string& plistFile) {
    auto node = std::make_shared<ParticleNode>();
    node->file_ = plistFile;
    // With no factory, or one that returns null, the caller still gets a valid node, but its
    // emitter() is null and update() does nothing.
    if (const ParticleEmitterFactory factory = Runtime::instance().backends().particleEmitters) {
        node->emitter_ = factory(Assets::instance().pathOf(plistFile), plistFile);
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
