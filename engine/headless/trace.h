// Trace writer of the headless host: one event a line, each prefixed by the simulated time.
#pragma once

#include <cerrno>
#include <functional>
#include <ostream>
#include <string_view>

namespace engine::headless {

class TraceWriter {
  public:
    using Clock = std::function<double()>;
    // Without a clock the time is the screen manager's elapsed simulated time.
    explicit TraceWriter(std::ostream& out, Clock clock = {});

    // Writes "<seconds with three decimals> <text>" and a line end; nothing once the output has
    // failed.
    void line(std::string_view text);
    double now() const;

    // The output could not take a line (a closed pipe, a full disk), or was lost otherwise: the
    // trace is incomplete, and nothing more is written.
    bool failed() const { return error_ != 0; }
    // The errno of that failure (EIO when the stream gave none).
    int error() const { return error_; }
    void fail(int error) { error_ = error != 0 ? error : EIO; }

  private:
    std::ostream* out_ = nullptr;
    Clock clock_;
    int error_ = 0;
};

}  // namespace engine::headless
