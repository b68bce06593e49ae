// The ten hidden-object level classes: one class template over the level number, a thin shell
// over the shared level (hidden_object_level.h) that adds only the level's name and factories.
#pragma once

#include "game/app/game_state.h"
#include "game/level/hidden_object_level.h"

namespace game {

template <int N>
class LevelScene final : public HiddenObjectLevel {
    static_assert(N >= 1 && N <= kLevelCount, "levels are numbered 1 .. 10");

  public:
    static constexpr int kLevel = N;
    LevelScene() : HiddenObjectLevel(N) {}

    // "Level_N": the class name the scene dump and the trace show.
    static const char* screenClassName();
    static engine::Scene* createScene();
    static LevelScene* create();
};

using Level_1 = LevelScene<1>;
using Level_2 = LevelScene<2>;
using Level_3 = LevelScene<3>;
using Level_4 = LevelScene<4>;
using Level_5 = LevelScene<5>;
using Level_6 = LevelScene<6>;
using Level_7 = LevelScene<7>;
using Level_8 = LevelScene<8>;
using Level_9 = LevelScene<9>;
using Level_10 = LevelScene<10>;

extern template class LevelScene<1>;
extern template class LevelScene<2>;
extern template class LevelScene<3>;
extern template class LevelScene<4>;
extern template class LevelScene<5>;
extern template class LevelScene<6>;
extern template class LevelScene<7>;
extern template class LevelScene<8>;
extern template class LevelScene<9>;
extern template class LevelScene<10>;

// A new scene of level n (1 .. 10) from that level's static scene factory; for any other number a
// warning and a new scene of level 1 (level_number.h).
engine::Scene* createLevelScene(int n);

}  // namespace game
