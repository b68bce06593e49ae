// Benchmark flags added unless given.
#include "bench/support/interleaved.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace bench {
namespace {

// The strings added live as long as the program.
std::vector<char*> withInterleavedRepetitions(int argc, char** argv, int repetitions,
                                              const char* minTime) {
    static std::vector<std::string> added;
    std::vector<char*> args(argv, argv + argc);
    // Matches by prefix, so "--benchmark_repetitions=5" counts as given. The search starts past
    // the program's name, which needs argc to be at least 1.
    auto given = [&](const std::string& key) {
        return std::any_of(args.begin() + 1, args.end(),
                           [&](const char* a) { return std::string(a).rfind(key, 0) == 0; });
    };
    std::vector<std::string> wanted;
    if (!given("--benchmark_repetitions")) {
        wanted.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
    }
    if (!given("--benchmark_enable_random_interleaving")) {
        wanted.push_back("--benchmark_enable_random_interleaving=true");
    }
    if (minTime != nullptr && !given("--benchmark_min_time")) {
        wanted.push_back(std::string("--benchmark_min_time=") + minTime);
    }
    // Room is made before the first data() is taken: growing inside the loop could move strings
    // whose addresses are already in `args`.
    added.reserve(added.size() + wanted.size());
    for (std::string& w : wanted) {
        added.push_back(std::move(w));
        args.push_back(added.back().data());
    }
    return args;
}

}  // namespace

bool initializeInterleaved(int argc, char** argv, int repetitions, const char* minTime) {
    std::vector<char*> args = withInterleavedRepetitions(argc, argv, repetitions, minTime);
    // Initialize takes the flags it knows out of `args` and lowers `count`, so what remains past
    // the program's name is unrecognised. This works on the copy; the caller's argv array keeps
    // its entries.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

void runRounds(benchmark::BenchmarkReporter& reporter, const std::vector<std::string>& names,
               int rounds, unsigned seed) {
    // One generator serves all rounds, and each round shuffles the order left by the one before,
    // so a seed fixes the whole series of orders, not just the first.
    std::mt19937 shuffle(seed);
    std::vector<std::string> order = names;
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const std::string& name : order) {
            // The anchors keep a name from also running longer ones: "draw" runs "draw" and
            // "draw/8" but not "drawText". The name is read as part of a regular expression.
            benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/|$)");
        }
    }
}

}  // namespace bench
