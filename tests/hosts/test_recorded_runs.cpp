// Recorded runs: each script under tests/recorded runs in the headless host at the size its name
// ends in, and its whole trace must match the recorded one line by line. A deliberate change of
// behaviour re-records them with scripts/record-traces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/temp_files.h"

// POSIX leaves this declaration to the program; runHost passes it on so the host runs with the
// test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kRecorded = fs::path(HO_SOURCE_DIR) / "tests" / "recorded";
const std::string kHost = std::string(HO_BINARY_DIR) + "/hidden-objects-headless";

// One script with what is needed to replay and judge it. An empty size means the name had no size
// at its end, which both tests report as a failure.
struct Recording {
    std::string name;  // the script's stem, "level1-1024x768"
    std::string size;  // "1024x768"
    fs::path script;
    fs::path trace;
};

// Printed as its name in the test list and in failure messages.
void PrintTo(const Recording& r, std::ostream* os) {
    *os << r.name;
}

// Every script of the folder, sorted; the size is the name's last "-WxH".
std::vector<Recording> recordings() {
    std::vector<Recording> found;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception while the tests are being registered.
    for (const fs::directory_entry& entry : fs::directory_iterator(kRecorded, ec)) {
        if (entry.path().extension() != ".script") {
            continue;
        }
        Recording r;
        r.name = entry.path().stem().string();
        std::smatch m;
        // The $ ties the match to the end of the stem: "level1-1024x768" gives "1024x768", while
        // "level1-1024x768-b" gives nothing and leaves the size empty.
        static const std::regex kSize("-([0-9]+x[0-9]+)$");
        if (std::regex_search(r.name, m, kSize)) {
            r.size = m[1];
        }
        r.script = entry.path();
        r.trace = fs::path(entry.path()).replace_extension(".trace");
        found.push_back(r);
    }
    // Directory order is unspecified, so sorting keeps the test order the same from run to run.
    std::sort(found.begin(), found.end(),
              [](const Recording& a, const Recording& b) { return a.name < b.name; });
    return found;
}

// Newlines are dropped, so a text with and without a final newline gives the same lines; an empty
// text gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct HostRun {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs the host without a shell: standard output through a pipe, standard error into a file.
HostRun runHost(const std::vector<std::string>& options, const fs::path& errFile) {
    HostRun run;
    int fds[2];
    // Close-on-exec keeps both original ends out of the host; the copy made by adddup2 does not
    // carry the flag and stays open as its standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    std::vector<std::string> args{kHost};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // With standard error in a file there is just one pipe to drain, so the host cannot stall on a
    // second, full one.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, which is why the message below uses the result
    // and not errno.
    const int spawned = posix_spawn(&pid, kHost.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "cannot start " << kHost << ": " << std::strerror(spawned);
        return run;
    }
    char buf[65536];
    // Zero comes only when no write end is open any more, so the parent's own copy had to be
    // closed first or this loop would never end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        run.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int raw = 0;
    // Waiting comes after the draining: a host with more output than the pipe holds would block on
    // writing and never exit.
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = filetest::readText(errFile);
    return run;
}

class RecordedRun : public ::testing::TestWithParam<Recording> {};

// A plain TEST cannot share a suite with TEST_P, hence the plural suite name. It also runs when
// the folder is empty and there are no parameterized cases.
TEST(RecordedRuns, FolderHoldsScriptsEachWithItsTrace) {
    const std::vector<Recording> all = recordings();
    ASSERT_FALSE(all.empty()) << "no recorded scripts in " << kRecorded;
    for (const Recording& r : all) {
        EXPECT_FALSE(r.size.empty()) << r.script << ": the name ends in no -WxH size";
        EXPECT_TRUE(fs::is_regular_file(r.trace)) << r.script << " has no recorded trace";
    }
    // A trace whose script is gone would never be compared.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(kRecorded, ec)) {
        if (entry.path().extension() == ".trace") {
            EXPECT_TRUE(fs::is_regular_file(fs::path(entry.path()).replace_extension(".script")))
                << entry.path() << " has no script";
        }
    }
}

TEST_P(RecordedRun, TraceMatchesTheRecordingLineByLine) {
    const Recording& r = GetParam();
    ASSERT_FALSE(r.size.empty()) << r.script;
    ASSERT_TRUE(fs::is_regular_file(r.trace)) << r.trace << " is missing";
    filetest::TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const HostRun run =
        runHost({"--size", r.size, "--script", r.script.string()}, temp.path() / "stderr.txt");
    // These two checks do not stop the test, so after a bad exit the comparison still shows where
    // the trace went wrong.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "standard error was not empty";

    const std::vector<std::string> expected = linesOf(filetest::readText(r.trace));
    const std::vector<std::string> actual = linesOf(run.out);
    ASSERT_FALSE(expected.empty()) << r.trace << " is empty";
    // The shared part is compared first, so the earliest differing line is reported before any
    // difference in length.
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i) {
        ASSERT_EQ(actual[i], expected[i])
            << r.trace.filename().string() << " line " << i + 1
            << " differs\n  expected: " << expected[i] << "\n  actual:   " << actual[i]
            << "\n(a deliberate change re-records with scripts/record-traces)";
    }
    ASSERT_EQ(actual.size(), expected.size())
        << r.trace.filename().string() << ": line " << common + 1 << " is "
        << (actual.size() < expected.size()
                ? "expected: " + expected[common] + ", but the run ended"
                : "not expected, but the run printed: " + actual[common]);
}

// GoogleTest takes only letters, digits and underscores here, so "level1-1024x768" becomes
// "level1_1024x768". Names must stay unique afterwards: "a-b" and "a_b" would clash.
std::string caseName(const ::testing::TestParamInfo<Recording>& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// The folder is read when the test program starts, so a new script and trace pair becomes a case
// without a change here.
INSTANTIATE_TEST_SUITE_P(Recorded, RecordedRun, ::testing::ValuesIn(recordings()), caseName);
// An empty folder is reported by FolderHoldsScriptsEachWithItsTrace.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RecordedRun);

}  // namespace
