// The desktop window on SDL's dummy video driver: leaving fullscreen from the keyboard.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/sdl/window_view.h"

namespace {

// Hands made-up key events straight to a window's fullscreen handler, then reads SDL's own window
// flags to see what happened; no event queue takes part. The fixture starts SDL video before a
// test opens its windows and silences the log. One test tries a table of keys, each on a fresh
// fullscreen window, and the other sends events that must be ignored.
constexpr Uint32 kFullscreen = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP;

SDL_KeyboardEvent keyDown(const engine::sdl::WindowView& view, SDL_Keycode key) {
    // Zeroed first, so fields not set here, such as the modifiers, hold no garbage.
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.state = SDL_PRESSED;
    e.windowID = view.windowId();
    e.keysym.sym = key;
    return e;
}

// The dummy driver has no accelerated renderer; that line is expected here.
class Quiet : public engine::LogSink {
  public:
    void write(engine::LogPriority, std::string_view, std::string_view) override {}
};

class WindowKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Runtime::instance().reset();
        engine::setLogSink(&quiet_);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    // The windows are locals of the test body, so they are gone before video shuts down here.
    void TearDown() override {
        engine::Runtime::instance().reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    static std::unique_ptr<engine::sdl::WindowView> open(bool fullscreen) {
        return engine::sdl::WindowView::open("keys", {320, 240, fullscreen});
    }
    static bool isFullscreen(const engine::sdl::WindowView& view) {
        // Either kind of fullscreen counts, since one shared bit is enough.
        return (SDL_GetWindowFlags(view.window()) & kFullscreen) != 0;
    }
    Quiet quiet_;
};

TEST_F(WindowKeys, EscAndF11LeaveFullscreenAndNoOtherKeyDoes) {
    struct Case {
        SDL_Keycode key;
        bool leaves;
    };
    const Case cases[] = {{SDLK_ESCAPE, true}, {SDLK_F11, true},     {SDLK_F10, false},
                          {SDLK_q, false},     {SDLK_RETURN, false}, {SDLK_AC_BACK, false}};
    for (const Case& c : cases) {
        // Opened anew for each key, because a key that leaves fullscreen changes the window for
        // the next case.
        const auto view = open(true);
        ASSERT_TRUE(view);
        ASSERT_TRUE(isFullscreen(*view)) << "the dummy driver keeps the fullscreen flag";
        EXPECT_EQ(view->leaveFullscreenOnKey(keyDown(*view, c.key)), c.leaves) << c.key;
        EXPECT_EQ(isFullscreen(*view), !c.leaves) << c.key;
        // A second press finds a window and leaves it as it is.
        EXPECT_FALSE(view->leaveFullscreenOnKey(keyDown(*view, c.key))) << c.key;
    }
}

TEST_F(WindowKeys, KeysOfAWindowOrAnotherWindowOrALiftChangeNothing) {
    const auto windowed = open(false);
    ASSERT_TRUE(windowed);
    EXPECT_FALSE(windowed->leaveFullscreenOnKey(keyDown(*windowed, SDLK_ESCAPE)));
    EXPECT_FALSE(isFullscreen(*windowed));

    const auto full = open(true);
    ASSERT_TRUE(full);
    SDL_KeyboardEvent lifted = keyDown(*full, SDLK_ESCAPE);
    lifted.type = SDL_KEYUP;
    lifted.state = SDL_RELEASED;
    EXPECT_FALSE(full->leaveFullscreenOnKey(lifted));
    SDL_KeyboardEvent elsewhere = keyDown(*full, SDLK_ESCAPE);
    // Right key, wrong window id: only the id can be the reason for the refusal.
    elsewhere.windowID = windowed->windowId();
    EXPECT_FALSE(full->leaveFullscreenOnKey(elsewhere));
    EXPECT_TRUE(isFullscreen(*full));
}

}  // namespace
