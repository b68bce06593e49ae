// Command-line defaults for benchmarks whose figures are medians of interleaved repetitions.
#pragma once

#include <vector>

namespace bench {

// argv with `--benchmark_repetitions=<repetitions>`, random interleaving and, when
// `minTime` is given, `--benchmark_min_time=<minTime>` added, unless the caller set them.
// The strings live as long as the program.
std::vector<char*> withInterleavedRepetitions(int argc, char** argv, int repetitions,
                                              const char* minTime = nullptr);

}  // namespace bench
