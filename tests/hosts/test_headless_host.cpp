// The headless host run as a program: exit statuses, trace format, simulated time and options.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/tables/level_data.h"
#include "game/tables/puzzle_data.h"
#include "tests/engine/fifo_guard.h"
#include "tests/engine/temp_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct HostRun {
    int status = -1;
    std::vector<std::string> out;
    std::string err;
};

class HeadlessHost : public ::testing::Test {
  protected:
    filetest::TempFolder temp_;
    const fs::path folder_ = temp_.path();

    // Runs the host on `script`, through --script or standard input; `prefix` goes before the
    // program in the shell command (variables, limits). A non-empty `input` is the file standard
    // input reads instead of the script.
    HostRun run(const std::string& script, const std::string& options = "", bool viaStdin = false,
                const std::string& prefix = "", const std::string& input = "") {
        const fs::path scriptPath = folder_ / "script.txt";
        const fs::path errPath = folder_ / "stderr.txt";
        std::ofstream(scriptPath) << script;
        std::string command =
            prefix + " '" + std::string(HO_BINARY_DIR) + "/hidden-objects-headless' " + options;
        command += viaStdin || !input.empty()
                       ? " < '" + (input.empty() ? scriptPath.string() : input) + "'"
                       : " --script '" + scriptPath.string() + "'";
        command += " 2> '" + errPath.string() + "'";
        HostRun r;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot start " << command;
            return r;
        }
        std::string text;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) {
            text.append(buf, n);
        }
        const int raw = pclose(pipe);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            r.out.push_back(line);
        }
        std::ifstream errFile(errPath);
        r.err.assign(std::istreambuf_iterator<char>(errFile), {});
        // The shell's word for a program it could not run (not found, not executable).
        if (r.status == 126 || r.status == 127) {
            ADD_FAILURE() << "the host could not be started (status " << r.status << "): " << r.err;
        }
        if (options.find("--assets") == std::string::npos) {
            expectSoundsInAssetPack(r);
        }
        return r;
    }

    // Every sound the trace shows the game playing is a file of the asset pack the host read.
    static void expectSoundsInAssetPack(const HostRun& r) {
        for (const std::string& line : r.out) {
            const std::string text = line.substr(line.find(' ') + 1);
            std::string file;
            if (text.rfind("effect ", 0) == 0) {
                file = text.substr(7);
            } else if (text.rfind("music ", 0) == 0) {
                file = text.substr(6, text.rfind(' ') - 6);  // without " loop" or " once"
            } else {
                continue;
            }
            EXPECT_TRUE(fs::is_regular_file(fs::path(HO_ASSET_DIR) / file))
                << "the game played \"" << file << "\", which the asset pack does not hold";
        }
    }
};

// "S.mmm " at the start of the line; the seconds, or -1 when the line has no time stamp.
double stampOf(const std::string& line) {
    const std::size_t dot = line.find('.');
    if (dot == 0 || dot == std::string::npos || line.size() < dot + 5 || line[dot + 4] != ' ') {
        return -1.0;
    }
    for (std::size_t i = 0; i < dot + 4; ++i) {
        if (i != dot && !std::isdigit(static_cast<unsigned char>(line[i]))) {
            return -1.0;
        }
    }
    return std::strtod(line.c_str(), nullptr);
}

std::string textOf(const std::string& line) {
    return line.substr(line.find(' ') + 1);
}

std::vector<double> dumpTimes(const HostRun& r) {
    std::vector<double> times;
    for (const std::string& line : r.out) {
        if (textOf(line) == "dump") {
            times.push_back(stampOf(line));
        }
    }
    return times;
}

TEST_F(HeadlessHost, RunsScriptAndStampsEveryLineWithTheTime) {
    const HostRun r =
        run("# a comment, then a blank line\n"
            "\n"
            "wait 1\n"
            "dump\n"
            "tap 100 100\n"
            "down 10 10\n"
            "move 20 20\n"
            "up 30 30\n"
            "frames 3\n"
            "quit\n"
            "wait 5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    double last = 0.0;
    for (const std::string& line : r.out) {
        const double t = stampOf(line);
        ASSERT_GE(t, 0.0) << "no time stamp: " << line;
        EXPECT_GE(t, last) << "time went back: " << line;
        last = t;
    }
    // Nothing after quit ran: 1 s of waiting, the tap's frame and three more.
    EXPECT_LT(last, 1.1);
    EXPECT_EQ(dumpTimes(r), std::vector<double>{1.0});
}

TEST_F(HeadlessHost, BadLineNamesItselfAndStopsWithStatus2) {
    struct Case {
        const char* line;
    };
    const Case cases[] = {{"teleport 1 2"},
                          {"wait -1"},
                          {"tap 1"},
                          {"frames many"},
                          {"wait 1e12"},
                          {"wait 1e300"},
                          {"frames 18446744073709551615"}};
    for (const Case& c : cases) {
        const HostRun r = run(std::string("wait 0.5\ndump\n") + c.line + "\ndump\n");
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find("line 3"), std::string::npos) << c.line << ": " << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.line << ": " << r.err;
        EXPECT_EQ(dumpTimes(r).size(), 1u) << c.line << ": the dump after the bad line ran";
    }
}

// A line of megabytes is quoted in part: the message stays one short line.
TEST_F(HeadlessHost, HugeBadLineIsQuotedInPart) {
    const std::string word(1 << 20, 'x');
    for (const std::string& line : {"teleport " + word, word, "wait " + word}) {
        const HostRun r = run("wait 0.1\n" + line + "\ndump\n");
        EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
        EXPECT_EQ(r.err.rfind("script line 2: ", 0), 0u) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 1000u) << r.err.substr(0, 300);
        EXPECT_NE(r.err.find(" bytes)\n"), std::string::npos) << r.err.substr(0, 300);
        EXPECT_TRUE(dumpTimes(r).empty());
    }
}

// A script that cannot be opened or read to its end is one line and status 2, never a run of
// an empty script.
TEST_F(HeadlessHost, ScriptThatCannotBeReadIsOneLineAndStatus2) {
    struct Case {
        std::string script;
        bool gameStarts;  // the read fails only once the game runs
    };
    const Case cases[] = {
        {folder_.string(), false},
        {(folder_ / "missing.txt").string(), false},
        // Readable to open, failing at its first read.
        {"/proc/self/mem", true},
    };
    for (const Case& c : cases) {
        const HostRun r = run("", "--script '" + c.script + "'", /*viaStdin=*/true);
        EXPECT_EQ(r.status, 2) << c.script << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.script << ": " << r.err;
        EXPECT_NE(r.err.find("cannot read script \"" + c.script + "\""), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.empty(), !c.gameStarts) << c.script;
    }
}

TEST_F(HeadlessHost, BackgroundStopsTimeAndForegroundRestartsIt) {
    const HostRun r =
        run("wait 1\n"
            "background\n"
            "wait 2\n"
            "frames 10\n"
            "dump\n"
            "foreground\n"
            "wait 0.5\n"
            "dump\n",
            "", /*viaStdin=*/true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dumpTimes(r), (std::vector<double>{1.0, 1.5}));
}

TEST_F(HeadlessHost, SizeOptionSetsTheVisibleSize) {
    struct Case {
        const char* options;
        const char* box;
    };
    const Case cases[] = {
        {"", " box=(0,0,1024,768)"},
        {"--size 800x600", " box=(0,0,800,600)"},
        {"--size 1280x720", " box=(0,0,1280,720)"},
    };
    for (const Case& c : cases) {
        const HostRun r = run("wait 0.1\ndump\n", c.options);
        EXPECT_EQ(r.status, 0) << c.options << ": " << r.err;
        std::string sceneLine;
        for (std::size_t i = 0; i + 1 < r.out.size(); ++i) {
            if (textOf(r.out[i]) == "dump") {
                sceneLine = textOf(r.out[i + 1]);
            }
        }
        EXPECT_EQ(sceneLine.rfind("Scene ", 0), 0u) << c.options << ": " << sceneLine;
        EXPECT_NE(sceneLine.find(c.box), std::string::npos) << c.options << ": " << sceneLine;
    }
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Share of the picture's pixels that are not close to black; -1 when it is not a PNG of that
// size.
double litShare(const fs::path& png, int width, int height) {
    Surface loaded(IMG_Load(png.string().c_str()));
    if (!loaded || loaded->w != width || loaded->h != height) {
        return -1.0;
    }
    Surface s(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!s) {
        return -1.0;
    }
    int lit = 0;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(row[x], s->format, &r, &g, &b);
            lit += r + g + b > 60 ? 1 : 0;
        }
    }
    return static_cast<double>(lit) / (static_cast<double>(width) * height);
}

// A host run as a child process with its standard output a pipe the test reads.
struct ChildRun {
    int status = -1;  // exit status; -1 when a signal ended it
    int signal = 0;   // the signal that ended it
    std::string out;  // what was read of standard output
    std::string err;
};

const std::string kHost = std::string(HO_BINARY_DIR) + "/hidden-objects-headless";
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Runs the host with `options` and `script` as standard input, TMPDIR set to `tmpdir`. Its
// standard output is a pipe of a single page (so that a picture never fits in it at once),
// read until `enough(outSoFar)` and then closed. A child still running after a minute is
// killed and the test fails, so that a host that hangs cannot hang the tests.
ChildRun runChild(const fs::path& folder, const std::vector<std::string>& options,
                  const std::string& script, const fs::path& tmpdir,
                  const std::function<bool(const std::string&)>& enough) {
    ChildRun r;
    const fs::path scriptPath = folder / "child-script.txt";
    const fs::path errPath = folder / "child-stderr.txt";
    filetest::writeText(scriptPath, script);
    const int in = ::open(scriptPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int out[2] = {-1, -1};
    if (in < 0 || err < 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot set up the child's files";
        return r;
    }
    ::fcntl(out[1], F_SETPIPE_SZ, 4096);
    std::vector<std::string> args{kHost};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).substr(0, 7) != "TMPDIR=") {
            entries.emplace_back(*e);
        }
    }
    entries.push_back("TMPDIR=" + tmpdir.string());
    std::vector<char*> env;
    for (std::string& e : entries) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        if (::dup2(in, STDIN_FILENO) >= 0 && ::dup2(out[1], STDOUT_FILENO) >= 0 &&
            ::dup2(err, STDERR_FILENO) >= 0) {
            ::execve(kHost.c_str(), argv.data(), env.data());
        }
        ::_exit(127);
    }
    ::close(in);
    ::close(err);
    ::close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto msLeft = [&] {
        return static_cast<int>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now())
                                       .count()));
    };
    while (!enough(r.out)) {
        pollfd readable{out[0], POLLIN, 0};
        if (::poll(&readable, 1, msLeft()) <= 0) {
            break;
        }
        char buf[4096];
        const ssize_t got = ::read(out[0], buf, sizeof buf);
        if (got <= 0) {
            break;
        }
        r.out.append(buf, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int raw = 0;
    while (::waitpid(pid, &raw, WNOHANG) == 0) {
        if (msLeft() == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            ADD_FAILURE() << "the host was still running after a minute";
            break;
        }
        ::usleep(10000);
    }
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    r.err = filetest::readText(errPath);
    return r;
}

// Names of the entries in a folder, sorted.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The PNG in `bytes` from its signature to the end of its IEND chunk; empty when there is none.
std::string pngIn(const std::string& bytes) {
    const std::size_t start = bytes.find(std::string(kPngSignature, 8));
    const std::size_t end = start == std::string::npos ? start : bytes.find("IEND", start);
    if (end == std::string::npos || end + 8 > bytes.size()) {
        return {};
    }
    return bytes.substr(start, end + 8 - start);  // the chunk type, then its CRC
}

// Width and height of a PNG held in memory, {0, 0} when it does not decode.
std::pair<int, int> pngSize(const std::string& png) {
    Surface s(IMG_Load_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1));
    return s ? std::make_pair(s->w, s->h) : std::make_pair(0, 0);
}

TEST_F(HeadlessHost, ScreenshotDrawsTheRunningSceneFromTheAssetFolder) {
    const fs::path shot = folder_ / "pack.png";
    const HostRun r = run("wait 0.5\nscreenshot " + shot.string() + "\n", "--size 640x480");
    EXPECT_EQ(r.status, 0) << r.err;
    // The first screen fills the view with its pictures.
    EXPECT_GT(litShare(shot, 640, 480), 0.9);

    // Without pictures the same frame is (nearly) black, and the game goes on.
    const fs::path empty = folder_ / "no-assets";
    fs::create_directories(empty);
    const fs::path bare = folder_ / "bare.png";
    const HostRun without = run("wait 0.5\nscreenshot " + bare.string() + "\nwait 0.5\ndump\n",
                                "--size 640x480 --assets '" + empty.string() + "'");
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_NE(without.err.find("picture"), std::string::npos) << without.err;
    const double share = litShare(bare, 640, 480);
    EXPECT_GE(share, 0.0);
    EXPECT_LT(share, 0.1);
    EXPECT_EQ(dumpTimes(without), std::vector<double>{1.0});
}

TEST_F(HeadlessHost, FailedScreenshotGoesOnAndEndsWithStatus1) {
    struct Case {
        const char* what;
        std::string file;
        std::string prefix;  // shell words before the program
    };
    const Case cases[] = {
        {"missing folder", (folder_ / "missing-folder" / "shot.png").string(), ""},
        {"full device", "/dev/full", ""},
        // A disk that fills up in the middle of the file: a limit of a few kilobytes on the
        // files the program writes (the limit's signal ignored, so that writes fail instead).
        {"file size limit", (folder_ / "cut.png").string(), "trap '' XFSZ; ulimit -f 8;"},
    };
    for (const Case& c : cases) {
        const HostRun r =
            run("wait 0.5\nscreenshot " + c.file + "\nwait 0.1\ndump\n", "", false, c.prefix);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("screenshot \"" + c.file + "\" not written"), std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_EQ(dumpTimes(r).size(), 1u) << c.what << ": the script goes on";
        if (c.file.rfind("/dev/", 0) != 0) {
            EXPECT_FALSE(fs::exists(c.file)) << c.what << ": a cut-off picture was left";
        }
    }
}

// Through a link the picture replaces the file the link names, whole or not at all: the link
// stays a link, and a failed write leaves the old picture and no temporary file.
TEST_F(HeadlessHost, ScreenshotThroughALinkReplacesItsTargetAndKeepsTheLink) {
    const fs::path pictures = folder_ / "pictures";
    const fs::path links = folder_ / "links";
    fs::create_directories(pictures);
    fs::create_directories(links);
    const fs::path target = pictures / "shot.png";
    const std::string oldPicture = "the old picture";
    struct Case {
        const char* what;
        bool targetExists;
        bool twoLinks;
        std::string prefix;  // shell words before the program
        int status;
    };
    const Case cases[] = {
        {"written", true, false, "", 0},
        {"written through two links", true, true, "", 0},
        {"written where a dangling link points", false, false, "", 0},
        // A disk that fills up part way (see FailedScreenshotGoesOnAndEndsWithStatus1).
        {"full disk", true, false, "trap '' XFSZ; ulimit -f 8;", 1},
        {"full disk, dangling link", false, false, "trap '' XFSZ; ulimit -f 8;", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        if (c.targetExists) {
            filetest::writeText(target, oldPicture);
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        }
        const fs::path link = links / "shot.png";
        const fs::path first = links / "first.png";
        fs::remove(link);
        fs::remove(first);
        fs::create_symlink("../pictures/shot.png", c.twoLinks ? first : link);
        if (c.twoLinks) {
            fs::create_symlink("first.png", link);
        }

        const HostRun r =
            run("wait 0.5\nscreenshot " + link.string() + "\n", "--size 320x240", false, c.prefix);
        EXPECT_EQ(r.status, c.status) << r.err;
        ASSERT_TRUE(fs::is_symlink(link)) << r.err;
        EXPECT_EQ(fs::read_symlink(link), c.twoLinks ? "first.png" : "../pictures/shot.png");
        if (c.status == 0) {
            EXPECT_GE(litShare(target, 320, 240), 0.0) << "the target holds the new picture";
            // A replaced picture keeps its permissions.
            if (c.targetExists) {
                EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                          fs::perms::owner_read | fs::perms::owner_write);
            }
        } else {
            EXPECT_NE(r.err.find("screenshot \"" + link.string() + "\" not written"),
                      std::string::npos)
                << r.err;
            if (c.targetExists) {
                EXPECT_EQ(filetest::readText(target), oldPicture);
            } else {
                EXPECT_FALSE(fs::exists(target));
            }
        }
        // Nothing else was left in either folder.
        const auto entries = [](const fs::path& dir) {
            return std::distance(fs::directory_iterator(dir), fs::directory_iterator{});
        };
        EXPECT_EQ(entries(pictures), fs::exists(target) ? 1 : 0);
        EXPECT_EQ(entries(links), c.twoLinks ? 2 : 1);
    }
}

TEST_F(HeadlessHost, CommandLineOptions) {
    struct Case {
        const char* options;
        int status;
    };
    const Case cases[] = {
        {"--help", 0},
        {"--bogus", 2},
        {"--size", 2},
        {"--size 12", 2},
        {"--size 0x600", 2},
        {"--size 800x600x2", 2},
        {"--size +800x600", 2},
        {"--size ' 800x600'", 2},
        {"--size 800x-600", 2},
        {"--size 99999999999x600", 2},
        {"--size 16385x600", 2},
        {"--size 1x1", 0},
        {"--script /nonexistent/script.txt", 2},
    };
    for (const Case& c : cases) {
        const HostRun r = run("quit\n", c.options, /*viaStdin=*/true);
        EXPECT_EQ(r.status, c.status) << c.options << ": " << r.err;
    }
    const HostRun help = run("", "--help", true);
    ASSERT_FALSE(help.out.empty());
    EXPECT_NE(help.out[0].find("--size WxH"), std::string::npos);
}

TEST_F(HeadlessHost, NoTemporaryFolderIsOneLineAndStatus1) {
    const fs::path plainFile = folder_ / "not-a-folder";
    std::ofstream(plainFile) << "x";
    for (const std::string& tmpdir : {std::string("/nonexistent"), plainFile.string()}) {
        const std::string prefix = "TMPDIR='" + tmpdir + "'";
        const HostRun r = run("quit\n", "", /*viaStdin=*/true, prefix);
        EXPECT_EQ(r.status, 1) << tmpdir << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << tmpdir << ": " << r.err;
        EXPECT_NE(r.err.find(tmpdir), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;

        // A settings file of its own needs no temporary folder.
        const HostRun given =
            run("wait 0.1\ndump\n", "--settings '" + (folder_ / "settings.txt").string() + "'",
                /*viaStdin=*/true, prefix);
        EXPECT_EQ(given.status, 0) << tmpdir << ": " << given.err;
        EXPECT_EQ(dumpTimes(given).size(), 1u) << tmpdir;
    }
}

// A settings path that is no file to read (an endless device, a FIFO with no writer, a folder)
// is one line, and the game plays on its defaults without touching it.
TEST_F(HeadlessHost, SettingsThatCannotBeReadAreOneLineAndPlayGoesOn) {
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path dir = folder_ / "dir";
    fs::create_directory(dir);
    for (const std::string& settings : {std::string("/dev/zero"), fifo.string(), dir.string()}) {
        const HostRun r = run("wait 0.1\ndump\nquit\n", "--settings '" + settings + "'",
                              /*viaStdin=*/false, "timeout 30");
        EXPECT_EQ(r.status, 0) << settings << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << settings << ": " << r.err;
        EXPECT_NE(r.err.find('"' + settings + "\" cannot be read"), std::string::npos) << r.err;
        EXPECT_EQ(dumpTimes(r).size(), 1u) << settings;
    }
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A host fed through a pipe, its trace going to a file, so that two can run side by side.
class PipedHost {
  public:
    PipedHost(const fs::path& settings, const fs::path& trace) : trace_(trace) {
        const std::string command = "'" + std::string(HO_BINARY_DIR) +
                                    "/hidden-objects-headless' --settings '" + settings.string() +
                                    "' > '" + trace.string() + "' 2>&1";
        pipe_ = popen(command.c_str(), "w");
    }
    ~PipedHost() { finish(); }
    PipedHost(const PipedHost&) = delete;
    PipedHost& operator=(const PipedHost&) = delete;

    bool started() const { return pipe_ != nullptr; }
    void send(const std::string& script) {
        std::fputs(script.c_str(), pipe_);
        std::fflush(pipe_);
    }
    // Whether `text` shows in the trace within half a minute.
    bool traced(const std::string& text) const {
        for (int i = 0; i < 3000; ++i) {
            if (filetest::readText(trace_).find(text) != std::string::npos) {
                return true;
            }
            ::usleep(10000);
        }
        return false;
    }
    // Ends its script and waits for it; the exit status.
    int finish() {
        if (pipe_ == nullptr) {
            return -1;
        }
        const int raw = pclose(pipe_);
        pipe_ = nullptr;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

  private:
    fs::path trace_;
    FILE* pipe_ = nullptr;
};

// Two games on one settings file do not merge: each keeps what it read at its start and saves
// its own stock, so the last save wins. Hints one game spent can come back, never go.
TEST_F(HeadlessHost, TwoGamesOnOneSettingsFileTheLastSaveWins) {
    const fs::path settings = folder_ / "settings.txt";
    ASSERT_EQ(run("quit\n", "--settings '" + settings.string() + "'").status, 0);
    const std::string intoLevel = "wait 11.5\ntap 506 256\nwait 1\ntap 772 447\nwait 1.5\n";
    const std::string hint = "tap 949 61\nwait 0.7\n";

    PipedHost first(settings, folder_ / "first.txt");
    PipedHost second(settings, folder_ / "second.txt");
    ASSERT_TRUE(first.started() && second.started());
    ASSERT_TRUE(first.traced("log HINTS===10"));
    ASSERT_TRUE(second.traced("log HINTS===10"));
    first.send(intoLevel + hint + hint + hint + "quit\n");
    EXPECT_EQ(first.finish(), 0);
    EXPECT_NE(filetest::readText(folder_ / "first.txt").find("settings HINTS=7"),
              std::string::npos);
    second.send(intoLevel + hint + "quit\n");
    EXPECT_EQ(second.finish(), 0);

    const HostRun next = run("quit\n", "--settings '" + settings.string() + "'");
    EXPECT_NE(std::find(next.out.begin(), next.out.end(), "0.000 log HINTS===9"), next.out.end())
        << next.err;
}

// The whole road of level 3 played by a script at the design size, so screen points are design
// points: the trace shows each step at its time.
TEST_F(HeadlessHost, WholeRoadOfLevelThreeShowsInTheTrace) {
    std::ostringstream script;
    script << "wait 11.5\ntap 506 256\nwait 1\ntap 772 447\nwait 1.5\n";  // Play, level 3
    for (const game::DesignPoint& p : game::levelData(3).sceneObjectPoints) {
        script << "tap " << p.x << ' ' << p.y << "\nwait 0.5\n";
    }
    script << "wait 4\n";
    const game::PuzzleItemRow& item = *game::puzzleItem(3);
    for (int k = 1; k <= item.partCount; ++k) {
        const game::PuzzlePartRow& part = item.part(k);
        script << "down " << part.start.x << ' ' << part.start.y << "\nmove " << part.marker.x
               << ' ' << part.marker.y << "\nup " << part.marker.x << ' ' << part.marker.y
               << "\nwait 0.2\n";
    }
    script << "tap 950 45\nwait 2.5\ndump\ntap 705 187\nwait 1.5\nquit\n";
    const HostRun r = run(script.str());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Key lines in the order they must come, with the times they must keep.
    std::vector<std::pair<double, std::string>> key;
    for (const std::string& line : r.out) {
        const std::string text = textOf(line);
        if (text.rfind("scene ", 0) == 0 || text.rfind("effect ", 0) == 0 ||
            text.rfind("log levelcomplete", 0) == 0) {
            key.emplace_back(stampOf(line), text);
        }
    }
    auto at = [&](const std::string& text, std::size_t from = 0) {
        for (std::size_t i = from; i < key.size(); ++i) {
            if (key[i].second == text) {
                return i;
            }
        }
        ADD_FAILURE() << "no \"" << text << "\" after line " << from;
        return key.size();
    };
    const std::size_t level = at("scene Level_3");
    std::size_t find = level;
    for (int n = 0; n < 10; ++n) {
        find = at("effect Correct_tap1.wav", find + 1);
    }
    ASSERT_LT(find, key.size());
    const std::size_t puzzle = at("scene All_Puzzle_View", find);
    ASSERT_LT(puzzle, key.size());
    EXPECT_NEAR(key[puzzle].first - key[find].first, 2.5, 0.02) << "2.5 s after the tenth find";
    std::size_t placed = puzzle;
    for (int k = 1; k <= item.partCount; ++k) {
        placed = at("effect button-16.mp3", placed + 1);
        placed = at("log levelcompleteflag =======" + std::to_string(k), placed + 1);
    }
    const std::size_t complete = at("effect Right_object_found_3.mp3", placed);
    ASSERT_LT(complete, key.size());
    // The Next tap re-judges part 6 where it lies, then the panel follows a second later.
    const std::size_t next = at("log levelcompleteflag =======6", complete);
    const std::size_t panel = at("effect Level_Finish.wav", next);
    ASSERT_LT(panel, key.size());
    EXPECT_NEAR(key[panel].first - key[next].first, 1.0, 0.04);
    EXPECT_EQ(key[panel + 1].second, "log levelcomplete");
    EXPECT_EQ(key[panel + 2].second, "effect button-3 (1).mp3");
    const std::size_t click = at("effect button-09.mp3", panel);
    const std::size_t back = at("scene LevelScreen", click);
    ASSERT_LT(back, key.size());
    EXPECT_EQ(back, key.size() - 1) << "nothing after the level select";

    // The dump under the panel: the finished pen shown, its parts hidden, the score and stars.
    const auto dumped = [&](const std::string& piece) {
        return std::count_if(r.out.begin(), r.out.end(), [&](const std::string& line) {
            return line.find(piece) != std::string::npos;
        });
    };
    EXPECT_EQ(dumped("Sprite file=\"Pen.png\" pos=(512,384) scale=(1,1) rot=0 z=0 opacity=255 "
                     "visible=1"),
              1);
    EXPECT_EQ(dumped("file=\"penOutluine.png\" pos=(512,384) scale=(1,1) rot=0 z=0 "
                     "opacity=255 visible=0"),
              1);
    EXPECT_EQ(dumped("Label text=\"100\" pos=(511,376)"), 1);
    EXPECT_EQ(dumped("Sprite file=\"levelclearStar.png\" pos=(719,298) scale=(1,1)"), 1);
}

// --- outputs that never stall the host -------------------------------------------------------

// A FIFO is written as it is, opened without blocking: with nobody reading it the screenshot
// fails at once with one line and the script goes on; with a reader it gets the whole picture.
TEST_F(HeadlessHost, ScreenshotIntoAFifoFailsAtOnceWithoutAReaderAndIsWholeWithOne) {
    const fs::path fifo = folder_ / "shot.fifo";
    ASSERT_TRUE(filetest::makeFifo(fifo));
    const std::string script = "wait 0.5\nscreenshot " + fifo.string() + "\nwait 0.1\ndump\n";
    const HostRun alone = run(script, "", false, "timeout -s KILL 30");
    EXPECT_EQ(alone.status, 1) << alone.err;
    EXPECT_EQ(alone.err, "warning: screenshot \"" + fifo.string() +
                             "\" not written: no process reads the FIFO\n");
    EXPECT_EQ(dumpTimes(alone).size(), 1u) << "the script goes on";

    // A reader that holds a writer too, so that it sees no end before the host writes.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(holder, 0);
    std::atomic<bool> hostDone{false};
    std::string got;
    std::thread reading([&] {
        while (pngIn(got).empty()) {
            pollfd readable{reader, POLLIN, 0};
            if (::poll(&readable, 1, 100) == 0) {
                if (hostDone) {
                    break;
                }
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(reader, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
            }
        }
    });
    const HostRun read = run(script, "--size 320x240", false, "timeout -s KILL 30");
    hostDone = true;
    reading.join();
    ::close(holder);
    ::close(reader);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(got.rfind(kPngSignature, 0), 0u);
    EXPECT_EQ(pngSize(pngIn(got)), std::make_pair(320, 240));
    EXPECT_EQ(pngIn(got).size(), got.size()) << "one picture, nothing else";
}

// A terminal nobody reads takes a few kilobytes, then nothing: the host waits two seconds for
// it, not for ever, and the script goes on.
TEST_F(HeadlessHost, ScreenshotIntoADeviceThatTakesNothingIsOneLine) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const HostRun r = run("wait 0.5\nscreenshot " + terminal + "\nwait 0.1\ndump\n", "", false,
                          "timeout -s KILL 30");
    ::close(master);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "warning: screenshot \"" + terminal +
                         "\" not written: the device took no bytes for 2 s\n");
    EXPECT_EQ(dumpTimes(r).size(), 1u) << "the script goes on";
}

// `screenshot /dev/stdout | ...`: the picture goes whole into the pipe between the trace's
// lines, however small the pipe.
TEST_F(HeadlessHost, ScreenshotIntoStandardOutputGoesWholeIntoItsPipe) {
    const fs::path tmp = folder_ / "tmp";
    fs::create_directory(tmp);
    const ChildRun r = runChild(folder_, {"--size", "320x240"},
                                "wait 0.5\nscreenshot /dev/stdout\nwait 0.1\ndump\n", tmp,
                                [](const std::string&) { return false; });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string png = pngIn(r.out);
    EXPECT_EQ(pngSize(png), std::make_pair(320, 240));
    const std::size_t at = r.out.find(png);
    EXPECT_TRUE(at > 0 && r.out[at - 1] == '\n') << "the picture starts after a whole line";
    EXPECT_NE(r.out.find(" dump\n", at + png.size()), std::string::npos) << "the trace goes on";
}

// `screenshot /dev/stdout > trace.bin`: the picture goes into the file standard output is, where
// the trace has got to, and the trace goes on after it; the file is never replaced, which would
// lose the lines before the picture and send those after it to a removed file. So for standard
// error, and for any path that is that very file.
TEST_F(HeadlessHost, ScreenshotIntoStandardOutputThatIsAFileGoesInPlaceBetweenTheLines) {
    const auto scriptFor = [](const std::string& shot) {
        return "wait 0.5\ndump\nscreenshot " + shot + "\nwait 0.1\ndump\n";
    };
    // The trace of the same run with the picture thrown away: its lines before the screenshot
    // (stamped 0.5) and after it.
    const HostRun reference = run(scriptFor("/dev/null"), "--size 320x240");
    ASSERT_EQ(reference.status, 0) << reference.err;
    std::string before;
    std::string after;
    for (const std::string& line : reference.out) {
        (stampOf(line) < 0.55 ? before : after) += line + "\n";
    }
    ASSERT_NE(before.find("0.500 dump\n"), std::string::npos);
    ASSERT_NE(after.find("0.600 dump\n"), std::string::npos);

    const fs::path traceFile = folder_ / "trace.bin";
    const std::string quoted = "'" + traceFile.string() + "'";
    const std::vector<std::string> entries{"script.txt", "stderr.txt", "trace.bin"};
    struct Case {
        const char* what;
        std::string redirect;  // how the shell sends standard output into the file
        std::string shot;
        std::string old;  // what the file holds before the run
    };
    const Case cases[] = {
        {"/dev/stdout", "exec > " + quoted + ";", "/dev/stdout", "an old picture"},
        {"appended to", "exec >> " + quoted + ";", "/dev/stdout", "an earlier run\n"},
        {"its own path", "exec > " + quoted + ";", traceFile.string(), ""},
        {"/proc/self/fd/1", "exec > " + quoted + ";", "/proc/self/fd/1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filetest::writeText(traceFile, c.old);
        const HostRun r = run(scriptFor(c.shot), "--size 320x240", false, c.redirect);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string out = filetest::readText(traceFile);
        const std::string png = pngIn(out);
        ASSERT_EQ(pngSize(png), std::make_pair(320, 240)) << out.substr(0, 200);
        const std::size_t at = out.find(png);
        const std::string kept = c.redirect.find(">>") != std::string::npos ? c.old : "";
        EXPECT_EQ(out.substr(0, at), kept + before) << "the trace before the picture";
        EXPECT_EQ(out.substr(at + png.size()), after) << "the trace after the picture";
        EXPECT_EQ(entriesOf(folder_), entries) << "a temporary was left";
    }

    // Standard error, a file here, takes the picture and nothing else; the trace is untouched.
    const HostRun intoErrors = run(scriptFor("/dev/stderr"), "--size 320x240");
    EXPECT_EQ(intoErrors.status, 0);
    EXPECT_EQ(pngSize(intoErrors.err), std::make_pair(320, 240));
    EXPECT_EQ(pngIn(intoErrors.err).size(), intoErrors.err.size()) << "one picture, nothing else";
    EXPECT_EQ(intoErrors.out, reference.out);

    // A file that takes no more part way through the picture: one line and status 1, as for a
    // pipe, with the trace so far kept and nothing after the broken picture.
    const HostRun cut = run(scriptFor("/dev/stdout"), "--size 320x240", false,
                            "trap '' XFSZ; ulimit -f 8; exec > " + quoted + ";");
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_EQ(cut.err, "warning: screenshot \"/dev/stdout\" not written: File too large\n");
    const std::string out = filetest::readText(traceFile);
    const std::size_t at = out.find(kPngSignature);
    ASSERT_NE(at, std::string::npos) << out.substr(0, 200);
    EXPECT_EQ(out.substr(0, at), before);
    EXPECT_EQ(out.find("\n0.600 ", at), std::string::npos) << "the trace went on";
    EXPECT_EQ(entriesOf(folder_), entries) << "a temporary was left";
}

// A reader that goes away (`| head -c 100`) ends the run with one line and status 1, never a
// silent kill by SIGPIPE, and the temporary settings folder is removed.
TEST_F(HeadlessHost, AClosedStandardOutputEndsTheRunWithOneLineAndStatus1) {
    std::string dumps;
    for (int i = 0; i < 300; ++i) {
        dumps += "dump\n";
    }
    struct Case {
        const char* what;
        std::string script;
        std::function<bool(const std::string&)> enough;  // when the reader goes away
        std::string line;                                // all that standard error says
    };
    const Case cases[] = {
        {"trace", "wait 11\n" + dumps, [](const std::string& out) { return out.size() >= 100; },
         "hidden-objects-headless: cannot write the trace to standard output (Broken pipe); the "
         "run stops here\n"},
        // The reader leaves at the start of the picture, while the host is still writing it.
        {"screenshot", "wait 0.5\nscreenshot /dev/stdout\nwait 0.5\n" + dumps,
         [](const std::string& out) { return out.find(kPngSignature) != std::string::npos; },
         "warning: screenshot \"/dev/stdout\" not written: its reader went away (Broken pipe)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path tmp = folder_ / (std::string("tmp-") + c.what);
        fs::create_directory(tmp);
        const ChildRun r = runChild(folder_, {}, c.script, tmp, c.enough);
        EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, c.line);
        EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary settings folder is left behind";
    }
}

// An endless line (`--script /dev/zero`, or /dev/zero as standard input) is a bad line at its
// first 4 KiB: one line, status 2, at once and in little memory.
TEST_F(HeadlessHost, AnEndlessScriptLineIsABadLine) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves more address space than any limit; it limits what is used instead.
    const std::string limits = "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=2048\"";
#else
    const std::string limits = "ulimit -v 4000000;";
#endif
    const std::string prefix = limits + " timeout -s KILL 60";
    struct Case {
        const char* what;
        std::string options;
        std::string input;
    };
    const Case cases[] = {
        {"--script /dev/zero", "--script /dev/zero", ""},
        {"standard input", "", "/dev/zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun r = run("", c.options, true, prefix, c.input);
        EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
        EXPECT_EQ(lineCount(r.err), 1u) << r.err.substr(0, 300);
        EXPECT_EQ(r.err.rfind("script line 1: too long: \\x00\\x00", 0), 0u)
            << r.err.substr(0, 300);
        EXPECT_NE(r.err.find("... (more than 4096 bytes)\n"), std::string::npos);
    }
}

// A line of the longest length is a line; one byte more is a bad line, quoted in part.
TEST_F(HeadlessHost, ScriptLinesUpToTheLongestRun) {
    const std::string longest = "dump" + std::string(4096 - 4, ' ');
    const HostRun good = run("wait 0.1\n" + longest + "\n" + longest + "\n");
    EXPECT_EQ(good.status, 0) << good.err.substr(0, 300);
    EXPECT_EQ(dumpTimes(good).size(), 2u);
    const HostRun bad = run("wait 0.1\n" + longest + "\n" + longest + " \ndump\n");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "script line 3: too long: dump" + std::string(200 - 4, ' ') +
                           "... (more than 4096 bytes)\n");
    EXPECT_EQ(dumpTimes(bad).size(), 1u) << "nothing after the long line runs";
}

// A screenshot's name may be as long as its folder allows: the temporary beside it is short.
TEST_F(HeadlessHost, ScreenshotWithTheLongestNameIsWritten) {
    const std::string name = std::string(255 - 4, 'n') + ".png";
    const fs::path shots = folder_ / "shots";
    fs::create_directory(shots);
    const HostRun r = run("wait 0.5\nscreenshot " + (shots / name).string() + "\n", "--size 64x48");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(litShare(shots / name, 64, 48), 0.0);
    EXPECT_EQ(entriesOf(shots), std::vector<std::string>{name});
}

// The temporary a run killed mid-picture leaves is removed when the next picture goes into its
// folder; nothing that is not certainly such a temporary is touched.
TEST_F(HeadlessHost, LeftoverScreenshotTemporariesAreRemovedAndNothingElse) {
    const fs::path shots = folder_ / "shots";
    const fs::path other = folder_ / "other";
    const fs::path tmp = folder_ / "tmp";
    for (const fs::path& f : {shots, other, tmp}) {
        fs::create_directory(f);
    }
    // Killed by the file size limit (its signal not ignored) part way through the picture.
    const HostRun killed = run("wait 0.5\nscreenshot " + (shots / "a.png").string() + "\n", "",
                               false, "ulimit -c 0; ulimit -f 8; TMPDIR='" + tmp.string() + "'");
    EXPECT_NE(killed.status, 0) << killed.err;
    const std::vector<std::string> left = entriesOf(shots);
    ASSERT_EQ(left.size(), 1u) << "the killed run left its temporary";
    EXPECT_EQ(left[0].rfind(".ho", 0), 0u) << left[0];
    EXPECT_GT(fs::file_size(shots / left[0]), 0u);

    const pid_t dead = ::fork();
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const auto named = [](pid_t pid, const char* attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".ho%06x%s.tmp", static_cast<unsigned>(pid), attempt);
        return std::string(name);
    };
    const std::string pngStart = std::string(kPngSignature, 8) + "\0\0\0\rIHDR";
    const std::vector<std::pair<std::string, std::string>> removed = {
        {named(dead, "00"), pngStart},
        {named(dead, "1f"), ""},  // killed before its first byte
        {named(dead, "02"), std::string(kPngSignature, 5)},
    };
    filetest::writeText(folder_ / "victim.png", pngStart);
    const std::vector<std::pair<std::string, std::string>> kept = {
        {named(dead, "03"), "not a picture"},
        {named(dead, "04"), std::string(kPngSignature, 7) + "x"},
        {named(::getpid(), "00"), pngStart},  // its writer still runs
        {".ho" + std::string(7, '0') + ".tmp", pngStart},
        {named(dead, "0A"), pngStart},
        {named(dead, "000"), pngStart},
        {".ho0000000g.tmp", pngStart},
        {".ho00000000.png", pngStart},
        {"a.png.tmp-" + std::to_string(dead) + "-1", pngStart},
    };
    for (const auto& [name, bytes] : removed) {
        filetest::writeText(shots / name, bytes);
    }
    std::vector<std::string> keptNames = {"b.png", named(dead, "05"), named(dead, "06")};
    for (const auto& [name, bytes] : kept) {
        filetest::writeText(shots / name, bytes);
        keptNames.push_back(name);
    }
    // Another user's (root can make one).
    if (::geteuid() == 0) {
        filetest::writeText(shots / named(dead, "07"), pngStart);
        EXPECT_EQ(::chown((shots / named(dead, "07")).c_str(), 65534, 65534), 0);
        keptNames.push_back(named(dead, "07"));
    }
    fs::create_directory(shots / named(dead, "05"));
    fs::create_symlink(folder_ / "victim.png", shots / named(dead, "06"));
    filetest::writeText(other / named(dead, "00"), pngStart);  // no picture goes there
    std::sort(keptNames.begin(), keptNames.end());

    const HostRun next = run("wait 0.5\nscreenshot " + (shots / "b.png").string() +
                             "\nscreenshot " + (shots / "b.png").string() + "\n");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(entriesOf(shots), keptNames);
    EXPECT_EQ(entriesOf(other), std::vector<std::string>{named(dead, "00")});
    EXPECT_EQ(filetest::readText(folder_ / "victim.png"), pngStart);
}

// Whatever a host quotes (a script line or word, a path, an option) shows its control bytes
// escaped, so a name cannot drive the terminal; a long path is cut as a long line is.
TEST_F(HeadlessHost, QuotedLinesAndPathsShowControlBytesEscaped) {
    const std::string missing = (folder_ / "missing\x1b[2J").string();
    const std::string longPath = (folder_ / "missing" / std::string(3000, 'p')).string() + ".png";
    const HostRun r = run("wait 0.5\nscreenshot " + missing + "/a.png\nscreenshot " + longPath +
                          "\nfly\x1b]0;owned\x07 1\n");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("missing\\x1b[2J/a.png\" not written"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" bytes)\" not written"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("script line 4: unknown command \"fly\\x1b]0;owned\\x07\""),
              std::string::npos)
        << r.err;
    const HostRun script = run("", "--script '" + missing + "'", true);
    EXPECT_NE(script.err.find("missing\\x1b[2J\": "), std::string::npos) << script.err;
    const HostRun option = run("", "--\x1b[2Jsize 1x1", true);
    EXPECT_NE(option.err.find("unknown option \"--\\x1b[2Jsize\""), std::string::npos)
        << option.err;
    for (const HostRun* each : {&r, &script, &option}) {
        EXPECT_EQ(std::count_if(each->err.begin(), each->err.end(),
                                [](char c) {
                                    return (static_cast<unsigned char>(c) < 0x20 && c != '\n') ||
                                           c == 0x7f;
                                }),
                  0)
            << each->err;
    }
    EXPECT_EQ(lineCount(r.err), 3u) << r.err;
    EXPECT_EQ(lineCount(script.err), 1u) << script.err;
    EXPECT_LT(r.err.size(), 1000u);
}

}  // namespace
