// Timers: due times with a tolerance for frame sums, bounded catch-up, removal inside a callback.
#include "engine/core/scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {
namespace {

std::uint64_t gTimerPassSerial = 0;
int gTimerPassDepth = 0;

// Elapsed times are compared with this slack so that frames of 1/60 s add up to whole ticks.
constexpr double kTimeTolerance = 1e-6;
// A repeating timer catches up at most this many missed runs in one pass.
constexpr int kMaxRunsPerPass = 4;

}  // namespace

TimerPass::TimerPass() {
    if (gTimerPassDepth++ == 0) {
        ++gTimerPassSerial;
    }
}

TimerPass::~TimerPass() {
    --gTimerPassDepth;
}

TimerList::Timer* TimerList::findLive(const std::string& key) {
    for (auto& t : timers_) {
        if (!t.dead && t.key == key) {
            return &t;
        }
    }
    return nullptr;
}

const TimerList::Timer* TimerList::findLive(const std::string& key) const {
    return const_cast<TimerList*>(this)->findLive(key);
}

void TimerList::add(const std::string& key, std::function<void(float)> callback, float interval,
                    bool repeat) {
    if (!callback) {
        logWarning("schedule: empty callback for timer \"%s\" ignored", key.c_str());
        return;
    }
    Timer t;
    t.key = key;
    t.callback = std::move(callback);
    t.interval = interval > 0.0f ? interval : 0.0;
    t.bornInPass = gTimerPassDepth > 0 ? gTimerPassSerial : 0;
    t.repeat = repeat;
    timers_.push_back(std::move(t));
}

namespace {

// A note of normal play (a button tapped twice), at Verbose priority: the headless trace leaves
// it out, so how often a player taps does not change a trace.
void noteDroppedCallback(const std::string& key) {
    logTagged(LogPriority::Verbose, "engine",
              "schedule: timer \"%s\" is already waiting; its callback stays, the new one is "
              "dropped",
              key.c_str());
}

}  // namespace

void TimerList::schedule(const std::string& key, std::function<void(float)> callback,
                         float interval) {
    if (Timer* t = findLive(key)) {
        noteDroppedCallback(key);
        t->interval = interval > 0.0f ? interval : 0.0;
        return;
    }
    add(key, std::move(callback), interval, true);
}

void TimerList::scheduleOnce(const std::string& key, std::function<void(float)> callback,
                             float delay) {
    if (findLive(key) != nullptr) {
        noteDroppedCallback(key);
        return;
    }
    add(key, std::move(callback), delay, false);
}

void TimerList::unschedule(const std::string& key) {
    if (stepping_) {
        // The pass may be inside this very callback; the entry goes when the pass ends.
        if (Timer* t = findLive(key)) {
            t->dead = true;
        }
        return;
    }
    std::erase_if(timers_, [&key](const Timer& t) { return t.key == key; });
}

void TimerList::unscheduleAll() {
    if (stepping_) {
        for (auto& t : timers_) {
            t.dead = true;
        }
        return;
    }
    // Moved out first: destroying a callback may destroy a node that reaches back here.
    std::vector<Timer> gone;
    gone.swap(timers_);
}

bool TimerList::isScheduled(const std::string& key) const {
    return findLive(key) != nullptr;
}

std::size_t TimerList::count() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.dead; }));
}

void TimerList::step(float dt) {
    if (timers_.empty()) {
        return;
    }
    stepping_ = true;
    // The size is read again each time: callbacks may add timers (they wait for the next pass).
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].dead ||
            (timers_[i].bornInPass != 0 && timers_[i].bornInPass == gTimerPassSerial)) {
            continue;
        }
        timers_[i].elapsed += dt;
        if (!timers_[i].repeat) {
            if (timers_[i].elapsed + kTimeTolerance < timers_[i].interval) {
                continue;
            }
            timers_[i].dead = true;
            // Moved out: a callback adding timers may move the vector's elements.
            auto callback = std::move(timers_[i].callback);
            callback(static_cast<float>(timers_[i].elapsed));
            continue;
        }
        if (timers_[i].interval <= 0.0) {
            timers_[i].elapsed = 0.0;
            auto callback = std::move(timers_[i].callback);
            callback(dt);
            timers_[i].callback = std::move(callback);
            continue;
        }
        for (int runs = 0; timers_[i].elapsed + kTimeTolerance >= timers_[i].interval; ++runs) {
            if (runs == kMaxRunsPerPass) {
                // Too far behind: drop the missed runs, keep the phase.
                timers_[i].elapsed = std::fmod(timers_[i].elapsed, timers_[i].interval);
                break;
            }
            timers_[i].elapsed -= timers_[i].interval;
            auto callback = std::move(timers_[i].callback);
            callback(static_cast<float>(timers_[i].interval));
            timers_[i].callback = std::move(callback);
            if (timers_[i].dead) {
                break;
            }
        }
    }
    stepping_ = false;
    std::erase_if(timers_, [](const Timer& t) { return t.dead; });
}

}  // namespace engine
