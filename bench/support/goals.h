// The verdict every benchmark program ends with: one line per goal,
//   goal NAME: FIGURE (goal OP VALUE) met      or      ... MISSED
// and exit status 1 when any goal is missed.
#pragma once

#include <string>
#include <vector>

namespace bench {

class Goals {
  public:
    // `format` prints the figure and the goal value alike (one double, "%.Nf"); `unit` follows
    // both. A figure that would print as the goal value without being it gets more decimals, so
    // that the line shows which side of the goal it is on.
    void atMost(const std::string& name, double figure, double limit, const char* format = "%.3f",
                const char* unit = "");
    void below(const std::string& name, double figure, double limit, const char* format = "%.3f",
               const char* unit = "");
    void exactly(const std::string& name, double figure, double wanted, const char* format = "%.0f",
                 const char* unit = "");
    // A goal whose figure could not be measured: missed, with the reason as its figure.
    void unmeasured(const std::string& name, const std::string& why);

    // Prints the lines on standard output; the program's exit status: 1 if any goal is missed.
    int report() const;

  private:
    void add(const std::string& name, double figure, const char* op, double value, bool met,
             const char* format, const char* unit);
    struct Line {
        std::string text;
        bool met = false;
    };
    std::vector<Line> lines_;
};

}  // namespace bench
