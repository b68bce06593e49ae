// The picture decoder's worker: at a lower priority, and off the core of the thread that makes
// the frames (the thread that asks for the decodings).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sdl/picture_decoder.h"

namespace {

using engine::sdl::PngDecoder;

// The other threads of this process that run at the workers' lower priority, but for `known`.
std::vector<pid_t> lowPriorityThreads(const std::vector<pid_t>& known = {}) {
    std::vector<pid_t> out;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return out;
    }
    while (const dirent* e = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        if (tid > 0 && tid != gettid() && getpriority(PRIO_PROCESS, static_cast<id_t>(tid)) > 0 &&
            std::find(known.begin(), known.end(), tid) == known.end()) {
            out.push_back(tid);
        }
    }
    closedir(tasks);
    return out;
}

// Restores the calling thread's cores at the end of the test.
class PinnedHere {
  public:
    PinnedHere() {
        CPU_ZERO(&before_);
        saved_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
    }
    ~PinnedHere() {
        if (saved_) {
            sched_setaffinity(0, sizeof before_, &before_);
        }
    }
    PinnedHere(const PinnedHere&) = delete;
    PinnedHere& operator=(const PinnedHere&) = delete;
    bool saved() const { return saved_; }
    int cores() const { return CPU_COUNT(&before_); }
    // Pins the calling thread to the core it runs on; that core, or -1.
    int pin() {
        const int core = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        return core >= 0 && sched_setaffinity(0, sizeof one, &one) == 0 ? core : -1;
    }

  private:
    cpu_set_t before_;
    bool saved_ = false;
};

TEST(DecodeWorkers, KeepOffTheCoreOfTheThreadThatAsks) {
    PinnedHere here;
    if (!here.saved() || here.cores() < 2) {
        GTEST_SKIP() << "needs at least two cores";
    }
    const std::string picture = std::string(HO_ASSET_DIR) + "/Cup.png";
    const std::vector<pid_t> others = lowPriorityThreads();  // workers of decoders before this one
    PngDecoder decoder;
    // The workers start on every core this thread may use; then the frame loop is on one core.
    auto first = decoder.decode("Cup.png", picture);
    decoder.finishPending();
    const int core = here.pin();
    ASSERT_GE(core, 0);
    auto second = decoder.decode("Cup.png#2", picture);
    decoder.finishPending();

    const std::vector<pid_t> workers = lowPriorityThreads(others);
    ASSERT_EQ(workers.size(), std::size_t{PngDecoder::kWorkers})
        << "one worker, at a lower priority";
    for (const pid_t tid : workers) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        ASSERT_EQ(sched_getaffinity(tid, sizeof mask, &mask), 0);
        EXPECT_FALSE(CPU_ISSET(core, &mask)) << "worker " << tid << " may run on core " << core;
        EXPECT_GT(CPU_COUNT(&mask), 0);
    }
}

}  // namespace
