// The level-complete panel: built over the puzzle of a cleared level, it rates the level's score
// with stars, shows the score and leaves through Home, Restart or Next.
#pragma once

#include <array>
#include <memory>

#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/sprite.h"
#include "game/panels/panel_host.h"

namespace game {

inline constexpr int kStarCount = 5;

// Stars and their outlines, numbered 1 .. 5 from the left (index 0 unused).
inline constexpr std::array<engine::Vec2, kStarCount + 1> kStarPoints = {
    {{0, 0}, {312, 298}, {414, 298}, {514, 298}, {614, 298}, {719, 298}}};
// How long each star stays hidden before it grows; the same whatever the rating.
inline constexpr std::array<float, kStarCount + 1> kStarWaits = {0.0f, 2.8f, 2.1f,
                                                                 1.4f, 0.7f, 0.1f};
inline constexpr float kStarGrowSeconds = 1.0f;

inline constexpr const char* kLevelCompleteSound = "Level_Finish.wav";
inline constexpr const char* kRatingSound = "button-3 (1).mp3";
inline constexpr const char* kScoreFont = "fonts/Marker Felt.ttf";

// The widgets of one panel. Plain pointers into the host's children; only `stars` and
// `levelClearNextItem` are used again after the build.
struct LevelCompletePanel {
    int level = 0;
    engine::Sprite* levelClearBackground = nullptr;
    engine::Sprite* levelClearTitle = nullptr;
    engine::Sprite* levelClearScoreTitle = nullptr;
    std::array<engine::Sprite*, kStarCount + 1> starOutlines{};
    std::array<engine::Sprite*, kStarCount + 1> stars{};
    engine::ImageButton* levelClearHomeItem = nullptr;
    engine::ButtonMenu* levelClearHomeMenu = nullptr;
    engine::ImageButton* levelClearRestartItem = nullptr;
    engine::ButtonMenu* levelClearRestartMenu = nullptr;
    engine::ImageButton* levelClearNextItem = nullptr;
    engine::ButtonMenu* levelClearNextMenu = nullptr;
    engine::TextLabel* scoreLabel = nullptr;
};

// 1 .. 5 stars for a score: up to 20 one star, then one more for each further 20 points.
int starRating(int score);

// Builds the panel of level `level` on `host`: the level-complete sound and log line, the removal
// of every touch listener (the host's included), the widgets, the stars and the score label. The
// record lives as long as the panel's buttons, which keep it.
std::shared_ptr<LevelCompletePanel> showlevelcomplete(int level, PanelHost& host);

// The panel's Next: click, press pulse on this panel's Next item, a cross-fade (1.0 s) to the
// level select, from level 10 to the main menu. False when the host's scene is already being left.
bool levelnext(LevelCompletePanel& panel, PanelHost& host);

}  // namespace game
