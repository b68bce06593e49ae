// Where the desktop host keeps the settings when the command line names no file: the data
// folder of the desktop's base-directory conventions.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace hosts {

struct SettingsPlaces {
    const char* xdgDataHome = nullptr;  // the variables; nullptr when unset
    const char* home = nullptr;
    // The user database's home folder, asked only when HOME gives none.
    std::function<std::optional<std::string>()> userHome;
};

// $XDG_DATA_HOME/hidden-objects/settings.txt, else HOME/.local/share/hidden-objects/settings.txt
// with HOME from the variable or else the user database. Only absolute folders count (a
// relative one would move the stock with the working folder); nullopt when there is no home.
std::optional<std::string> desktopSettingsPath(const SettingsPlaces& places);

// The current user's home folder from the user database; nullopt when it has no entry.
std::optional<std::string> userDatabaseHome();

}  // namespace hosts
