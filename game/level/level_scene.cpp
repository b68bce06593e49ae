// The level classes' names and factories; everything else is the shared level.
#include "game/level/level_scene.h"

#include <array>

#include "game/tables/level_number.h"

namespace game {
namespace {

// Indexed by the level number itself: entry 0 is padding, so N = 3 reads Level_3 without an
// offset.
constexpr std::array<const char*, kLevelCount + 1> kScreenNames = {
    "",        "Level_1", "Level_2", "Level_3", "Level_4", "Level_5",
    "Level_6", "Level_7", "Level_8", "Level_9", "Level_10"};

}  // namespace

template <int N>
const char* LevelScene<N>::screenClassName() {
    return kScreenNames[N];
}

template <int N>
engine::Scene* LevelScene<N>::createScene() {
    return engine::Layer::createScreenScene<LevelScene>(screenClassName());
}

template <int N>
LevelScene<N>* LevelScene<N>::create() {
    return engine::Layer::createScreen<LevelScene>(screenClassName());
}

// The header declares these instantiations extern and the member bodies are only in this file, so
// other files link against the ones made here. A further level needs a line in both places.
template class LevelScene<1>;
template class LevelScene<2>;
template class LevelScene<3>;
template class LevelScene<4>;
template class LevelScene<5>;
template class LevelScene<6>;
template class LevelScene<7>;
template class LevelScene<8>;
template class LevelScene<9>;
template class LevelScene<10>;

engine::Scene* createLevelScene(int n) {
    using Factory = engine::Scene* (*)();
    // Zero-based, unlike the names: level 10 sits at index 9, so the entries must stay in level
    // order.
    static constexpr std::array<Factory, kLevelCount> kFactories = {
        Level_1::createScene, Level_2::createScene, Level_3::createScene, Level_4::createScene,
        Level_5::createScene, Level_6::createScene, Level_7::createScene, Level_8::createScene,
        Level_9::createScene, Level_10::createScene};
    // Has to precede the lookup: n = 0 would turn n - 1 into a huge unsigned index.
    if (!isLevelNumber(n, "scene")) {
        return Level_1::createScene();
    }
    return kFactories[static_cast<std::size_t>(n - 1)]();
}

}  // namespace game
