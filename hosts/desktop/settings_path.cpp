// The desktop host's default settings path.
#include "hosts/desktop/settings_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "hosts/common/host_support.h"

namespace hosts {
namespace {

bool isAbsoluteFolder(const char* path) {
    // The null test guards the read of the first character; an empty string fails too, as it
    // starts with the ending zero.
    return path != nullptr && path[0] == '/';
}

}  // namespace

std::optional<std::string> desktopSettingsPath(const SettingsPlaces& places) {
    namespace fs = std::filesystem;
    fs::path data;
    if (isAbsoluteFolder(places.xdgDataHome)) {
        data = places.xdgDataHome;
    } else {
        std::optional<std::string> home;
        if (isAbsoluteFolder(places.home)) {
            home = places.home;
        } else if (places.userHome) {
            // This answer passes the same absolute-folder test below as the variable did.
            home = places.userHome();
        }
        if (!home || !isAbsoluteFolder(home->c_str())) {
            return std::nullopt;
        }
        // A home of "/home/user" leads to "/home/user/.local/share/hidden-objects/settings.txt".
        data = fs::path(*home) / ".local" / "share";
    }
    return (data / kApplicationName / "settings.txt").string();
}

std::optional<std::string> userDatabaseHome() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no size to suggest; 1024 is then the first try.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small. It doubles from 1024 up to 1,048,576 bytes at
        // most, and a further ERANGE ends in nullopt.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry is not an error code: the call returns 0 and leaves found null.
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::nullopt;
        }
        // pw_dir points into the buffer, so the text is copied before the buffer is freed.
        return std::string(found->pw_dir);
    }
}

}  // namespace hosts
