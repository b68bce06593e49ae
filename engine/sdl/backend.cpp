// SDL start-up and shutdown, the TrueType measurer and software screenshots.
#include "engine/sdl/backend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/links.h"
#include "engine/core/log.h"
#include "engine/core/quoting.h"
#include "engine/core/screen_manager.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/offscreen.h"
#include "engine/sdl/picture_decoder.h"
#include "engine/sdl/scene_renderer.h"

namespace engine::sdl {
namespace {

bool gImageStarted = false;
TrueTypeMeasurer gMeasurer;
PngDecoder gDecoder;

struct Offscreen {
    SurfacePtr surface;
    RendererPtr renderer;
    std::unique_ptr<SceneRenderer> scene;

    void reset() {
        scene.reset();  // its textures first, then their renderer
        renderer.reset();
        surface.reset();
    }
};

Offscreen& offscreen() {
    static Offscreen o;
    return o;
}

// The PNG is made in memory first, so that writing the file is plain calls whose every result
// is seen (SDL's file streams drop the error of their final flush).
bool encodePng(SDL_Surface* surface, std::vector<unsigned char>& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr) {
        return false;
    }
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
    rw->seek = [](SDL_RWops* self, Sint64, int) -> Sint64 {
        return static_cast<Sint64>(
            static_cast<std::vector<unsigned char>*>(self->hidden.unknown.data1)->size());
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
        auto* bytes = static_cast<std::vector<unsigned char>*>(self->hidden.unknown.data1);
        const auto* first = static_cast<const unsigned char*>(data);
        bytes->insert(bytes->end(), first, first + size * count);
        return count;
    };
    rw->close = [](SDL_RWops* self) -> int {
        SDL_FreeRW(self);
        return 0;
    };
    const bool ok = IMG_SavePNG_RW(surface, rw, 0) == 0;
    SDL_RWclose(rw);
    return ok && !out.empty();
}

// How a write of a screenshot ended: error 0 once the whole picture is there, else the errno
// of the failing step and, where strerror would mislead, what went wrong in words.
struct WriteOutcome {
    int error = 0;
    std::string reason;
};

// A device that takes no byte for this long is given up (a terminal nobody reads, a stopped
// line); one that drains slowly, however slowly, gets the whole picture.
constexpr int kDeviceStallMs = 2000;

long long monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// 0 once every byte is written, else the errno of the failing write. On a non-blocking
// descriptor a full device is waited for while it takes bytes, and given up with ETIMEDOUT
// once it takes none for kDeviceStallMs.
int writeAll(int fd, const std::vector<unsigned char>& bytes) {
    long long lastProgress = monotonicMs();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            lastProgress = monotonicMs();
        } else if (put == 0) {
            return EIO;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const long long left = lastProgress + kDeviceStallMs - monotonicMs();
            if (left <= 0) {
                return ETIMEDOUT;
            }
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
                return errno;
            }
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// What a failed write into a stream says where strerror would mislead.
void explain(WriteOutcome& outcome) {
    if (outcome.error == ETIMEDOUT) {
        outcome.reason =
            "the device took no bytes for " + std::to_string(kDeviceStallMs / 1000) + " s";
    } else if (outcome.error == EPIPE) {
        outcome.reason = "its reader went away (Broken pipe)";
    }
}

// Standard output or error (1 or 2) when `named` is the very file open there, else -1.
int ownStream(const struct stat& named) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat held {};
        if (::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return fd;
        }
    }
    return -1;
}

// The process's own standard output or error, whatever file it is (`screenshot /dev/stdout`
// with the trace sent to a file): written on that descriptor at its position, after what was
// written there so far. Opened anew, a file would be written from its start, and replaced, it
// would lose the trace before the picture and all that follows.
WriteOutcome writeIntoOwnStream(int fd, const std::vector<unsigned char>& bytes) {
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);  // what stdio holds goes first
    WriteOutcome outcome{writeAll(fd, bytes), {}};
    explain(outcome);
    return outcome;
}

// A FIFO, a device or a socket at the end of the path (/dev/stdout, /dev/full) is written as it
// is. It is opened without blocking, so that a FIFO nobody reads fails at once instead of
// holding the game; a FIFO with a reader is then written blocking, as any pipe is, and gets the
// whole picture however slowly it is read. `regular` is set, and nothing written, when the path
// names a regular file by the time it is opened.
WriteOutcome writeInPlace(const std::string& path, const struct stat& seen,
                          const std::vector<unsigned char>& bytes, bool& regular) {
    regular = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO && S_ISFIFO(seen.st_mode)) {
            return {ENXIO, "no process reads the FIFO"};
        }
        return {errno, {}};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(fd);
        regular = true;
        return {S_ISREG(info.st_mode) ? 0 : error, {}};
    }
    if (S_ISFIFO(info.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            return {error, {}};
        }
    }
    WriteOutcome outcome{writeAll(fd, bytes), {}};
    explain(outcome);
    if (::close(fd) != 0 && outcome.error == 0) {
        outcome.error = errno;
    }
    return outcome;
}

// Temporaries are named ".ho" + the writer's process id (6 hex digits: Linux ids stay below
// 2^22) + an attempt number (2 hex digits) + ".tmp": short, so that every name that fits its
// folder has a temporary that fits beside it; hidden; and known as ours after a killed run.
constexpr char kTempPrefix[] = ".ho";
constexpr char kTempSuffix[] = ".tmp";
constexpr std::size_t kTempDigits = 8;

std::string temporaryName(unsigned attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%06x%02x%s", kTempPrefix,
                  static_cast<unsigned>(::getpid()) & 0xFFFFFFu, attempt & 0xFFu, kTempSuffix);
    return name;
}

// The process id in a temporary's name, or 0 when the name is not one of ours.
pid_t temporaryWriter(std::string_view name) {
    const std::string_view prefix = kTempPrefix;
    const std::string_view suffix = kTempSuffix;
    if (name.size() != prefix.size() + kTempDigits + suffix.size() ||
        name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return 0;
    }
    unsigned pid = 0;
    for (std::size_t i = 0; i < kTempDigits; ++i) {
        const char c = name[prefix.size() + i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'f')) {
            return 0;
        }
        if (i < 6) {
            pid = pid * 16 + static_cast<unsigned>(digit ? c - '0' : c - 'a' + 10);
        }
    }
    return static_cast<pid_t>(pid);
}

// Whether `entry` in `folder` is a temporary a killed run of this program left: our name, a
// writer that no longer runs (this process writes one picture at a time, so its own id counts
// as gone), a regular file of this user, and bytes that begin a PNG (or none).
bool isLeftoverTemporary(const std::string& folder, const std::string& entry) {
    const pid_t writer = temporaryWriter(entry);
    if (writer <= 0 || (writer != ::getpid() && (::kill(writer, 0) == 0 || errno != ESRCH))) {
        return false;
    }
    const std::string path = folder + "/" + entry;
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    unsigned char start[sizeof kSignature] = {};
    struct stat opened {};
    const ssize_t got =
        ::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev
            ? ::read(fd, start, sizeof start)
            : -1;
    ::close(fd);
    const auto wanted =
        std::min<std::size_t>(sizeof kSignature, static_cast<std::size_t>(named.st_size));
    return got >= 0 && static_cast<std::size_t>(got) == wanted &&
           std::memcmp(start, kSignature, wanted) == 0;
}

// Removes what killed runs left in `folder`, the first time a picture goes there in this run.
void removeLeftoverTemporaries(const std::string& folder) {
    static std::set<std::string> cleaned;
    if (!cleaned.insert(folder).second) {
        return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* e = ::readdir(dir)) {
        if (isLeftoverTemporary(folder, e->d_name)) {
            leftovers.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : leftovers) {
        ::unlink((folder + "/" + name).c_str());
    }
}

// The whole picture at `path`, or the reason it is not. A file is never written where it lies:
// the picture goes into a fresh temporary beside the file the path finally names (through its
// links) and is renamed over it once complete, so that a failure (a full disk) removes only the
// temporary and leaves the old picture and any link whole. The process's own standard output
// or error is the exception: it is written where it is, as a stream.
WriteOutcome writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    struct stat named {};
    const bool exists = ::stat(path.c_str(), &named) == 0;
    if (exists && S_ISDIR(named.st_mode)) {
        return {EISDIR, {}};
    }
    // A pipe or a terminal has no position, so it is opened anew below as any other one is
    // (and a terminal nobody reads is given up); anything else of ours is written on its
    // descriptor.
    if (exists && !S_ISFIFO(named.st_mode) && !S_ISCHR(named.st_mode)) {
        if (const int fd = ownStream(named); fd >= 0) {
            return writeIntoOwnStream(fd, bytes);
        }
    }
    if (exists && !S_ISREG(named.st_mode)) {
        bool regular = false;
        WriteOutcome outcome = writeInPlace(path, named, bytes, regular);
        if (!regular || outcome.error != 0) {
            return outcome;
        }
    }
    const std::optional<std::string> resolved = finalTarget(path);
    if (!resolved) {
        return {ELOOP, {}};
    }
    const std::string& target = *resolved;
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        return {S_ISDIR(old.st_mode) ? EISDIR : EEXIST, "not a regular file"};
    }

    const std::string folder = [&] {
        const std::size_t slash = target.rfind('/');
        return slash == std::string::npos ? std::string(".")
               : slash == 0               ? std::string("/")
                                          : target.substr(0, slash);
    }();
    removeLeftoverTemporaries(folder);
    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 256 && fd < 0; ++attempt) {
        temporary = folder + "/" + temporaryName(attempt);
        // Exclusive, so never through a link nor over anything already there.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            return {errno, {}};
        }
    }
    if (fd < 0) {
        return {EEXIST, "every temporary name is taken"};
    }
    if (replacing) {
        ::fchmod(fd, old.st_mode & 0777);  // the picture it replaces keeps its permissions
    }
    int error = writeAll(fd, bytes);
    // Synced before the rename, so that an error the disk reports late is still seen here.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return {error, {}};
}

// Freed picture and texture memory stays with the allocator for the next scene's pictures:
// given back to the system, it costs a page fault per 4 KB when the next texture is made (a
// full-screen texture then takes several milliseconds of the frame that makes it instead of a
// fraction of one). Blocks up to 32 MB come from the heap; up to 16 MB free at its top are
// kept. Larger pictures are mapped and unmapped on their own, as before.
void keepFreedPictureMemory() {
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 16 << 20);
        return true;
    }();
    (void)once;
}

}  // namespace

bool initOffscreen() {
    keepFreedPictureMemory();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // No display: drawing in software needs none, so the dummy driver will do.
            const std::string reason = SDL_GetError();
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                logWarning("cannot start SDL video: %s", reason.c_str());
                return false;
            }
        }
    }
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        logWarning("cannot start the TrueType renderer: %s", TTF_GetError());
        return false;
    }
    if (!gImageStarted) {
        if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
            logWarning("cannot start PNG support: %s", IMG_GetError());
            return false;
        }
        gImageStarted = true;
    }
    Assets::instance().setPictureDecoder(&gDecoder);
    return true;
}

void installTextMeasurer() {
    setTextMeasurer(&gMeasurer);
}

SceneRenderer* offscreenRenderer(int width, int height) {
    if (width <= 0 || height <= 0 || !initOffscreen()) {
        return nullptr;
    }
    Offscreen& o = offscreen();
    if (!o.surface || o.surface->w != width || o.surface->h != height) {
        o.reset();
        o.surface.reset(
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
        if (o.surface) {
            o.renderer.reset(SDL_CreateSoftwareRenderer(o.surface.get()));
        }
        if (!o.renderer) {
            logWarning("cannot make a %d x %d software renderer: %s", width, height,
                       SDL_GetError());
            o.reset();
            return nullptr;
        }
        o.scene = std::make_unique<SceneRenderer>(o.renderer.get(), o.surface.get());
    }
    return o.scene.get();
}

SDL_Surface* offscreenSurface() {
    return offscreen().surface.get();
}

void dropOffscreenTextures() {
    if (offscreen().scene) {
        offscreen().scene->clearTextures();
    }
}

SDL_Surface* renderOffscreenFrame() {
    const SizeF size = ScreenManager::instance().visibleSize();
    const int width = static_cast<int>(std::lround(size.width));
    const int height = static_cast<int>(std::lround(size.height));
    SceneRenderer* scene = offscreenRenderer(width, height);
    if (scene == nullptr) {
        return nullptr;
    }
    scene->drawFrame();
    SDL_RenderFlush(scene->renderer());
    return offscreen().surface.get();
}

bool saveScreenshot(const std::string& pngPath, int* writeError) {
    if (writeError != nullptr) {
        *writeError = 0;
    }
    const std::string quoted = excerpt(pngPath);
    const SizeF size = ScreenManager::instance().visibleSize();
    if (size.width < 1.0f || size.height < 1.0f) {
        logWarning("screenshot \"%s\" not written: there is no visible area", quoted.c_str());
        return false;
    }
    SDL_Surface* surface = renderOffscreenFrame();
    if (surface == nullptr) {
        logWarning("screenshot \"%s\" not written: cannot draw offscreen", quoted.c_str());
        return false;
    }
    std::vector<unsigned char> png;
    if (!encodePng(surface, png)) {
        logWarning("screenshot \"%s\" not written: %s", quoted.c_str(), IMG_GetError());
        return false;
    }
    if (const WriteOutcome outcome = writeWholeFile(pngPath, png); outcome.error != 0) {
        if (writeError != nullptr) {
            *writeError = outcome.error;
        }
        logWarning("screenshot \"%s\" not written: %s", quoted.c_str(),
                   outcome.reason.empty() ? std::strerror(outcome.error) : outcome.reason.c_str());
        return false;
    }
    return true;
}

void shutdown() {
    offscreen().reset();
    Assets::instance().setPictureDecoder(nullptr);
    closeFonts();
    if (TTF_WasInit() > 0) {
        TTF_Quit();
    }
    if (gImageStarted) {
        IMG_Quit();
        gImageStarted = false;
    }
    SDL_Quit();
}

}  // namespace engine::sdl
