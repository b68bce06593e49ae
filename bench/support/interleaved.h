// Command-line defaults for benchmarks whose figures are medians of interleaved repetitions, and
// rounds of benchmarks run back to back.
#pragma once

#include <string>
#include <vector>

namespace benchmark {
class BenchmarkReporter;
}

namespace bench {

// Initialises Google Benchmark with argv and `--benchmark_repetitions=<repetitions>`, random
// interleaving and, when `minTime` is given, `--benchmark_min_time=<minTime>` added, unless the
// caller set them. False (and a line saying so) when an argument is not a benchmark flag.
bool initializeInterleaved(int argc, char** argv, int repetitions, const char* minTime = nullptr);

// `rounds` rounds of the registered benchmarks named `names`: each round runs every one of them
// once, one right after the other, in an order drawn at random for the round (from `seed`), so
// that the runs of a round can be set against each other. Each run goes to `reporter`, round by
// round; call after benchmark::Initialize.
void runRounds(benchmark::BenchmarkReporter& reporter, const std::vector<std::string>& names,
               int rounds, unsigned seed);

}  // namespace bench
