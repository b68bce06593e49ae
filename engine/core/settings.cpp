// Settings store: text file format, careful reading, recovery from bad files, atomic writes
// that keep what the player set up (mode, links).
#include "engine/core/settings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/core/links.h"
#include "engine/core/log.h"
#include "engine/core/quoting.h"

namespace engine {
namespace {

// Upper case is what escapeKey writes; hexValue reads lower case as well, so a file edited by hand
// may use either.
constexpr char kHexDigits[] = "0123456789ABCDEF";
// Names tried for the copy of a corrupt file before giving up: ".bad", ".bad-2" .. ".bad-100".
constexpr int kCopyNames = 100;

using Step = SettingsStore::FileStep;
using Hook = std::function<int(Step)>;

// Bytes kept as they are in a key; everything else is written as %XX.
bool isPlainKeyByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// Turns a key into a token without spaces, line breaks or '%', since the file format splits lines
// at spaces. The key "a b%" becomes "a%20b%25", and unescapeKey restores the same bytes.
std::string escapeKey(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (const char ch : key) {
        // The unsigned type matters: a plain char may be negative for bytes from 0x80 up, and c >>
        // 4 would then index outside kHexDigits.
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

// Reverses escapeKey and is strict about it: a byte that escapeKey would have escaped is refused
// when it stands bare. On false, `out` may hold the part decoded so far, so callers must not use
// it. An empty token is valid and gives an empty key.
bool unescapeKey(std::string_view token, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < token.size(); ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        if (c == '%') {
            // Both hex digits must lie inside the token. With "%4" the test is 0 + 2 >= 2, so it
            // fails; with "%41" it is 2 >= 3, so decoding goes on and gives 'A'.
            if (i + 2 >= token.size()) {
                return false;
            }
            const int hi = hexValue(token[i + 1]);
            const int lo = hexValue(token[i + 2]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own ++i then steps past the last of them.
            i += 2;
        } else if (isPlainKeyByte(c)) {
            out += static_cast<char>(c);
        } else {
            return false;
        }
    }
    return true;
}

// Used for writing and for checking, so both sides agree byte for byte. The name is escaped like a
// key: "My Game" gives "# My%20Game settings v1". A file written under another application name
// therefore fails the header check and is treated as corrupt.
std::string headerLine(std::string_view applicationName) {
    return "# " + escapeKey(std::string(applicationName)) + " settings v1";
}

// Runs one file operation unless the seam fails it first; 0 or the operation's errno.
template <class Op>
int runStep(const Hook& hook, Step step, Op op) {
    // The hook is asked once per step, before the first try and not again on retries. A non-zero
    // answer is returned as the step's errno and `op` never runs, so an `op` that would have set a
    // descriptor leaves it at its starting value.
    if (hook) {
        if (const int error = hook(step); error != 0) {
            return error;
        }
    }
    for (;;) {
        // Cleared before each try, so that an `op` that fails without setting errno is reported as
        // EIO rather than with a leftover value from an earlier call.
        errno = 0;
        if (op()) {
            return 0;
        }
        // A call interrupted by a signal is run again from the top. An `op` must therefore keep
        // its progress outside itself, as writeAll does with `text` and load() with `got`.
        if (errno != EINTR) {
            return errno != 0 ? errno : EIO;
        }
    }
}

// Writes all of `text` to an open descriptor; 0 or the errno.
int writeAll(const Hook& hook, Step step, int fd, std::string_view text) {
    return runStep(hook, step, [&] {
        while (!text.empty()) {
            const ssize_t put = ::write(fd, text.data(), text.size());
            if (put < 0) {
                return false;
            }
            // write may take fewer bytes than offered: with 10 bytes left and 4 taken, the next
            // turn offers the remaining 6. `text` is captured by reference, so a retry after EINTR
            // goes on from here and writes no byte twice.
            text.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    });
}

// The hook's names for the three operations of fillAndClose. The copy of a corrupt file and the
// temporary file pass different ones, so a hook can tell the two writes apart.
struct FillSteps {
    Step write;
    Step sync;
    Step close;
};

// Writes `text` to a new file, syncs and closes it (closed in any case); 0 or the errno, with
// `failed` naming the operation that failed.
int fillAndClose(const Hook& hook, int fd, std::string_view text, FillSteps steps,
                 const char*& failed) {
    failed = "writing";
    int error = writeAll(hook, steps.write, fd, text);
    if (error == 0) {
        failed = "syncing";
        error = runStep(hook, steps.sync, [fd] { return ::fsync(fd) == 0; });
    }
    // The operation does nothing and succeeds, so an error here can come from the hook alone. The
    // real close follows either way, and a simulated failure leaks no descriptor.
    const int closeError = runStep(hook, steps.close, [] { return true; });
    // Never retry close: the descriptor is gone whatever it returns.
    const int closed = ::close(fd) == 0 ? 0 : errno;
    // An earlier write or sync error wins over a close error, because it is the cause to report. A
    // close error still counts as failure, since a file system may report a lost write as late as
    // that.
    if (error == 0 && (closeError != 0 || closed != 0)) {
        failed = "closing";
        error = closeError != 0 ? closeError : closed;
    }
    return error;
}

// A bare file name has an empty parent path, which cannot be opened as a folder: "settings.txt"
// gives ".", while "data/settings.txt" gives "data".
std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Makes a rename or a new name in `folder` last across a crash; 0 or the errno.
int syncFolder(const Hook& hook, Step step, const std::string& folder) {
    // Kept outside the step so that the descriptor is still closed below when open succeeds and
    // fsync fails.
    int dirFd = -1;
    int error = runStep(hook, step, [&] {
        dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return dirFd >= 0 && ::fsync(dirFd) == 0;
    });
    if (dirFd >= 0) {
        ::close(dirFd);
    }
    // Some file systems cannot sync a folder; the file itself is already synced there.
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

// Recognises the names writeFile() gives its temporaries and extracts the process id. For the file
// "save.txt", the name "save.txt.tmp-4321" gives 4321, while "save.txt.tmp-" and
// "save.txt.tmp-12x" are refused. The pattern must stay in step with writeFile(), or leftovers are
// no longer found.
bool isTemporaryOf(std::string_view name, std::string_view fileName, pid_t& pid) {
    const std::string_view mark = ".tmp-";
    if (name.size() <= fileName.size() + mark.size() ||
        name.substr(0, fileName.size()) != fileName ||
        name.substr(fileName.size(), mark.size()) != mark) {
        return false;
    }
    const std::string_view digits = name.substr(fileName.size() + mark.size());
    long value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || value <= 0) {
        return false;
    }
    pid = static_cast<pid_t>(value);
    // pid_t may be narrower than long. A number that does not survive the conversion is refused,
    // so that it cannot stand for some other process.
    return pid == value;
}

// Removes the temporaries that runs killed mid-write left beside `target` (never one of a
// process still running, never a folder).
void removeStaleTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const std::string fileName = fs::path(target).filename().string();
    const fs::path folder = folderOf(target);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // The error_code forms do not throw: a folder that is missing or cannot be listed ends the
    // loop, and start-up goes on without the clean-up.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        pid_t pid = 0;
        const std::string name = it->path().filename().string();
        if (!isTemporaryOf(name, fileName, pid)) {
            continue;
        }
        // Signal 0 sends nothing and just tests whether the process exists; EPERM means that it
        // exists but belongs to someone else. A file with this process's own id is a leftover from
        // an earlier process with the same number, and it has to go because writeFile() creates
        // that very name with O_EXCL.
        const bool running = pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
        struct stat info {};
        // lstat looks at the entry itself, so a link is judged and removed as a link and what it
        // points to is untouched.
        if (running || ::lstat(it->path().c_str(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
            continue;
        }
        ::unlink(it->path().c_str());
    }
}

// True just when the path leads nowhere. Other stat failures, such as a denied permission, return
// false, because the file may well be there. stat follows links, so a link to a file that does not
// exist counts as missing.
bool fileIsMissing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

const char* typeName(const std::variant<bool, int>& value) {
    return std::holds_alternative<bool>(value) ? "a bool" : "an int";
}

}  // namespace

// Accepts a file whole or not at all: the first bad line clears the values read so far and sets
// `error`, so callers never see half the settings. A good file has the header line, then lines of
// the form "type key value", such as "int level 12" or "bool sound%20on true". When a key occurs
// twice, the later line wins.
ParsedSettings parseSettingsText(std::string_view text, std::string_view applicationName) {
    ParsedSettings result;
    auto fail = [&](std::string why) {
        result.values.clear();
        result.error = std::move(why);
        return result;
    };
    if (text.empty()) {
        return fail("the file is empty");
    }
    // settingsText() ends each line with a newline, so a missing one shows a cut-off file. Without
    // this check, "int coins 1200" cut to "int coins 12" would pass as a valid entry. It also
    // ensures that the find below meets a newline for each line.
    if (text.back() != '\n') {
        return fail("the last line is cut off");
    }
    const std::string header = headerLine(applicationName);
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    std::string key;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        auto failLine = [&](const char* what) {
            return fail("line " + std::to_string(lineNo) + ": " + what);
        };
        if (lineNo == 1) {
            if (line != header) {
                return failLine("not the settings header");
            }
            continue;
        }
        const std::size_t firstSpace = line.find(' ');
        const std::size_t secondSpace =
            firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
        // Two spaces are required, so a blank line is an error too. An empty key still works: in
        // "int  5" the spaces stand at 3 and 4, the key token between them is empty and the value
        // is "5".
        if (secondSpace == std::string_view::npos) {
            return failLine("incomplete entry");
        }
        const std::string_view type = line.substr(0, firstSpace);
        const std::string_view keyToken = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const std::string_view value = line.substr(secondSpace + 1);
        if (!unescapeKey(keyToken, key)) {
            return failLine("badly escaped key");
        }
        if (type == "bool") {
            if (value != "true" && value != "false") {
                return failLine("a bool is neither true nor false");
            }
            result.values[key] = value == "true";
        } else if (type == "int") {
            int number = 0;
            const char* first = value.data();
            const char* last = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(first, last, number);
            // The number must fill the whole value: "12x" stops before the end, "2147483648" is
            // out of range for a 32-bit int, and from_chars takes "-5" but not "+5".
            if (value.empty() || ec != std::errc() || ptr != last) {
                return failLine("not a 32-bit whole number");
            }
            result.values[key] = number;
        } else {
            return failLine("unknown type word");
        }
    }
    result.ok = true;
    return result;
}

// The counterpart of parseSettingsText(): what it writes parses back to the same keys, types and
// values under the same application name. The type word keeps a bool and an int apart. With no
// values the result is the header line alone, which is still a valid file.
std::string settingsText(const SettingsValues& values, std::string_view applicationName) {
    std::string text = headerLine(applicationName);
    text += '\n';
    for (const auto& [key, value] : values) {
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

// Switches the store to another file. A store already open is closed first, which flushes its
// values under the old path and name. An empty path gives an in-memory store that loads nothing
// and whose flush() has nothing to write.
void SettingsStore::open(std::string path, std::string applicationName) {
    if (!path_.empty()) {
        close();
    }
    path_ = std::move(path);
    applicationName_ = std::move(applicationName);
    values_.clear();
    dirty_ = false;
    replaceBadFile_ = false;
    writable_ = true;
    wrongTypeReported_.clear();
    reportedWriteFailures_.clear();
    if (!path_.empty()) {
        load();
    }
}

// Ends in one of three states. A missing file leaves the store empty and writable; a file that
// cannot be read forbids writing, so that it is not replaced by defaults; a corrupt file may be
// replaced once keepCopy() has saved its contents. In each of these cases the getters fall back to
// their callers' defaults.
void SettingsStore::load() {
    auto unreadable = [this](const std::string& why) {
        logWarning(
            "settings file \"%s\" cannot be read (%s); using the defaults, and the file is not "
            "written in this run",
            excerpt(path_).c_str(), why.c_str());
        refuseWrites();
    };
    // Temporaries are made beside the file the links lead to, not beside the link, so that is
    // where leftovers are looked for.
    if (const std::optional<std::string> target = finalTarget(path_)) {
        removeStaleTemporaries(*target);
    }

    // Non-blocking, so that a FIFO or a device cannot hold start-up; only a regular file is read.
    int fd = -1;
    int error = runStep(beforeStep, Step::OpenForRead, [&] {
        fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        return fd >= 0;
    });
    if (error == ENOENT || error == ENOTDIR) {
        return;  // no file yet (a plain file where a folder should be: none possible either)
    }
    if (error != 0) {
        unreadable(std::strerror(error));
        return;
    }
    struct stat info {};
    // Checked on the open descriptor rather than the path, so the file tested is the very one read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        unreadable("not a regular file");
        return;
    }
    std::string text;
    bool tooLarge = static_cast<std::size_t>(info.st_size) > kMaxFileSize;
    if (!tooLarge) {
        // The size may change while reading: never take more than the cap and one byte.
        text.resize(kMaxFileSize + 1);
        std::size_t got = 0;
        // `got` lives outside the step, so a retry after EINTR continues behind the bytes already
        // read. The room for one byte beyond the cap settles the size: a file of exactly
        // kMaxFileSize bytes passes, and one byte more sets tooLarge.
        error = runStep(beforeStep, Step::Read, [&] {
            while (got < text.size()) {
                const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
                if (n < 0) {
                    return false;
                }
                if (n == 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            return true;
        });
        text.resize(got);
        tooLarge = got > kMaxFileSize;
    }
    ::close(fd);
    if (tooLarge) {
        unreadable("larger than 1 MiB");
        return;
    }
    if (error != 0) {
        unreadable(std::strerror(error));
        return;
    }

    ParsedSettings parsed = parseSettingsText(text, applicationName_);
    if (parsed.ok) {
        values_ = std::move(parsed.values);
        return;
    }
    std::string copyName;
    std::string copyError;
    if (keepCopy(text, copyName, copyError)) {
        // Makes the next flush() write a good file over the corrupt one even if no setting changes
        // in this run.
        replaceBadFile_ = true;
        logWarning("settings file \"%s\" is corrupt (%s); using the defaults; copy kept as \"%s\"",
                   excerpt(path_).c_str(), parsed.error.c_str(), excerpt(copyName).c_str());
    } else {
        logWarning(
            "settings file \"%s\" is corrupt (%s); using the defaults; no copy could be kept "
            "(%s), so the file is not written in this run",
            excerpt(path_).c_str(), parsed.error.c_str(), copyError.c_str());
        refuseWrites();
    }
}

// Saves the bytes that load() already read, rather than reading the file again. On success
// `copyName` is the name used; on failure `why` tells which operation failed, and the caller must
// then leave the original alone.
bool SettingsStore::keepCopy(const std::string& text, std::string& copyName, std::string& why) {
    // A fresh name each time: an earlier copy is never overwritten, a link never followed.
    const std::string base = path_ + ".bad";
    int fd = -1;
    int error = EEXIST;
    // Goes on to the next name just while the name is taken. With ".bad" and ".bad-2" present, the
    // third try makes ".bad-3". Another error, such as a full disk, ends the loop at once, and
    // when all the names are taken EEXIST is what gets reported.
    for (int n = 1; n <= kCopyNames && error == EEXIST; ++n) {
        copyName = n == 1 ? base : base + "-" + std::to_string(n);
        error = runStep(beforeStep, Step::CopyCreate, [&] {
            fd = ::open(copyName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
            return fd >= 0;
        });
    }
    if (error != 0) {
        why = "creating \"" + excerpt(copyName) + "\": " + std::strerror(error);
        return false;
    }
    const char* step = "";
    error = fillAndClose(beforeStep, fd, text, {Step::CopyWrite, Step::CopySync, Step::CopyClose},
                         step);
    if (error == 0) {
        // The copy counts as kept once its name is on disk too, because the original may be
        // replaced afterwards.
        step = "syncing the folder of";
        error = syncFolder(beforeStep, Step::CopyFolderSync, folderOf(copyName));
    }
    if (error != 0) {
        ::unlink(copyName.c_str());  // ours: made just now with O_EXCL
        why = std::string(step) + " \"" + excerpt(copyName) + "\": " + std::strerror(error);
        return false;
    }
    return true;
}

// Stays in force until open() or close() sets writable_ again. Setters still change the values in
// memory, so the run works normally, but a flush() that has something to write returns false.
void SettingsStore::refuseWrites() {
    writable_ = false;
    replaceBadFile_ = false;
}

void SettingsStore::close() {
    // Must come first: flush() needs path_, values_ and the flags that are reset below.
    flush();
    path_.clear();
    values_.clear();
    dirty_ = false;
    replaceBadFile_ = false;
    writable_ = true;
    wrongTypeReported_.clear();
    reportedWriteFailures_.clear();
}

void SettingsStore::warnWrongType(const std::string& key, const char* stored,
                                  const char* asked) const {
    // insert tells whether the key is new, so a key read in every frame is reported once until the
    // store is opened or closed again.
    if (wrongTypeReported_.insert(key).second) {
        logWarning("settings file \"%s\": key \"%s\" holds %s, read as %s; using the default",
                   excerpt(path_).c_str(), excerpt(escapeKey(key)).c_str(), stored, asked);
    }
}

// T must be exactly bool or int, and nothing is converted: a stored int 1 asked for as a bool
// gives the default and a warning. The stored value is left as it is, so a later save writes it
// back unchanged.
template <class T>
T SettingsStore::valueOr(const std::string& key, T defaultValue, const char* asked) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return defaultValue;
    }
    if (const T* value = std::get_if<T>(&it->second)) {
        return *value;
    }
    warnWrongType(key, typeName(it->second), asked);
    return defaultValue;
}

bool SettingsStore::getBool(const std::string& key, bool defaultValue) const {
    return valueOr(key, defaultValue, "a bool");
}

int SettingsStore::getInt(const std::string& key, int defaultValue) const {
    return valueOr(key, defaultValue, "an int");
}

void SettingsStore::setBool(const std::string& key, bool value) {
    // Replaces the old value together with its type, so a key that held an int is a bool from here
    // on. The store becomes dirty even when the value is the same as before.
    values_[key] = value;
    dirty_ = true;
    // Called after the value is stored, so a callback that reads the key sees the new value.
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

// Returns true when nothing is left to save, false when a needed write was refused or failed.
// After a failure the flags stay set, so a later flush() tries again.
bool SettingsStore::flush() {
    // Runs before the checks below and also when nothing needs writing, so a value the callback
    // sets is still part of this save.
    if (onFlush) {
        onFlush();
    }
    if (path_.empty()) {
        return true;  // nothing to write to: an in-memory store
    }
    // A file deleted during the run is written again even without changes. An empty store does not
    // count, so a first run that sets nothing creates no file.
    const bool fileGone = !values_.empty() && fileIsMissing(path_);
    if (!dirty_ && !replaceBadFile_ && !fileGone) {
        return true;
    }
    if (!writable_ || !writeFile()) {
        return false;
    }
    dirty_ = false;
    replaceBadFile_ = false;
    return true;
}

// Step and error together form the key: a full disk and a denied permission in the same step are
// reported separately, while a repeat of either is silent. open() and close() forget the reports.
bool SettingsStore::firstReportOf(const std::string& step, int error) {
    return reportedWriteFailures_.insert(step + '\n' + std::to_string(error)).second;
}

// Replaces the file in one move: write a temporary beside it, sync that, rename it over the
// target, then sync the folder. A crash at some point before the rename leaves the old file whole.
// False means that the save is not known to last.
bool SettingsStore::writeFile() {
    // Whether a file stands where the new one goes: what a failure leaves is said as it is.
    bool oldFile = false;
    // A save failing the same way at every save is said once in a run.
    auto warn = [this, &oldFile](const char* step, int error) {
        if (firstReportOf(step, error)) {
            logWarning(
                "settings file \"%s\" not written: %s failed (%s); %s", excerpt(path_).c_str(),
                step, std::strerror(error),
                oldFile ? "the old file is kept" : "there is no old file, so nothing is saved");
        }
        return false;
    };
    // Through a link the real file is replaced, so the link the player made stays.
    const std::optional<std::string> resolved = finalTarget(path_);
    if (!resolved) {
        return warn("following its links", ELOOP);
    }
    const std::string& target = *resolved;
    struct stat info {};
    oldFile = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const std::string folder = folderOf(target);
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            return warn("creating its folder", ec.value());
        }
    }

    // The new file gets the old one's permissions; a new file is the player's alone.
    mode_t mode = 0600;
    if (oldFile) {
        mode = info.st_mode & 0777;
        // rename needs write permission for the folder, not for the file, so without this test a
        // file the player made read-only would be replaced all the same. The mode bits are tested
        // as well because access() can grant root writing to a file with mode 0444.
        if ((mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
            logWarning("settings file \"%s\" is read-only; changes are not saved in this run",
                       excerpt(path_).c_str());
            refuseWrites();
            return false;
        }
    }

    // It has to be in the target's folder, since rename cannot move a file to another file system.
    // The process id keeps two running copies of the program apart and lets
    // removeStaleTemporaries() see whose file it is.
    const std::string temp = target + ".tmp-" + std::to_string(::getpid());
    int fd = -1;
    // Exclusive and not through a link: whatever already has the name is left alone.
    if (const int error =
            runStep(beforeStep, Step::TempCreate,
                    [&] {
                        fd = ::open(temp.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                        return fd >= 0;
                    });
        error != 0) {
        return warn("creating the temporary file", error);
    }
    std::string step = "setting the temporary file's mode";
    // fchmod sets the exact bits, which the umask would trim if they were passed to open. It comes
    // before the contents are written, while the file is still empty.
    int error = runStep(beforeStep, Step::TempMode, [&] { return ::fchmod(fd, mode) == 0; });
    if (error != 0) {
        ::close(fd);
    } else {
        const char* failed = "";
        error = fillAndClose(beforeStep, fd, serialize(),
                             {Step::TempWrite, Step::TempSync, Step::TempClose}, failed);
        step = std::string(failed) + " the temporary file";
    }
    // Reached without error just when the contents are written, synced and closed. Renaming
    // earlier could let a crash leave the real name on a file with missing contents.
    if (error == 0) {
        step = "replacing the file";
        error = runStep(beforeStep, Step::Rename,
                        [&] { return ::rename(temp.c_str(), target.c_str()) == 0; });
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return warn(step.c_str(), error);
    }

    // The rename itself lasts only once the folder is on disk.
    if (const int syncError = syncFolder(beforeStep, Step::FolderSync, folder); syncError != 0) {
        // The new file is in place but may not survive a crash; the next flush writes again.
        if (firstReportOf("syncing its folder", syncError)) {
            logWarning("settings file \"%s\" written, but syncing its folder failed (%s)",
                       excerpt(path_).c_str(), std::strerror(syncError));
        }
        return false;
    }
    return true;
}

std::string SettingsStore::serialize() const {
    return settingsText(values_, applicationName_);
}

}  // namespace engine
