// A desktop window as the engine's view: its drawable size in pixels is the visible size.
#pragma once

#include <memory>
#include <string>

#include "engine/core/screen_manager.h"
#include "engine/sdl/handles.h"
#include "engine/sdl/scene_renderer.h"

namespace engine::sdl {

// The host chooses the size; the engine has no default of its own.
struct WindowOptions {
    int width = 0;
    int height = 0;
    bool fullscreen = false;  // the desktop's size; width and height are ignored
};

class WindowView final : public View {
  public:
    // nullptr, with one log line, when no window can be made. Its renderer is made for the
    // first frame: accelerated, or SDL's software renderer (one log line) when there is none.
    static std::unique_ptr<WindowView> open(const std::string& title, const WindowOptions& options);
    ~WindowView() override;

    SizeF frameSize() const override { return drawableSize_; }
    const std::string& title() const override { return title_; }

    SDL_Window* window() const { return window_.get(); }
    Uint32 windowId() const { return SDL_GetWindowID(window_.get()); }
    // Null before the first frame.
    SceneRenderer* sceneRenderer() { return scene_.get(); }
    bool isSoftware() const { return software_; }

    // Draws the screen manager's current frame and shows it; the first call makes the renderer.
    // False, after one log line, when the window cannot be drawn into at all.
    bool drawAndPresent();
    // A point in window coordinates (top-left origin) -> drawing pixels, origin bottom-left.
    Vec2 toViewPoint(int x, int y) const;
    // Reads the drawable and window sizes again (a move to a display of another density).
    void refreshSize();
    // Esc and F11 take a fullscreen window back to a window, as desktop players expect; true
    // when this key press did.
    bool leaveFullscreenOnKey(const SDL_KeyboardEvent& key);

  private:
    WindowView() = default;
    bool makeRenderer();

    std::string title_;
    WindowPtr window_;
    RendererPtr renderer_;
    std::unique_ptr<SceneRenderer> scene_;
    SizeF drawableSize_{};
    SizeF windowSize_{};
    bool software_ = false;
    bool rendererFailed_ = false;
};

}  // namespace engine::sdl
