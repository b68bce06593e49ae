// What a panel needs of the screen it is built on: a layer to add its pieces to and that screen's
// design space. Level scenes and the puzzle scene both host panels through it.
#pragma once

#include "engine/core/layer.h"
#include "game/app/design_space.h"

namespace game {

class PanelHost {
  public:
    virtual engine::Layer& panelLayer() = 0;
    virtual const DesignSpace& panelDesignSpace() const = 0;

  protected:
    ~PanelHost() = default;
};

}  // namespace game
