// Headless host: runs the game without a window or sound device on simulated time, driven by a
// script, and prints a trace of what the game does.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/assets.h"
#include "engine/core/quoting.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"
#include "engine/headless/recorders.h"
#include "engine/headless/script.h"
#include "engine/particles/particles.h"
#include "engine/sdl/backend.h"
#include "hosts/common/host_support.h"

namespace {

namespace fs = std::filesystem;
using engine::headless::ParsedLine;
using engine::headless::ScriptLineReader;
using engine::headless::ScriptRunner;

constexpr int kExitScreenshotFailed = 1;
constexpr int kExitOutputLost = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: hidden-objects-headless [--size WxH] [--assets DIR] [--settings FILE] [--script FILE]\n"
    "  --size WxH       visible size in points (default 1024x768)\n"
    "  --assets DIR     asset folder (default: \"assets\" next to this program)\n"
    "  --settings FILE  settings file (default: a fresh temporary one, removed at exit)\n"
    "  --script FILE    script to run (default: standard input)\n"
    "  --help           this text\n"
    "Script commands, one a line (# starts a comment): wait S, frames N, tap X Y, down X Y,\n"
    "move X Y, up X Y, background, foreground, dump, screenshot FILE.png, quit.\n";

struct Options {
    int width = hosts::kDefaultWidth;
    int height = hosts::kDefaultHeight;
    std::string assets;
    std::string settings;
    std::string script;
    bool help = false;
};

// Larger sizes would ask for gigabytes of screenshot surface.
constexpr int kMaxSide = 16384;

// nullopt after printing what is wrong with the command line.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg != "--size" && arg != "--assets" && arg != "--settings" && arg != "--script") {
            std::cerr << "hidden-objects-headless: unknown option \"" << engine::excerpt(arg)
                      << "\"\n"
                      << kUsage;
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "hidden-objects-headless: " << arg << " needs a value\n" << kUsage;
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (arg == "--size") {
            if (!hosts::parseSize(value, 1, kMaxSide, o.width, o.height)) {
                std::cerr << "hidden-objects-headless: bad size \"" << engine::excerpt(value)
                          << "\" (expected WxH, e.g. 1024x768, each side 1.." << kMaxSide << ")\n";
                return std::nullopt;
            }
        } else if (arg == "--assets") {
            o.assets = value;
        } else if (arg == "--settings") {
            o.settings = value;
        } else {
            o.script = value;
        }
    }
    return o;
}

// A fresh folder for the default settings file, removed with everything in it at exit. Its
// path stays empty, with error() saying why, when none could be made.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        if (ec) {
            const char* tmpdir = std::getenv("TMPDIR");
            error_ = "no temporary folder (TMPDIR=\"" + engine::excerpt(tmpdir ? tmpdir : "") +
                     "\": " + ec.message() + ")";
            return;
        }
        std::string pattern = (base / "hidden-objects-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            error_ = "cannot make a folder in \"" + engine::excerpt(base.string()) + "\" (" +
                     std::strerror(errno) + ")";
            return;
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    std::string error_;
};

// The script: standard input or a file, read line by line (see ScriptLineReader).
class ScriptSource {
  public:
    // Standard input.
    ScriptSource() : fd_(STDIN_FILENO), name_("standard input"), reader_(fd_) { refuseFolder(); }
    // A file.
    explicit ScriptSource(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          name_('"' + engine::excerpt(path) + '"'),
          reader_(fd_) {
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        owned_ = true;
        refuseFolder();
    }
    ~ScriptSource() {
        if (owned_) {
            ::close(fd_);
        }
    }
    ScriptSource(const ScriptSource&) = delete;
    ScriptSource& operator=(const ScriptSource&) = delete;

    ScriptLineReader::Result next(std::string& line) {
        if (error_ != 0) {
            return ScriptLineReader::Result::ReadError;
        }
        const ScriptLineReader::Result result = reader_.next(line);
        if (result == ScriptLineReader::Result::ReadError) {
            error_ = reader_.error();
        }
        return result;
    }
    bool failed() const { return error_ != 0; }
    // "cannot read script NAME: REASON"
    std::string problem() const {
        return "cannot read script " + name_ + ": " + std::strerror(error_);
    }

  private:
    // Said at once, before the game starts, rather than at the first read.
    void refuseFolder() {
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
            error_ = EISDIR;
        }
    }

    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
    ScriptLineReader reader_;
    int error_ = 0;
};

// Standard output is where the trace goes; a screenshot written there is part of that stream.
class StandardOutput {
  public:
    explicit StandardOutput(engine::headless::TraceWriter& trace) : trace_(&trace) {}

    // Whether `path` is standard output itself (/dev/stdout, or the pipe, device or file it
    // names): a picture written there goes into the trace's stream in place, after the lines
    // written so far (each is flushed as it is written).
    static bool isStandardOutput(const std::string& path) {
        struct stat out {};
        struct stat named {};
        return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 &&
               named.st_dev == out.st_dev && named.st_ino == out.st_ino;
    }
    // A picture that could not be written into standard output: that stream is broken, so the
    // trace stops with it; the screenshot's own line has said why.
    void lostByScreenshot(int error) {
        trace_->fail(error);
        reported_ = true;
    }
    // One line the first time the trace is found broken; true while it is not.
    bool check() {
        if (!trace_->failed()) {
            return true;
        }
        if (!reported_) {
            reported_ = true;
            std::cerr << "hidden-objects-headless: cannot write the trace to standard output ("
                      << std::strerror(trace_->error()) << "); the run stops here\n";
        }
        return false;
    }

  private:
    engine::headless::TraceWriter* trace_;
    bool reported_ = false;
};

int runScript(ScriptSource& script, ScriptRunner& runner, StandardOutput& output) {
    using Result = ScriptLineReader::Result;
    std::string text;
    for (int number = 1;; ++number) {
        const Result result = script.next(text);
        if (result == Result::End) {
            break;
        }
        if (result == Result::ReadError) {
            std::cerr << "hidden-objects-headless: " << script.problem()
                      << "; the script stops here\n";
            return kExitUsage;
        }
        if (result == Result::TooLong) {
            std::cerr << "script line " << number << ": " << engine::headless::tooLongLine(text)
                      << '\n';
            return kExitUsage;
        }
        const ParsedLine parsed = engine::headless::parseScriptLine(text);
        if (!parsed.ok()) {
            std::cerr << "script line " << number << ": " << parsed.error << ": "
                      << engine::headless::excerpt(text) << '\n';
            return kExitUsage;
        }
        const bool goOn = runner.run(parsed.command);
        if (!output.check()) {
            return kExitOutputLost;
        }
        if (!goOn) {
            break;
        }
    }
    return runner.screenshotFailed() ? kExitScreenshotFailed : 0;
}

int run(int argc, char** argv) {
    // A reader that goes away (`| head`) makes writes fail with EPIPE, which is reported and
    // ends the run cleanly, with the temporary settings folder removed, instead of a silent kill.
    std::signal(SIGPIPE, SIG_IGN);
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        return kExitUsage;
    }
    if (options->help) {
        std::cout << kUsage << std::flush;
        if (!std::cout) {
            std::cerr << "hidden-objects-headless: cannot write the help to standard output\n";
            return hosts::kExitFailure;
        }
        return 0;
    }

    std::optional<ScriptSource> script;
    if (options->script.empty()) {
        script.emplace();
    } else {
        script.emplace(options->script);
    }
    if (script->failed()) {
        std::cerr << "hidden-objects-headless: " << script->problem() << '\n';
        return kExitUsage;
    }

    std::optional<TemporaryFolder> settingsFolder;
    std::string settingsPath = options->settings;
    if (settingsPath.empty()) {
        settingsFolder.emplace();
        if (settingsFolder->path().empty()) {
            std::cerr << "hidden-objects-headless: " << settingsFolder->error()
                      << "; give a settings file with --settings FILE\n";
            return hosts::kExitFailure;
        }
        settingsPath = (fs::path(settingsFolder->path()) / "settings.txt").string();
    }

    engine::headless::TraceRecorder recorder(std::cout, std::cerr);
    engine::Assets::instance().setRoot(options->assets.empty() ? hosts::defaultAssetFolder()
                                                               : options->assets);
    engine::SettingsStore::instance().open(settingsPath, hosts::kApplicationName);
    engine::particles::install();
    // Software drawing needs no display: never probe for one (that only prints errors where
    // there is none, and opens a connection where there is).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const bool canDraw = engine::sdl::initOffscreen();
    if (canDraw) {
        engine::sdl::installTextMeasurer();
    }
    const engine::SizeF size{static_cast<float>(options->width),
                             static_cast<float>(options->height)};
    engine::View::setFactory([size](const std::string& title) -> std::unique_ptr<engine::View> {
        return std::make_unique<engine::FixedSizeView>(size, title);
    });

    StandardOutput output(recorder.trace());
    engine::Application* app = hosts::launchGame("hidden-objects-headless");
    int status = hosts::kExitFailure;
    if (!output.check()) {
        status = kExitOutputLost;
    } else if (app != nullptr) {
        ScriptRunner runner(recorder.trace(), [canDraw, &output](const std::string& file) {
            if (!canDraw) {
                std::cerr << "screenshot \"" << engine::excerpt(file)
                          << "\" not written: no offscreen renderer\n";
                return false;
            }
            const bool intoOutput = StandardOutput::isStandardOutput(file);
            int writeError = 0;
            const bool written = engine::sdl::saveScreenshot(file, &writeError);
            if (!written && intoOutput && writeError != 0) {
                output.lostByScreenshot(writeError);
            }
            return written;
        });
        status = runScript(*script, runner, output);
    }

    // Scenes end, the settings are flushed, the back ends are let go.
    engine::Runtime::instance().reset();
    engine::sdl::shutdown();
    if (!output.check()) {
        status = kExitOutputLost;  // the last lines of the trace are missing
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return hosts::runGuarded("hidden-objects-headless", [&] { return run(argc, argv); });
}
