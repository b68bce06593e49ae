// Settings store under kills: a child process writes the settings in a loop and is killed at
// seeded random instants and before each file operation of a read and a write. After every kill
// the file holds one whole set of values, the last one written or the one being written, and the
// next open leaves no temporary behind.
//
// HO_SETTINGS_CRASH_KILLS sets the number of random kills (default 120), HO_SETTINGS_CRASH_SEED
// the seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;
using Step = SettingsStore::FileStep;

constexpr char kApp[] = "crash-test";
// Operations before the first write (opening and reading the file) and in each write.
constexpr int kReadSteps = 2;
constexpr int kWriteSteps = 7;

volatile int gTick = 0;

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// The child: every round sets all keys from one round number, so a file mixing rounds shows.
// One byte on `progress` after each completed flush.
[[noreturn]] void writeForever(const std::string& path, int progress, int killAtStep) {
    SettingsStore store;
    int steps = 0;
    if (killAtStep >= 0) {
        store.beforeStep = [&](Step) {
            if (steps++ == killAtStep) {
                ::kill(::getpid(), SIGKILL);
            }
            return 0;
        };
    }
    store.open(path, kApp);
    int round = store.getInt("round", 0);
    for (;;) {
        ++round;
        store.setInt("round", round);
        store.setInt("minus", -round);
        store.setBool("odd", round % 2 != 0);
        if (!store.flush()) {
            ::_exit(3);
        }
        if (::write(progress, "x", 1) != 1) {
            ::_exit(4);
        }
    }
}

class SettingsCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::setLogSink(&log);
        path = folder / "settings.txt";
    }
    void TearDown() override { engine::setLogSink(nullptr); }

    // Runs one child until it is killed (after `killer`, which returns the flushes it read, or
    // by itself at `killAtStep`), then checks the file against the round it held before and the
    // flushes the child reported.
    void runAndKill(int killAtStep, const std::function<int(int progress)>& killer) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            writeForever(path.string(), pipeFds[1], killAtStep);
        }
        ::close(pipeFds[1]);
        int flushes = 0;
        if (killer) {
            flushes = killer(pipeFds[0]);
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        char buffer[256];
        for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            flushes += static_cast<int>(got);
        }
        ::close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped by itself, status " << status;

        const int before = round;
        for (const auto& name : folder.entries()) {
            if (name.find(".tmp-") != std::string::npos) {
                ++tempsLeft;
            }
        }
        if (fs::exists(path)) {
            const engine::ParsedSettings parsed =
                engine::parseSettingsText(filetest::readText(path), kApp);
            ASSERT_TRUE(parsed.ok) << parsed.error;
            ASSERT_EQ(parsed.values.size(), 3u);
            round = std::get<int>(parsed.values.at("round"));
            EXPECT_EQ(std::get<int>(parsed.values.at("minus")), -round);
            EXPECT_EQ(std::get<bool>(parsed.values.at("odd")), round % 2 != 0);
        }
        // The old values, or the new ones of the write the kill interrupted.
        EXPECT_TRUE(round == before + flushes || round == before + flushes + 1)
            << "round " << round << ", before " << before << ", flushes " << flushes;

        SettingsStore next;
        next.open(path.string(), kApp);
        EXPECT_EQ(next.getInt("round", 0), round);
        next.close();
        const std::vector<std::string> expected = fs::exists(path)
                                                      ? std::vector<std::string>{"settings.txt"}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(folder.entries(), expected) << "nothing but the file after the next open";
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }

    filetest::TempFolder folder;
    fs::path path;
    coretest::CapturingLog log;
    int round = 0;
    int tempsLeft = 0;  // kills that left a temporary behind
};

TEST_F(SettingsCrashTest, KilledBeforeEachFileOperationTheFileIsOldOrNew) {
    // Each step of opening, of a first write and of two later ones.
    for (int step = 0; step < kReadSteps + 3 * kWriteSteps; ++step) {
        SCOPED_TRACE("killed before operation " + std::to_string(step));
        runAndKill(step, nullptr);
        if (HasFatalFailure() || HasNonfatalFailure()) {
            return;
        }
    }
    EXPECT_GT(round, 0);
    // Killed after the temporary was made and up to the rename: five times in each write.
    EXPECT_EQ(tempsLeft, 3 * 5);
}

TEST_F(SettingsCrashTest, KilledAtRandomInstantsTheFileIsOldOrNew) {
    const std::uint64_t seed = envNumber("HO_SETTINGS_CRASH_SEED", 20261227);
    const std::uint64_t kills = envNumber("HO_SETTINGS_CRASH_KILLS", 120);
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (std::uint64_t i = 0; i < kills; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        // Wait for a few completed flushes, then a random stretch of busy work into the next.
        const int waitFlushes = static_cast<int>(random() % 3);
        const std::uint64_t spins = random() % 400000;
        runAndKill(-1, [&](int progress) {
            char byte = 0;
            int seen = 0;
            while (seen < waitFlushes && ::read(progress, &byte, 1) == 1) {
                ++seen;
            }
            for (std::uint64_t n = 0; n < spins; ++n) {
                static_cast<void>(gTick);  // busy work the compiler keeps
            }
            return seen;
        });
        if (HasFatalFailure() || HasNonfatalFailure()) {
            return;
        }
    }
    EXPECT_GT(round, 0);
    std::printf("%d of %llu kills left a temporary behind\n", tempsLeft,
                static_cast<unsigned long long>(kills));
}

}  // namespace
