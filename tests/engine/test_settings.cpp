// Settings store: file format and odd keys, types and defaults, hostile and unreadable files,
// recovery from corrupt files, what a write keeps (mode, links, read-only), stale temporaries,
// failed writes, when a flush writes, observers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

// Must match kHeader. A file whose header names another application counts as corrupt, so a test
// that writes kHeader has to open the store under this name.
const std::string kApp = "test-app";
const std::string kHeader = "# test-app settings v1\n";
using Step = SettingsStore::FileStep;

using coretest::caseName;

// Every entry under the folder with its content and mode, without following links.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keys are paths relative to the root, such as "settings.txt.bad-4", and values are text, so a
    // test can edit its expected result by hand and compare two maps with ==.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // symlink_status looks at the entry itself, so a link shows up as a link even when its
        // target is missing.
        const fs::file_status status = it->symlink_status();
        std::string& entry = out[fs::relative(it->path(), root).string()];
        if (fs::is_symlink(status)) {
            // The target text alone is recorded: a link that is retargeted or replaced by a plain
            // file shows as a difference, and the mode is left out.
            entry = "link to " + fs::read_symlink(it->path()).string();
            continue;
        }
        if (fs::is_directory(status)) {
            entry = "folder";
        } else if (fs::is_regular_file(status)) {
            entry = filetest::readText(it->path());
        } else {
            entry = "special";  // never read: a FIFO would block
        }
        char mode[16];
        // Permission bits in octal after a space: a file holding "garbage\n" with mode 0600
        // becomes "garbage\n 600".
        std::snprintf(mode, sizeof mode, " %o", static_cast<unsigned>(status.permissions()));
        entry += mode;
    }
    return out;
}

// Folder, path and log are new for each test, but the store is one instance shared by the whole
// process. Whatever a test leaves in it, hooks and an open path included, has to be taken out in
// TearDown or the next test starts with it.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::setLogSink(&log);
        // Only a name so far, nothing is created. A test that wants another place changes `path`
        // before openStore(), which reads it at the time of the call.
        path = folder / "settings.txt";
    }
    void TearDown() override {
        // The observers may point into the finished test body.
        store().onSet = nullptr;
        store().onFlush = nullptr;
        // This has to go before close(): closing saves unsaved values, and a fault hook still in
        // place would make that save fail.
        store().beforeStep = nullptr;
        store().close();
        // Last, because close() may still log, and before the fixture dies, because the sink
        // points at its member `log`.
        engine::setLogSink(nullptr);
    }
    static SettingsStore& store() { return SettingsStore::instance(); }
    void openStore() { store().open(path.string(), kApp); }
    // Makes every `step` fail with `error` (and counts how often it was asked for).
    void failAt(Step step, int error) {
        // The hook is asked before a file operation: 0 lets it go ahead, anything else is the
        // errno it fails with. A second failAt() replaces the first, so one step fails at a time,
        // while `failures` keeps adding up.
        store().beforeStep = [this, step, error](Step s) {
            if (s != step) {
                return 0;
            }
            ++failures;
            return error;
        };
    }
    std::string tempName() const {
        return path.filename().string() + ".tmp-" + std::to_string(::getpid());
    }
    // Demands exactly one line in the whole log, so an extra line of any kind fails too. The path
    // must appear raw and in double quotes, which suits paths without control bytes.
    bool warnedOnceAbout(const std::string& what) const {
        return log.lines.size() == 1 &&
               log.lines[0].find('"' + path.string() + '"') != std::string::npos &&
               log.lines[0].find(what) != std::string::npos;
    }

    filetest::TempFolder folder;
    fs::path path;
    coretest::CapturingLog log;
    // How often the step given to failAt() was reached. Other steps do not count, and it starts at
    // 0 again with each test's new fixture.
    int failures = 0;
};

// --- format ---------------------------------------------------------------------------------

TEST_F(SettingsTest, FileIsReadableTextWithOneLinePerKey) {
    openStore();
    store().setInt("HINTS", 10);
    store().setBool("isRunMoreThanOnce", true);
    store().setInt("GET_LEVEL_NO", -3);
    ASSERT_TRUE(store().flush());
    // Lines come out in byte order of the keys, not in the order they were set: "GET_LEVEL_NO" was
    // set last but is first, and capitals sort before the small "i".
    EXPECT_EQ(filetest::readText(path), kHeader +
                                            "int GET_LEVEL_NO -3\n"
                                            "int HINTS 10\n"
                                            "bool isRunMoreThanOnce true\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"}) << "no temporary left";
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SettingsTest, OddKeysSurviveARoundTrip) {
    // Each key would break a careless format. "%41" would come back as "A" if the percent sign
    // were not escaped itself, and "int fake 5\nint other 6" would turn into extra entries if its
    // newline were written raw. The last key needs its length of 9, as the string would otherwise
    // end at the NUL. INT_MAX and INT_MIN are the ends of the value range.
    const std::vector<std::pair<std::string, std::variant<bool, int>>> entries = {
        {"with space", 1},
        {"a=b", true},
        {"100%", INT_MAX},
        {"%41", INT_MIN},
        {"line\nbreak", false},
        {"int fake 5\nint other 6", 7},
        {"cr\rtab\t", -1},
        {"h\xC3\xA9llo", 2},
        {"", 3},
        {"#not a comment", true},
        {std::string("nul\0byte\xFF", 9), 4},
    };
    openStore();
    for (const auto& [key, value] : entries) {
        if (std::holds_alternative<bool>(value)) {
            store().setBool(key, std::get<bool>(value));
        } else {
            store().setInt(key, std::get<int>(value));
        }
    }
    ASSERT_TRUE(store().flush());
    const std::string text = filetest::readText(path);
    // One line per entry plus the header: 11 entries give 12 newlines, although two of the keys
    // contain a newline.
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
              entries.size() + 1);

    // Closing empties the store, so the values checked below can only have come from the file.
    store().close();
    openStore();
    EXPECT_TRUE(log.lines.empty());
    for (const auto& [key, value] : entries) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(store().contains(key));
        if (std::holds_alternative<bool>(value)) {
            // The default is the opposite of the expected value, so a lookup that falls back to it
            // cannot pass by chance.
            EXPECT_EQ(store().getBool(key, !std::get<bool>(value)), std::get<bool>(value));
        } else {
            // 12345 is none of the stored numbers, so a fallback to the default would show.
            EXPECT_EQ(store().getInt(key, 12345), std::get<int>(value));
        }
    }
}

TEST_F(SettingsTest, MissingKeysAndOtherTypesGiveTheDefault) {
    openStore();
    store().setInt("count", 4);
    store().setBool("flag", true);
    EXPECT_EQ(store().getInt("absent", 7), 7);
    EXPECT_TRUE(store().getBool("absent", true));
    EXPECT_FALSE(store().getBool("absent"));
    // No conversion between the types: a stored true read as an int gives the caller's 9, not 1.
    EXPECT_EQ(store().getInt("flag", 9), 9);
    EXPECT_FALSE(store().getBool("count", false));
    store().setBool("count", false);  // a key may change its type
    // The int 4 is gone once the key holds a bool. This is the third read with the wrong type, but
    // "count" already had its line from the getBool above, so the log stays at two.
    EXPECT_EQ(store().getInt("count", -1), -1);
    EXPECT_FALSE(store().getBool("count", true));
    // One line per key read as the other type, naming it.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("\"flag\" holds a bool, read as an int"), std::string::npos)
        << log.lines[0];
    EXPECT_NE(log.lines[1].find("\"count\" holds an int, read as a bool"), std::string::npos)
        << log.lines[1];
}

TEST_F(SettingsTest, AStoredValueOfTheWrongTypeGivesOneLineNamingTheKey) {
    // "%0A" is the escaped form of a newline, so the second key is "odd\nkey" in memory.
    filetest::writeText(path, kHeader + "bool HINTS true\nint odd%0Akey 1\n");
    openStore();
    // Three rounds make six reads of the wrong type, yet two lines are expected: one per key, not
    // one per read.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store().getInt("HINTS", 0), 0);
        EXPECT_FALSE(store().getBool("odd\nkey", false));
    }
    // A mismatch does not drop the value: read as its own type it is still there.
    EXPECT_TRUE(store().getBool("HINTS", false));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.lines[0].find("\"HINTS\" holds a bool") != std::string::npos &&
                log.lines[0].find(path.string()) != std::string::npos)
        << log.lines[0];
    // The key is logged in its escaped form, so a newline in it cannot split the log line.
    EXPECT_NE(log.lines[1].find("\"odd%0Akey\" holds an int"), std::string::npos) << log.lines[1];
}

TEST_F(SettingsTest, TheHeaderNamesTheApplicationItIsGiven) {
    const std::string name = "odd app\n# name";
    store().open(path.string(), name);
    store().setInt("HINTS", 1);
    ASSERT_TRUE(store().flush());
    store().close();
    // The name is escaped as keys are: space becomes %20, newline %0A and '#' %23. A raw newline
    // would push the rest of the header onto a second line.
    EXPECT_EQ(filetest::readText(path), "# odd%20app%0A%23%20name settings v1\nint HINTS 1\n");
    // The same name has to be accepted again, so the header check must allow for the escaping.
    store().open(path.string(), name);
    EXPECT_EQ(store().getInt("HINTS", 0), 1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SettingsTest, LaterDuplicateWins) {
    // The last line decides both type and value. If the bool in the middle won, getInt would
    // return 0 and log a line; if the first won, it would return 1.
    filetest::writeText(path, kHeader + "int HINTS 1\nbool HINTS true\nint HINTS 2\n");
    openStore();
    EXPECT_EQ(store().getInt("HINTS", 0), 2);
    EXPECT_TRUE(log.lines.empty());
}

// --- missing and bad files ------------------------------------------------------------------

TEST_F(SettingsTest, MissingFileIsAnEmptyStoreAndItsFolderIsMadeOnWrite) {
    // Neither folder exists yet, and opening must not mind; the first real write makes both.
    path = folder / "deep" / "er" / "settings.txt";
    openStore();
    EXPECT_FALSE(store().contains("HINTS"));
    // Success with nothing to do: a missing file and an empty store lead to no write. A corrupt
    // file is different, there an empty store is written.
    EXPECT_TRUE(store().flush());
    EXPECT_FALSE(fs::exists(path)) << "nothing to write yet";
    store().setInt("HINTS", 10);
    EXPECT_TRUE(store().flush());
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 10\n");
    EXPECT_TRUE(log.lines.empty());
}

struct CorruptCase {
    const char* label;
    std::string text;
};

// googletest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of the
// type. It makes a failure show the label instead of the raw bytes of the parameter.
void PrintTo(const CorruptCase& c, std::ostream* os) {
    *os << c.label;
}

class CorruptFileTest : public SettingsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFileTest, DefaultsOneWarningAndACopyBesideIt) {
    const std::string bad = GetParam().text;
    filetest::writeText(path, bad);
    // Takes the first copy name, so that the store has to move on to ".bad-2".
    filetest::writeText(path.string() + ".bad", "an older bad copy");
    openStore();

    EXPECT_FALSE(store().contains("HINTS"));
    EXPECT_EQ(store().getInt("HINTS", 0), 0);
    EXPECT_TRUE(warnedOnceAbout("corrupt")) << (log.lines.empty() ? "" : log.lines[0]);
    // The earlier copy stays; this one gets a fresh name, named in the line, readable by no one
    // else.
    EXPECT_EQ(filetest::readText(path.string() + ".bad"), "an older bad copy");
    const fs::path copy = path.string() + ".bad-2";
    // The copy must hold the bad file byte for byte, control bytes and NULs included.
    EXPECT_EQ(filetest::readText(copy), bad);
    EXPECT_NE(log.lines.at(0).find('"' + copy.string() + '"'), std::string::npos);
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The next write replaces the bad file, even with nothing set.
    EXPECT_TRUE(store().flush());
    const engine::ParsedSettings parsed = engine::parseSettingsText(filetest::readText(path), kApp);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.values.empty());
    EXPECT_EQ(log.lines.size(), 1u);
}

// Corruption drops the whole file, not just the bad line: "truncated line" has a good "int HINTS
// 10" before the cut, and HINTS must still be absent. A missing last newline counts as corrupt
// since "int HINTS 1" may be the start of "int HINTS 10". The number 99999999999 does not fit a
// 32-bit int. The junk string needs its explicit length of 18 because it contains NULs.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptFileTest,
    ::testing::Values(
        CorruptCase{"empty file", ""},
        CorruptCase{"other header", "# another program v3\nint HINTS 3\n"},
        CorruptCase{"another application's file", "# other-app settings v1\nint HINTS 3\n"},
        CorruptCase{"no header", "int HINTS 3\n"},
        CorruptCase{"bad type word", kHeader + "float HINTS 3\n"},
        CorruptCase{"bool neither true nor false", kHeader + "bool HINTS yes\n"},
        CorruptCase{"bad number", kHeader + "int HINTS ten\n"},
        CorruptCase{"number with a tail", kHeader + "int HINTS 3x\n"},
        CorruptCase{"number too big", kHeader + "int HINTS 99999999999\n"},
        CorruptCase{"missing value", kHeader + "int HINTS\n"},
        CorruptCase{"truncated line", kHeader + "int HINTS 10\nint GET_LE"},
        CorruptCase{"last newline missing", kHeader + "int HINTS 1"},
        CorruptCase{"bad escape", kHeader + "int A%4 1\n"},
        CorruptCase{"raw control byte in a key", kHeader + "int A\x01 1\n"},
        CorruptCase{"blank line", kHeader + "\nint HINTS 1\n"},
        CorruptCase{"windows line ends", "# test-app settings v1\r\nint HINTS 1\r\n"},
        CorruptCase{"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)}),
    [](const auto& tested) { return caseName(tested.param.label); });

// --- files that are not read -----------------------------------------------------------------

struct UnreadCase {
    const char* label;
    // Puts the thing to open at `settings`, or names another path; returns the path to open.
    std::function<fs::path(const fs::path& settings)> make;
    // Ignored while failError is 0: the hook then returns 0 for this step like for the others, and
    // the file itself is the obstacle.
    Step failStep;  // with failError: an operation of the read fails
    int failError;
    // When true, the test also takes all permissions off the file before opening it.
    bool asRootReadable;  // root reads it anyway: the case needs another user
    // The start of the reason expected in brackets after "cannot be read".
    const char* why;
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
    *os << c.label;
}

class UnreadFileTest : public SettingsTest, public ::testing::WithParamInterface<UnreadCase> {};

// A file that would load without complaint, so only the injected error or the mode can be what
// keeps HINTS from being read.
fs::path validFile(const fs::path& settings) {
    filetest::writeText(settings, kHeader + "int HINTS 3\n");
    return settings;
}

TEST_P(UnreadFileTest, DefaultsOneLineAndTheFileIsNeverTouched) {
    const UnreadCase& c = GetParam();
    if (c.asRootReadable && ::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of any mode";
    }
    // The case may name a path outside the folder, such as /dev/zero. `path` has to follow, as
    // openStore() and warnedOnceAbout() both use it.
    path = c.make(path);
    if (c.asRootReadable) {
        fs::permissions(path, fs::perms::none);
    }
    int created = 0;  // nothing may be made, even by mistake: the path may be a device
    // Creating a copy or a temporary is counted and refused before the case's own fault is looked
    // at, so a wrong attempt is seen but leaves nothing on disk.
    store().beforeStep = [&](Step s) {
        if (s == Step::CopyCreate || s == Step::TempCreate) {
            ++created;
            return EPERM;
        }
        return s == c.failStep ? c.failError : 0;
    };
    // Taken after the case is set up and its mode changed, so the comparison at the end covers
    // just what the store does.
    const auto before = snapshot(folder.path());

    openStore();
    EXPECT_FALSE(store().contains("HINTS"));
    EXPECT_TRUE(warnedOnceAbout(std::string("cannot be read (") + c.why))
        << (log.lines.empty() ? "" : log.lines[0]);
    store().setInt("HINTS", 7);
    // A file that could not be read may hold good settings, so the store refuses to replace it,
    // both here and in close(). Neither refusal adds a log line.
    EXPECT_FALSE(store().flush());
    store().close();

    // The snapshot cannot prove this alone: a refused creation leaves no trace in the folder.
    EXPECT_EQ(created, 0);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadFileTest,
    ::testing::Values(
        UnreadCase{"a fifo",
                   [](const fs::path& settings) {
                       // Nobody writes to this FIFO, so a plain blocking open for reading would
                       // hang the test instead of failing it.
                       EXPECT_EQ(::mkfifo(settings.c_str(), 0600), 0);
                       return settings;
                   },
                   Step::OpenForRead, 0, false, "not a regular file"},
        UnreadCase{"an endless device", [](const fs::path&) { return fs::path("/dev/zero"); },
                   Step::OpenForRead, 0, false, "not a regular file"},
        UnreadCase{"a folder",
                   [](const fs::path& settings) {
                       fs::create_directory(settings);
                       return settings;
                   },
                   Step::OpenForRead, 0, false, "not a regular file"},
        UnreadCase{"larger than the cap",
                   [](const fs::path& settings) {
                       std::string text = kHeader;
                       // Stops at the first line that takes the text past the cap. All lines are
                       // valid, so size is the one reason left to refuse the file.
                       for (int i = 0; text.size() <= SettingsStore::kMaxFileSize; ++i) {
                           text += "int K" + std::to_string(i) + " 1\n";
                       }
                       filetest::writeText(settings, text);
                       return settings;
                   },
                   Step::OpenForRead, 0, false, "larger than 1 MiB"},
        UnreadCase{"a read error", validFile, Step::Read, EIO, false, "Input/output error"},
        UnreadCase{"another user's file", validFile, Step::OpenForRead, EACCES, false,
                   "Permission denied"},
        UnreadCase{"mode 000", validFile, Step::OpenForRead, 0, true, "Permission denied"}),
    [](const auto& tested) { return caseName(tested.param.label); });

// --- corrupt files whose copy cannot be kept --------------------------------------------------

struct CopyFailureCase {
    const char* label;
    // The operation of making the copy that fails with `error`.
    Step step;
    int error;
};

void PrintTo(const CopyFailureCase& c, std::ostream* os) {
    *os << c.label;
}

class CopyFailureTest : public SettingsTest,
                        public ::testing::WithParamInterface<CopyFailureCase> {};

TEST_P(CopyFailureTest, TheCorruptFileStaysAndNoPartialCopyIsLeft) {
    // No header, which is enough to count as corrupt.
    filetest::writeText(path, "garbage\n");
    failAt(GetParam().step, GetParam().error);
    openStore();
    EXPECT_TRUE(warnedOnceAbout("no copy could be kept")) << log.lines.at(0);
    // The log line carries the system's text for the error that was injected, not just a general
    // phrase.
    EXPECT_NE(log.lines.at(0).find(std::strerror(GetParam().error)), std::string::npos);

    store().setInt("HINTS", 1);
    // Without a copy, the corrupt file is the sole record of its content, so a set value is no
    // reason to overwrite it.
    EXPECT_FALSE(store().flush());
    store().close();
    // In the cases after CopyCreate a copy already exists when the step fails, so it has to be
    // removed again.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"});
    EXPECT_EQ(filetest::readText(path), "garbage\n");
    EXPECT_EQ(log.lines.size(), 1u);
}

// The later the step, the more there is to undo. With "folder sync fails" the copy has been
// written and closed, and it is still given up because it might not survive a crash.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFailureTest,
    ::testing::Values(CopyFailureCase{"folder refuses", Step::CopyCreate, EACCES},
                      CopyFailureCase{"disk full", Step::CopyWrite, ENOSPC},
                      CopyFailureCase{"sync fails", Step::CopySync, EIO},
                      CopyFailureCase{"close fails", Step::CopyClose, EIO},
                      CopyFailureCase{"folder sync fails", Step::CopyFolderSync, EIO}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(SettingsTest, EarlierCopiesAreNeverTouchedAndLinksNeverFollowed) {
    const fs::path bad = path.string() + ".bad";
    // Three kinds of taken name: ".bad" is a folder, "-2" a link to a real file, "-3" a link to
    // nothing. A check that follows links would think "-3" is free and create "ghost" through it.
    fs::create_directory(bad);
    filetest::writeText(bad / "inside", "x");
    filetest::writeText(folder / "victim", "not yours");
    fs::create_symlink(folder / "victim", bad.string() + "-2");
    fs::create_symlink(folder / "ghost", bad.string() + "-3");
    filetest::writeText(path, "garbage\n");
    auto expected = snapshot(folder.path());

    openStore();
    EXPECT_TRUE(warnedOnceAbout("copy kept as \"" + bad.string() + "-4\"")) << log.lines.at(0);
    EXPECT_TRUE(store().flush());
    // The one new entry, in the form snapshot() gives: content, a space, then mode 0600 in octal.
    expected["settings.txt.bad-4"] = "garbage\n 600";
    // The flush rewrites the settings file, so it is left out of both maps and checked by parsing
    // it below.
    expected.erase("settings.txt");
    auto after = snapshot(folder.path());
    after.erase("settings.txt");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(engine::parseSettingsText(filetest::readText(path), kApp).ok);
}

TEST_F(SettingsTest, WhenEveryCopyNameIsTakenTheCorruptFileIsLeftAlone) {
    // n = 1 gives ".bad", then come ".bad-2" to ".bad-100": 100 names, after which the store gives
    // up.
    for (int n = 1; n <= 100; ++n) {
        filetest::writeText(path.string() + ".bad" + (n == 1 ? "" : "-" + std::to_string(n)), "");
    }
    filetest::writeText(path, "garbage\n");
    openStore();
    EXPECT_TRUE(warnedOnceAbout("no copy could be kept")) << log.lines.at(0);
    store().setInt("HINTS", 1);
    EXPECT_FALSE(store().flush());
    EXPECT_EQ(filetest::readText(path), "garbage\n");
    // The 100 old copies and the settings file, so no 101st copy name was tried with success.
    EXPECT_EQ(folder.entries().size(), 101u);
}

// --- what a write keeps -----------------------------------------------------------------------

TEST_F(SettingsTest, AReplacedFileKeepsItsMode) {
    // The write puts a new file in place by renaming, so the old mode is lost unless the store
    // sets it on the temporary first. All four modes let the owner write; without that bit the
    // store would refuse to replace the file.
    for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664), fs::perms(0604)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        filetest::writeText(path, kHeader + "int HINTS 1\n");
        fs::permissions(path, mode);
        openStore();
        store().setInt("HINTS", 2);
        ASSERT_TRUE(store().flush());
        store().close();
        EXPECT_EQ(fs::status(path).permissions(), mode);
        EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 2\n");
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SettingsTest, ANewFileIsThePlayersAloneWhateverTheUmask) {
    // With mask 0 nothing is taken away, so a creation that asked for more than 0600 would show.
    // 022 is a common setting.
    for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
        const mode_t old = ::umask(mask);
        // The second round would otherwise replace the first round's file and keep its mode, which
        // tests nothing about new files.
        fs::remove(path);
        openStore();
        store().setInt("HINTS", 1);
        // EXPECT and not ASSERT while the mask is changed: returning early would skip the reset
        // below and leave the whole process with the wrong umask.
        EXPECT_TRUE(store().flush());
        store().close();
        ::umask(old);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600)) << mask;
    }
}

struct LinkCase {
    const char* label;
    // Makes `settings` a link (or a chain of them); returns the real file.
    std::function<fs::path(const fs::path& settings)> link;
    // False leaves the link dangling, so the store starts empty and the first write has to create
    // the target.
    bool targetExists;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.label;
}

class LinkedFileTest : public SettingsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedFileTest, TheWriteGoesThroughToTheRealFileAndTheLinkStays) {
    fs::create_directory(folder / "real");
    const fs::path target = GetParam().link(path);
    if (GetParam().targetExists) {
        filetest::writeText(target, kHeader + "int HINTS 1\n");
        // Not the 0600 a new file gets, so the check below can tell a kept mode from a fresh one.
        fs::permissions(target, fs::perms(0640));
    }
    // The text of the first link only. In the chain case this is "real/hop", not the final file.
    const fs::path link = fs::read_symlink(path);
    openStore();
    EXPECT_EQ(store().getInt("HINTS", 0), GetParam().targetExists ? 1 : 0);
    store().setInt("HINTS", 2);
    ASSERT_TRUE(store().flush());

    // Renaming the temporary onto `path` itself would put a plain file where the link was.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), link);
    EXPECT_EQ(filetest::readText(target), kHeader + "int HINTS 2\n");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(GetParam().targetExists ? 0640 : 0600));
    // Searches the link's folder and the real file's folder, since a temporary could be left in
    // either.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
    }
    EXPECT_TRUE(log.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedFileTest,
    ::testing::Values(LinkCase{"absolute link",
                               [](const fs::path& settings) {
                                   const fs::path target = settings.parent_path() / "real" / "s";
                                   fs::create_symlink(target, settings);
                                   return target;
                               },
                               true},
                      LinkCase{"relative link through a chain",
                               [](const fs::path& settings) {
                                   fs::create_symlink("real/hop", settings);
                                   fs::create_symlink("s", settings.parent_path() / "real" / "hop");
                                   return settings.parent_path() / "real" / "s";
                               },
                               true},
                      LinkCase{"dangling link",
                               [](const fs::path& settings) {
                                   fs::create_symlink("real/s", settings);
                                   return settings.parent_path() / "real" / "s";
                               },
                               false}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(SettingsTest, AReadOnlyFileIsReadButNeverReplaced) {
    filetest::writeText(path, kHeader + "int HINTS 3\n");
    // The system would not stop the write: a rename needs permission on the folder, not on the
    // file it replaces. The store has to look at the mode itself.
    fs::permissions(path, fs::perms(0444));
    openStore();
    EXPECT_EQ(store().getInt("HINTS", 0), 3);
    EXPECT_TRUE(log.lines.empty());
    store().setInt("HINTS", 4);
    // Two flushes and the close all try to save the changed value, and together they may log one
    // line.
    EXPECT_FALSE(store().flush());
    EXPECT_FALSE(store().flush());
    store().close();
    EXPECT_TRUE(warnedOnceAbout("read-only")) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 3\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"});
}

// --- stale temporaries ----------------------------------------------------------------------

TEST_F(SettingsTest, OpeningRemovesStaleTemporariesOfThisFileOnly) {
    const pid_t dead = ::fork();
    // _exit ends the child at once, without running the test program's exit handlers or flushing
    // output buffers copied from the parent.
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_GT(dead, 0);
    // Until it is reaped, the child is a zombie and its pid still counts as existing, so its
    // temporary would not look stale.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string temp = path.filename().string() + ".tmp-";
    filetest::writeText(path, kHeader + "int HINTS 3\n");
    filetest::writeText(folder / "victim", "not yours");
    // Stale are the names of a process that has ended, of this very process (a leftover from an
    // earlier one with the same number, as the store has yet to write), and of a number far above
    // the pids Linux hands out.
    const std::vector<std::string> stale = {temp + std::to_string(dead),
                                            temp + std::to_string(::getpid()), temp + "999999999"};
    for (const auto& name : stale) {
        filetest::writeText(folder / name, "int HINTS");
    }
    // Not in `kept`, so the link must go, while "victim" stays with its text: removal acts on the
    // link and not on its target.
    fs::create_symlink(folder / "victim", folder / (temp + "999999998"));
    // Near misses that must survive: pid 1 is running, "abc" and the empty ending are no numbers,
    // a digit string followed by "x" is not one either, and the last belongs to another settings
    // file.
    std::vector<std::string> kept = {"settings.txt",
                                     "victim",
                                     temp + "1",
                                     temp + "abc",
                                     temp,
                                     temp + std::to_string(dead) + "x",
                                     "other.txt.tmp-999999999"};
    for (const auto& name : kept) {
        // Creates just the fake temporaries. The settings file and "victim" are in the list too,
        // but already have content that is checked later.
        if (name.find(".tmp-") != std::string::npos) {
            filetest::writeText(folder / name, "x");
        }
    }
    fs::create_directory(folder / (temp + "999999997"));  // not a file the store makes
    kept.push_back(temp + "999999997");
    // The lists are compared element by element, so the order matters as well as the names.
    std::sort(kept.begin(), kept.end());

    openStore();
    EXPECT_EQ(folder.entries(), kept) << "pid 1 runs; only this file's own temporaries go";
    EXPECT_EQ(filetest::readText(folder / "victim"), "not yours");
    EXPECT_EQ(store().getInt("HINTS", 0), 3);
}

// --- failed writes --------------------------------------------------------------------------

struct WriteFailureCase {
    const char* label;
    // Relative to the test folder. "sub/settings.txt" lets a case put something in place of the
    // parent folder.
    const char* relativePath;
    // Puts something in the way of the write; `temp` is the store's temporary file name.
    std::function<void(const fs::path& settings, const fs::path& temp)> obstruct;
    // Undoes `obstruct`, so that the retry at the end of the test can succeed.
    std::function<void(const fs::path& settings, const fs::path& temp)> clear;
    Step failStep;  // with failError: the operation fails instead
    // 0 means no fault is injected and the obstacle alone must make the write fail.
    int failError;
    // Words the log line must contain to name the operation that failed.
    const char* step;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.label;
}

class WriteFailureTest : public SettingsTest,
                         public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, OldFileStaysByteIdenticalAndNothingIsLeftBehind) {
    const WriteFailureCase& c = GetParam();
    path = folder / c.relativePath;
    // Has to be spelled just as the store does it, path, ".tmp-" and pid, or the obstacle would
    // stand beside the real temporary and block nothing.
    const fs::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
    openStore();
    store().setInt("HINTS", 5);
    // This save must work before anything is put in the way: it makes the old file, with HINTS 5,
    // that the failure has to leave alone.
    ASSERT_TRUE(store().flush());
    store().setInt("HINTS", 6);
    c.obstruct(path, temp);
    if (c.failError != 0) {
        failAt(c.failStep, c.failError);
    }
    const auto before = snapshot(folder.path());

    EXPECT_FALSE(store().flush());
    // Still dirty, so the retry below writes HINTS 6 without another set.
    EXPECT_TRUE(store().isDirty());
    EXPECT_TRUE(warnedOnceAbout(c.step)) << (log.lines.empty() ? "" : log.lines[0]);
    // The snapshot was taken with the obstacle in place, so this also proves that the store did
    // not remove or change the obstacle.
    EXPECT_EQ(snapshot(folder.path()), before);

    c.clear(path, temp);
    store().beforeStep = nullptr;
    EXPECT_TRUE(store().flush());
    EXPECT_FALSE(store().isDirty());
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 6\n");
}

// Stands in for `obstruct` and `clear`, which the test calls in every case; calling an empty
// std::function would throw.
void nothing(const fs::path&, const fs::path&) {}

// For failures that come from the hook alone, with nothing put on disk.
WriteFailureCase faultCase(const char* label, Step step, int error, const char* words) {
    return {label, "settings.txt", nothing, nothing, step, error, words};
}

// The fault cases follow the write from the temporary's mode to the rename. Two obstacles need
// more than a blocked name: a file cannot be renamed over a folder, and "inside" would vanish from
// the snapshot if the store cleared that folder away. With "sub" turned into a plain file the
// store cannot make its folder, and once that file is removed the retry has to create "sub" anew.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"temporary name taken by a folder", "settings.txt",
                         [](const fs::path&, const fs::path& temp) { fs::create_directory(temp); },
                         [](const fs::path&, const fs::path& temp) { fs::remove(temp); },
                         Step::TempCreate, 0, "creating the temporary file"},
        // Never written through: the link may lead anywhere.
        WriteFailureCase{"temporary name taken by a link", "settings.txt",
                         [](const fs::path& settings, const fs::path& temp) {
                             filetest::writeText(settings.parent_path() / "victim", "not yours");
                             fs::create_symlink(settings.parent_path() / "victim", temp);
                         },
                         [](const fs::path&, const fs::path& temp) { fs::remove(temp); },
                         Step::TempCreate, 0, "creating the temporary file"},
        faultCase("mode refused", Step::TempMode, EPERM, "setting the temporary file's mode"),
        faultCase("disk full while writing", Step::TempWrite, ENOSPC,
                  "writing the temporary file failed (No space left on device)"),
        faultCase("sync fails", Step::TempSync, EIO, "syncing the temporary file"),
        faultCase("close fails", Step::TempClose, EIO, "closing the temporary file"),
        faultCase("rename fails", Step::Rename, EXDEV, "replacing the file"),
        WriteFailureCase{
            "a folder where the file goes", "settings.txt",
            [](const fs::path& settings, const fs::path&) {
                fs::remove(settings);
                fs::create_directory(settings);
                filetest::writeText(settings / "inside", "x");
            },
            [](const fs::path& settings, const fs::path&) { fs::remove_all(settings); },
            Step::TempCreate, 0, "replacing the file"},
        // Root passes every permission check, so a plain file stands where a folder must be.
        WriteFailureCase{
            "its folder is a plain file", "sub/settings.txt",
            [](const fs::path& settings, const fs::path&) {
                fs::remove_all(settings.parent_path());
                filetest::writeText(settings.parent_path(), "not a folder");
            },
            [](const fs::path& settings, const fs::path&) { fs::remove(settings.parent_path()); },
            Step::TempCreate, 0, "creating its folder"}),
    [](const auto& tested) { return caseName(tested.param.label); });

TEST_F(SettingsTest, AFailedFolderSyncIsReportedAndWrittenAgain) {
    openStore();
    store().setInt("HINTS", 5);
    failAt(Step::FolderSync, EIO);
    // The folder is synced after the rename, so the new content is already in place when this
    // fails. It is reported as a failure because the rename might not survive a crash.
    EXPECT_FALSE(store().flush());
    EXPECT_TRUE(warnedOnceAbout("syncing its folder failed")) << log.lines.at(0);
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 5\n");
    store().beforeStep = nullptr;
    EXPECT_TRUE(store().flush());
    // The first flush met the fault once. The second ran without the hook, so it adds nothing
    // here.
    EXPECT_EQ(failures, 1);
}

// A save that keeps failing (a full disk at every level's end) is said once per kind of
// failure in a run, not at every save; a new run says it again.
TEST_F(SettingsTest, ASaveFailingAgainAndAgainIsReportedOncePerKind) {
    openStore();
    store().setInt("HINTS", 5);
    ASSERT_TRUE(store().flush());
    // Sets a new value before each flush, 6, 7, 8 and so on, so that there is something to save.
    // The hook stays in place afterwards.
    const auto saveFailing = [this](Step step, int error, int saves) {
        failAt(step, error);
        for (int i = 0; i < saves; ++i) {
            store().setInt("HINTS", 6 + i);
            EXPECT_FALSE(store().flush());
        }
    };
    saveFailing(Step::TempWrite, ENOSPC, 10);
    EXPECT_EQ(failures, 10) << "every save is still tried";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("writing the temporary file failed (No space left on device)"),
              std::string::npos)
        << log.lines[0];
    // A kind is the step together with the error. Of these four runs three are new kinds; the
    // repeat of TempWrite with ENOSPC adds nothing, which takes the log from 1 line to 4.
    saveFailing(Step::TempWrite, EIO, 3);  // another error at the same step
    saveFailing(Step::Rename, EXDEV, 3);   // another step
    saveFailing(Step::TempWrite, ENOSPC, 3);
    saveFailing(Step::FolderSync, EIO, 3);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_NE(log.lines[1].find("writing the temporary file failed (Input/output error)"),
              std::string::npos);
    EXPECT_NE(log.lines[2].find("replacing the file failed"), std::string::npos);
    EXPECT_NE(log.lines[3].find("syncing its folder failed"), std::string::npos);

    store().beforeStep = nullptr;
    EXPECT_TRUE(store().flush()) << "once the fault is gone the save goes through";
    store().close();
    openStore();
    store().setInt("HINTS", 1);
    saveFailing(Step::TempWrite, ENOSPC, 2);
    EXPECT_EQ(log.lines.size(), 5u) << "a new run says it again";
}

// A failed save says what is left on disk: the old file, or nothing at all.
TEST_F(SettingsTest, AFailedSaveSaysWhetherAnOldFileIsKept) {
    struct Case {
        const char* label;
        bool oldFile;
        const char* says;
    };
    const Case cases[] = {
        {"old file", true, "; the old file is kept"},
        {"first save", false, "; there is no old file, so nothing is saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous round's close() saved a file, and the "first save" case needs there to be
        // none. The log is emptied too, because each round expects exactly one line.
        fs::remove(path);
        log.lines.clear();
        if (c.oldFile) {
            filetest::writeText(path, kHeader + "int HINTS 3\n");
        }
        openStore();
        store().setInt("HINTS", 4);
        failAt(Step::TempWrite, ENOSPC);
        EXPECT_FALSE(store().flush());
        // Cleared before close() below, so that the value can be saved and the round ends with
        // nothing pending.
        store().beforeStep = nullptr;
        ASSERT_EQ(log.lines.size(), 1u);
        // Compares the tail of the line, as long as the expected words, so the remark has to come
        // at the very end.
        EXPECT_EQ(log.lines[0].substr(log.lines[0].size() - std::strlen(c.says)), c.says)
            << log.lines[0];
        EXPECT_EQ(fs::exists(path), c.oldFile);
        if (c.oldFile) {
            EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 3\n");
        }
        store().close();  // saves now
    }
}

// A path that came from outside is quoted with its control bytes escaped.
TEST_F(SettingsTest, APathIsQuotedWithItsControlBytesEscaped) {
    path = folder / "set\x1b]0;owned\x07tings";
    // A folder at this path cannot be read as a file, which is a simple way to get the path into
    // the log.
    fs::create_directory(path);
    openStore();
    ASSERT_EQ(log.lines.size(), 1u);
    // Paths use a backslash form, \x1b and \x07, unlike keys, which are logged with percent
    // escapes. The harmless characters between them stay as they are.
    EXPECT_NE(log.lines[0].find("set\\x1b]0;owned\\x07tings\" cannot be read"), std::string::npos)
        << log.lines[0];
    // A raw escape byte in the log could make a terminal obey it when the line is shown.
    EXPECT_EQ(log.lines[0].find('\x1b'), std::string::npos);
}

// --- when a flush writes --------------------------------------------------------------------

TEST_F(SettingsTest, FlushWritesOnlyWhatChangedOrWhatWentMissing) {
    openStore();
    store().setInt("HINTS", 9);
    ASSERT_TRUE(store().flush());
    // Changes the file behind the store's back. The store does not compare contents, so with
    // nothing set since the last save the edit stays.
    filetest::writeText(path, "edited by hand");
    EXPECT_TRUE(store().flush());
    EXPECT_EQ(filetest::readText(path), "edited by hand") << "nothing changed: no write";

    store().setBool("sound", false);
    EXPECT_TRUE(store().flush());
    // One changed key writes the whole store from memory: HINTS is back and the hand edit is gone,
    // not merged.
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 9\nbool sound false\n");

    fs::remove(path);
    // Nothing was set since the last save, but the file is gone, so the flush writes it again.
    EXPECT_TRUE(store().flush());
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 9\nbool sound false\n");
}

TEST_F(SettingsTest, CloseFlushesAndForgetsThePath) {
    openStore();
    store().setInt("HINTS", 8);
    // No flush before this: the file checked below has to come from close() itself.
    store().close();
    EXPECT_TRUE(store().path().empty());
    EXPECT_FALSE(store().contains("HINTS"));
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 8\n");
    openStore();
    EXPECT_EQ(store().getInt("HINTS", 0), 8);
}

TEST_F(SettingsTest, ObserversSeeEverySetAndEveryFlushRequest) {
    std::vector<std::string> seen;
    // The observer gets the plain key and the value as text, in the spelling the file uses:
    // "true", "-10".
    store().onSet = [&](const std::string& key, const std::string& value) {
        seen.push_back(key + "=" + value);
    };
    store().onFlush = [&] { seen.push_back("flush"); };
    openStore();
    store().setBool("isRunMoreThanOnce", true);
    store().setInt("HINTS", -10);
    store().flush();
    // Nothing has changed since the first flush, yet the observer is told again: it sees requests,
    // not writes.
    store().flush();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"isRunMoreThanOnce=true", "HINTS=-10", "flush", "flush"}));
}

}  // namespace
