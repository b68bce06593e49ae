// The application object: one instance, told by the host about the life of the application.
#pragma once

namespace engine {

class Application {
  public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Asked right after the native entry, before the view is made.
    virtual void initContextAttributes() = 0;

    static Application* instance();

  private:
    static Application* instance_;
};

// Host side of the application events: the engine's own work first (the settings store is
// flushed on the way to the background), then the application's hook.
void notifyEnteredBackground();
void notifyWillEnterForeground();

}  // namespace engine
