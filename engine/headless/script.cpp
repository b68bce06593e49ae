// Script of the headless host: parser and runner.
#include "engine/headless/script.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/headless/dump.h"
#include "engine/headless/trace.h"

namespace engine::headless {
namespace {

using Kind = ScriptCommand::Kind;

// The words are views into `line`, nothing is copied, so the text behind `line` must outlive the
// result. `\r` counts as a blank, so a line ending in CR LF gives the same words: "tap 10  20\r"
// gives "tap", "10", "20".
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        // Trailing blanks bring the scan to the end with nothing collected; without this test they
        // would add an empty word and upset the argument count.
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// The whole word must be a number: "1.5s" stops at the "s" and fails. from_chars also reads "inf"
// and "nan", which only the isfinite test turns away.
bool toNumber(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc{} && ptr == end && std::isfinite(out);
}

// "-1" fails because the target is unsigned, "2.5" because parsing stops at the point, and a count
// past 64 bits through the error code.
bool toCount(std::string_view word, std::uint64_t& out) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

struct Syntax {
    std::string_view name;
    Kind kind;
    std::size_t arguments;
};
// The argument counts are what make w[1] and w[2] valid in parseScriptLine's switch; change a
// count and its case together.
constexpr Syntax kSyntax[] = {
    {"wait", Kind::Wait, 1},
    {"frames", Kind::Frames, 1},
    {"tap", Kind::Tap, 2},
    {"down", Kind::Down, 2},
    {"move", Kind::Move, 2},
    {"up", Kind::Up, 2},
    {"background", Kind::Background, 0},
    {"foreground", Kind::Foreground, 0},
    {"dump", Kind::Dump, 0},
    {"screenshot", Kind::Screenshot, 1},
    {"quit", Kind::Quit, 0},
};

// ok() looks only at whether `error` is empty, so `message` must not be empty.
ParsedLine failure(std::string message) {
    ParsedLine p;
    p.error = std::move(message);
    return p;
}

}  // namespace

ParsedLine parseScriptLine(std::string_view line) {
    // The cut comes before the split, so a `#` inside a word counts too: "screenshot a#b.png" asks
    // for the file "a".
    if (const auto hash = line.find('#'); hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) {
        // Good, with Kind::None: run() does nothing for it and carries on.
        return {};
    }
    const Syntax* syntax = nullptr;
    for (const Syntax& s : kSyntax) {
        if (s.name == w[0]) {
            syntax = &s;
        }
    }
    if (syntax == nullptr) {
        return failure("unknown command \"" + excerpt(w[0]) + "\"");
    }
    const std::size_t given = w.size() - 1;
    if (given != syntax->arguments) {
        return failure(std::string(syntax->name) + " takes " + std::to_string(syntax->arguments) +
                       (syntax->arguments == 1 ? " argument" : " arguments") + ", not " +
                       std::to_string(given));
    }
    ParsedLine parsed;
    ScriptCommand& c = parsed.command;
    c.kind = syntax->kind;
    switch (c.kind) {
        case Kind::Wait:
            if (!toNumber(w[1], c.seconds)) {
                return failure("not a number: \"" + excerpt(w[1]) + "\"");
            }
            if (c.seconds < 0.0) {
                return failure("negative wait");
            }
            if (c.seconds > kMaxWaitSeconds) {
                return failure("wait of " + excerpt(w[1]) + " s is over the longest, " +
                               std::to_string(static_cast<long>(kMaxWaitSeconds)) +
                               " s (one simulated day)");
            }
            break;
        case Kind::Frames:
            if (!toCount(w[1], c.frames)) {
                return failure("not a frame count: \"" + excerpt(w[1]) + "\"");
            }
            if (c.frames > kMaxFrames) {
                return failure(excerpt(w[1]) + " frames are over the most, " +
                               std::to_string(kMaxFrames) + " (one simulated day at 60 a second)");
            }
            break;
        case Kind::Tap:
        case Kind::Down:
        case Kind::Move:
        case Kind::Up: {
            double x = 0.0;
            double y = 0.0;
            for (std::size_t i : {1u, 2u}) {
                double& v = i == 1 ? x : y;
                if (!toNumber(w[i], v)) {
                    return failure("not a number: \"" + excerpt(w[i]) + "\"");
                }
                // Points are floats; a larger value has no float to become.
                if (std::fabs(v) > std::numeric_limits<float>::max()) {
                    return failure("coordinate out of range: \"" + excerpt(w[i]) + "\"");
                }
            }
            c.point = {static_cast<float>(x), static_cast<float>(y)};
            break;
        }
        case Kind::Screenshot:
            // Copied, since the word is only a view into the caller's line and the command may
            // outlive it.
            c.file = std::string(w[1]);
            break;
        default:
            break;
    }
    return parsed;
}

std::string tooLongLine(std::string_view start) {
    return "too long: " + engine::printableStart(start) + "... (more than " +
           std::to_string(kMaxLineBytes) + " bytes)";
}

ScriptLineReader::Result ScriptLineReader::next(std::string& line) {
    if (done_) {
        return Result::End;
    }
    // `start_` is where the unreturned line begins, `from` where the search resumes, so bytes
    // already searched are not searched again when a long line arrives over several reads.
    for (std::size_t from = start_;;) {
        const std::size_t end = buffer_.find('\n', from);
        // Without a line end this counts what has arrived so far, so an endless line is given up
        // once over 4096 bytes are held. Tested before the line is handed out, so a complete line
        // of 4097 bytes is refused too, while one of 4096 passes.
        const std::size_t length = (end == std::string::npos ? buffer_.size() : end) - start_;
        if (length > kMaxLineBytes) {
            line.assign(buffer_, start_, kMaxLineBytes);
            done_ = true;
            buffer_.clear();
            return Result::TooLong;
        }
        if (end != std::string::npos) {
            line.assign(buffer_, start_, end - start_);
            start_ = end + 1;
            return Result::Line;
        }
        buffer_.erase(0, start_);  // only what is left of the last chunk moves
        start_ = 0;
        from = buffer_.size();
        char chunk[65536];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        // Interrupted before anything was read: the buffer is unchanged, so the next round finds
        // no line end and reads again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error_ = errno;
            done_ = true;
            return Result::ReadError;
        }
        if (got == 0) {
            done_ = true;
            // Text ending in a line end leaves nothing here, so no extra empty line is given.
            // Otherwise the rest is the last line, and the next call returns End.
            if (buffer_.empty()) {
                return Result::End;
            }
            line.swap(buffer_);
            buffer_.clear();
            return Result::Line;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::uint64_t framesForWait(double seconds, double interval) {
    // Written as negations so that NaN gives 0 as well.
    if (!(interval > 0.0) || !(seconds > 0.0)) {
        return 0;
    }
    // Compared as a double first: a quotient past the integer range has no rounding to do.
    const double frames = std::round(seconds / interval);
    // Catches an infinite quotient too; converting a double outside the integer's range is
    // undefined. At 1/60 s a frame, 0.02 s is 1.2 and gives 1 frame, 0.008 s is 0.48 and gives
    // none.
    if (!(frames < static_cast<double>(kMaxFrames))) {
        return kMaxFrames;
    }
    return static_cast<std::uint64_t>(frames);
}

void ScriptRunner::advanceFrames(std::uint64_t count) {
    auto& screens = ScreenManager::instance();
    // Once the trace cannot be written the run is over: nothing more is stepped.
    for (std::uint64_t i = 0; i < count && screens.frameLoopRunning() && !trace_->failed(); ++i) {
        screens.stepFrame(screens.frameInterval());
    }
}

bool ScriptRunner::run(const ScriptCommand& c) {
    auto& screens = ScreenManager::instance();
    // One id for every touch command, so `down`, `move` and `up` on separate lines act on the same
    // touch.
    constexpr int kTouchId = 0;
    switch (c.kind) {
        case Kind::None:
            break;
        case Kind::Wait:
            advanceFrames(framesForWait(c.seconds, screens.frameInterval()));
            break;
        case Kind::Frames:
            advanceFrames(c.frames);
            break;
        case Kind::Tap:
            screens.touchBegan(kTouchId, c.point);
            // The frame between lets the scene step once with the touch held. With the frame loop
            // stopped none is stepped, yet both touch calls are still made.
            advanceFrames(1);
            screens.touchEnded(kTouchId, c.point);
            break;
        case Kind::Down:
            screens.touchBegan(kTouchId, c.point);
            break;
        case Kind::Move:
            screens.touchMoved(kTouchId, c.point);
            break;
        case Kind::Up:
            screens.touchEnded(kTouchId, c.point);
            break;
        case Kind::Background:
            notifyEnteredBackground();
            break;
        case Kind::Foreground:
            notifyWillEnterForeground();
            break;
        case Kind::Dump:
            writeDump(*trace_, screens.runningScene());
            break;
        case Kind::Screenshot:
            // A missing callback counts as a failed screenshot, and testing it first avoids
            // calling an empty std::function, which throws. The flag stays set for the runner's
            // life, but the script goes on.
            if (!screenshot_ || !screenshot_(c.file)) {
                screenshotFailed_ = true;
            }
            break;
        case Kind::Quit:
            return false;
    }
    return true;
}

}  // namespace engine::headless
