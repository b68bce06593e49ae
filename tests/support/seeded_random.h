// A small seeded generator for the fuzz and monkey runs: the same seed gives the same sequence on
// every machine and standard library, so a failure found once is found again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace testsupport {

// splitmix64.
class SeededRandom {
  public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. bound-1 (bound > 0).
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    bool oneIn(std::size_t n) { return below(n) == 0; }
    // lo .. hi, both included.
    float between(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() >> 40) / static_cast<float>(1 << 24);
    }

  private:
    std::uint64_t state_;
};

// A positive whole number from the environment variable `name`, else `fallback` (longer runs on
// demand).
inline std::uint64_t countFromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 0);
    return end != nullptr && *end == '\0' && n > 0 ? n : fallback;
}

}  // namespace testsupport
