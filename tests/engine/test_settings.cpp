// Settings store: file format and odd keys, types and defaults, recovery from bad files, failed
// and atomic writes, when a flush writes, observers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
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

const std::string kHeader = "# hidden-objects settings v1\n";

using coretest::caseName;

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::setLogSink(&log);
        path = folder / "settings.txt";
    }
    void TearDown() override {
        // The observers may point into the finished test body.
        store().onSet = nullptr;
        store().onFlush = nullptr;
        store().close();
        engine::setLogSink(nullptr);
    }
    static SettingsStore& store() { return SettingsStore::instance(); }
    std::string tempName() const {
        return path.filename().string() + ".tmp-" + std::to_string(::getpid());
    }
    bool warnedOnceAbout(const std::string& what) const {
        return log.lines.size() == 1 &&
               log.lines[0].find('"' + path.string() + '"') != std::string::npos &&
               log.lines[0].find(what) != std::string::npos;
    }

    filetest::TempFolder folder;
    fs::path path;
    coretest::CapturingLog log;
};

// --- format ---------------------------------------------------------------------------------

TEST_F(SettingsTest, FileIsReadableTextWithOneLinePerKey) {
    store().open(path.string());
    store().setInt("HINTS", 10);
    store().setBool("isRunMoreThanOnce", true);
    store().setInt("GET_LEVEL_NO", -3);
    ASSERT_TRUE(store().flush());
    EXPECT_EQ(filetest::readText(path), kHeader +
                                            "int GET_LEVEL_NO -3\n"
                                            "int HINTS 10\n"
                                            "bool isRunMoreThanOnce true\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"settings.txt"}) << "no temporary left";
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SettingsTest, OddKeysSurviveARoundTrip) {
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
    store().open(path.string());
    for (const auto& [key, value] : entries) {
        if (std::holds_alternative<bool>(value)) {
            store().setBool(key, std::get<bool>(value));
        } else {
            store().setInt(key, std::get<int>(value));
        }
    }
    ASSERT_TRUE(store().flush());
    const std::string text = filetest::readText(path);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
              entries.size() + 1);

    store().close();
    store().open(path.string());
    EXPECT_TRUE(log.lines.empty());
    for (const auto& [key, value] : entries) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(store().contains(key));
        if (std::holds_alternative<bool>(value)) {
            EXPECT_EQ(store().getBool(key, !std::get<bool>(value)), std::get<bool>(value));
        } else {
            EXPECT_EQ(store().getInt(key, 12345), std::get<int>(value));
        }
    }
}

TEST_F(SettingsTest, MissingKeysAndOtherTypesGiveTheDefault) {
    store().open(path.string());
    store().setInt("count", 4);
    store().setBool("flag", true);
    EXPECT_EQ(store().getInt("absent", 7), 7);
    EXPECT_TRUE(store().getBool("absent", true));
    EXPECT_FALSE(store().getBool("absent"));
    EXPECT_EQ(store().getInt("flag", 9), 9);
    EXPECT_FALSE(store().getBool("count", false));
    store().setBool("count", false);  // a key may change its type
    EXPECT_EQ(store().getInt("count", -1), -1);
    EXPECT_FALSE(store().getBool("count", true));
}

TEST_F(SettingsTest, LaterDuplicateWins) {
    filetest::writeText(path, kHeader + "int HINTS 1\nbool HINTS true\nint HINTS 2\n");
    store().open(path.string());
    EXPECT_EQ(store().getInt("HINTS", 0), 2);
    EXPECT_TRUE(log.lines.empty());
}

// --- missing and bad files ------------------------------------------------------------------

TEST_F(SettingsTest, MissingFileIsAnEmptyStoreAndItsFolderIsMadeOnWrite) {
    path = folder / "deep" / "er" / "settings.txt";
    store().open(path.string());
    EXPECT_FALSE(store().contains("HINTS"));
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

class CorruptFileTest : public SettingsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFileTest, DefaultsOneWarningAndACopyBesideIt) {
    const std::string bad = GetParam().text;
    filetest::writeText(path, bad);
    filetest::writeText(path.string() + ".bad", "an older bad copy");
    store().open(path.string());

    EXPECT_FALSE(store().contains("HINTS"));
    EXPECT_EQ(store().getInt("HINTS", 0), 0);
    EXPECT_TRUE(warnedOnceAbout("corrupt")) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_EQ(filetest::readText(path.string() + ".bad"), bad);

    // The next write replaces the bad file, even with nothing set.
    EXPECT_TRUE(store().flush());
    std::map<std::string, std::variant<bool, int>> parsed;
    EXPECT_TRUE(SettingsStore::parse(filetest::readText(path), parsed));
    EXPECT_TRUE(parsed.empty());
    EXPECT_EQ(log.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptFileTest,
    ::testing::Values(
        CorruptCase{"empty file", ""},
        CorruptCase{"other header", "# another program v3\nint HINTS 3\n"},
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
        CorruptCase{"windows line ends", "# hidden-objects settings v1\r\nint HINTS 1\r\n"},
        CorruptCase{"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)}),
    [](const auto& info) { return caseName(info.param.label); });

TEST_F(SettingsTest, UnreadableFileGivesDefaultsAndOneWarning) {
    fs::create_directory(path);
    store().open(path.string());
    EXPECT_FALSE(store().contains("HINTS"));
    EXPECT_TRUE(warnedOnceAbout("cannot be read")) << (log.lines.empty() ? "" : log.lines[0]);
}

// --- failed writes --------------------------------------------------------------------------

struct WriteFailureCase {
    const char* label;
    const char* relativePath;
    // Puts something in the way of the write; `temp` is the store's temporary file name.
    std::function<void(const fs::path& settings, const fs::path& temp)> obstruct;
    std::function<void(const fs::path& settings, const fs::path& temp)> clear;
    bool storeRemovesObstacle;  // the obstacle is the temporary file itself
    const char* step;
};

class WriteFailureTest : public SettingsTest,
                         public ::testing::WithParamInterface<WriteFailureCase> {};

// Every entry under the folder with its content, without following links.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            out[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[name] = "folder";
        } else {
            out[name] = filetest::readText(it->path());
        }
    }
    return out;
}

TEST_P(WriteFailureTest, OldFileStaysByteIdenticalAndNothingIsLeftBehind) {
    const WriteFailureCase& c = GetParam();
    path = folder / c.relativePath;
    const fs::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
    store().open(path.string());
    store().setInt("HINTS", 5);
    ASSERT_TRUE(store().flush());
    store().setInt("HINTS", 6);
    c.obstruct(path, temp);
    std::map<std::string, std::string> before = snapshot(folder.path());
    if (c.storeRemovesObstacle) {
        before.erase(fs::relative(temp, folder.path()).string());
    }

    EXPECT_FALSE(store().flush());
    EXPECT_TRUE(store().isDirty());
    EXPECT_TRUE(warnedOnceAbout(c.step)) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_EQ(snapshot(folder.path()), before);

    c.clear(path, temp);
    EXPECT_TRUE(store().flush());
    EXPECT_FALSE(store().isDirty());
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 6\n");
}

void nothing(const fs::path&, const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"temporary name taken by a folder", "settings.txt",
                         [](const fs::path&, const fs::path& temp) { fs::create_directory(temp); },
                         [](const fs::path&, const fs::path& temp) { fs::remove(temp); }, false,
                         "creating the temporary file"},
        WriteFailureCase{
            "disk full while writing", "settings.txt",
            [](const fs::path&, const fs::path& temp) { fs::create_symlink("/dev/full", temp); },
            nothing, true, "writing the temporary file"},
        WriteFailureCase{
            "a folder where the file goes", "settings.txt",
            [](const fs::path& settings, const fs::path&) {
                fs::remove(settings);
                fs::create_directory(settings);
                filetest::writeText(settings / "inside", "x");
            },
            [](const fs::path& settings, const fs::path&) { fs::remove_all(settings); }, false,
            "replacing the file"},
        // Root passes every permission check, so a plain file stands where a folder must be.
        WriteFailureCase{
            "its folder is a plain file", "sub/settings.txt",
            [](const fs::path& settings, const fs::path&) {
                fs::remove_all(settings.parent_path());
                filetest::writeText(settings.parent_path(), "not a folder");
            },
            [](const fs::path& settings, const fs::path&) { fs::remove(settings.parent_path()); },
            false, "creating its folder"}),
    [](const auto& info) { return caseName(info.param.label); });

// --- when a flush writes --------------------------------------------------------------------

TEST_F(SettingsTest, FlushWritesOnlyWhatChangedOrWhatWentMissing) {
    store().open(path.string());
    store().setInt("HINTS", 9);
    ASSERT_TRUE(store().flush());
    filetest::writeText(path, "edited by hand");
    EXPECT_TRUE(store().flush());
    EXPECT_EQ(filetest::readText(path), "edited by hand") << "nothing changed: no write";

    store().setBool("sound", false);
    EXPECT_TRUE(store().flush());
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 9\nbool sound false\n");

    fs::remove(path);
    EXPECT_TRUE(store().flush());
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 9\nbool sound false\n");
}

TEST_F(SettingsTest, CloseFlushesAndForgetsThePath) {
    store().open(path.string());
    store().setInt("HINTS", 8);
    store().close();
    EXPECT_TRUE(store().path().empty());
    EXPECT_FALSE(store().contains("HINTS"));
    EXPECT_EQ(filetest::readText(path), kHeader + "int HINTS 8\n");
    store().open(path.string());
    EXPECT_EQ(store().getInt("HINTS", 0), 8);
}

TEST_F(SettingsTest, ObserversSeeEverySetAndEveryFlushRequest) {
    std::vector<std::string> seen;
    store().onSet = [&](const std::string& key, const std::string& value) {
        seen.push_back(key + "=" + value);
    };
    store().onFlush = [&] { seen.push_back("flush"); };
    store().open(path.string());
    store().setBool("isRunMoreThanOnce", true);
    store().setInt("HINTS", -10);
    store().flush();
    store().flush();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"isRunMoreThanOnce=true", "HINTS=-10", "flush", "flush"}));
}

}  // namespace
