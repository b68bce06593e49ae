// Shared host pieces: asset folder, size option, start-up sequence.
#include "hosts/common/host_support.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/core/application.h"
#include "game/app/native_entry.h"

namespace hosts {
namespace fs = std::filesystem;

std::string defaultAssetFolder() {
    std::error_code ec;
    // The link names the running program itself, so the result does not depend on the working
    // folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the relative "assets" is looked up from the working folder
    // instead.
    return ec ? std::string("assets") : (exe.parent_path() / "assets").string();
}

namespace {

bool parseSide(std::string_view text, int minSide, int maxSide, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // Reaching the end rejects trailing text such as "768px"; from_chars itself reports empty
    // input and overflow.
    return ec == std::errc{} && ptr == end && out >= minSide && out <= maxSide;
}

}  // namespace

bool parseSize(std::string_view text, int minSide, int maxSide, int& width, int& height) {
    // Splitting at the first 'x' leaves "768x2" as the second side of "1024x768x2", which
    // parseSide then refuses.
    const std::size_t x = text.find('x');
    int w = 0;
    int h = 0;
    if (x == std::string_view::npos || !parseSide(text.substr(0, x), minSide, maxSide, w) ||
        !parseSide(text.substr(x + 1), minSide, maxSide, h)) {
        return false;
    }
    // The outputs are written only once both sides have passed, so a caller's defaults survive a
    // bad text.
    width = w;
    height = h;
    return true;
}

engine::Application* launchGame(const char* program) {
    // This must come first: the application object asked for next is the one the native entry
    // makes.
    startNativeGame(nullptr, nullptr);
    engine::Application* app = engine::Application::instance();
    if (app == nullptr) {
        std::fprintf(stderr, "%s: the native entry made no application object\n", program);
        return nullptr;
    }
    app->initContextAttributes();
    if (!app->applicationDidFinishLaunching()) {
        std::fprintf(stderr, "%s: launching failed\n", program);
    }
    return app;
}

int runGuarded(const char* program, const std::function<int()>& body) {
    try {
        // Catching here also makes sure the stack unwinds, so destructors inside the body run
        // before the message is printed.
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: stopped by an unexpected error: %s\n", program, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: stopped by an unexpected error\n", program);
    }
    return kExitFailure;
}

}  // namespace hosts
