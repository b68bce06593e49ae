// One-item image-button menu: an image item with a normal and a selected picture, bound to a
// callback, inside a menu that registers its own swallowing single-touch listener when made.
#pragma once

#include <functional>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/node.h"
#include "engine/core/touch.h"

namespace engine {

class ImageButton : public Node {
  public:
    ImageButton() = default;
    static ImageButton* create(const std::string& normalPicture, const std::string& selectedPicture,
                               std::function<void()> callback);
    NodeKind kind() const override { return NodeKind::ImageButton; }

    const std::string& normalPicture() const { return normal_; }
    const std::string& selectedPicture() const { return selected_; }
    // The picture drawn now.
    const std::string& currentPicture() const { return isSelected_ ? selected_ : normal_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool s) { isSelected_ = s; }
    void activate();
    void releaseCallbacks() override;

  private:
    std::string normal_;
    std::string selected_;
    PictureUse normalUse_;
    PictureUse selectedUse_;
    std::function<void()> callback_;
    bool isSelected_ = false;
};

class ButtonMenu : public Node {
  public:
    ButtonMenu();
    ~ButtonMenu() override;
    // The item sits at the menu's origin, so the menu's position is the button's centre.
    static ButtonMenu* create(ImageButton* item);
    NodeKind kind() const override { return NodeKind::Menu; }

    ImageButton* item() const { return item_; }
    TouchListenerHandle listener() const { return listener_; }
    // The item's box in screen space; zero area when the item or an ancestor is scaled to 0.
    RectF itemScreenBox() const;

  private:
    bool hitsItem(Vec2 screenPoint) const;
    ImageButton* item_ = nullptr;
    TouchListenerHandle listener_;
};

}  // namespace engine
