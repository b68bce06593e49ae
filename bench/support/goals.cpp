// Goal lines, formatted once all figures are in.
#include "bench/support/goals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

// snprintf cuts the number's text to 63 characters; an empty unit adds no trailing space.
std::string formatted(const char* format, double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text) + (unit[0] != '\0' ? " " : "") + unit;
}

// The figure in `format`, or with up to six more decimals where it would read as `value`.
std::string figureText(const char* format, double figure, double value, const char* unit) {
    const char* dot = std::strstr(format, "%.");
    // An exact hit, or a format without a precision, keeps the caller's format.
    if (dot == nullptr || figure == value) {
        return formatted(format, figure, unit);
    }
    std::string wider = format;
    const int decimals = std::atoi(dot + 2);
    // Decimals are added until the two texts differ. With "%.3f", a figure of 1.0004 against 1
    // reads 1.000 on both sides at first; one more decimal gives 1.0004 against 1.0000 and the
    // loop ends.
    for (int more = 0; more <= 6; ++more) {
        wider = "%." + std::to_string(decimals + more) + "f";
        if (formatted(wider.c_str(), figure, unit) != formatted(wider.c_str(), value, unit)) {
            break;
        }
    }
    return formatted(wider.c_str(), figure, unit);
}

}  // namespace

// `met` was decided by the caller on the unrounded doubles, so rounding in the text cannot change
// a verdict. Only the figure may gain decimals; the goal value stays in `format`.
void Goals::add(const std::string& name, double figure, const char* op, double value, bool met,
                const char* format, const char* unit) {
    lines_.push_back({"goal " + name + ": " + figureText(format, figure, value, unit) + " (goal " +
                          op + " " + formatted(format, value, unit) + ") " +
                          (met ? "met" : "MISSED"),
                      met});
}

// A NaN figure compares false and so counts as missed, here and in the two methods below.
void Goals::atMost(const std::string& name, double figure, double limit, const char* format,
                   const char* unit) {
    add(name, figure, "<=", limit, figure <= limit, format, unit);
}

void Goals::below(const std::string& name, double figure, double limit, const char* format,
                  const char* unit) {
    add(name, figure, "<", limit, figure < limit, format, unit);
}

void Goals::exactly(const std::string& name, double figure, double wanted, const char* format,
                    const char* unit) {
    add(name, figure, "==", wanted, figure == wanted, format, unit);
}

void Goals::unmeasured(const std::string& name, const std::string& why) {
    lines_.push_back({"goal " + name + ": not measured (" + why + ") MISSED", false});
}

int Goals::report() const {
    // A program that recorded no goals at all fails too, with exit status 1.
    bool allMet = !lines_.empty();
    std::printf("\n");
    for (const Line& line : lines_) {
        std::printf("%s\n", line.text.c_str());
        allMet = allMet && line.met;
    }
    std::fflush(stdout);
    return allMet ? 0 : 1;
}

}  // namespace bench
