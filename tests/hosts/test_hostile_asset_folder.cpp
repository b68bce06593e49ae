// The headless host on an asset folder with FIFOs in place of a background, the main menu's
// picture, the hint's particle file, the music and the hint's sound: the game goes through the
// menus into a level and its hints, with one line for each such file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/fifo_guard.h"
#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;

TEST(HostileAssetFolder, FifosAreMissingFilesAndTheGameGoesOn) {
    filetest::TempFolder temp;
    const fs::path assets = temp / "assets";
    fs::create_directory(assets);
    const std::vector<std::string> fifos = {"mainBg.png", "level3Bg.png", "level7.plist", "bg.mp3",
                                            "nautical005.mp3"};
    for (const auto& entry : fs::directory_iterator(HO_ASSET_DIR)) {
        const std::string name = entry.path().filename().string();
        if (std::find(fifos.begin(), fifos.end(), name) == fifos.end()) {
            fs::create_symlink(entry.path(), assets / name);
        } else {
            ASSERT_TRUE(filetest::makeFifo(assets / name)) << name;
        }
    }
    // Play, level 3, two hints (a sparkle and a sound each), a miss.
    std::ofstream(temp / "script.txt") << "wait 11.5\ntap 506 256\nwait 1\ntap 772 447\nwait 1.5\n"
                                          "tap 950 45\nwait 1\ntap 950 45\nwait 1\ntap 10 300\n"
                                          "wait 1\nquit\n";
    // A host that blocks on a FIFO is killed long before the test runner would give up.
    const std::string command = "timeout -s KILL 120 '" + std::string(HO_BINARY_DIR) +
                                "/hidden-objects-headless' --assets '" + assets.string() +
                                "' --script '" + (temp / "script.txt").string() + "' > '" +
                                (temp / "out.txt").string() + "' 2> '" +
                                (temp / "err.txt").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "killed: the host blocked";
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string out = filetest::readText(temp / "out.txt");
    EXPECT_NE(out.find("scene Level_3"), std::string::npos);
    EXPECT_NE(out.find("effect beep9.mp3"), std::string::npos) << "the miss after the hints";

    const std::string err = filetest::readText(temp / "err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;
    for (const std::string& name : fifos) {
        const std::string quoted = '"' + name + '"';
        const std::size_t at = err.find(quoted);
        EXPECT_NE(at, std::string::npos) << name << " in:\n" << err;
        EXPECT_EQ(at, err.rfind(quoted)) << name << " said more than once:\n" << err;
    }
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
}

}  // namespace
