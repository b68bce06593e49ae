// Script of the headless host: one command a line, parsed on its own and run on simulated time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"

namespace engine::headless {

class TraceWriter;

struct ScriptCommand {
    enum class Kind {
        None,  // blank or comment-only line
        Wait,
        Frames,
        Tap,
        Down,
        Move,
        Up,
        Background,
        Foreground,
        Dump,
        Screenshot,
        Quit,
    };
    Kind kind = Kind::None;
    double seconds = 0.0;      // Wait
    std::uint64_t frames = 0;  // Frames
    Vec2 point{};              // Tap, Down, Move, Up: screen points, origin bottom-left
    std::string file;          // Screenshot
};

struct ParsedLine {
    ScriptCommand command;
    std::string error;  // empty when the line is good
    bool ok() const { return error.empty(); }
};

// Longest `wait` and largest `frames` one line may ask for: a simulated day at 60 frames a
// second, seconds of real time for the host, where more would run for years.
inline constexpr double kMaxWaitSeconds = 86400.0;
inline constexpr std::uint64_t kMaxFrames = 5'184'000;

// `#` starts a comment; words are separated by blanks or tabs. Words quoted in an error are
// cut as excerpt() cuts them.
ParsedLine parseScriptLine(std::string_view line);

// Most bytes of a script line or word that a message quotes: a line of megabytes must not be
// echoed whole.
inline constexpr std::size_t kMostQuoted = 200;

// `text` itself when it is at most kMostQuoted bytes; otherwise its first bytes (never a part of
// a UTF-8 character) followed by "... (N bytes)".
std::string excerpt(std::string_view text);

// Frames a wait of `seconds` takes at `interval`: round(seconds / interval), at least 0 and at
// most kMaxFrames.
std::uint64_t framesForWait(double seconds, double interval);

// Runs commands against the screen manager: each frame is one stepFrame(frameInterval()), and
// nothing advances while the frame loop is stopped.
class ScriptRunner {
  public:
    using Screenshot = std::function<bool(const std::string& pngPath)>;
    ScriptRunner(TraceWriter& trace, Screenshot screenshot)
        : trace_(&trace), screenshot_(std::move(screenshot)) {}

    // False once the script asked to quit.
    bool run(const ScriptCommand& command);
    void advanceFrames(std::uint64_t count);
    bool screenshotFailed() const { return screenshotFailed_; }

  private:
    TraceWriter* trace_ = nullptr;
    Screenshot screenshot_;
    bool screenshotFailed_ = false;
};

}  // namespace engine::headless
