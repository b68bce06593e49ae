// Temporary folders through mkdtemp.
#include "bench/support/temp_folder.h"

#include <stdlib.h>

#include <system_error>

namespace bench {

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
    // mkdtemp fills in the X's within `pattern` itself, so it names the folder only after success;
    // otherwise path_ stays empty.
    if (!ec && mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (!path_.empty()) {
        std::error_code ec;
        // With an error_code, failed removal doesn't throw from the destructor.
        std::filesystem::remove_all(path_, ec);
    }
}

}  // namespace bench
