// Headless host: runs the game without a window or sound device on simulated time, driven by a
// script, and prints a trace of what the game does.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
using engine::headless::ScriptRunner;

constexpr int kExitScreenshotFailed = 1;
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
            std::cerr << "hidden-objects-headless: unknown option \"" << arg << "\"\n" << kUsage;
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "hidden-objects-headless: " << arg << " needs a value\n" << kUsage;
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (arg == "--size") {
            if (!hosts::parseSize(value, 1, kMaxSide, o.width, o.height)) {
                std::cerr << "hidden-objects-headless: bad size \"" << value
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
            error_ = "no temporary folder (TMPDIR=\"" + std::string(tmpdir ? tmpdir : "") +
                     "\": " + ec.message() + ")";
            return;
        }
        std::string pattern = (base / "hidden-objects-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            error_ =
                "cannot make a folder in \"" + base.string() + "\" (" + std::strerror(errno) + ")";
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

// The script's lines, read straight from its descriptor so that a read that fails part way is
// seen (a stream would end there as if at the end of the file).
class ScriptSource {
  public:
    // Standard input.
    ScriptSource() : fd_(STDIN_FILENO), name_("standard input") { refuseFolder(); }
    // A file.
    explicit ScriptSource(const std::string& path) : name_('"' + path + '"') {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

    // The next line without its newline; false at the end or at a read error. A last line
    // with no newline counts; a line cut off by a read error does not.
    bool nextLine(std::string& line) {
        if (error_ != 0) {
            return false;
        }
        for (std::size_t from = start_;;) {
            if (const std::size_t end = buffer_.find('\n', from); end != std::string::npos) {
                line.assign(buffer_, start_, end - start_);
                start_ = end + 1;
                return true;
            }
            buffer_.erase(0, start_);  // only what is left of the last chunk moves
            start_ = 0;
            from = buffer_.size();
            char chunk[65536];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error_ = errno;
                return false;
            }
            if (got == 0) {
                if (buffer_.empty()) {
                    return false;
                }
                line.swap(buffer_);
                buffer_.clear();
                return true;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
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
    std::string buffer_;
    std::size_t start_ = 0;  // where the next line begins in buffer_
    int error_ = 0;
};

int runScript(ScriptSource& script, ScriptRunner& runner) {
    std::string text;
    for (int number = 1; script.nextLine(text); ++number) {
        const ParsedLine parsed = engine::headless::parseScriptLine(text);
        if (!parsed.ok()) {
            std::cerr << "script line " << number << ": " << parsed.error << ": "
                      << engine::headless::excerpt(text) << '\n';
            return kExitUsage;
        }
        if (!runner.run(parsed.command)) {
            return runner.screenshotFailed() ? kExitScreenshotFailed : 0;
        }
    }
    if (script.failed()) {
        std::cerr << "hidden-objects-headless: " << script.problem() << "; the script stops here\n";
        return kExitUsage;
    }
    return runner.screenshotFailed() ? kExitScreenshotFailed : 0;
}

int run(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        return kExitUsage;
    }
    if (options->help) {
        std::cout << kUsage;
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

    engine::Application* app = hosts::launchGame("hidden-objects-headless");
    int status = hosts::kExitFailure;
    if (app != nullptr) {
        ScriptRunner runner(recorder.trace(), [canDraw](const std::string& file) {
            if (!canDraw) {
                std::cerr << "screenshot " << file << ": no offscreen renderer\n";
                return false;
            }
            return engine::sdl::saveScreenshot(file);
        });
        status = runScript(*script, runner);
    }

    // Scenes end, the settings are flushed, the back ends are let go.
    engine::Runtime::instance().reset();
    engine::sdl::shutdown();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return hosts::runGuarded("hidden-objects-headless", [&] { return run(argc, argv); });
}
