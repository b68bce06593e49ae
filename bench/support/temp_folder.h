// A fresh folder of a benchmark's own under the system's temporary directory.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

// Made with a unique name, so that two runs side by side never share one; removed with all it
// holds when this goes. The path is empty when the folder could not be made.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace bench
