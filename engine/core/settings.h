// Persistent key-value settings store kept in a human-readable text file.
//
// Writes to disk are atomic (temporary file in the same folder, flushed, renamed over the old
// one, folder flushed): a crash at any moment leaves the old or the new file. A value set is on
// disk after the next flush, the application going to the background, or a normal exit.
//
// The store never loses what is on disk: a file it could not read is left alone for the run, and
// a corrupt file is replaced only once a complete copy of it is on disk beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

using SettingsValues = std::map<std::string, std::variant<bool, int>>;

struct ParsedSettings {
    bool ok = false;
    SettingsValues values;  // when ok
    std::string error;      // when not ok: where and what, fit for one log line
};

// Parses a settings file's text as written for `applicationName`. Takes any bytes.
ParsedSettings parseSettingsText(std::string_view text, std::string_view applicationName);
// The file's text for `values`; parseSettingsText reads it back to the same values.
std::string settingsText(const SettingsValues& values, std::string_view applicationName);

class SettingsStore {
  public:
    static SettingsStore& instance();

    // A file larger than this is not read (and not touched).
    static constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

    // The file operations the store makes, for the fault-injection seam below.
    enum class FileStep {
        OpenForRead,
        Read,
        CopyCreate,  // the copy kept of a corrupt file
        CopyWrite,
        CopySync,
        CopyClose,
        CopyFolderSync,
        TempCreate,  // the new file, written beside the old one
        TempMode,
        TempWrite,
        TempSync,
        TempClose,
        Rename,
        FolderSync,
    };

    // Loads the file (a missing file is an empty store); the file's header names
    // `applicationName`. A bad file gives one log line and the defaults: a corrupt one is copied
    // beside itself first, one that cannot be read or copied is not written in this run.
    void open(std::string path, std::string applicationName);
    const std::string& path() const { return path_; }
    const std::string& applicationName() const { return applicationName_; }
    void close();  // flushes

    // A stored value of the other type reads as the default, with one log line per key.
    bool getBool(const std::string& key, bool defaultValue = false) const;
    int getInt(const std::string& key, int defaultValue = 0) const;
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    bool contains(const std::string& key) const { return values_.count(key) != 0; }
    // Writes the file when anything changed since the last write; false when the write failed
    // or the file may not be written (the old file, if any, is kept; one log line says why, once
    // per kind of failure in a run).
    bool flush();
    bool isDirty() const { return dirty_; }

    // Observers for the headless trace: each value set, each flush request.
    std::function<void(const std::string& key, const std::string& value)> onSet;
    std::function<void()> onFlush;
    // Fault-injection seam for tests: called before each file operation; a non-zero errno
    // returned makes that operation fail with it.
    std::function<int(FileStep)> beforeStep;

    // The file's text for the current values.
    std::string serialize() const;

  private:
    void load();
    bool keepCopy(const std::string& text, std::string& copyName, std::string& why);
    bool writeFile();
    // True the first time in a run that a save fails at `step` with `error`.
    bool firstReportOf(const std::string& step, int error);
    void refuseWrites();
    void warnWrongType(const std::string& key, const char* stored, const char* asked) const;
    // The value under `key` if it holds a T; otherwise the default (with one warning when it
    // holds another type). `asked` names T in that warning.
    template <class T>
    T valueOr(const std::string& key, T defaultValue, const char* asked) const;
    int fault(FileStep step) const { return beforeStep ? beforeStep(step) : 0; }

    std::string path_;
    std::string applicationName_;
    SettingsValues values_;
    bool dirty_ = false;
    // The file on disk was corrupt and its copy is kept: the next flush replaces it.
    bool replaceBadFile_ = false;
    // The file on disk must not be replaced in this run (it could not be read or kept, or it is
    // read-only); the reason was logged once.
    bool writable_ = true;
    mutable std::set<std::string> wrongTypeReported_;
    // The kinds of failed save already reported in this run (step and errno).
    std::set<std::string> reportedWriteFailures_;
};

}  // namespace engine
