// Settings store: text file format, loading with recovery from bad files, atomic writes.
#include "engine/core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/core/log.h"

namespace engine {
namespace {

constexpr std::string_view kHeader = "# hidden-objects settings v1";
constexpr char kHexDigits[] = "0123456789ABCDEF";

using Values = std::map<std::string, std::variant<bool, int>>;

// Bytes kept as they are in a key; everything else is written as %XX.
bool isPlainKeyByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

std::string escapeKey(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (isPlainKeyByte(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool unescapeKey(std::string_view token, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < token.size(); ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        if (c == '%') {
            if (i + 2 >= token.size()) {
                return false;
            }
            const int hi = hexValue(token[i + 1]);
            const int lo = hexValue(token[i + 2]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (isPlainKeyByte(c)) {
            out += static_cast<char>(c);
        } else {
            return false;
        }
    }
    return true;
}

// Parses the whole text; on failure `why` says where, in words fit for one log line.
bool parseText(const std::string& text, Values& out, std::string& why) {
    if (text.empty()) {
        why = "the file is empty";
        return false;
    }
    if (text.back() != '\n') {
        why = "the last line is cut off";
        return false;
    }
    Values values;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    std::string key;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        auto fail = [&](const char* what) {
            why = "line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        if (lineNo == 1) {
            if (line != kHeader) {
                return fail("not the settings header");
            }
            continue;
        }
        const std::size_t firstSpace = line.find(' ');
        const std::size_t secondSpace =
            firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
        if (secondSpace == std::string_view::npos) {
            return fail("incomplete entry");
        }
        const std::string_view type = line.substr(0, firstSpace);
        const std::string_view keyToken = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const std::string_view value = line.substr(secondSpace + 1);
        if (!unescapeKey(keyToken, key)) {
            return fail("badly escaped key");
        }
        if (type == "bool") {
            if (value != "true" && value != "false") {
                return fail("a bool is neither true nor false");
            }
            values[key] = value == "true";
        } else if (type == "int") {
            int number = 0;
            const char* first = value.data();
            const char* last = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(first, last, number);
            if (value.empty() || ec != std::errc() || ptr != last) {
                return fail("not a 32-bit whole number");
            }
            values[key] = number;
        } else {
            return fail("unknown type word");
        }
    }
    out = std::move(values);
    return true;
}

enum class ReadResult { Ok, Missing, Unreadable };

ReadResult readWholeFile(const std::string& path, std::string& text, int& error) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        // A folder on the way that is a plain file means there can be no settings file either.
        return error == ENOENT || error == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            ::close(fd);
            return ReadResult::Unreadable;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Writes all of `text` to an open descriptor; false with errno set on failure.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Plain (not atomic) copy for the bad-file keepsake; 0 or the errno of the failing call.
int writePlainFile(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    int error = writeAll(fd, text) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

bool fileIsMissing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

void SettingsStore::open(std::string path) {
    if (!path_.empty()) {
        close();
    }
    path_ = std::move(path);
    values_.clear();
    dirty_ = false;
    replaceBadFile_ = false;
    if (path_.empty()) {
        return;
    }
    std::string text;
    int error = 0;
    switch (readWholeFile(path_, text, error)) {
        case ReadResult::Missing:
            return;
        case ReadResult::Unreadable:
            logWarning("settings file \"%s\" cannot be read (%s); using the defaults",
                       path_.c_str(), std::strerror(error));
            return;
        case ReadResult::Ok:
            break;
    }
    std::string why;
    if (parseText(text, values_, why)) {
        return;
    }
    values_.clear();
    replaceBadFile_ = true;
    const std::string keep = path_ + ".bad";
    if (const int copyError = writePlainFile(keep, text); copyError != 0) {
        logWarning(
            "settings file \"%s\" is corrupt (%s); using the defaults; no copy kept (%s: %s)",
            path_.c_str(), why.c_str(), keep.c_str(), std::strerror(copyError));
    } else {
        logWarning("settings file \"%s\" is corrupt (%s); using the defaults; copy kept as \"%s\"",
                   path_.c_str(), why.c_str(), keep.c_str());
    }
}

void SettingsStore::close() {
    flush();
    path_.clear();
    values_.clear();
    dirty_ = false;
    replaceBadFile_ = false;
}

bool SettingsStore::getBool(const std::string& key, bool defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return defaultValue;
    }
    const bool* value = std::get_if<bool>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

int SettingsStore::getInt(const std::string& key, int defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return defaultValue;
    }
    const int* value = std::get_if<int>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

void SettingsStore::setBool(const std::string& key, bool value) {
    values_[key] = value;
    dirty_ = true;
    if (onSet) {
        onSet(key, value ? "true" : "false");
    }
}

void SettingsStore::setInt(const std::string& key, int value) {
    values_[key] = value;
    dirty_ = true;
    if (onSet) {
        onSet(key, std::to_string(value));
    }
}

bool SettingsStore::flush() {
    if (onFlush) {
        onFlush();
    }
    if (path_.empty()) {
        return true;  // nothing to write to: an in-memory store
    }
    const bool fileGone = !values_.empty() && fileIsMissing(path_);
    if (!dirty_ && !replaceBadFile_ && !fileGone) {
        return true;
    }
    if (!writeFile()) {
        return false;
    }
    dirty_ = false;
    replaceBadFile_ = false;
    return true;
}

bool SettingsStore::writeFile() {
    auto warn = [this](const char* step, int error) {
        logWarning("settings file \"%s\" not written: %s failed (%s); the old file is kept",
                   path_.c_str(), step, std::strerror(error));
        return false;
    };
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(path_).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            return warn("creating its folder", ec.value());
        }
    }

    const std::string temp = path_ + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return warn("creating the temporary file", errno);
    }
    auto failWithTemp = [&](const char* step, int error) {
        ::unlink(temp.c_str());
        return warn(step, error);
    };
    if (!writeAll(fd, serialize())) {
        const int error = errno;
        ::close(fd);
        return failWithTemp("writing the temporary file", error);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return failWithTemp("syncing the temporary file", error);
    }
    if (::close(fd) != 0) {
        return failWithTemp("closing the temporary file", errno);
    }
    if (::rename(temp.c_str(), path_.c_str()) != 0) {
        return failWithTemp("replacing the file", errno);
    }

    // The rename itself lasts only once the folder is on disk.
    const std::string folderName = folder.empty() ? std::string(".") : folder.string();
    const int dirFd = ::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int syncError = 0;
    if (dirFd < 0) {
        syncError = errno;
    } else {
        syncError = ::fsync(dirFd) != 0 ? errno : 0;
        ::close(dirFd);
    }
    // Some file systems cannot sync a folder; the file itself is already synced there.
    if (syncError == EINVAL || syncError == ENOTSUP) {
        syncError = 0;
    }
    if (syncError != 0) {
        // The new file is in place but may not survive a crash; the next flush writes again.
        logWarning("settings file \"%s\" written, but syncing its folder failed (%s)",
                   path_.c_str(), std::strerror(syncError));
        return false;
    }
    return true;
}

std::string SettingsStore::serialize() const {
    std::string text(kHeader);
    text += '\n';
    for (const auto& [key, value] : values_) {
        if (const bool* b = std::get_if<bool>(&value)) {
            text += "bool ";
            text += escapeKey(key);
            text += *b ? " true\n" : " false\n";
        } else {
            text += "int ";
            text += escapeKey(key);
            text += ' ';
            text += std::to_string(std::get<int>(value));
            text += '\n';
        }
    }
    return text;
}

bool SettingsStore::parse(const std::string& text, Values& out) {
    std::string why;
    return parseText(text, out, why);
}

}  // namespace engine
