// Persistent key-value settings store kept in a human-readable text file.
//
// Writes to disk are atomic (temporary file in the same folder, flushed, renamed over the old
// one, folder flushed): a crash at any moment leaves the old or the new file. A value set is on
// disk after the next flush, the application going to the background, or a normal exit.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

namespace engine {

class SettingsStore {
  public:
    static SettingsStore& instance();

    // Loads the file (a missing file is an empty store). A corrupt or unreadable file gives one
    // log line, the defaults, and a copy of the bad file kept beside it.
    void open(std::string path);
    const std::string& path() const { return path_; }
    void close();  // flushes

    bool getBool(const std::string& key, bool defaultValue = false) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    bool contains(const std::string& key) const { return values_.count(key) != 0; }
    // Writes the file when anything changed since the last write; false when the write failed
    // (the old file is kept and one log line says why).
    bool flush();
    bool isDirty() const { return dirty_; }

    // Observers for the headless trace: each value set, each flush request.
    std::function<void(const std::string& key, const std::string& value)> onSet;
    std::function<void()> onFlush;

    // The file's text for the current values.
    std::string serialize() const;
    // Parses a file's text; false on any malformed line.
    static bool parse(const std::string& text, std::map<std::string, std::variant<bool, int>>& out);

  private:
    bool writeFile();

    std::string path_;
    std::map<std::string, std::variant<bool, int>> values_;
    bool dirty_ = false;
    // The file on disk was corrupt: the next flush replaces it even without a change.
    bool replaceBadFile_ = false;
};

}  // namespace engine
