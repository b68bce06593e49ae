// SDL start-up and shutdown, the TrueType measurer and software screenshots.
#include "engine/sdl/backend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/screen_manager.h"
#include "engine/core/sprite.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/offscreen.h"
#include "engine/sdl/scene_renderer.h"

namespace engine::sdl {
namespace {

bool gImageStarted = false;
TrueTypeMeasurer gMeasurer;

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

}  // namespace

bool initOffscreen() {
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
        o.scene = std::make_unique<SceneRenderer>(o.renderer.get());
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
    if (IMG_SavePNG(surface, pngPath.c_str()) != 0) {
        logWarning("screenshot \"%s\" not written: %s", pngPath.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

void shutdown() {
    offscreen().reset();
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
