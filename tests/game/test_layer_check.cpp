// The layer check (cmake/check_layers.cmake) over small trees of its own: the game's rules hold
// for a C++ file of every ending and for an include of a file of every ending, and the screens
// meet only in the scene-factory hub.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/temp_files.h"
#include "tests/support/case_names.h"

namespace game::testing {
namespace {

struct CheckRun {
    int status = -1;
    std::vector<std::string> lines;  // the lines that name a file of the tree
};

class LayerCheckTest : public ::testing::Test {
  protected:
    // A file of the tree that holds just these includes.
    void plant(const std::string& file, const std::vector<std::string>& includes) {
        const std::filesystem::path path = tree / file;
        std::filesystem::create_directories(path.parent_path());
        std::string text;
        for (const std::string& header : includes) {
            text += "#include \"" + header + "\"\n";
        }
        filetest::writeText(path, text);
    }

    CheckRun check() const {
        const std::string command = "cmake -DSOURCE_DIR='" + tree.path().string() + "' -P '" +
                                    std::string(HO_SOURCE_DIR) + "/cmake/check_layers.cmake' 2>&1";
        CheckRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run: " << command;
            return run;
        }
        std::string output;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        const int raw = pclose(pipe);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("game/", 0) == 0) {
                run.lines.push_back(line);
            }
        }
        return run;
    }

    filetest::TempFolder tree;
};

const char* const kEndings[] = {"cpp", "cc", "cxx", "c", "h", "hh", "hpp", "hxx", "inl", "ipp"};

class EndingTest : public LayerCheckTest, public ::testing::WithParamInterface<const char*> {};

// A panel that reaches into the level, from a file of this ending: one line naming the file.
TEST_P(EndingTest, ACrossLayerIncludeInAFileOfThisEndingFailsWithOneLine) {
    const std::string file = std::string("game/panels/planted.") + GetParam();
    plant(file, {"game/level/level_scene.h"});
    const CheckRun run = check();
    EXPECT_NE(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], file +
                                ": includes \"game/level/level_scene.h\"; crosses a layer: "
                                "game/panels/ may include only engine/core/, game/app/, "
                                "game/panels/, game/tables/");
}

// The same ending as the file an include names: it is checked like a header.
TEST_P(EndingTest, AnIncludeOfAFileOfThisEndingIsChecked) {
    const std::string header = std::string("engine/sdl/detail.") + GetParam();
    plant("game/app/widgets.cpp", {header});
    const CheckRun run = check();
    EXPECT_NE(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0].rfind("game/app/widgets.cpp: includes \"" + header + "\"; crosses", 0),
              0u)
        << run.lines[0];
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, EndingTest, ::testing::ValuesIn(kEndings),
                         [](const auto& tested) { return std::string(tested.param); });

// What the game's own files include today passes: the hub names the screens, each screen its own
// files and the hub's header, the level and the puzzle their panels.
TEST_F(LayerCheckTest, TheHubAloneNamesTheScreens) {
    const std::vector<std::string> screens = {
        "game/screens/loading_screen.h", "game/screens/hello_world.h",
        "game/screens/level_screen.h", "game/level/level_scene.h", "game/puzzle/puzzle_scene.h"};
    plant("game/panels/navigation.cpp", screens);
    plant("game/app/game_application.cpp", {"game/panels/navigation.h", "engine/core/log.h"});
    plant("game/screens/hello_world.cpp",
          {"game/screens/hello_world.h", "game/panels/navigation.h", "game/app/widgets.h"});
    plant("game/screens/level_screen.inl", {"game/screens/level_screen.h"});
    plant("game/level/hidden_object_level.cpp",
          {"game/level/hidden_object_level.h", "game/panels/pause_panel.h",
           "game/panels/navigation.h"});
    plant("game/puzzle/puzzle_scene.h", {"game/panels/level_complete_panel.h"});
    plant("game/panels/level_complete_panel.cpp", {"game/panels/navigation.h"});
    const CheckRun run = check();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{});
}

struct ScreenCase {
    const char* file;
    const char* header;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.file << " includes " << c.header;
}

// Every way a file of the game could name a screen but the hub.
const ScreenCase kScreenCases[] = {
    {"game/screens/hello_world.cpp", "game/screens/level_screen.h"},
    {"game/screens/loading_screen.cpp", "game/screens/hello_world.h"},
    {"game/screens/level_screen.cpp", "game/level/level_scene.h"},
    {"game/app/game_application.cpp", "game/screens/loading_screen.h"},
    {"game/panels/level_complete_panel.cpp", "game/screens/level_screen.h"},
    {"game/panels/pause_panel.cpp", "game/level/level_scene.h"},
    {"game/level/hidden_object_level.cpp", "game/puzzle/puzzle_scene.h"},
    {"game/puzzle/puzzle_scene.cpp", "game/screens/hello_world.h"},
};

class ScreenTest : public LayerCheckTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenTest, OnlyTheHubIncludesAScreen) {
    plant(GetParam().file, {GetParam().header});
    const CheckRun run = check();
    EXPECT_NE(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0].rfind(std::string(GetParam().file) + ": includes \"" +
                                     GetParam().header + "\"; crosses a layer",
                                 0),
              0u)
        << run.lines[0];
}

INSTANTIATE_TEST_SUITE_P(Game, ScreenTest, ::testing::ValuesIn(kScreenCases),
                         test_support::PrintedName());

}  // namespace
}  // namespace game::testing
