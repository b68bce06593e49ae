// FIFOs in place of asset files, and a guard for a call that would block on one forever.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

namespace filetest {

inline bool makeFifo(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// Runs `call` on a thread; true when it returns within a deadline far beyond any real read. A
// call still blocked on the FIFO then is let go (the FIFO is opened for writing and closed until
// the call ends), so that a failing test ends instead of hanging.
template <class Call>
bool returnsDespiteFifo(const std::filesystem::path& fifo, Call call) {
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    worker.join();
    done.get();
    return returned;
}

}  // namespace filetest
