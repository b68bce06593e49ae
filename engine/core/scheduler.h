// Timers: callbacks keyed by name, one list per node, stepped by the scheduler's timers pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class TimerList {
  public:
    // Repeating timer: first run `interval` after it starts. Starting a key that is already
    // scheduled changes nothing but the interval.
    void schedule(const std::string& key, std::function<void(float)> callback, float interval);
    // One-shot timer. Delay 0 runs on the next pass. A key that already waits keeps its first
    // due time.
    void scheduleOnce(const std::string& key, std::function<void(float)> callback, float delay);
    void unschedule(const std::string& key);
    void unscheduleAll();
    bool isScheduled(const std::string& key) const;
    std::size_t count() const;
    // Runs what is due. Safe against callbacks that add or remove timers of this list.
    void step(float dt);

  private:
    struct Timer {
        std::string key;
        std::function<void(float)> callback;
        double interval = 0.0;
        double elapsed = 0.0;
        std::uint64_t bornInPass = 0;  // timers pass that added it (0: outside a pass)
        bool repeat = false;
        bool dead = false;
    };
    Timer* findLive(const std::string& key);
    const Timer* findLive(const std::string& key) const;
    void add(const std::string& key, std::function<void(float)> callback, float interval,
             bool repeat);

    std::vector<Timer> timers_;
    bool stepping_ = false;
};

// Marks one timers pass over a tree (nested marks belong to the same pass): a timer added while
// a pass runs waits for the next pass, even when its list has not been reached yet.
class TimerPass {
  public:
    TimerPass();
    ~TimerPass();
    TimerPass(const TimerPass&) = delete;
    TimerPass& operator=(const TimerPass&) = delete;
};

}  // namespace engine
