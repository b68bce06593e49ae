// Event dispatcher: touch listeners ordered by draw order, claims per touch, named events.
#include "engine/core/touch.h"

#include <algorithm>
#include <new>

#include "engine/core/log.h"
#include "engine/core/node.h"

namespace engine {
namespace {

// Moves the entries that `dead` picks into `out`, keeping the order of the others.
template <class T, class Dead>
void moveOut(std::vector<T>& from, std::vector<T>& out, Dead dead) {
    // Compacts in place: `write` trails `read`, so survivors slide down over the gaps. For [a, X,
    // b] with X dead, a stays, X goes to `out`, b moves to index 1, and the tail from index 2 is
    // erased.
    std::size_t write = 0;
    for (std::size_t read = 0; read < from.size(); ++read) {
        if (dead(from[read])) {
            out.push_back(std::move(from[read]));
            continue;
        }
        // Until the first dead entry both indices are equal; the test keeps an entry from being
        // moved onto itself.
        if (write != read) {
            from[write] = std::move(from[read]);
        }
        ++write;
    }
    // What is left past `write` has already been moved from, so this erase destroys no listener or
    // claim; that is left to whoever clears `out`.
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(write), from.end());
}

}  // namespace

// --- touch listeners ------------------------------------------------------------------------

TouchListener* EventDispatcher::find(TouchListenerHandle handle) const {
    return touchSlots_.find(handle);
}

// Puts the listener in the vector and gives it a slot; its place in the order is worked out only
// at the next sort. The dispatcher keeps a shared reference to the listener but only a plain
// pointer to the owner, so removeListenersFor() has to run before the owner is gone.
TouchListenerHandle EventDispatcher::addTouchListener(std::shared_ptr<TouchListener> listener,
                                                      Node* owner) {
    if (!listener) {
        logWarning("addTouchListener: no listener given");
        return {};
    }
    if (owner == nullptr) {
        logWarning("addTouchListener: a listener needs an owner node; ignored");
        return {};
    }
    TouchListener* raw = listener.get();
    // Registering twice hands back the handle already in force. The owner passed this time is not
    // taken over, and the serial stays as it was.
    if (raw->isRegistered()) {
        logWarning("addTouchListener: the listener is already registered; ignored");
        return touchSlots_.handleOf(raw->slot_);
    }
    raw->owner_ = owner;
    raw->removed_ = false;
    // Each registration gets a new, higher serial, a returning listener too. It breaks ties
    // between listeners of one owner, and it lets dispatchTouchBegan() pass over listeners
    // registered after its touch began.
    raw->registrationSerial_ = ++serial_;
    // A listener removed during this dispatch is still in the vector; it simply comes back
    // (under a new handle: the old ones stay stale).
    if (!raw->registered_) {
        raw->registered_ = true;
        touchListeners_.push_back(std::move(listener));
    }
    return touchSlots_.take(*raw, raw->slot_);
}

// Takes effect at once for lookups and dispatch, but leaves the entry in its vector. Callers can
// therefore mark while looping over touchListeners_, and must call compact() afterwards to have
// the entry erased.
void EventDispatcher::markRemoved(TouchListener& listener) {
    listener.removed_ = true;
    listener.owner_ = nullptr;
    touchSlots_.release(listener.slot_);
    // The listener may hold claims on several touches, one per finger, so the search does not stop
    // at the first match.
    for (Claim& claim : claims_) {
        if (claim.listener.get() == &listener) {
            claim.live = false;
        }
    }
    pendingErase_ = true;
}

void EventDispatcher::removeTouchListener(TouchListenerHandle handle) {
    TouchListener* listener = find(handle);
    if (listener == nullptr) {
        return;
    }
    markRemoved(*listener);
    compact();
}

void EventDispatcher::removeAllListeners() {
    for (const auto& listener : touchListeners_) {
        if (!listener->removed_) {
            markRemoved(*listener);
        }
    }
    for (const auto& custom : customListeners_) {
        // Internal listeners survive here; reset() is the call that drops them as well.
        if (!custom->internal && !custom->removed) {
            markRemoved(*custom);
        }
    }
    pendingErase_ = true;
    compact();
}

void EventDispatcher::removeListenersFor(const Node* owner) {
    if (owner == nullptr) {
        return;
    }
    bool any = false;
    for (const auto& listener : touchListeners_) {
        // markRemoved() clears owner_, so a listener already marked but not yet erased cannot
        // match a second time.
        if (listener->owner_ == owner) {
            markRemoved(*listener);
            any = true;
        }
    }
    if (any) {
        compact();
    }
}

std::size_t EventDispatcher::touchListenerCount() const {
    // The vector's size would be too high during a dispatch, when removed listeners are still
    // waiting in it.
    return static_cast<std::size_t>(
        std::count_if(touchListeners_.begin(), touchListeners_.end(),
                      [](const std::shared_ptr<TouchListener>& l) { return l->isRegistered(); }));
}

// --- custom events --------------------------------------------------------------------------

CustomListenerHandle EventDispatcher::addCustomListener(const std::string& eventName,
                                                        std::function<void()> callback,
                                                        bool internal) {
    auto listener = std::make_unique<CustomListener>();
    listener->eventName = eventName;
    listener->callback = std::move(callback);
    listener->internal = internal;
    CustomListener& added = *listener;
    customListeners_.push_back(std::move(listener));
    // The slot stores the address of the heap object, which stays the same when customListeners_
    // grows and moves its unique_ptrs.
    return customSlots_.take(added, added.slot);
}

const CustomListener* EventDispatcher::find(CustomListenerHandle handle) const {
    return customSlots_.find(handle);
}

void EventDispatcher::markRemoved(CustomListener& listener) {
    listener.removed = true;
    customSlots_.release(listener.slot);
    pendingErase_ = true;
}

void EventDispatcher::removeCustomListener(CustomListenerHandle handle) {
    CustomListener* listener = customSlots_.find(handle);
    if (listener == nullptr) {
        return;
    }
    markRemoved(*listener);
    compact();
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName) {
    // The depth is shared with touch dispatch: while it is above zero compact() returns early, so
    // the indices and the raw pointer used below stay valid even when a callback removes its own
    // listener.
    ++dispatchDepth_;
    // Listeners added by a callback wait for the next event; nothing is erased meanwhile.
    const std::size_t count = customListeners_.size();
    for (std::size_t i = 0; i < count; ++i) {
        CustomListener* listener = customListeners_[i].get();
        if (!listener->removed && listener->callback && listener->eventName == eventName) {
            listener->callback();
        }
    }
    --dispatchDepth_;
    compact();
}

// --- touch dispatch -------------------------------------------------------------------------

void EventDispatcher::assignVisitIndices(Node* node) {
    // Numbers the tree parent first, so a higher index means drawn later. With the counter at 10,
    // the root gets 11, its first child 12, and that child's own children come before the next
    // sibling.
    node->setVisitIndex(++visitCounter_);
    // A node is drawn before its children, and children() is in draw order.
    for (const auto& child : node->children()) {
        assignVisitIndices(child.get());
    }
}

// Renumbers the running scene, then orders the listeners by their owners' new indices. With a null
// root nothing is numbered, so each owner's index lies below walkStart_ and no listener is offered
// the touch.
void EventDispatcher::sortByPriority(Node* root) {
    walkStart_ = visitCounter_ + 1;
    if (root != nullptr) {
        assignVisitIndices(root);
    }
    const std::uint64_t start = walkStart_;
    auto priority = [start](const TouchListener& l) -> std::uint64_t {
        const Node* owner = l.owner_;
        if (l.removed_ || owner == nullptr || owner->visitIndex() < start) {
            // Zero is free as a "not in the scene" rank because numbering starts at 1; these
            // entries sink to the end.
            return 0;
        }
        return owner->visitIndex();
    };
    // Drawn last first; for one owner, the later registration first. Sorts in place.
    std::sort(touchListeners_.begin(), touchListeners_.end(),
              [&priority](const std::shared_ptr<TouchListener>& l,
                          const std::shared_ptr<TouchListener>& r) {
                  const std::uint64_t pl = priority(*l);
                  const std::uint64_t pr = priority(*r);
                  if (pl != pr) {
                      return pl > pr;
                  }
                  // Serials are unique per registration, so two different entries never compare
                  // equal and the result is fixed although std::sort is not stable.
                  return l->registrationSerial_ > r->registrationSerial_;
              });
}

// Offers a new touch to the listeners from the topmost owner down. Those that return true get a
// claim, and claims alone decide who hears the rest of the touch in finishTouch().
void EventDispatcher::dispatchTouchBegan(Node* root, Touch& touch) {
    // A nested dispatch (a callback feeding a touch) keeps the order the outer one walks.
    if (dispatchDepth_ == 0) {
        sortByPriority(root);
    }
    // The host lost the end of an earlier touch with this id: that touch is over.
    for (Claim& claim : claims_) {
        if (claim.touchId == touch.id && claim.live) {
            claim.live = false;
            pendingErase_ = true;
        }
    }
    // If serial_ is 7 here, a listener registered by a callback gets 8 or more and is skipped
    // below, though the loop does reach its entry at the end of the vector.
    const std::uint64_t serialAtStart = serial_;
    const std::uint64_t start = walkStart_;
    ++dispatchDepth_;
    TouchEvent event{TouchEvent::Phase::Began};
    // By index, with a copy of each entry: callbacks may register listeners (which grows the
    // vector) or remove this one (which must still finish its callback).
    for (std::size_t i = 0; i < touchListeners_.size(); ++i) {
        std::shared_ptr<TouchListener> listener = touchListeners_[i];
        if (!listener->isRegistered() || listener->registrationSerial_ > serialAtStart ||
            !listener->onTouchBegan) {
            continue;
        }
        // Read afresh for each listener, because an earlier callback may have removed the owner
        // from the running scene since the sort.
        const Node* owner = listener->owner_;
        if (owner == nullptr || !owner->isRunning() || owner->visitIndex() < start) {
            continue;
        }
        if (!listener->onTouchBegan(touch, event)) {
            continue;
        }
        // A listener that removed itself in its callback gets no claim, but its true result still
        // counts for swallowing below.
        if (listener->isRegistered()) {
            claims_.push_back(Claim{touch.id, listener});
        }
        if (listener->swallowTouches) {
            break;
        }
    }
    --dispatchDepth_;
    compact();
}

// Delivers a move, end or cancel to the claimants of this touch, in the order they claimed it. An
// end or cancel also uses up the claims; a move leaves them live.
void EventDispatcher::finishTouch(Touch& touch, TouchEvent::Phase phase) {
    const bool ends = phase != TouchEvent::Phase::Moved;
    ++dispatchDepth_;
    TouchEvent event{phase};
    // Claims added by callbacks lie past this count and are not visited. The earlier ones keep
    // their index, since nothing is erased while the depth is above zero.
    const std::size_t count = claims_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!claims_[i].live || claims_[i].touchId != touch.id) {
            continue;
        }
        // Copied before the callback: it may add claims, which moves the vector.
        std::shared_ptr<TouchListener> listener = claims_[i].listener;
        if (ends) {
            // Cleared before the callback runs, so a callback that feeds the same touch's end
            // again cannot reach this listener twice.
            claims_[i].live = false;
            pendingErase_ = true;
        }
        if (!listener->isRegistered()) {
            continue;
        }
        // A reference into the listener, which the local shared_ptr keeps alive until the call
        // returns.
        auto& callback = phase == TouchEvent::Phase::Moved   ? listener->onTouchMoved
                         : phase == TouchEvent::Phase::Ended ? listener->onTouchEnded
                                                             : listener->onTouchCancelled;
        if (callback) {
            callback(touch, event);
        }
    }
    --dispatchDepth_;
    compact();
}

void EventDispatcher::dispatchTouchMoved(Touch& touch) {
    finishTouch(touch, TouchEvent::Phase::Moved);
}

void EventDispatcher::dispatchTouchEnded(Touch& touch) {
    finishTouch(touch, TouchEvent::Phase::Ended);
}

void EventDispatcher::dispatchTouchCancelled(Touch& touch) {
    finishTouch(touch, TouchEvent::Phase::Cancelled);
}

// Claims are dropped silently: no onTouchCancelled is called, and later moves or ends of those
// touches find no claimant.
void EventDispatcher::forgetActiveTouches() {
    for (Claim& claim : claims_) {
        claim.live = false;
    }
    pendingErase_ = true;
    compact();
}

// --- bookkeeping ----------------------------------------------------------------------------

void EventDispatcher::reset() {
    // Internal listeners go too. The serial and visit counters are not set back, so numbers given
    // out later still exceed the old ones.
    for (const auto& listener : touchListeners_) {
        if (!listener->removed_) {
            markRemoved(*listener);
        }
    }
    for (const auto& custom : customListeners_) {
        if (!custom->removed) {
            markRemoved(*custom);
        }
    }
    for (Claim& claim : claims_) {
        claim.live = false;
    }
    pendingErase_ = true;
    compact();
}

void EventDispatcher::compact() {
    // Entries go only when no dispatch walks the vectors; the walk itself skips removed ones.
    if (dispatchDepth_ > 0 || compacting_) {
        return;
    }
    // Destructors run below may remove more listeners and call compact() again. That inner call
    // returns at once, leaving pendingErase_ set for another round of this loop.
    compacting_ = true;
    while (pendingErase_) {
        pendingErase_ = false;
        moveOut(touchListeners_, erasedTouch_,
                [](const std::shared_ptr<TouchListener>& l) { return l->removed_; });
        for (const auto& l : erasedTouch_) {
            // Must be cleared once the entry has left the vector: a caller may still hold the
            // listener, and addTouchListener() adds an entry only when this flag is false.
            l->registered_ = false;
        }
        moveOut(customListeners_, erasedCustom_,
                [](const std::unique_ptr<CustomListener>& c) { return c->removed; });
        moveOut(claims_, erasedClaims_, [](const Claim& c) { return !c.live; });
        // Destroying them may destroy nodes, which come back here; the loop picks that up.
        erasedClaims_.clear();
        erasedTouch_.clear();
        erasedCustom_.clear();
    }
    compacting_ = false;
}

}  // namespace engine
