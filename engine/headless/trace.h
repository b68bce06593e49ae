// Trace writer of the headless host: one event a line, each prefixed by the simulated time.
#pragma once

#include <functional>
#include <ostream>
#include <string_view>

namespace engine::headless {

class TraceWriter {
  public:
    using Clock = std::function<double()>;
    // Without a clock the time is the screen manager's elapsed simulated time.
    explicit TraceWriter(std::ostream& out, Clock clock = {});

    // Writes "<seconds with three decimals> <text>" and a line end.
    void line(std::string_view text);
    double now() const;

  private:
    std::ostream* out_ = nullptr;
    Clock clock_;
};

}  // namespace engine::headless
