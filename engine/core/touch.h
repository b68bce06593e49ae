// Touches and the event dispatcher: single-touch listeners at scene-graph priority.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/geometry.h"

namespace engine {

class Node;

struct Touch {
    int id = 0;
    Vec2 location{};  // screen points, origin bottom-left, y upward
    Vec2 previousLocation{};
    Vec2 startLocation{};
};

// Passed to every touch callback: the phase of the touch.
struct TouchEvent {
    enum class Phase { Began, Moved, Ended, Cancelled };
    Phase phase = Phase::Began;
};

class TouchListener;
struct CustomListener;

// Names a registered listener (a touch or a named-event one). Removing the listener (one at a
// time, all at once, with its owner, or by a reset) makes every handle to it stale; a stale
// handle names nothing and does nothing.
template <class Listener>
class ListenerHandle {
  public:
    ListenerHandle() = default;
    // False for a default-made handle; says nothing about whether the listener is still there.
    bool isSet() const { return generation_ != 0; }
    friend bool operator==(const ListenerHandle&, const ListenerHandle&) = default;

  private:
    friend class EventDispatcher;
    ListenerHandle(std::uint32_t slot, std::uint32_t generation)
        : slot_(slot), generation_(generation) {}
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};
using TouchListenerHandle = ListenerHandle<TouchListener>;
using CustomListenerHandle = ListenerHandle<CustomListener>;

inline constexpr std::uint32_t kNoListenerSlot = 0xFFFFFFFFu;

class TouchListener {
  public:
    static std::shared_ptr<TouchListener> create() { return std::make_shared<TouchListener>(); }

    // Began returns whether the listener claims the touch; only a claimed touch reaches
    // moved / ended / cancelled.
    std::function<bool(Touch&, TouchEvent&)> onTouchBegan;
    std::function<void(Touch&, TouchEvent&)> onTouchMoved;
    std::function<void(Touch&, TouchEvent&)> onTouchEnded;
    std::function<void(Touch&, TouchEvent&)> onTouchCancelled;
    // A claimed touch stops here and goes to no listener below.
    bool swallowTouches = false;

    // nullptr once the listener is removed.
    Node* owner() const { return owner_; }
    bool isRegistered() const { return registered_ && !removed_; }

  private:
    friend class EventDispatcher;
    Node* owner_ = nullptr;
    bool registered_ = false;
    bool removed_ = false;
    std::uint64_t registrationSerial_ = 0;
    std::uint32_t slot_ = kNoListenerSlot;
};

// A listener of named application-level events (foreground, background, graphics context
// recreated), as the dispatcher keeps it; callers hold a CustomListenerHandle.
struct CustomListener {
    std::string eventName;
    std::function<void()> callback;
    bool internal = false;  // the engine's own: survives removeAllListeners()
    bool removed = false;
    std::uint32_t slot = kNoListenerSlot;
};

class EventDispatcher {
  public:
    static EventDispatcher& instance();

    // Registers the listener at the scene-graph priority of `owner`: the node drawn on top gets
    // the touch first. A listener registered during a dispatch takes effect from the next touch.
    // An unset handle when nothing was registered.
    TouchListenerHandle addTouchListener(std::shared_ptr<TouchListener> listener, Node* owner);
    // Safe inside the listener's own callback: the callback finishes, nothing more reaches it.
    // A stale or unset handle changes nothing.
    void removeTouchListener(TouchListenerHandle handle);
    // The listener a handle names while it is registered; nullptr for a stale or unset handle.
    TouchListener* find(TouchListenerHandle handle) const;
    bool isRegistered(TouchListenerHandle handle) const { return find(handle) != nullptr; }
    // Every listener except the engine's internal ones, at once, also inside a dispatch.
    void removeAllListeners();
    // Called when a node is destroyed.
    void removeListenersFor(const Node* owner);
    std::size_t touchListenerCount() const;

    // A listener added during a dispatch hears from the next event on.
    CustomListenerHandle addCustomListener(const std::string& eventName,
                                           std::function<void()> callback, bool internal = false);
    // Safe inside the listener's own callback; a stale or unset handle changes nothing.
    void removeCustomListener(CustomListenerHandle handle);
    bool isRegistered(CustomListenerHandle handle) const { return find(handle) != nullptr; }
    void dispatchCustomEvent(const std::string& eventName);

    // Touch dispatch, fed by the screen manager. `root` is the running scene.
    void dispatchTouchBegan(Node* root, Touch& touch);
    void dispatchTouchMoved(Touch& touch);
    void dispatchTouchEnded(Touch& touch);
    void dispatchTouchCancelled(Touch& touch);
    // Drops claims on touches in progress (a scene switch ends them).
    void forgetActiveTouches();

    // Forget everything (tests and host shutdown).
    void reset();

  private:
    void compact();
    void sortByPriority(Node* root);
    void assignVisitIndices(Node* node);
    void finishTouch(Touch& touch, TouchEvent::Phase phase);
    void markRemoved(TouchListener& listener);
    void markRemoved(CustomListener& listener);
    const CustomListener* find(CustomListenerHandle handle) const;

    // Handle slots of one kind of listener: the listener a slot names now, and the generation a
    // handle must carry.
    template <class Listener>
    class Slots {
      public:
        ListenerHandle<Listener> take(Listener& listener, std::uint32_t& slotOfListener) {
            std::uint32_t index = 0;
            if (!free_.empty()) {
                index = free_.back();
                free_.pop_back();
            } else {
                index = static_cast<std::uint32_t>(slots_.size());
                slots_.emplace_back();
            }
            slots_[index].listener = &listener;
            slotOfListener = index;
            return {index, slots_[index].generation};
        }
        ListenerHandle<Listener> handleOf(std::uint32_t index) const {
            return {index, slots_[index].generation};
        }
        Listener* find(ListenerHandle<Listener> handle) const {
            if (handle.generation_ == 0 || handle.slot_ >= slots_.size()) {
                return nullptr;
            }
            const Slot& slot = slots_[handle.slot_];
            return slot.generation == handle.generation_ ? slot.listener : nullptr;
        }
        // Every handle to the slot's listener goes stale; the slot is free for another.
        void release(std::uint32_t& slotOfListener) {
            if (slotOfListener == kNoListenerSlot) {
                return;
            }
            Slot& slot = slots_[slotOfListener];
            slot.listener = nullptr;
            // Generation 0 is the unset handle's; a wrap skips it.
            if (++slot.generation == 0) {
                slot.generation = 1;
            }
            free_.push_back(slotOfListener);
            slotOfListener = kNoListenerSlot;
        }

      private:
        struct Slot {
            Listener* listener = nullptr;
            std::uint32_t generation = 1;
        };
        std::vector<Slot> slots_;
        std::vector<std::uint32_t> free_;
    };

    // Listeners in priority order (sorted at the start of each touch).
    std::vector<std::shared_ptr<TouchListener>> touchListeners_;
    Slots<TouchListener> touchSlots_;
    std::vector<std::unique_ptr<CustomListener>> customListeners_;
    Slots<CustomListener> customSlots_;
    struct Claim {
        int touchId = 0;
        std::shared_ptr<TouchListener> listener;
        bool live = true;  // false once the touch ended or its listener went
    };
    std::vector<Claim> claims_;
    std::uint64_t serial_ = 0;
    int dispatchDepth_ = 0;
    // Visit indices only grow, so an owner whose index predates the latest walk is not in the
    // running scene.
    std::uint64_t visitCounter_ = 0;
    std::uint64_t walkStart_ = 1;
    bool pendingErase_ = false;
    bool compacting_ = false;
    // Erased entries wait here while they are destroyed: their callbacks may own nodes whose
    // destructors call back into the dispatcher.
    std::vector<std::shared_ptr<TouchListener>> erasedTouch_;
    std::vector<std::unique_ptr<CustomListener>> erasedCustom_;
    std::vector<Claim> erasedClaims_;
};

}  // namespace engine
