// printf-style debug log with a replaceable sink (the hosts route it to stderr or to the trace).
#pragma once

#include <string_view>

namespace engine {

enum class LogPriority { Verbose, Debug, Info, Warning, Error };

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(LogPriority priority, std::string_view tag, std::string_view text) = 0;
};

// Debug output of the application: priority Debug, no tag.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line with an explicit priority and tag (the native entry writes with tag "main").
void logTagged(LogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Engine diagnostics (missing files and the like): priority Warning, tag "engine".
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The sink is not owned; nullptr restores the default sink, which writes to stderr.
void setLogSink(LogSink* sink);
LogSink* logSink();

}  // namespace engine
