// The pause panel of a level: its hidden pieces, opening it and Resume.
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"
#include "game/app/game_state.h"
#include "game/level/hidden_object_level.h"
#include "game/panels/panel_button.h"

namespace game {
namespace {

constexpr int kPanelZ = 10;

// Takes the touch handling of a closed panel's buttons away; they stay in the layer, hidden.
void retire(engine::ButtonMenu* menu) {
    if (menu != nullptr) {
        engine::EventDispatcher::instance().removeListenersFor(menu);
    }
}

}  // namespace

// Built once by the set-up step and only shown later; the out-of-hints Home button is parked
// off screen at full size and answers whenever the panel is shown.
void HiddenObjectLevel::buildPanelPieces() {
    pauseBackground = addPicture("pauseBg.png", designSpace.centre(), kPanelZ, false);
    pauseTitle = addPicture("Paused.png", designSpace.point(511, 552), kPanelZ, false);
    outBackground = addPicture("outBg.png", designSpace.centre(), kPanelZ, false);

    const PanelButton home = addPanelButton(*this, "outHome.png", 1200, 350, kPanelZ,
                                            engine::bindWeak(this, &HiddenObjectLevel::homemethod));
    outHomeItem = home.item;
    outHomeMenu = home.menu;
}

// Only the level's own listener stops answering: the out-of-hints Home button keeps its touch
// handling through any number of pauses.
void HiddenObjectLevel::showpause() {
    if (isBeingLeft()) {
        return;
    }
    removeLevelListener();
    designSpace.fit(*pauseBackground);
    designSpace.fit(*pauseTitle);

    const PanelButton resume =
        addPanelButton(*this, "Resume.png", 511, 450, kPanelZ,
                       engine::bindWeak(this, &HiddenObjectLevel::resumeplaymethod));
    resumeItem = resume.item;
    resumeMenu = resume.menu;
    const PanelButton restart =
        addPanelButton(*this, "Restart.png", 511, 358, kPanelZ,
                       engine::bindWeak(this, &HiddenObjectLevel::replaymethod));
    restartItem = restart.item;
    restartMenu = restart.menu;
    const PanelButton home = addPanelButton(*this, "Home.png", 511, 263, kPanelZ,
                                            engine::bindWeak(this, &HiddenObjectLevel::homemethod));
    homeItem = home.item;
    homeMenu = home.menu;
}

void HiddenObjectLevel::resumeplaymethod() {
    playGuardedEffect(kPanelClickSound);
    for (engine::Node* piece :
         {static_cast<engine::Node*>(pauseBackground), static_cast<engine::Node*>(pauseTitle),
          static_cast<engine::Node*>(restartMenu), static_cast<engine::Node*>(resumeMenu),
          static_cast<engine::Node*>(homeMenu)}) {
        if (piece != nullptr) {
            piece->setScale(0);
        }
    }
    retire(resumeMenu);
    retire(restartMenu);
    retire(homeMenu);
    onEnter();
    // A new timer: the first tick comes a full second after the tap.
    schedule(
        kCountdownTimer, [this](float dt) { timeshow(dt); }, 1.0f);
}

}  // namespace game
