// Trace writer of the headless host.
#include "engine/headless/trace.h"

#include <cerrno>
#include <cstdio>

#include "engine/core/screen_manager.h"

namespace engine::headless {

TraceWriter::TraceWriter(std::ostream& out, Clock clock) : out_(&out), clock_(std::move(clock)) {}

double TraceWriter::now() const {
    return clock_ ? clock_() : ScreenManager::instance().elapsedTime();
}

void TraceWriter::line(std::string_view text) {
    if (failed()) {
        return;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f ", now());
    // Flushed per line so the trace interleaves with standard error as it happens, and so that a
    // failed write is seen at the line that failed.
    errno = 0;
    *out_ << stamp << text << '\n' << std::flush;
    if (!*out_) {
        fail(errno);
    }
}

}  // namespace engine::headless
