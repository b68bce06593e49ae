// Desktop host: plays the game in an SDL window, driving frames, mouse touches and minimising.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/application.h"
#include "engine/core/assets.h"
#include "engine/core/frame_pacer.h"
#include "engine/core/label.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "engine/core/touch.h"
#include "engine/particles/particles.h"
#include "engine/sdl/audio_player.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/log_ad_bridge.h"
#include "engine/sdl/window_view.h"
#include "hosts/common/host_support.h"
#include "hosts/desktop/settings_path.h"

namespace {

namespace fs = std::filesystem;

// What the command line asked for. An empty string means "not given": parseOptions replaces an
// empty assets or settings with its default, while an empty videoDriver stays and leaves the
// choice to SDL.
struct Options {
    engine::sdl::WindowOptions window{hosts::kDefaultWidth, hosts::kDefaultHeight};
    std::string assets;
    std::string settings;
    std::string videoDriver;
};

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: hidden-objects [options]\n"
                 "  --size WxH       window size in screen points (default 1024x768)\n"
                 "  --fullscreen     fill the desktop\n"
                 "  --assets DIR     asset folder (default: \"assets\" next to the program)\n"
                 "  --settings FILE  settings file (default: "
                 "$XDG_DATA_HOME/hidden-objects/settings.txt,\n"
                 "                   or ~/.local/share/hidden-objects/settings.txt)\n"
                 "  --video-driver NAME  SDL video driver (default: SDL's choice; SDL_VIDEODRIVER\n"
                 "                   also chooses one). Without either, a machine with no\n"
                 "                   display is an error instead of a run with no window.\n"
                 "  --help           this text\n");
}

// Window sides the desktop accepts.
constexpr int kMinSide = 64;
constexpr int kMaxSide = 16384;

// One line and nullopt when no home folder can be found.
std::optional<std::string> defaultSettingsPath() {
    // The lookup gets the variables and the database query as arguments, so it reads no
    // environment itself. The getenv pointers are needed only during this call, as the result is a
    // string of its own.
    std::optional<std::string> path = hosts::desktopSettingsPath(
        {std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), hosts::userDatabaseHome});
    if (!path) {
        std::fprintf(
            stderr,
            "hidden-objects: no home folder found for the settings (HOME unset or relative, "
            "none in the user database); give a settings file with --settings FILE\n");
    }
    return path;
}

// nullopt: stop with `exitCode` (0 after --help).
std::optional<Options> parseOptions(int argc, char** argv, int& exitCode) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value tests this before moving on to it. As the last argument,
        // "--size" therefore matches no branch above the final else and is reported there as
        // incomplete.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            exitCode = 0;
            // Options before --help have been read but take no effect, and later ones are not
            // looked at.
            return std::nullopt;
        } else if (arg == "--fullscreen") {
            o.window.fullscreen = true;
        } else if (arg == "--size" && hasValue) {
            // The increment makes argv[i] the value, which the message below relies on. The
            // window's width and height are passed directly because parseSize leaves them alone
            // when it fails.
            if (!hosts::parseSize(argv[++i], kMinSide, kMaxSide, o.window.width, o.window.height)) {
                std::fprintf(stderr,
                             "hidden-objects: bad --size \"%s\" (expected WxH, each side %d..%d)\n",
                             argv[i], kMinSide, kMaxSide);
                exitCode = 2;
                return std::nullopt;
            }
        } else if (arg == "--assets" && hasValue) {
            // The next argument is taken whatever it looks like, even if it starts with dashes.
            // When an option is repeated, the last value wins.
            o.assets = argv[++i];
        } else if (arg == "--settings" && hasValue) {
            o.settings = argv[++i];
        } else if (arg == "--video-driver" && hasValue) {
            o.videoDriver = argv[++i];
        } else {
            std::fprintf(stderr, "hidden-objects: unknown or incomplete option \"%s\"\n",
                         arg.c_str());
            printUsage(stderr);
            exitCode = 2;
            return std::nullopt;
        }
    }
    if (o.assets.empty()) {
        o.assets = hosts::defaultAssetFolder();
    }
    // The default is worked out only when no file was named, so a machine without a home folder
    // can still play with --settings.
    if (o.settings.empty()) {
        std::optional<std::string> path = defaultSettingsPath();
        if (!path) {
            // Nothing is wrong with the command line here, so the status is the one for a host
            // that cannot run, not the 2 used for bad options.
            exitCode = hosts::kExitFailure;
            return std::nullopt;
        }
        o.settings = std::move(*path);
    }
    return o;
}

// Tests only (HO_DESKTOP_FRAME_DELAY_MS, whole milliseconds up to 1000): each drawn frame takes
// that much longer, as on a slow renderer, so that a test can check the game keeps to real time.
Uint32 testFrameDelayMs() {
    const char* text = std::getenv("HO_DESKTOP_FRAME_DELAY_MS");
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || ms < 0 || ms > 1000) {
        std::fprintf(
            stderr,
            "hidden-objects: ignoring HO_DESKTOP_FRAME_DELAY_MS=\"%s\" (expected 0..1000)\n", text);
        return 0;
    }
    return static_cast<Uint32>(ms);
}

class Host {
  public:
    // `afterFirstFrame` runs once the first frame is on screen.
    Host(engine::sdl::WindowView* view, std::function<void()> afterFirstFrame)
        : view_(view), afterFirstFrame_(std::move(afterFirstFrame)) {}

    // Runs until the window is closed; false when the window cannot be drawn into.
    bool run() {
        auto& screens = engine::ScreenManager::instance();
        const Uint64 ticksPerSecond = SDL_GetPerformanceFrequency();
        const Uint64 start = SDL_GetPerformanceCounter();
        const auto seconds = [&] {
            return static_cast<double>(SDL_GetPerformanceCounter() - start) /
                   static_cast<double>(ticksPerSecond);
        };
        const Uint32 frameDelayMs = testFrameDelayMs();
        engine::FramePacer pacer;
        pacer.restart(seconds());
        while (!quit_) {
            if (!screens.frameLoopRunning()) {
                // Stopped (in the background): no frames, only events; the time spent here is
                // not caught up.
                SDL_Event e;
                if (SDL_WaitEvent(&e) != 0) {
                    handle(e);
                }
                pacer.restart(seconds());
                continue;
            }
            SDL_Event e;
            while (SDL_PollEvent(&e) != 0) {
                handle(e);
            }
            if (quit_ || !screens.frameLoopRunning()) {
                continue;
            }
            const double interval =
                screens.frameInterval() > 0.0 ? screens.frameInterval() : 1.0 / 60.0;
            // Fixed steps, as many as real time asks for, so that the game runs as it does on
            // the headless host and a slow frame does not slow the game down.
            const int steps = pacer.stepsDue(seconds(), interval);
            for (int i = 0; i < steps; ++i) {
                screens.stepFrame(interval);
            }
            if (steps > 0) {
                if (!view_->drawAndPresent()) {
                    return false;
                }
                if (afterFirstFrame_) {
                    std::exchange(afterFirstFrame_, nullptr)();
                    // The game's time starts with its first frame on screen: the window, the
                    // renderer and the audio device are not caught up.
                    pacer.restart(seconds());
                }
                if (frameDelayMs > 0) {
                    SDL_Delay(frameDelayMs);
                }
            }
            // Whole milliseconds, rounded up, so that the next frame does not start early.
            const double wait = pacer.secondsUntilDue(seconds());
            if (wait > 0.0) {
                SDL_Delay(static_cast<Uint32>(std::ceil(wait * 1000.0)));
            }
        }
        return true;
    }

  private:
    // The flags minimised_ and pressed_ pair the notices: a return follows a minimising, and a
    // move or an end follows a beginning. Events that do not fit the current state are dropped.
    void handle(const SDL_Event& e) {
        auto& screens = engine::ScreenManager::instance();
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != view_->windowId()) {
                    break;
                }
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
                    minimised_ = true;
                    if (pressed_) {
                        pressed_ = false;
                        // The touch is cancelled before the background notice, at its last known
                        // point because a window event carries no position. With pressed_ cleared,
                        // a button release arriving later is ignored.
                        screens.touchCancelled(0, last_);
                    }
                    engine::notifyEnteredBackground();
                } else if (minimised_ && (e.window.event == SDL_WINDOWEVENT_RESTORED ||
                                          e.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
                                          e.window.event == SDL_WINDOWEVENT_SHOWN)) {
                    // Window managers differ in which of these ends a minimised state.
                    minimised_ = false;
                    engine::notifyWillEnterForeground();
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                           e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                    // Moving to another display can change the drawing scale even when the window
                    // keeps its size, so both events lead here.
                    view_->refreshSize();
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    quit_ = true;
                }
                break;
            case SDL_KEYDOWN:
                view_->leaveFullscreenOnKey(e.key);
                break;
            // Touch screens also send mouse events marked SDL_TOUCH_MOUSEID; only real mouse
            // events count, and finger events are not handled, so a press arrives once.
            case SDL_MOUSEBUTTONDOWN:
                // A repeated press is ignored while one is held. The mouse acts as a single
                // finger, hence touch number 0 throughout.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
                    !pressed_) {
                    pressed_ = true;
                    last_ = view_->toViewPoint(e.button.x, e.button.y);
                    screens.touchBegan(0, last_);
                }
                break;
            case SDL_MOUSEMOTION:
                // Movement with no button held is not a touch and stops here.
                if (e.motion.which != SDL_TOUCH_MOUSEID && pressed_) {
                    last_ = view_->toViewPoint(e.motion.x, e.motion.y);
                    screens.touchMoved(0, last_);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
                    pressed_) {
                    pressed_ = false;
                    last_ = view_->toViewPoint(e.button.x, e.button.y);
                    screens.touchEnded(0, last_);
                }
                break;
            default:
                break;
        }
    }

    engine::sdl::WindowView* view_ = nullptr;
    std::function<void()> afterFirstFrame_;
    bool quit_ = false;
    bool minimised_ = false;
    bool pressed_ = false;
    engine::Vec2 last_{};
};

// SDL's drivers that show nothing: chosen on their own, they mean there is no display.
bool showsNoWindow(const char* driver) {
    // The null test comes first because strcmp may not be given a null pointer, and SDL names no
    // driver while video is not running.
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Starts SDL's video; false after one line on stderr. A driver asked for by name is used as it
// is; otherwise SDL's fallback to a driver without a window counts as having no display.
bool startVideo(const std::string& driverOption) {
    // A variable that is set but empty counts as no choice, the same as one that is unset.
    const char* fromEnvironment = std::getenv("SDL_VIDEODRIVER");
    const bool explicitDriver =
        !driverOption.empty() || (fromEnvironment != nullptr && fromEnvironment[0] != '\0');
    if (!driverOption.empty()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driverOption.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        if (explicitDriver) {
            std::fprintf(stderr, "hidden-objects: cannot start SDL: %s\n", SDL_GetError());
        } else {
            std::fprintf(stderr, "hidden-objects: no display found (%s)\n", SDL_GetError());
        }
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL_Init can succeed on a machine with no display by settling on a driver without a window,
    // so the name of the driver in use has to be checked as well.
    if (!explicitDriver && showsNoWindow(driver)) {
        std::fprintf(stderr,
                     "hidden-objects: no display found (SDL fell back to its \"%s\" driver); "
                     "use --video-driver %s or SDL_VIDEODRIVER to run without one\n",
                     driver, driver);
        // The message is printed before this call because driver points to a name that belongs to
        // SDL.
        SDL_Quit();
        return false;
    }
    if (!engine::sdl::initOffscreen()) {
        std::fprintf(stderr, "hidden-objects: cannot start SDL: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    return true;
}

int run(int argc, char** argv) {
    int exitCode = 0;
    const std::optional<Options> options = parseOptions(argc, argv, exitCode);
    if (!options) {
        return exitCode;
    }
    // Video starts before any service is set up, so a machine without a display stops before a
    // settings folder is made.
    if (!startVideo(options->videoDriver)) {
        return hosts::kExitFailure;
    }

    // The services the game reaches through the engine, as on the phone. The audio device is
    // opened once the first frame is on screen: nothing plays before it, and looking for a
    // device can take longer than that frame.
    engine::sdl::MixerAudioPlayer audio;
    // The engine gets the address of a local. The player and the ad bridge are therefore declared
    // in this function, outside the Host, and outlive the game loop.
    engine::setAudioPlayer(&audio);
    engine::sdl::LogAdBridge ads;
    engine::setAdBridge(&ads);
    engine::sdl::installTextMeasurer();
    engine::particles::install();
    engine::Assets::instance().setRoot(options->assets);

    std::error_code ec;
    fs::create_directories(fs::path(options->settings).parent_path(), ec);
    // A failure here is only a warning, and the game still starts.
    if (ec) {
        engine::logWarning("cannot make the folder for \"%s\": %s", options->settings.c_str(),
                           ec.message().c_str());
    }
    engine::SettingsStore::instance().open(options->settings, hosts::kApplicationName);

    const engine::sdl::WindowOptions windowOptions = options->window;
    // The factory is set before launching, so that the game's start can open its window through
    // it. The options are captured by value, which leaves the lambda independent of this
    // function's locals.
    engine::View::setFactory(
        [windowOptions](const std::string& title) -> std::unique_ptr<engine::View> {
            return engine::sdl::WindowView::open(title, windowOptions);
        });

    if (hosts::launchGame("hidden-objects") == nullptr) {
        return hosts::kExitFailure;
    }

    // The cast gives null both when there is no view at all and when it is of another kind; either
    // way there is no window to drive.
    auto* view = dynamic_cast<engine::sdl::WindowView*>(engine::ScreenManager::instance().view());
    if (view != nullptr) {
        // The Host is a temporary that is gone before the clean-up below, so its pointer to the
        // view does not outlast the window.
        if (!Host(view, [&audio] { audio.open(); }).run()) {
            exitCode = hosts::kExitFailure;
        }
    } else {
        std::fprintf(stderr, "hidden-objects: no window to play in\n");
        exitCode = hosts::kExitFailure;
    }

    // Scenes end, the settings are flushed, the window and the back ends are let go.
    engine::Runtime::instance().reset();
    // The player is closed only after the reset, so scenes that are ending still find it open.
    audio.close();
    engine::sdl::shutdown();
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    return hosts::runGuarded("hidden-objects", [&] { return run(argc, argv); });
}
