// The level's top bar as the headless host lays it out: at every screen size each caption
// ("SCORE : ", "TIME : ") ends clear of its number, for the widest texts the number shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/temp_files.h"

namespace {

namespace fs = std::filesystem;

struct Size {
    int width;
    int height;
};

// The playing road: a level's first frames (" 00:00 "), a miss (-5), the clock run out
// ("00:00"), two misses (-10) and a clean clear (100).
std::string roadScript(Size size) {
    const double sx = size.width / 1024.0;
    const double sy = size.height / 768.0;
    std::ostringstream s;
    const auto tap = [&](double x, double y) { s << "tap " << x * sx << ' ' << y * sy << '\n'; };
    s << "wait 12\n";
    tap(506, 256);  // Play
    s << "wait 2\n";
    tap(243, 447);  // level 1
    s << "dump\nwait 0.5\ndump\nwait 2.5\ndump\n";
    tap(600, 560);  // a miss
    s << "wait 0.5\ndump\nwait 60\ndump\n";
    tap(511, 358);  // the game-over panel's Restart
    s << "wait 2\n";
    tap(600, 560);
    s << "wait 0.5\n";
    tap(600, 560);
    s << "frames 1\ndump\nwait 1\n";
    tap(511, 358);
    s << "wait 2\n";
    const double objects[][2] = {{199, 199}, {805, 312}, {560, 469}, {786, 180}, {506, 211},
                                 {36, 150},  {650, 191}, {971, 167}, {383, 195}, {49, 258}};
    for (int i = 0; i < 10; ++i) {
        tap(objects[i][0], objects[i][1]);
        s << (i == 4 ? "wait 3\n" : "wait 0.3\n");
    }
    s << "dump\n";
    return s.str();
}

struct Label {
    std::string text;
    double left = 0;
    double width = 0;
};

// The labels of each dump, in dump order.
std::vector<std::vector<Label>> dumpedLabels(const std::string& trace) {
    static const std::regex kLabel(
        R"re(^[0-9.]+ +Label text="([^"]*)" .* box=\(([-0-9.e]+),[-0-9.e]+,([-0-9.e]+),)re");
    std::vector<std::vector<Label>> dumps;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.size() > 5 && line.compare(line.size() - 5, 5, " dump") == 0) {
            dumps.emplace_back();
        } else if (!dumps.empty() && std::regex_search(line, m, kLabel)) {
            dumps.back().push_back({m[1], std::stod(m[2]), std::stod(m[3])});
        }
    }
    return dumps;
}

TEST(TopBarCaptions, EachCaptionEndsClearOfItsNumberAtEverySize) {
    // A gap of at least this many design points, scaled with the screen like the layout.
    constexpr double kMinGap = 4.0;
    const Size sizes[] = {{800, 600}, {1024, 768}, {1280, 720}, {2048, 1536}};
    filetest::TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    for (const Size size : sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        const fs::path script = temp.path() / "road.txt";
        const fs::path err = temp.path() / "stderr.txt";
        filetest::writeText(script, roadScript(size));
        const std::string command = "'" + std::string(HO_BINARY_DIR) +
                                    "/hidden-objects-headless' --size " + name + " --script '" +
                                    script.string() + "' 2> '" + err.string() + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string trace;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) {
            trace.append(buf, n);
        }
        EXPECT_EQ(pclose(pipe), 0) << filetest::readText(err);

        const double scale = size.width / 1024.0;
        std::map<std::string, std::set<std::string>> shown;
        for (const std::vector<Label>& labels : dumpedLabels(trace)) {
            for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
                const Label& caption = labels[i];
                if (caption.text != "SCORE : " && caption.text != "TIME : ") {
                    continue;
                }
                // The number is built right after its caption.
                const Label& number = labels[i + 1];
                shown[caption.text].insert(number.text);
                const double gap = number.left - (caption.left + caption.width);
                EXPECT_GE(gap, kMinGap * scale)
                    << '"' << caption.text << "\" ends at " << caption.left + caption.width
                    << ", \"" << number.text << "\" starts at " << number.left;
            }
        }
        // The run showed the extreme texts.
        EXPECT_EQ(shown["SCORE : "], (std::set<std::string>{"-10", "-5", "00", "100"}));
        for (const char* text : {" 00:00 ", "00:57", "00:00"}) {
            EXPECT_EQ(shown["TIME : "].count(text), 1u) << text;
        }
    }
}

}  // namespace
