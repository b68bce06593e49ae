// SDL start-up and shutdown, the TrueType measurer and software screenshots.
#include "engine/sdl/backend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/label.h"
#include "engine/core/links.h"
#include "engine/core/log.h"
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

// 0 once every byte is written, else the errno of the failing write.
int writeAll(int fd, const std::vector<unsigned char>& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// A device or FIFO at the end of the path (/dev/stdout, /dev/full) is written as it is.
int writeInPlace(const std::string& path, const std::vector<unsigned char>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) {
        return errno;
    }
    return error;
}

// 0 once the whole picture is at `path`, else the errno of the failing step. A file is never
// written where it lies: the picture goes into a fresh temporary beside the file the path
// finally names (through its links) and is renamed over it once complete, so that a failure
// (a full disk) removes only the temporary and leaves the old picture and any link whole.
int writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    const std::optional<std::string> resolved = finalTarget(path);
    if (!resolved) {
        return ELOOP;
    }
    const std::string& target = *resolved;
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        return S_ISDIR(old.st_mode) ? EISDIR : writeInPlace(target, bytes);
    }

    static unsigned serial = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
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
    return error;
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

bool saveScreenshot(const std::string& pngPath) {
    const SizeF size = ScreenManager::instance().visibleSize();
    if (size.width < 1.0f || size.height < 1.0f) {
        logWarning("screenshot \"%s\" not written: there is no visible area", pngPath.c_str());
        return false;
    }
    SDL_Surface* surface = renderOffscreenFrame();
    if (surface == nullptr) {
        logWarning("screenshot \"%s\" not written: cannot draw offscreen", pngPath.c_str());
        return false;
    }
    std::vector<unsigned char> png;
    if (!encodePng(surface, png)) {
        logWarning("screenshot \"%s\" not written: %s", pngPath.c_str(), IMG_GetError());
        return false;
    }
    if (const int error = writeWholeFile(pngPath, png); error != 0) {
        logWarning("screenshot \"%s\" not written: %s", pngPath.c_str(), std::strerror(error));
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
