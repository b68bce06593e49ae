// Following the symbolic links at the end of a path.
#include "engine/core/links.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace engine {

// Resolves links at the end of a path one hop at a time and returns the first name that is not a
// link or cannot be examined.
std::optional<std::string> finalTarget(const std::string& path) {
    namespace fs = std::filesystem;
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) {
            return current;
        }
        if (link.is_absolute()) {
            current = link.string();
        } else {
            // A relative link counts from the folder that holds it: "a/b" linking to "c" gives
            // "a/c".
            const fs::path folder = fs::path(current).parent_path();
            current = ((folder.empty() ? fs::path(".") : folder) / link).string();
        }
    }
    return std::nullopt;
}

}  // namespace engine
