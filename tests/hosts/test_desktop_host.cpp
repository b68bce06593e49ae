// The desktop host run as a program on SDL's dummy drivers: options, the software fallback and a
// clean end with the settings on disk.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "hosts/desktop/settings_path.h"
#include "tests/engine/temp_files.h"
#include "tests/support/child_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(HO_BINARY_DIR) + "/hidden-objects";

// How a desktop host is started beside its options.
struct Launch {
    std::vector<std::string> unset;  // variables taken out of the child's environment
    std::vector<std::string> set;    // NAME=VALUE put into it
    std::string folder;              // its working folder (empty: the test's)
    std::optional<uid_t> user;       // run as this user and group (a root test only)
    std::string program;             // the program to run (empty: the one the build made)
};

// A started desktop host whose standard error comes back through a pipe.
class DesktopRun {
  public:
    static Launch withUnset(const std::vector<std::string>& unset) {
        Launch launch;
        launch.unset = unset;
        return launch;
    }
    explicit DesktopRun(const std::vector<std::string>& options,
                        const std::vector<std::string>& unset = {})
        : DesktopRun(options, withUnset(unset)) {}
    DesktopRun(const std::vector<std::string>& options, const Launch& launch) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            startError_ = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        readEnd_ = fds[0];
        const std::string program = launch.program.empty() ? kProgram : launch.program;
        std::vector<std::string> args{program};
        args.insert(args.end(), options.begin(), options.end());
        // The test's own main has put SDL's dummy drivers into the environment.
        std::vector<std::string> entries;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const auto named = [&](const std::string& name) {
                return entry.substr(0, name.size() + 1) == name + "=";
            };
            const bool drop =
                std::any_of(launch.unset.begin(), launch.unset.end(), named) ||
                std::any_of(launch.set.begin(), launch.set.end(),
                            [&](const std::string& s) { return named(s.substr(0, s.find('='))); });
            if (!drop) {
                entries.emplace_back(entry);
            }
        }
        entries.insert(entries.end(), launch.set.begin(), launch.set.end());
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        test_support::ChildSetup setup;
        setup.output = devNull;
        setup.error = fds[1];
        setup.folder = launch.folder;
        setup.user = launch.user;
        test_support::StartedChild child = test_support::startChild(program, args, entries, setup);
        if (devNull >= 0) {
            ::close(devNull);
        }
        ::close(fds[1]);
        pid_ = child.pid;
        startError_ = std::move(child.error);
    }
    ~DesktopRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readEnd_ >= 0) {
            ::close(readEnd_);
        }
    }
    DesktopRun(const DesktopRun&) = delete;
    DesktopRun& operator=(const DesktopRun&) = delete;

    // Whether the program runs; if not, the failure says why (its exec error, say).
    ::testing::AssertionResult started() const {
        if (pid_ > 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << startError_;
    }
    // Reads standard error until `text` shows up; false at its end (or when nothing comes for a
    // minute, so that a hung program fails the test instead of stalling the run).
    bool waitFor(const std::string& text) {
        while (err_.find(text) == std::string::npos) {
            if (!readSome()) {
                return false;
            }
        }
        return true;
    }
    // Sends the signal, reads standard error to its end and returns the exit status (-1: killed
    // by a signal).
    int stop(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
        }
        return finish();
    }
    // Reads standard error to its end and returns the exit status; a program still running
    // after a minute of silence is killed (status -1).
    int finish() {
        if (pid_ <= 0) {
            return -1;  // never started (and -1 would signal every process)
        }
        while (readSome()) {
        }
        if (!atEnd_) {
            ::kill(pid_, SIGKILL);
        }
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    const std::string& err() const { return err_; }

  private:
    bool readSome() {
        if (readEnd_ < 0) {
            return false;
        }
        pollfd p{readEnd_, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) {
            return false;
        }
        char buf[4096];
        const ssize_t n = ::read(readEnd_, buf, sizeof buf);
        if (n <= 0) {
            atEnd_ = true;
            return false;
        }
        err_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int readEnd_ = -1;
    bool atEnd_ = false;
    std::string err_;
    std::string startError_;
};

class DesktopHost : public ::testing::Test {
  protected:
    filetest::TempFolder temp_;
    const fs::path folder_ = temp_.path();
};

TEST_F(DesktopHost, OptionsAndHelp) {
    struct Case {
        std::vector<std::string> options;
        int status;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{"--bogus"}, 2},
        {{"--size"}, 2},
        {{"--size", "12"}, 2},
        {{"--size", "0x600"}, 2},
        {{"--size", "800x600x2"}, 2},
        {{"--size", "+800x600"}, 2},
        {{"--size", "99999999999x600"}, 2},
        {{"--size", "63x600"}, 2},
        {{"--assets"}, 2},
        {{"--settings"}, 2},
    };
    for (const Case& c : cases) {
        DesktopRun run(c.options);
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.finish(), c.status) << c.options.back() << ": " << run.err();
    }
    // --help writes to standard output, which goes to /dev/null here; a bad option prints the
    // same list on standard error.
    DesktopRun bad({"--bogus"});
    ASSERT_TRUE(bad.started());
    bad.finish();
    for (const char* option :
         {"--size WxH", "--fullscreen", "--assets DIR", "--settings FILE", "--help"}) {
        EXPECT_NE(bad.err().find(option), std::string::npos) << option << ": " << bad.err();
    }
}

// Without a display the dummy driver has no accelerated renderer: the host draws in software,
// says so once, plays until it is told to quit and leaves the settings on disk.
TEST_F(DesktopHost, FallsBackToSoftwareAndQuitsCleanlyWithTheSettingsWritten) {
    const fs::path settings = folder_ / "sub" / "settings.txt";
    DesktopRun run({"--settings", settings.string(), "--size", "640x480"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("drawing in software")) << run.err();
    // SDL turns the termination signal into the same quit request as closing the window.
    EXPECT_EQ(run.stop(SIGTERM), 0) << run.err();

    std::size_t fallbackLines = 0;
    for (std::size_t at = run.err().find("drawing in software"); at != std::string::npos;
         at = run.err().find("drawing in software", at + 1)) {
        ++fallbackLines;
    }
    EXPECT_EQ(fallbackLines, 1u) << run.err();
    std::ifstream in(settings);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.rfind("# hidden-objects settings v1\n", 0), 0u) << text;
}

// With no display and no driver asked for, SDL would fall back to a driver with no window: the
// host says so and stops. Asking for that driver by option or variable runs the game.
TEST_F(DesktopHost, NoDisplayIsAnErrorUnlessADriverWasAskedFor) {
    const std::vector<std::string> noDisplay{"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    const std::string settings = (folder_ / "settings.txt").string();
    DesktopRun bare({"--settings", settings}, noDisplay);
    ASSERT_TRUE(bare.started());
    EXPECT_EQ(bare.finish(), 1) << bare.err();
    EXPECT_NE(bare.err().find("no display found"), std::string::npos) << bare.err();
    EXPECT_FALSE(fs::exists(settings)) << "the game never started";

    // (The offscreen driver would do as well, but its GL library leaks under LeakSanitizer.)
    DesktopRun asked({"--settings", settings, "--video-driver", "dummy"}, noDisplay);
    ASSERT_TRUE(asked.started());
    ASSERT_TRUE(asked.waitFor("startNativeGame")) << asked.err();
    EXPECT_EQ(asked.stop(SIGTERM), 0) << asked.err();
    EXPECT_EQ(asked.err().find("no display"), std::string::npos) << asked.err();
    // The variable set by this test's main counts as asking.
    DesktopRun fromVariable({"--settings", settings}, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_TRUE(fromVariable.started());
    ASSERT_TRUE(fromVariable.waitFor("startNativeGame")) << fromVariable.err();
    EXPECT_EQ(fromVariable.stop(SIGTERM), 0) << fromVariable.err();
}

// --- the default settings path ------------------------------------------------------------

TEST(DesktopSettingsPath, OnlyAbsoluteFoldersCountAndTheUserDatabaseStandsInForHome) {
    using Found = std::optional<std::string>;
    struct Case {
        const char* xdg;
        const char* home;
        Found database;
        Found path;
    };
    const std::string tail = "/hidden-objects/settings.txt";
    const std::string local = "/.local/share" + tail;
    const Case cases[] = {
        {"/data", "/home/me", "/db", "/data" + tail},
        {nullptr, "/home/me", "/db", "/home/me" + local},
        {"", "/home/me", "/db", "/home/me" + local},
        {"data", "/home/me", "/db", "/home/me" + local},  // a relative data folder is ignored
        {nullptr, nullptr, "/db", "/db" + local},
        {nullptr, "", "/db", "/db" + local},
        {"./data", ".", "/db", "/db" + local},  // so is a relative home
        {"/data", nullptr, std::nullopt, "/data" + tail},
        {nullptr, nullptr, std::nullopt, std::nullopt},
        {nullptr, "home", "", std::nullopt},
        {"data", nullptr, "relative/home", std::nullopt},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const Found path = hosts::desktopSettingsPath({c.xdg, c.home, [&] {
                                                           ++asked;
                                                           return c.database;
                                                       }});
        const std::string name =
            std::string(c.xdg ? c.xdg : "(unset)") + ", " + (c.home ? c.home : "(unset)");
        EXPECT_EQ(path, c.path) << name;
        const bool homeCounts = c.home != nullptr && c.home[0] == '/';
        const bool dataCounts = c.xdg != nullptr && c.xdg[0] == '/';
        EXPECT_EQ(asked, homeCounts || dataCounts ? 0 : 1) << name;
    }
}

// The host itself: a relative data folder is not taken in the working folder, the home
// variable is.
TEST_F(DesktopHost, SettingsGoUnderTheHomeFolderNeverUnderTheWorkingFolder) {
    const fs::path work = folder_ / "work";
    const fs::path home = folder_ / "home";
    fs::create_directories(work);
    Launch launch;
    launch.set = {"XDG_DATA_HOME=data", "HOME=" + home.string()};
    launch.folder = work.string();
    DesktopRun run({}, launch);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("startNativeGame")) << run.err();
    EXPECT_EQ(run.stop(SIGTERM), 0) << run.err();
    EXPECT_TRUE(fs::is_regular_file(home / ".local/share/hidden-objects/settings.txt"))
        << run.err();
    EXPECT_TRUE(fs::is_empty(work));
}

// A uid the user database does not know.
std::optional<uid_t> unknownUser() {
    for (uid_t uid = 54321; uid < 54421; ++uid) {
        if (::getpwuid(uid) == nullptr && ::getgrgid(uid) == nullptr) {
            return uid;
        }
    }
    return std::nullopt;
}

// Whether every user may enter `folder` and each folder above it, and run programs there.
bool everyoneCanRunIn(const fs::path& folder) {
    struct statvfs mount {};
    if (::statvfs(folder.c_str(), &mount) != 0 || (mount.f_flag & ST_NOEXEC) != 0) {
        return false;
    }
    for (fs::path p = folder;; p = p.parent_path()) {
        struct stat info {};
        if (::stat(p.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (p == p.parent_path()) {
            return true;
        }
    }
}

// A copy of the game that other users can run, removed with the object. The build folder may
// lie under a home folder that only its owner may enter (root's is 0700 on Debian). The program
// needs no other file of the build (its libraries are the system's), and the runs that use it
// need no assets: what they look for comes before any is read.
class ProgramCopy {
  public:
    ProgramCopy() {
        std::vector<std::string> tried;
        for (std::string parent : {::testing::TempDir(), std::string("/tmp/"),
                                   std::string("/var/tmp/"), std::string("/dev/shm/")}) {
            if (parent.back() != '/') {
                parent += '/';
            }
            tried.push_back(parent);
            if (!everyoneCanRunIn(parent)) {
                continue;
            }
            std::string pattern = parent + "desktop-host-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                continue;
            }
            folder_ = pattern;
            std::error_code ec;
            fs::permissions(folder_, fs::perms(0755), ec);
            const fs::path program = folder_ / "hidden-objects";
            if (!ec) {
                fs::copy_file(kProgram, program, ec);
            }
            if (!ec) {
                fs::permissions(program, fs::perms(0755), ec);
            }
            if (!ec) {
                program_ = program.string();
                return;
            }
            problem_ = "cannot copy " + kProgram + " to " + program.string() + ": " + ec.message();
            return;
        }
        problem_ = "no folder that every user may enter and run programs in; tried";
        for (const std::string& t : tried) {
            problem_ += " " + t;
        }
    }
    ~ProgramCopy() {
        std::error_code ec;
        if (!folder_.empty()) {
            fs::remove_all(folder_, ec);
        }
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // Empty when there is none; then problem() says why.
    const std::string& program() const { return program_; }
    const std::string& problem() const { return problem_; }

  private:
    fs::path folder_;
    std::string program_;
    std::string problem_;
};

// With HOME unset the home folder comes from the user database; where it has none, one line
// asks for --settings. Other users are needed for that, so only a test run as root tries it.
TEST_F(DesktopHost, WithoutHomeTheUserDatabaseNamesTheFolderOrOneLineAsksForSettings) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the host as other users";
    }
    const ProgramCopy copy;
    if (copy.program().empty()) {
        GTEST_SKIP() << "other users cannot run the game: " << copy.problem();
    }
    Launch launch = DesktopRun::withUnset({"HOME", "XDG_DATA_HOME"});
    launch.folder = "/";
    launch.program = copy.program();
    // "nobody" has a home that does not exist: the host says it cannot make the folder there,
    // and so names the path, without writing anywhere.
    if (const passwd* nobody = ::getpwnam("nobody");
        nobody != nullptr && nobody->pw_dir[0] == '/' && !fs::exists(nobody->pw_dir)) {
        const std::string expected =
            fs::path(nobody->pw_dir) / ".local/share/hidden-objects/settings.txt";
        launch.user = nobody->pw_uid;
        DesktopRun run({}, launch);
        ASSERT_TRUE(run.started());
        EXPECT_TRUE(run.waitFor("\"" + expected + "\"")) << run.err();
        run.stop(SIGTERM);
    }
    const std::optional<uid_t> stranger = unknownUser();
    ASSERT_TRUE(stranger);
    launch.user = *stranger;
    DesktopRun run({}, launch);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(), 1) << run.err();
    EXPECT_EQ(std::count(run.err().begin(), run.err().end(), '\n'), 1) << run.err();
    EXPECT_NE(run.err().find("no home folder"), std::string::npos) << run.err();
    EXPECT_NE(run.err().find("--settings FILE"), std::string::npos) << run.err();
}

// The loading screen asks for the banner as it hands over to the main menu, 10.1 s of game time
// after the game starts (the headless trace's "ad banner 1").
constexpr double kLoadingEnds = 10.1;

// The desktop keeps the game on the wall clock when its frames are slow. With each drawn frame
// taking 50 ms (three steps or more), a game drawn one step a frame would show the loading screen
// three times as long or more; one running too many steps would end it early. The time is taken
// from before the start, so a slow start-up or a late read of standard error can only make it
// later: the upper bound leaves room for a start-up slowed by a busy machine.
TEST_F(DesktopHost, TheLoadingScreenLastsItsTenSecondsWhenFramesTakeSeveralSteps) {
    const std::string settings = (temp_.path() / "settings.txt").string();
    const auto start = std::chrono::steady_clock::now();
    Launch slow;
    slow.set = {"HO_DESKTOP_FRAME_DELAY_MS=50"};
    DesktopRun run({"--settings", settings, "--size", "640x480"}, slow);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("ad: show banner")) << run.err();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.stop(SIGTERM), 0) << run.err();
    EXPECT_GE(seconds, kLoadingEnds - 0.1) << run.err();
    EXPECT_LE(seconds, kLoadingEnds + 3.0) << run.err();
}

}  // namespace
