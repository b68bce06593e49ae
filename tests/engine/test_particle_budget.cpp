// The emitters of a scene share one drawing budget: an emitter takes its share as it enters, one
// that would pass what is left gets fewer particles (one line per file), and a finished emitter,
// one that leaves and one that goes give their share back. Particle files are read once a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/particle_node.h"
#include "engine/core/screen_manager.h"
#include "engine/particles/gravity_emitter.h"
#include "engine/particles/particles.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;
using engine::ParticleNode;
using engine::particles::GravityEmitter;

constexpr std::uint64_t kBudget = ParticleNode::kSceneBudget;

// `count` particles of `size` points that live `life` seconds; emitting for `duration` seconds
// (negative: forever), as fast as the pool allows.
std::string plistOf(int count, int size, double duration = -1.0, double life = 1.0) {
    return "<plist><dict><key>maxParticles</key><integer>" + std::to_string(count) +
           "</integer><key>startParticleSize</key><real>" + std::to_string(size) +
           "</real><key>duration</key><real>" + std::to_string(duration) +
           "</real><key>particleLifespan</key><real>" + std::to_string(life) +
           "</real><key>emissionRate</key><real>1000</real></dict></plist>";
}

class ParticleBudget : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        engine::Assets::instance().setRoot(folder.path().string());
        engine::particles::install();
        scene = runScene();
    }
    ParticleNode* add(const std::string& file, engine::Node* parent = nullptr) {
        ParticleNode* node = ParticleNode::create(file);
        (parent != nullptr ? parent : scene)->addChild(node);
        return node;
    }
    static GravityEmitter& emitter(ParticleNode* node) {
        return static_cast<GravityEmitter&>(*node->emitter());
    }
    // The particles its file gave the emitter; 0 without one.
    static std::size_t fileCount(ParticleNode* node) {
        return node->emitter() != nullptr ? emitter(node).capacity() : 0;
    }
    int linesNaming(const std::string& file) const {
        int n = 0;
        for (const std::string& line : log.lines) {
            n += line.find('"' + file + '"') != std::string::npos ? 1 : 0;
        }
        return n;
    }

    filetest::TempFolder folder;
    engine::Scene* scene = nullptr;
};

// Particles of 512 points cover 262144 square points each: four and a half fit the budget.
struct ShareCase {
    const char* label;
    int count;  // per file
    int size;
    int emitters;
    std::vector<std::size_t> limits;  // each emitter's, in the order they entered
};
void PrintTo(const ShareCase& c, std::ostream* os) {
    *os << c.label;
}

class SharesOfOneScene : public ParticleBudget, public testing::WithParamInterface<ShareCase> {};

TEST_P(SharesOfOneScene, AddUpToTheBudgetAtMost) {
    const ShareCase& c = GetParam();
    filetest::writeText(folder / "fx.plist", plistOf(c.count, c.size));
    std::vector<ParticleNode*> nodes;
    std::uint64_t shares = 0;
    for (int i = 0; i < c.emitters; ++i) {
        nodes.push_back(add("fx.plist"));
        shares += nodes.back()->budgetShare();
    }
    std::vector<std::size_t> limits;
    for (ParticleNode* node : nodes) {
        limits.push_back(emitter(node).limit());
        EXPECT_EQ(emitter(node).capacity(), static_cast<std::size_t>(c.count))
            << "the file's own count is kept for a later scene";
    }
    EXPECT_EQ(limits, c.limits);
    EXPECT_EQ(ParticleNode::budgetUsedIn(*scene), shares);
    EXPECT_LE(shares, kBudget);

    const bool limited = limits != std::vector<std::size_t>(limits.size(), c.count);
    EXPECT_EQ(linesNaming("fx.plist"), limited ? 1 : 0) << "one line per file, not per emitter";
    frames(120);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_LE(emitter(nodes[i]).particles().size(), c.limits[i]) << "emitter " << i;
    }
    EXPECT_EQ(emitter(nodes[0]).particles().size(), c.limits[0]) << "the first one fills up";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharesOfOneScene,
    testing::Values(ShareCase{"all fit", 1, 512, 4, {1, 1, 1, 1}},
                    ShareCase{"the fifth gets none", 1, 512, 6, {1, 1, 1, 1, 0, 0}},
                    ShareCase{"the second gets what is left", 3, 512, 3, {3, 1, 0}},
                    ShareCase{"one alone past the budget", 20, 512, 2, {4, 0}},
                    // Small particles: many of them fit; the pack's sparkles are of this kind.
                    ShareCase{"many small ones", 60, 24, 30, std::vector<std::size_t>(30, 60)}),
    [](const auto& tested) { return coretest::caseName(tested.param.label); });

TEST_F(ParticleBudget, AFinishedEmitterGivesItsShareBackAndStaysInTheScene) {
    filetest::writeText(folder / "short.plist", plistOf(3, 512, 0.25, 0.25));
    filetest::writeText(folder / "endless.plist", plistOf(3, 512));
    ParticleNode* first = add("short.plist");
    EXPECT_EQ(first->budgetShare(), 3u * 512 * 512);
    EXPECT_EQ(emitter(add("endless.plist")).limit(), 1u);
    frames(60);
    EXPECT_TRUE(first->emitter()->finished());
    EXPECT_EQ(first->budgetShare(), 0u);
    EXPECT_FALSE(first->isUpdateScheduled()) << "nothing left to step a frame";
    EXPECT_EQ(first->parent(), scene) << "earlier sparkles are not taken away";
    EXPECT_EQ(emitter(add("endless.plist")).limit(), 3u) << "its room is there again";
}

TEST_F(ParticleBudget, LeavingOrGoingGivesTheShareBack) {
    filetest::writeText(folder / "fx.plist", plistOf(4, 512));
    engine::Node* holder = engine::Node::create();
    scene->addChild(holder);
    ParticleNode* node = add("fx.plist", holder);
    EXPECT_EQ(ParticleNode::budgetUsedIn(*scene), 4u * 512 * 512);
    const std::shared_ptr<engine::Node> kept = node->shared_from_this();
    node->removeFromParent();
    EXPECT_EQ(ParticleNode::budgetUsedIn(*scene), 0u);
    holder->addChild(node);
    EXPECT_EQ(ParticleNode::budgetUsedIn(*scene), 4u * 512 * 512) << "taken again on entering";
    holder->removeFromParent();
    EXPECT_EQ(ParticleNode::budgetUsedIn(*scene), 0u) << "with the subtree it stands in";
    EXPECT_EQ(emitter(add("fx.plist")).limit(), 4u);
}

TEST_F(ParticleBudget, EachSceneHasABudgetOfItsOwn) {
    filetest::writeText(folder / "fx.plist", plistOf(4, 512));
    EXPECT_EQ(emitter(add("fx.plist")).limit(), 4u);
    // The next scene is built and entered while the old one still runs its emitter.
    engine::Scene* next = engine::Scene::create();
    ParticleNode* incoming = add("fx.plist", next);
    engine::ScreenManager::instance().replaceScene(next, engine::Transition::fade(1.0f));
    frames(2);
    ASSERT_TRUE(engine::ScreenManager::instance().inTransition());
    EXPECT_EQ(emitter(incoming).limit(), 4u);
    EXPECT_EQ(ParticleNode::budgetUsedIn(*next), 4u * 512 * 512);
}

TEST_F(ParticleBudget, OutsideARunningSceneAnEmitterKeepsItsFilesCount) {
    filetest::writeText(folder / "fx.plist", plistOf(2000, 512));
    engine::Node* unattached = engine::Node::create();
    ParticleNode* node = add("fx.plist", unattached);
    EXPECT_EQ(emitter(node).limit(), emitter(node).capacity());
    EXPECT_EQ(node->budgetShare(), 0u);
    scene->addChild(unattached);
    EXPECT_EQ(emitter(node).limit(), 4u) << "limited once it enters";
}

TEST_F(ParticleBudget, ThePacksFilesKeepEveryValueAtTheDefaultHintStock) {
    engine::ScreenManager::instance().reset();
    engine::Assets::instance().setRoot(HO_ASSET_DIR);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(HO_ASSET_DIR)) {
        if (entry.path().extension() != ".plist") {
            continue;
        }
        ++files;
        engine::Scene* own = runScene();
        const std::string name = entry.path().filename().string();
        // As many sparkles at once as a stock of ten hints gives, and the screen's own motes.
        add("mainparticle.plist", own);
        for (int i = 0; i < 10; ++i) {
            ParticleNode* node = add(name, own);
            ASSERT_NE(node->emitter(), nullptr) << name;
            EXPECT_EQ(emitter(node).limit(), emitter(node).capacity()) << name;
        }
        engine::ScreenManager::instance().reset();
    }
    EXPECT_GT(files, 5u);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// --- read once a run ------------------------------------------------------------------------

TEST_F(ParticleBudget, AFileIsReadOnceARun) {
    const fs::path path = folder / "fx.plist";
    filetest::writeText(path, plistOf(7, 16));
    EXPECT_EQ(fileCount(add("fx.plist")), 7u);
    // Changed, or gone: the description read first is used again, and nothing is said.
    filetest::writeText(path, "<plist>");
    EXPECT_EQ(fileCount(add("fx.plist")), 7u);
    fs::remove(path);
    EXPECT_EQ(fileCount(add("fx.plist")), 7u);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();

    // A file that could not be used is not tried again either: one line in all.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(add("missing.plist")->emitter(), nullptr);
    }
    filetest::writeText(folder / "missing.plist", plistOf(7, 16));
    EXPECT_EQ(add("missing.plist")->emitter(), nullptr);
    EXPECT_EQ(linesNaming("missing.plist"), 1);

    // A new run reads it afresh.
    engine::Runtime::instance().reset();
    engine::setLogSink(&log);
    filetest::writeText(path, plistOf(9, 16));
    const auto fresh = engine::particles::loadEmitter(path.string(), "fx.plist");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->capacity(), 9u);
}

// --- the emitter's own limit ----------------------------------------------------------------

TEST(GravityEmitterLimit, KeepsLiveParticlesWithinItAndNeverPassesTheFile) {
    engine::particles::EmitterSettings s;
    s.maxParticles = 10;
    s.lifespan = 10.0f;
    s.emissionRate = 1000.0f;
    GravityEmitter e(s, 1, "");
    e.update(0.1f);
    EXPECT_EQ(e.particles().size(), 10u);
    e.limitParticles(4);
    EXPECT_EQ(e.particles().size(), 4u) << "those past the limit go at once";
    e.update(0.1f);
    EXPECT_EQ(e.particles().size(), 4u);
    e.limitParticles(50);
    EXPECT_EQ(e.limit(), 10u);
    e.update(0.1f);
    EXPECT_EQ(e.particles().size(), 10u);
    EXPECT_FALSE(e.finished()) << "an endless emitter never finishes";
}

}  // namespace
