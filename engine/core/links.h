// Symbolic links at the end of a path, followed as the kernel would: files that are replaced
// whole (settings, screenshots) are replaced at their real place, and the link stays.
#pragma once

#include <optional>
#include <string>

namespace engine {

// Links followed before giving up, as the kernel does.
inline constexpr int kMaxLinks = 40;

// The file a path finally names, following symbolic links at its end (a dangling link names
// the file it would create); nullopt for a loop or a chain longer than kMaxLinks.
std::optional<std::string> finalTarget(const std::string& path);

}  // namespace engine
