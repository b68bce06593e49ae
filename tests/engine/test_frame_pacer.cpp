// Frame pacing on a fake clock: the host's loop (steps, draw, wait until due) with frames of a
// given drawing time, checked step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/frame_pacer.h"

namespace {

using engine::FramePacer;

constexpr double k60 = 1.0 / 60.0;
constexpr double k30 = 1.0 / 30.0;

struct PacingCase {
    std::string name;
    double interval;
    // Drawing time of each frame, in intervals (steps and the wait for the next due step
    // aside).
    std::vector<double> drawSteps;
    std::map<std::size_t, double> awayBefore;  // seconds in the background before frame i
    std::vector<int> steps;                    // expected steps of each frame
};

struct Paced {
    std::vector<int> steps;
    std::vector<double> frameStarts;
    double end = 0.0;  // the clock after the last frame and its wait
};

// The desktop host's loop, its clock advanced by the drawing time and then by the wait the
// pacer asks for; a stay in the background restarts the pacer, as the host does.
Paced simulate(const PacingCase& c) {
    FramePacer pacer;
    Paced run;
    double now = 0.0;
    pacer.restart(now);
    for (std::size_t i = 0; i < c.drawSteps.size(); ++i) {
        if (const auto away = c.awayBefore.find(i); away != c.awayBefore.end()) {
            now += away->second;
            pacer.restart(now);
        }
        run.frameStarts.push_back(now);
        run.steps.push_back(pacer.stepsDue(now, c.interval));
        now += c.drawSteps[i] * c.interval;
        now += pacer.secondsUntilDue(now);
    }
    run.end = now;
    return run;
}

std::vector<double> repeated(double value, std::size_t count) {
    return std::vector<double>(count, value);
}
std::vector<int> repeated(int value, std::size_t count) {
    return std::vector<int>(count, value);
}
template <typename T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.name;
}

class FramePacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(FramePacing, EachFrameRunsTheStepsWallTimeAsksFor) {
    const PacingCase& c = GetParam();
    const Paced run = simulate(c);
    EXPECT_EQ(run.steps, c.steps);
}

const PacingCase kCases[] = {
    // Fast drawing: one step a frame, and frames one interval apart, no more of them.
    {"fast", k60, repeated(0.3, 120), {}, repeated(1, 120)},
    // Drawing takes 2.5 steps: the half step carries over, so frames alternate 2 and 3 steps.
    {"two_and_a_half", k60, repeated(2.5, 9), {}, {1, 2, 3, 2, 3, 2, 3, 2, 3}},
    {"four", k60, repeated(4.0, 6), {}, {1, 4, 4, 4, 4, 4}},
    {"four_at_30", k30, repeated(4.0, 4), {}, {1, 4, 4, 4}},
    // A 10 s stall (a long decode, a debugger): the next frame catches up a quarter of a second
    // (15 steps) and drops the rest; then one step a frame again.
    {"stall", k60, {0.3, 0.3, 600.0, 0.3, 0.3, 0.3}, {}, {1, 1, 1, 15, 1, 1}},
    {"stall_at_30", k30, {0.3, 300.0, 0.3, 0.3}, {}, {1, 1, 7, 1}},
    // Back from the background: the time away is not caught up.
    {"background", k60, repeated(0.3, 6), {{3, 30.0}}, repeated(1, 6)},
    {"background_while_slow", k60, repeated(2.5, 6), {{3, 30.0}}, {1, 2, 3, 1, 2, 3}},
};

std::string caseName(const ::testing::TestParamInfo<PacingCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FramePacing, ::testing::ValuesIn(kCases), caseName);

// Over many frames of any drawing time below the catch-up limit, each frame has run the steps
// due by its start: no drift, nothing lost or gained from carried fractions.
TEST(FramePacer, OverALongRunTheStepsMatchTheWallTime) {
    for (const double draw : {0.3, 1.0, 1.7, 2.5, 4.0, 14.9}) {
        const Paced run = simulate({"long", k60, repeated(draw, 3000), {}, {}});
        int total = 0;
        for (std::size_t i = 0; i < run.steps.size(); ++i) {
            total += run.steps[i];
            const double due = std::floor(run.frameStarts[i] / k60 + 1e-6) + 1.0;
            ASSERT_EQ(total, static_cast<int>(due)) << draw << " steps a frame, frame " << i;
        }
    }
}

// Fast frames keep today's pace: one frame per interval, each waiting for its due time.
TEST(FramePacer, FastFramesStartOneIntervalApart) {
    const Paced run = simulate({"fast", k60, repeated(0.3, 60), {}, {}});
    for (std::size_t i = 0; i < run.frameStarts.size(); ++i) {
        EXPECT_NEAR(run.frameStarts[i], static_cast<double>(i) * k60, 1e-9) << "frame " << i;
    }
}

// A frame that starts before its step is due (the host woke early) runs nothing and is told how
// long to wait.
TEST(FramePacer, AnEarlyFrameRunsNoStepAndWaitsForTheDueOne) {
    FramePacer pacer;
    pacer.restart(1.0);
    EXPECT_EQ(pacer.stepsDue(1.0, k60), 1);
    EXPECT_NEAR(pacer.secondsUntilDue(1.0), k60, 1e-12);
    EXPECT_EQ(pacer.stepsDue(1.0 + k60 / 2, k60), 0);
    EXPECT_NEAR(pacer.secondsUntilDue(1.0 + k60 / 2), k60 / 2, 1e-12);
    EXPECT_EQ(pacer.stepsDue(1.0 + k60, k60), 1);
    EXPECT_DOUBLE_EQ(pacer.secondsUntilDue(1.0 + 5 * k60), 0.0);
}

// Without a restart, the first frame starts the clock.
TEST(FramePacer, TheFirstFrameStartsTheClock) {
    FramePacer pacer;
    EXPECT_EQ(pacer.stepsDue(1000.0, k60), 1);
    EXPECT_EQ(pacer.stepsDue(1000.0 + 2.5 * k60, k60), 2);
}

}  // namespace
