// Starting a program from a test without a shell. A child that cannot be started says why: the
// step that failed and its error come back through a pipe closed by a successful exec, so that a
// test reports "Permission denied" instead of a bare exit status.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// What the child does before the exec; a descriptor of -1 is left as the test's.
struct ChildSetup {
    int input = -1;             // becomes standard input
    int output = -1;            // becomes standard output
    int error = -1;             // becomes standard error
    std::string folder;         // its working folder (empty: the test's)
    std::optional<uid_t> user;  // run as this user and group (a root test only)
};

struct StartedChild {
    pid_t pid = -1;     // > 0 once the program runs
    std::string error;  // otherwise why: "cannot start PROGRAM: STEP: REASON"
};

// Forks and execs `program` with `args` (the first one is its name) and the environment `env`.
inline StartedChild startChild(const std::string& program, std::vector<std::string> args,
                               std::vector<std::string> env, const ChildSetup& setup) {
    StartedChild out;
    const std::string prefix = "cannot start " + program + ": ";
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        out.error = prefix + "no pipe: " + std::strerror(errno);
        return out;
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const char* folder = setup.folder.empty() ? nullptr : setup.folder.c_str();
    // The steps, named for the report; the child sends the index of the one that failed.
    static const char* const kSteps[] = {
        "standard input", "standard output", "standard error", "working folder", "user", "exec"};
    const pid_t pid = ::fork();
    if (pid < 0) {
        out.error = prefix + "fork: " + std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return out;
    }
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        int step = 0;
        const auto onto = [](int from, int to) { return from < 0 || ::dup2(from, to) >= 0; };
        if (onto(setup.input, STDIN_FILENO) && (++step, onto(setup.output, STDOUT_FILENO)) &&
            (++step, onto(setup.error, STDERR_FILENO)) &&
            (++step, folder == nullptr || ::chdir(folder) == 0) &&
            (++step, !setup.user || (::setgroups(0, nullptr) == 0 && ::setgid(*setup.user) == 0 &&
                                     ::setuid(*setup.user) == 0))) {
            ++step;
            ::execve(program.c_str(), argv.data(), envp.data());
        }
        const int failure[2] = {step, errno};
        [[maybe_unused]] const ssize_t sent = ::write(report[1], failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int failure[2] = {0, 0};
    ssize_t n;
    while ((n = ::read(report[0], failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == 0) {
        out.pid = pid;  // the exec closed the pipe
        return out;
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof failure) || failure[0] < 0 || failure[0] > 5) {
        out.error = prefix + "the child ended before its exec";
    } else {
        out.error = prefix + kSteps[failure[0]] + ": " + std::strerror(failure[1]);
        if (setup.user) {
            out.error += " (as user " + std::to_string(*setup.user) + ")";
        }
    }
    return out;
}

}  // namespace test_support
