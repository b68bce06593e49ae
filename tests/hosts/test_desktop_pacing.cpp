// The desktop host keeps the game on the wall clock when its frames are slow: with each drawn
// frame taking several frame intervals, the loading screen still lasts its 10 seconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/engine/temp_files.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(HO_BINARY_DIR) + "/hidden-objects";

// The loading screen asks for the banner as it hands over to the main menu, 10.1 s of game time
// after the game starts (the headless trace's "ad banner 1").
constexpr double kLoadingEnds = 10.1;

// A desktop host on SDL's dummy drivers (set by the test's main), standard error through a pipe.
class SlowDesktop {
  public:
    SlowDesktop(const std::vector<std::string>& options, const std::string& frameDelayMs) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        readEnd_ = fds[0];
        std::vector<std::string> args{kProgram};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> entries;
        const std::string_view name = "HO_DESKTOP_FRAME_DELAY_MS=";
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).substr(0, name.size()) != name) {
                entries.emplace_back(*e);
            }
        }
        entries.push_back(std::string(name) + frameDelayMs);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> env;
        for (std::string& e : entries) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        if (::posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), env.data()) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~SlowDesktop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readEnd_ >= 0) {
            ::close(readEnd_);
        }
    }
    SlowDesktop(const SlowDesktop&) = delete;
    SlowDesktop& operator=(const SlowDesktop&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads standard error until `text` shows up; false at its end or after a minute of silence.
    bool waitFor(const std::string& text) {
        while (err_.find(text) == std::string::npos) {
            pollfd p{readEnd_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) {
                return false;
            }
            char buf[4096];
            const ssize_t n = ::read(readEnd_, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            err_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Asks it to quit as closing the window does; its exit status (-1: killed by a signal).
    int stop() {
        ::kill(pid_, SIGTERM);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    const std::string& err() const { return err_; }

  private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
    std::string err_;
};

// Frames of 50 ms and more take three or more steps each. Drawn one step a frame, the loading
// screen would last three times as long or more; run too many steps, it would end early. The
// time is taken from before the start, so a slow start-up or a late read of standard error can
// only make it later: the upper bound leaves room for a start-up slowed by a busy machine.
TEST(DesktopPacing, TheLoadingScreenLastsItsTenSecondsWhenFramesTakeSeveralSteps) {
    filetest::TempFolder temp;
    const std::string settings = (temp.path() / "settings.txt").string();
    const Clock::time_point start = Clock::now();
    SlowDesktop run({"--settings", settings, "--size", "640x480"}, "50");
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("ad: show banner")) << run.err();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(run.stop(), 0) << run.err();
    EXPECT_GE(seconds, kLoadingEnds - 0.1) << run.err();
    EXPECT_LE(seconds, kLoadingEnds + 3.0) << run.err();
}

}  // namespace
