// One-item image-button menu: the item's screen box, selection while pressed, the callback.
#include "engine/core/menu.h"

#include <algorithm>
#include <memory>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace engine {

// --- image button ---------------------------------------------------------------------------

ImageButton* ImageButton::create(const std::string& normalPicture,
                                 const std::string& selectedPicture,
                                 std::function<void()> callback) {
    // The button needs a shared owner from the start: addChild refuses a node whose weak_from_this
    // cannot be locked.
    auto button = std::make_shared<ImageButton>();
    button->normal_ = normalPicture;
    button->selected_ = selectedPicture;
    button->callback_ = std::move(callback);
    // The use before the size, as for sprites.
    button->normalUse_ = PictureUse(normalPicture);
    button->setContentSize(Assets::instance().pictureSize(normalPicture));
    button->selectedUse_ = PictureUse(selectedPicture);
    return autorelease(std::move(button));
}

void ImageButton::activate() {
    // The callback is empty if none was given or once releaseCallbacks has run; a press then does
    // nothing.
    if (!callback_) {
        return;
    }
    // The callback may take this button out of the tree; it must outlive the call.
    std::shared_ptr<Node> keep = weak_from_this().lock();
    callback_();
}

void ImageButton::releaseCallbacks() {
    Node::releaseCallbacks();
    // Moved out first: what it captured may reach back into this button while it is destroyed.
    std::function<void()> gone = std::move(callback_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly for the
    // test in activate.
    callback_ = nullptr;
}

// --- menu -----------------------------------------------------------------------------------

ButtonMenu::ButtonMenu() = default;

ButtonMenu::~ButtonMenu() {
    // The listener's callbacks point at this menu; drop them before the members go.
    EventDispatcher::instance().removeListenersFor(this);
}

ButtonMenu* ButtonMenu::create(ImageButton* item) {
    auto menu = std::make_shared<ButtonMenu>();
    if (item == nullptr) {
        logWarning("ButtonMenu::create: no item given; the menu stays empty");
    } else {
        item->setPosition(0.0f, 0.0f);
        menu->addChild(item);
        // addChild refuses an item by logging, with no result to check. The parent tells whether
        // it was taken; if not, item_ stays null and the menu claims no touches.
        if (item->parent() == menu.get()) {
            menu->item_ = item;
        }
    }

    ButtonMenu* self = menu.get();
    auto listener = TouchListener::create();
    listener->swallowTouches = true;
    listener->onTouchBegan = [self](Touch& touch, TouchEvent&) {
        // The visibility test is needed besides the hit test, since a hidden item still has a box
        // with area.
        if (!self->isRunning() || self->item_ == nullptr || !self->item_->isShownOnScreen() ||
            !self->hitsItem(touch.location)) {
            return false;
        }
        self->item_->setSelected(true);
        return true;
    };
    listener->onTouchMoved = [self](Touch& touch, TouchEvent&) {
        if (self->item_ != nullptr) {
            // Dragging off the item shows its normal picture, and dragging back selects it again
            // while the touch lasts.
            self->item_->setSelected(self->hitsItem(touch.location));
        }
    };
    listener->onTouchEnded = [self](Touch& touch, TouchEvent&) {
        ImageButton* pressed = self->item_;
        if (pressed == nullptr) {
            return;
        }
        // The hit is tested and the selection cleared before the callback can run; lifting the
        // finger outside the item only clears the selection.
        const bool onItem = self->hitsItem(touch.location);
        pressed->setSelected(false);
        if (onItem) {
            // Last: the callback may release this menu.
            pressed->activate();
        }
    };
    listener->onTouchCancelled = [self](Touch&, TouchEvent&) {
        if (self->item_ != nullptr) {
            self->item_->setSelected(false);
        }
    };
    menu->listener_ = EventDispatcher::instance().addTouchListener(std::move(listener), self);
    return autorelease(std::move(menu));
}

// The upright box around the four transformed corners. A 100 by 100 item turned by 45 degrees gets
// a box about 141 wide and high, so points just outside its slanted edges still count as hits.
RectF ButtonMenu::itemScreenBox() const {
    if (item_ == nullptr) {
        return {};
    }
    const SizeF size = item_->contentSize();
    const Affine toScreen = item_->worldTransform();
    const Vec2 corners[] = {toScreen.apply({0.0f, 0.0f}), toScreen.apply({size.width, 0.0f}),
                            toScreen.apply({0.0f, size.height}),
                            toScreen.apply({size.width, size.height})};
    // Starting from a real corner rather than from zero keeps the screen origin from stretching
    // the box.
    float left = corners[0].x;
    float right = corners[0].x;
    float bottom = corners[0].y;
    float top = corners[0].y;
    for (const Vec2& c : corners) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        bottom = std::min(bottom, c.y);
        top = std::max(top, c.y);
    }
    return {left, bottom, right - left, top - bottom};
}

bool ButtonMenu::hitsItem(Vec2 screenPoint) const {
    const RectF box = itemScreenBox();
    // contains counts edges as inside, so without the area test an item scaled to 0 could still be
    // hit at the point it shrank to.
    return box.hasArea() && box.contains(screenPoint);
}

}  // namespace engine
