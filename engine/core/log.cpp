// printf-style debug log routed to a replaceable sink.
#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace engine {
namespace {

// Formats printf-style messages and hands each one to the current sink. The three log functions
// differ in priority and tag; each expands its arguments through format and then writes through
// gSink. That pointer is never null, because setLogSink puts the stderr sink in place of a null. A
// sink receives views of text local to the call, so it must copy whatever it keeps.
class StderrSink final : public LogSink {
  public:
    void write(LogPriority priority, std::string_view tag, std::string_view text) override {
        const char* level = priority >= LogPriority::Warning ? "warning: " : "";
        if (tag.empty()) {
            std::fprintf(stderr, "%s%.*s\n", level, static_cast<int>(text.size()), text.data());
        } else {
            std::fprintf(stderr, "%s[%.*s] %.*s\n", level, static_cast<int>(tag.size()), tag.data(),
                         static_cast<int>(text.size()), text.data());
        }
    }
};

StderrSink gStderrSink;
LogSink* gSink = &gStderrSink;

std::string format(const char* fmt, va_list args) {
    // vsnprintf uses up the list it is given, so the first try works on a copy and leaves args for
    // the second.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) {
        return {};
    }
    // n leaves out the terminator: 511 characters fit in the small buffer, 512 need the big one.
    if (static_cast<std::size_t>(n) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(n));
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, args);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

}  // namespace

void logDebug(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = format(fmt, args);
    va_end(args);
    gSink->write(LogPriority::Debug, {}, text);
}

void logTagged(LogPriority priority, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = format(fmt, args);
    va_end(args);
    gSink->write(priority, tag != nullptr ? tag : "", text);
}

void logWarning(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = format(fmt, args);
    va_end(args);
    gSink->write(LogPriority::Warning, "engine", text);
}

void setLogSink(LogSink* sink) {
    gSink = sink != nullptr ? sink : &gStderrSink;
}
LogSink* logSink() {
    return gSink;
}

}  // namespace engine
