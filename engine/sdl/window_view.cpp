// SDL window, its renderer (accelerated when there is one) and the point mapping for input. The
// renderer is made for the first frame: setting up a GL driver takes longer than anything else
// at start-up, and the first scene's pictures decode meanwhile.
#include "engine/sdl/window_view.h"

#include <cstring>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/sdl/backend.h"

namespace engine::sdl {

// Returns null, with no window left behind, when SDL cannot start or the window cannot be made. No
// renderer exists yet on return; the first drawAndPresent makes it.
std::unique_ptr<WindowView> WindowView::open(const std::string& title,
                                             const WindowOptions& options) {
    if (!initOffscreen()) {
        return nullptr;
    }
    std::unique_ptr<WindowView> view(new WindowView());
    view->title_ = title;
    // Lets the drawable area have more pixels than the window has units, which is why two sizes
    // are kept and toViewPoint scales between them.
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    int width = options.width;
    int height = options.height;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_DisplayMode mode{};
        // If the desktop mode cannot be read, the size from the options stands.
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            width = mode.w;
            height = mode.h;
        }
    }
    view->window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, width, height, flags));
    if (!view->window_) {
        logWarning("cannot open a %d x %d window: %s", width, height, SDL_GetError());
        return nullptr;
    }
    // Every frame is drawn: pictures are decoded as scenes are built, never in a frame.
    Assets::instance().setDecodeOnUse(true);
    // Gives toViewPoint usable sizes for input that arrives before the first frame.
    view->refreshSize();
    return view;
}

bool WindowView::makeRenderer() {
    if (renderer_) {
        return true;
    }
    if (rendererFailed_) {
        return false;
    }
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                       SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
    if (!renderer_) {
        logWarning("no accelerated renderer (%s); drawing in software", SDL_GetError());
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer_) {
        logWarning("cannot draw into the window: %s", SDL_GetError());
        rendererFailed_ = true;
        return false;
    }
    // Also when asked for by name (SDL_RENDER_DRIVER=software).
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
                ((info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                 (info.name != nullptr && std::strcmp(info.name, "software") == 0));
    scene_ = std::make_unique<SceneRenderer>(renderer_.get());
    refreshSize();
    return true;
}

WindowView::~WindowView() {
    scene_.reset();  // textures before their renderer
    // The window goes last, as the renderer draws into it.
    renderer_.reset();
    window_.reset();
}

void WindowView::refreshSize() {
    int w = 0;
    int h = 0;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    } else {
        SDL_GetWindowSizeInPixels(window_.get(), &w, &h);
    }
    drawableSize_ = {static_cast<float>(w), static_cast<float>(h)};
    SDL_GetWindowSize(window_.get(), &w, &h);
    windowSize_ = {static_cast<float>(w), static_cast<float>(h)};
}

// True only when this key press really ended fullscreen, so otherwise the caller can treat the key
// as ordinary input. Keys for other windows and for a window not in fullscreen are left alone.
bool WindowView::leaveFullscreenOnKey(const SDL_KeyboardEvent& key) {
    constexpr Uint32 kFullscreen = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (key.type != SDL_KEYDOWN || key.windowID != windowId() ||
        (key.keysym.sym != SDLK_ESCAPE && key.keysym.sym != SDLK_F11) ||
        (SDL_GetWindowFlags(window_.get()) & kFullscreen) == 0) {
        return false;
    }
    if (SDL_SetWindowFullscreen(window_.get(), 0) != 0) {
        logWarning("cannot leave fullscreen: %s", SDL_GetError());
        return false;
    }
    refreshSize();
    return true;
}

bool WindowView::drawAndPresent() {
    if (!makeRenderer()) {
        return false;
    }
    if (software_) {
        // The surface the software renderer draws into; it is replaced when the window is
        // resized, so it is asked for each frame.
        scene_->setSoftwareTarget(SDL_GetWindowSurface(window_.get()));
    }
    scene_->drawFrame();
    SDL_RenderPresent(renderer_.get());
    return true;
}

// Turns window units, counted from the top, into pixels counted from the bottom as in the scene.
// With an 800 x 600 window and 1600 x 1200 pixels, (100, 50) becomes (200, 1100). A zero window
// size falls back to a scale of 1.
Vec2 WindowView::toViewPoint(int x, int y) const {
    const float sx = windowSize_.width > 0.0f ? drawableSize_.width / windowSize_.width : 1.0f;
    const float sy = windowSize_.height > 0.0f ? drawableSize_.height / windowSize_.height : 1.0f;
    return {static_cast<float>(x) * sx, drawableSize_.height - static_cast<float>(y) * sy};
}

}  // namespace engine::sdl
