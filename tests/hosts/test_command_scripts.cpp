// The job count that scripts/test and scripts/play take, read by their shared shell function.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Parsed {
    int status = -1;
    std::string out;  // "JOBS|ARG|ARG|" and the messages
};

// Runs ho_parse_jobs on `arguments` (shell words) and prints what it set.
Parsed parseJobs(const std::string& arguments) {
    const std::string command = "bash -c 'source \"" + std::string(HO_SOURCE_DIR) +
                                "/scripts/jobs.sh\"; ho_parse_jobs \"$@\" || exit $?; "
                                "printf \"%s|\" \"$HO_JOBS\" \"${HO_ARGS[@]}\"' play " +
                                arguments + " 2>&1";
    Parsed p;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return p;
    }
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) {
        p.out.append(buf, n);
    }
    const int raw = pclose(pipe);
    p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return p;
}

TEST(CommandScripts, JobCountIsTakenFromAnyPlaceAndTheRestGoesOn) {
    // The default is what nproc says (the cores this process may use).
    std::string cores;
    if (FILE* nproc = popen("nproc", "r")) {
        char buf[32] = {};
        if (std::fgets(buf, sizeof buf, nproc) != nullptr) {
            cores = std::string(buf, std::strcspn(buf, "\n"));
        }
        pclose(nproc);
    }
    ASSERT_FALSE(cores.empty());
    struct Case {
        const char* arguments;
        int status;
        std::string out;  // whole output, or a part of the message when status is not 0
    };
    const Case cases[] = {
        {"", 0, cores + "|"},
        {"-j 3", 0, "3|"},
        {"-j3", 0, "3|"},
        {"--size 800x600 -j 2 --fullscreen", 0, "2|--size|800x600|--fullscreen|"},
        {"-j 1 -j 9999", 0, "9999|"},
        {"--jobs 2", 0, cores + "|--jobs|2|"},  // only -j is the script's
        {"-j", 2, "-j needs a number of jobs"},
        {"-j 0", 2, "not \"0\""},
        {"-j -1", 2, "not \"-1\""},
        {"-j 2x", 2, "not \"2x\""},
        {"-j 10000", 2, "from 1 to 9999"},
        {"-jmany", 2, "not \"many\""},
    };
    for (const Case& c : cases) {
        const Parsed p = parseJobs(c.arguments);
        EXPECT_EQ(p.status, c.status) << c.arguments << ": " << p.out;
        if (c.status == 0) {
            EXPECT_EQ(p.out, c.out) << c.arguments;
        } else {
            EXPECT_NE(p.out.find(c.out), std::string::npos) << c.arguments << ": " << p.out;
            EXPECT_EQ(p.out.find('|'), std::string::npos) << c.arguments << ": " << p.out;
        }
    }
}

}  // namespace
