// What both hosts share: the asset folder next to the program, --size parsing and the start-up
// sequence the Android host would run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Application;
}

namespace hosts {

// The visible size when the command line names none (the game's design size).
inline constexpr int kDefaultWidth = 1024;
inline constexpr int kDefaultHeight = 768;

// The name the settings file's header and its default folder carry.
inline constexpr char kApplicationName[] = "hidden-objects";

// "assets" beside the running executable (the pack the build writes there).
std::string defaultAssetFolder();

// "WxH" with plain digits only (no sign, blank or overflow), each side within [minSide, maxSide].
bool parseSize(std::string_view text, int minSide, int maxSide, int& width, int& height);

// Native entry, context attributes, launching finished. nullptr (with one line on stderr naming
// `program`) when the native entry made no application object.
engine::Application* launchGame(const char* program);

// Exit status of a host that could not run (no temporary folder, no display, launching failed).
constexpr int kExitFailure = 1;

// Runs a host's whole body: an exception that reaches it ends the program with one line on
// stderr naming `program` and kExitFailure, never with an abort.
int runGuarded(const char* program, const std::function<int()>& body);

}  // namespace hosts
