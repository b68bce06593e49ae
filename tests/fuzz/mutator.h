// Seeded mutation of byte strings: the same seed gives the same inputs on every machine, so a
// failure found here is found again by the next run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/seeded_random.h"

namespace fuzz {

using Random = testsupport::SeededRandom;

// Inputs per target: `fallback`, or HO_FUZZ_INPUTS for a longer run on demand.
inline std::size_t inputCount(std::size_t fallback) {
    return static_cast<std::size_t>(testsupport::countFromEnvironment("HO_FUZZ_INPUTS", fallback));
}

// Words that mean something to a target (keywords, numbers at the edges of their types).
using Dictionary = std::vector<std::string>;

inline const Dictionary& edgeNumbers() {
    static const Dictionary numbers = {"0",
                                       "-0",
                                       "1",
                                       "-1",
                                       "0.5",
                                       "1e-300",
                                       "nan",
                                       "-inf",
                                       "inf",
                                       "1e39",
                                       "-1e39",
                                       "1e309",
                                       "1e12",
                                       "1e300",
                                       "2147483647",
                                       "2147483648",
                                       "-2147483649",
                                       "4294967296",
                                       "18446744073709551615",
                                       "18446744073709551616",
                                       "0x10",
                                       "+1",
                                       "1.",
                                       ".5",
                                       "00000000000000000000000000001"};
    return numbers;
}

class Mutator {
  public:
    Mutator(std::uint64_t seed, std::vector<std::string> seeds, Dictionary dictionary,
            std::size_t maxSize)
        : random_(seed),
          seeds_(std::move(seeds)),
          dictionary_(std::move(dictionary)),
          maxSize_(maxSize) {
        if (seeds_.empty()) {
            seeds_.emplace_back();
        }
        dictionary_.insert(dictionary_.end(), edgeNumbers().begin(), edgeNumbers().end());
    }

    // A seed with one to eight mutations stacked on it; mostly few, so that many inputs stay
    // close enough to valid to reach past the first check of a strict reader.
    std::string next() {
        std::string input = seeds_[random_.below(seeds_.size())];
        std::size_t rounds = 1;
        while (rounds < 8 && random_.oneIn(2)) {
            ++rounds;
        }
        for (std::size_t i = 0; i < rounds; ++i) {
            mutateOnce(input);
        }
        if (input.size() > maxSize_) {
            input.resize(maxSize_);
        }
        return input;
    }

  private:
    std::size_t position(const std::string& s) { return random_.below(s.size() + 1); }

    void mutateOnce(std::string& s) {
        switch (random_.below(10)) {
            case 0:  // flip one bit
                if (!s.empty()) {
                    s[random_.below(s.size())] ^= static_cast<char>(1u << random_.below(8));
                }
                break;
            case 1:  // any byte
                if (!s.empty()) {
                    s[random_.below(s.size())] = static_cast<char>(random_.below(256));
                }
                break;
            case 2:  // a byte that often matters: separators, signs, NUL, high bit
                s.insert(position(s), 1, "\0\n\r\t #%<>&;\"'/-+.e\x80\xff"[random_.below(20)]);
                break;
            case 3: {  // cut a range out
                if (s.empty()) {
                    break;
                }
                const std::size_t at = random_.below(s.size());
                s.erase(at, 1 + random_.below(std::min<std::size_t>(s.size() - at, 64)));
                break;
            }
            case 4: {  // repeat a range
                if (s.empty()) {
                    break;
                }
                const std::size_t at = random_.below(s.size());
                const std::string piece =
                    s.substr(at, 1 + random_.below(std::min<std::size_t>(s.size() - at, 256)));
                const std::size_t times = 1 + random_.below(random_.oneIn(16) ? 200 : 4);
                for (std::size_t i = 0; i < times && s.size() < maxSize_; ++i) {
                    s.insert(position(s), piece);
                }
                break;
            }
            case 5:
            case 6:  // a dictionary word, inserted or over a word of the input
                if (!dictionary_.empty()) {
                    const std::string& word = dictionary_[random_.below(dictionary_.size())];
                    const std::size_t at = position(s);
                    if (random_.oneIn(2)) {
                        s.insert(at, word);
                    } else {
                        s.replace(at, std::min(word.size(), s.size() - at), word);
                    }
                }
                break;
            case 7: {  // splice with another seed
                const std::string& other = seeds_[random_.below(seeds_.size())];
                const std::size_t from = random_.below(other.size() + 1);
                s = s.substr(0, position(s)) + other.substr(from);
                break;
            }
            case 8:  // truncate
                s.resize(position(s));
                break;
            default: {  // swap two bytes
                if (s.size() >= 2) {
                    std::swap(s[random_.below(s.size())], s[random_.below(s.size())]);
                }
                break;
            }
        }
    }

    Random random_;
    std::vector<std::string> seeds_;
    Dictionary dictionary_;
    std::size_t maxSize_;
};

// Whole files of `folder` whose names end in `suffix`, sorted by name (the order must not depend
// on the file system), at most `maxBytes` of each.
inline std::vector<std::string> filesEndingIn(const std::filesystem::path& folder,
                                              std::string_view suffix, std::size_t maxBytes) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> out;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(maxBytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        out.push_back(std::move(bytes));
    }
    return out;
}

// Runs `check` on `count` inputs; the first failing input is returned (empty when none failed)
// so that a test can print it and keep it as a regression case.
inline std::string firstFailure(Mutator& mutator, std::size_t count,
                                const std::function<bool(const std::string&)>& check) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string input = mutator.next();
        if (!check(input)) {
            return input.empty() ? std::string("(the empty input)") : input;
        }
    }
    return {};
}

// Printable form of an input for a failure message: C escapes for anything not plain ASCII.
inline std::string escaped(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes.substr(0, 2048)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace fuzz
