// Script of the headless host: one command a line, parsed on its own and run on simulated time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"
#include "engine/core/quoting.h"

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

// A script line or word in a message: control bytes escaped, cut to kMostQuoted bytes.
using engine::excerpt;
using engine::kMostQuoted;

// Longest script line, without its line end. Real lines are a few dozen bytes; a longer one is
// a bad line, and is never read whole (`--script /dev/zero` has a single endless line).
inline constexpr std::size_t kMaxLineBytes = 4096;

// "too long: " and the line's start, quoted as excerpt() quotes, for a line over kMaxLineBytes.
std::string tooLongLine(std::string_view start);

// The lines of a script, read straight from a descriptor so that a read failing part way is seen
// (a stream would end there as if at the end of the file), and never more than kMaxLineBytes
// of a line, plus one read's worth, held at once.
class ScriptLineReader {
  public:
    enum class Result {
        Line,      // `line` holds the next line without its line end
        End,       // no more lines
        TooLong,   // `line` holds the start of a line over kMaxLineBytes; nothing more is read
        ReadError  // error() says why; a line cut off by the error is not given
    };
    // The descriptor stays the caller's.
    explicit ScriptLineReader(int fd) : fd_(fd) {}
    // A last line with no line end counts.
    Result next(std::string& line);
    int error() const { return error_; }

  private:
    int fd_ = -1;
    std::string buffer_;
    std::size_t start_ = 0;  // where the next line begins in buffer_
    bool done_ = false;
    int error_ = 0;
};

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
