// Command-line defaults for benchmarks whose figures are medians of interleaved repetitions.
#pragma once

namespace bench {

// Initialises Google Benchmark with argv and `--benchmark_repetitions=<repetitions>`, random
// interleaving and, when `minTime` is given, `--benchmark_min_time=<minTime>` added, unless the
// caller set them. False (and a line saying so) when an argument is not a benchmark flag.
bool initializeInterleaved(int argc, char** argv, int repetitions, const char* minTime = nullptr);

}  // namespace bench
