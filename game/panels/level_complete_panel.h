// The level-complete panel: built over the puzzle of a cleared level, it rates the level's score
// with stars, shows the score and leaves through Home, Restart or Next.
#pragma once

#include <array>

#include "engine/core/label.h"
#include "engine/core/sprite.h"
#include "game/panels/panel_button.h"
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

// 1 .. 5 stars for a score: up to 20 one star, then one more for each further 20 points.
int starRating(int score);

class LevelCompletePanel {
  public:
    // Opens the panel of level `level` on `host`: the level-complete sound and log line, the
    // removal of every touch listener (the host's included), the widgets, the stars and the score
    // label. Its owner keeps it for as long as the host's layer lives (the puzzle scene keeps its
    // panel as a member): the Next button reaches the panel while that layer does. Never copied
    // or moved, for the same reason.
    LevelCompletePanel(PanelHost& host, int level);
    LevelCompletePanel(const LevelCompletePanel&) = delete;
    LevelCompletePanel& operator=(const LevelCompletePanel&) = delete;

    // The panel's Next: click, press pulse on this panel's Next item, then the switch to the
    // level select, from level 10 to the main menu (navigation.h). False when the host's scene is
    // already being left.
    bool levelnext();

    int level() const { return level_; }
    engine::Sprite* background() const { return background_; }
    engine::Sprite* title() const { return title_; }
    engine::Sprite* scoreTitle() const { return scoreTitle_; }
    // Stars and their outlines by star number 1 .. 5; index 0 is unused.
    const std::array<engine::Sprite*, kStarCount + 1>& starOutlines() const {
        return starOutlines_;
    }
    const std::array<engine::Sprite*, kStarCount + 1>& stars() const { return stars_; }
    const PanelButton& home() const { return home_; }
    const PanelButton& restart() const { return restart_; }
    const PanelButton& next() const { return next_; }
    engine::TextLabel* scoreLabel() const { return scoreLabel_; }

  private:
    engine::Sprite* addPanelPicture(const char* file, engine::Vec2 at, bool shown = true);
    // Stars light from the right: star 5 always, then one more to its left per rating step.
    void lightStars(int rating);

    PanelHost& host_;
    int level_;
    engine::Sprite* background_ = nullptr;
    engine::Sprite* title_ = nullptr;
    engine::Sprite* scoreTitle_ = nullptr;
    std::array<engine::Sprite*, kStarCount + 1> starOutlines_{};
    std::array<engine::Sprite*, kStarCount + 1> stars_{};
    PanelButton home_;
    PanelButton restart_;
    PanelButton next_;
    engine::TextLabel* scoreLabel_ = nullptr;
};

}  // namespace game
