// Particle nodes: an emitter made by the installed factory, stepped every frame, its drawing
// counted against its scene's budget.
#include "engine/core/particle_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

struct ParticleBudgets final : Runtime::State {
    std::unordered_map<const Node*, std::uint64_t> used;  // by scene; entries go when back at 0
    std::set<std::string> reported;                       // files said to be limited, by path
    void reset() override {
        used.clear();
        reported.clear();
    }
};

ParticleBudgets& budgets() {
    return Runtime::instance().state<ParticleBudgets>();
}

const Node* sceneOf(const Node& node) {
    const Node* root = &node;
    while (root->parent() != nullptr) {
        root = root->parent();
    }
    return root;
}

}  // namespace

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

ParticleNode::~ParticleNode() {
    giveShareBack();
}

void ParticleNode::onEnter() {
    Node::onEnter();
    takeShare();
}

void ParticleNode::onExit() {
    giveShareBack();
    Node::onExit();
}

void ParticleNode::update(float dt) {
    if (!emitter_) {
        return;
    }
    emitter_->update(dt);
    if (emitter_->finished()) {
        // Nothing more to step or draw: the node stays (earlier sparkles are not taken away),
        // its share goes back.
        giveShareBack();
        unscheduleUpdate();
    }
}

std::uint64_t ParticleNode::budgetUsedIn(const Node& node) {
    const auto& used = budgets().used;
    const auto it = used.find(sceneOf(node));
    return it == used.end() ? 0 : it->second;
}

void ParticleNode::takeShare() {
    if (!emitter_ || emitter_->finished() || budgetScene_ != nullptr) {
        return;
    }
    // Whole square points, so that shares add up and give back exactly.
    const auto each = static_cast<std::uint64_t>(std::ceil(emitter_->particleArea()));
    const std::uint64_t wanted = emitter_->maxParticles();
    const Node* scene = sceneOf(*this);
    ParticleBudgets& all = budgets();
    std::uint64_t& used = all.used[scene];
    const std::uint64_t room = kSceneBudget > used ? kSceneBudget - used : 0;
    std::uint64_t allowed = wanted;
    if (each > 0 && wanted > room / each) {
        allowed = room / each;
        if (all.reported.insert(Assets::instance().pathOf(file_)).second) {
            logWarning(
                "particle file \"%s\": %llu particles of up to %.0f points would take the "
                "emitters of its scene past %g screens a frame; drawn with at most %llu",
                file_.c_str(), static_cast<unsigned long long>(wanted),
                std::sqrt(static_cast<double>(each)),
                static_cast<double>(kSceneBudget) / (1024.0 * 768.0),
                static_cast<unsigned long long>(allowed));
        }
    }
    // The emitter may have had fewer in a scene before: it gets what fits now.
    emitter_->limitParticles(static_cast<std::size_t>(allowed));
    share_ = allowed * each;
    used += share_;
    budgetScene_ = scene;
}

void ParticleNode::giveShareBack() {
    if (budgetScene_ == nullptr) {
        return;
    }
    auto& used = budgets().used;
    if (const auto it = used.find(budgetScene_); it != used.end()) {
        it->second -= std::min(it->second, share_);
        if (it->second == 0) {
            used.erase(it);
        }
    }
    budgetScene_ = nullptr;
    share_ = 0;
}

}  // namespace engine
