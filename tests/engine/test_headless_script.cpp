// Script of the headless host: the line parser and the frame count of a wait.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/node.h"
#include "engine/core/runtime.h"
#include "engine/core/screen_manager.h"
#include "engine/core/touch.h"
#include "engine/headless/script.h"
#include "engine/headless/trace.h"

namespace {

using engine::headless::parseScriptLine;
using Kind = engine::headless::ScriptCommand::Kind;

TEST(HeadlessScript, GoodLines) {
    // The defaults are part of the test: a field that a row leaves out must parse as zero or
    // empty, so a command that fills a field it does not own fails its row.
    struct Case {
        const char* line;
        Kind kind;
        double seconds = 0.0;
        std::uint64_t frames = 0;
        float x = 0.0f;
        float y = 0.0f;
        const char* file = "";
    };
    // Besides one row or more for each command, the rows cover blanks and tabs around words, a
    // comment after a command, exponents, negative coordinates and the \r left by a Windows line
    // ending.
    const Case cases[] = {
        {"", Kind::None},
        {"   \t ", Kind::None},
        {"# only a comment", Kind::None},
        {"wait 2.5", Kind::Wait, 2.5},
        {"  wait\t0   # settle", Kind::Wait, 0.0},
        {"wait 1e-1", Kind::Wait, 0.1},
        {"frames 12", Kind::Frames, 0.0, 12},
        {"frames 0", Kind::Frames, 0.0, 0},
        {"tap 512 384", Kind::Tap, 0.0, 0, 512.0f, 384.0f},
        {"down -3.5 10", Kind::Down, 0.0, 0, -3.5f, 10.0f},
        {"move 1 2", Kind::Move, 0.0, 0, 1.0f, 2.0f},
        {"up 0.25 768\r", Kind::Up, 0.0, 0, 0.25f, 768.0f},
        {"background", Kind::Background},
        {"foreground", Kind::Foreground},
        {"dump", Kind::Dump},
        {"screenshot out/menu.png", Kind::Screenshot, 0.0, 0, 0.0f, 0.0f, "out/menu.png"},
        {"quit", Kind::Quit},
    };
    for (const Case& c : cases) {
        const auto parsed = parseScriptLine(c.line);
        // ASSERT ends the test at the first line that does not parse, since the command's fields
        // mean nothing after an error.
        ASSERT_TRUE(parsed.ok()) << '"' << c.line << "\": " << parsed.error;
        EXPECT_EQ(parsed.command.kind, c.kind) << c.line;
        EXPECT_DOUBLE_EQ(parsed.command.seconds, c.seconds) << c.line;
        EXPECT_EQ(parsed.command.frames, c.frames) << c.line;
        EXPECT_FLOAT_EQ(parsed.command.point.x, c.x) << c.line;
        EXPECT_FLOAT_EQ(parsed.command.point.y, c.y) << c.line;
        EXPECT_EQ(parsed.command.file, c.file) << c.line;
    }
}

TEST(HeadlessScript, BadLinesSayWhy) {
    struct Case {
        const char* line;
        const char* reason;  // a part of the message
    };
    // Names are case-sensitive and a number must use up its whole word, so "1s" fails. "1e40" is a
    // valid double but past the float range of a coordinate. The last two rows differ by one:
    // 18446744073709551615 is the largest 64-bit count, so it is read and then refused for its
    // size, while the next number does not fit at all and is no frame count.
    const Case cases[] = {
        {"fly 1 2", "unknown command \"fly\""},
        {"Wait 1", "unknown command \"Wait\""},
        {"wait", "wait takes 1 argument, not 0"},
        {"wait 1 2", "wait takes 1 argument, not 2"},
        {"tap 1", "tap takes 2 arguments, not 1"},
        {"dump now", "dump takes 0 arguments, not 1"},
        {"screenshot", "screenshot takes 1 argument"},
        {"wait soon", "not a number: \"soon\""},
        {"wait 1s", "not a number: \"1s\""},
        {"wait nan", "not a number"},
        {"wait inf", "not a number"},
        {"wait -0.5", "negative wait"},
        {"frames -1", "not a frame count"},
        {"frames 2.5", "not a frame count"},
        {"tap 10 y", "not a number: \"y\""},
        {"tap 1e40 5", "coordinate out of range: \"1e40\""},
        {"down 5 -1e39", "coordinate out of range: \"-1e39\""},
        {"move x 10", "not a number: \"x\""},
        // Longer than a simulated day would run for hours to years.
        {"wait 86400.5", "over the longest, 86400 s"},
        {"wait 1e12", "over the longest, 86400 s"},
        {"wait 1e300", "over the longest, 86400 s"},
        {"frames 5184001", "over the most, 5184000"},
        {"frames 18446744073709551615", "over the most, 5184000"},
        {"frames 18446744073709551616", "not a frame count"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseScriptLine(c.line);
        ASSERT_FALSE(parsed.ok()) << c.line;
        // Looks for the reason anywhere in the message, so the wording around it may change
        // without breaking the test.
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos)
            << c.line << " -> " << parsed.error;
    }
}

TEST(HeadlessScript, LongTextIsQuotedInPart) {
    using engine::headless::excerpt;
    using engine::headless::kMostQuoted;
    const std::string exact(kMostQuoted, 'a');
    EXPECT_EQ(excerpt(""), "");
    EXPECT_EQ(excerpt(exact), exact);
    // The size in the note is that of the whole text, not of the part left out: 200 bytes kept
    // plus one makes 201.
    EXPECT_EQ(excerpt(exact + "b"), exact + "... (201 bytes)");
    // A two-byte character across the cut is left out whole.
    const std::string accented = std::string(kMostQuoted - 1, 'a') + "\xC3\xA9";
    // The text is 199 letters and two bytes, 201 in all. A cut at 200 would fall between \xC3 and
    // \xA9 and leave half a character, so the excerpt stops at 199.
    EXPECT_EQ(excerpt(accented), std::string(kMostQuoted - 1, 'a') + "... (201 bytes)");

    // Every message that quotes a word of a huge line stays short.
    const std::string huge(1 << 20, '7');
    // Each line reaches a different message: unknown command, not a number, value out of bounds,
    // not a frame count, and both coordinates of a point.
    for (const std::string& line : {"x" + huge, "wait x" + huge, "wait " + huge, "frames " + huge,
                                    "frames x" + huge, "tap " + huge + " 1", "down 1 x" + huge}) {
        const auto parsed = parseScriptLine(line);
        ASSERT_FALSE(parsed.ok()) << line.substr(0, 20);
        // With a quote of at most kMostQuoted bytes, this leaves as many again for the wording and
        // the size note. A message that quoted the word whole would run past a million bytes.
        EXPECT_LT(parsed.error.size(), 2 * kMostQuoted) << line.substr(0, 20) << parsed.error;
    }
}

// The count is the quotient rounded to the nearest whole: 0.008 s is 0.48 of a frame and gives 0,
// 0.009 s is 0.54 and gives 1. Cutting instead could lose a frame whenever a division lands just
// under a whole number.
TEST(HeadlessScript, WaitRoundsToWholeFrames) {
    using engine::headless::framesForWait;
    constexpr double kSixtieth = 1.0 / 60.0;
    EXPECT_EQ(framesForWait(1.0, kSixtieth), 60u);
    EXPECT_EQ(framesForWait(10.0, kSixtieth), 600u);
    EXPECT_EQ(framesForWait(0.0, kSixtieth), 0u);
    EXPECT_EQ(framesForWait(0.008, kSixtieth), 0u);  // under half a frame
    EXPECT_EQ(framesForWait(0.009, kSixtieth), 1u);
    EXPECT_EQ(framesForWait(0.5, 0.1), 5u);
    EXPECT_EQ(framesForWait(1.0, 0.0), 0u);  // no interval: nothing to step
}

TEST(HeadlessScript, LongestWaitAndFramesAreAcceptedAndNothingPastThemIsStepped) {
    using engine::headless::framesForWait;
    using engine::headless::kMaxFrames;
    const auto day = parseScriptLine("wait 86400");
    ASSERT_TRUE(day.ok()) << day.error;
    // The two limits agree at 60 frames a second: 86400 s times 60 is 5184000 frames, so the
    // longest wait is not shortened by the cap.
    EXPECT_EQ(framesForWait(day.command.seconds, 1.0 / 60.0), kMaxFrames);
    const auto most = parseScriptLine("frames 5184000");
    ASSERT_TRUE(most.ok()) << most.error;
    EXPECT_EQ(most.command.frames, kMaxFrames);
    // Quotients past the integer range (where rounding to an integer is not defined).
    EXPECT_EQ(framesForWait(1e300, 1.0 / 60.0), kMaxFrames);
    // This quotient is 1e312, past the largest double, so it becomes infinity before the cap is
    // applied.
    EXPECT_EQ(framesForWait(1e12, 1e-300), kMaxFrames);
    // Here the quotient is an ordinary 10368000, so this checks the cap itself and not just the
    // guard against huge values.
    EXPECT_EQ(framesForWait(86400.0, 1.0 / 120.0), kMaxFrames);
}

// An application whose background and foreground hooks stop and start the frame loop.
class LoopApplication final : public engine::Application {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {
        engine::ScreenManager::instance().stopFrameLoop();
    }
    void applicationWillEnterForeground() override {
        engine::ScreenManager::instance().startFrameLoop();
    }
    void initContextAttributes() override {}
};

// Runs parsed commands against a real frame loop and scene. The touch listener writes down each
// touch with the frame it came in, so a test can check both the order of touches and the frames
// stepped between them.
class HeadlessScriptRunner : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starts from a clean runtime, so the frame count begins at 0 as the expected touch lines
        // require.
        engine::Runtime::instance().reset();
        auto& screens = engine::ScreenManager::instance();
        // The view's 200 x 100 size comes back as the scene's box in the dump test.
        screens.setView(std::make_unique<engine::FixedSizeView>(engine::SizeF{200, 100}, "t"));
        engine::Scene* scene = engine::Scene::create();
        auto listener = engine::TouchListener::create();
        listener->onTouchBegan = [this](engine::Touch& t, engine::TouchEvent&) {
            touches_.push_back("began " + std::to_string(frame()) + " " + point(t));
            // Claims the touch. The tests below count on the moved and ended calls that follow it.
            return true;
        };
        listener->onTouchMoved = [this](engine::Touch& t, engine::TouchEvent&) {
            touches_.push_back("moved " + std::to_string(frame()) + " " + point(t));
        };
        listener->onTouchEnded = [this](engine::Touch& t, engine::TouchEvent&) {
            touches_.push_back("ended " + std::to_string(frame()) + " " + point(t));
        };
        engine::EventDispatcher::instance().addTouchListener(listener, scene);
        screens.runFirstScene(scene);
    }
    void TearDown() override { engine::Runtime::instance().reset(); }

    static std::uint64_t frame() { return engine::ScreenManager::instance().frameCount(); }
    // Cuts the coordinates to whole numbers, so tests should tap at whole points to get back what
    // they sent.
    static std::string point(const engine::Touch& t) {
        return std::to_string(static_cast<int>(t.location.x)) + "," +
               std::to_string(static_cast<int>(t.location.y));
    }
    // Parses and runs one line and passes on the runner's answer: true to go on, false after quit.
    // A line that does not parse is reported here but does not stop the test.
    bool run(const char* line) {
        const auto parsed = parseScriptLine(line);
        EXPECT_TRUE(parsed.ok()) << line;
        return runner_.run(parsed.command);
    }

    // The runner is not handed this object. It has to be alive for the background and foreground
    // commands to reach its hooks.
    LoopApplication app_;
    std::ostringstream out_;
    // trace_ is built from out_ and runner_ from trace_, so these members must stay in this order.
    engine::headless::TraceWriter trace_{out_};
    std::vector<std::string> shots_;
    // The answer the fake screenshot callback gives; a test clears it to act out a failed write.
    bool shotsSucceed_ = true;
    // Stands in for the picture writer: it notes the file name and makes no picture.
    engine::headless::ScriptRunner runner_{trace_, [this](const std::string& file) {
                                               shots_.push_back(file);
                                               return shotsSucceed_;
                                           }};
    std::vector<std::string> touches_;
};

TEST_F(HeadlessScriptRunner, BackgroundStopsFramesAndTimeUntilForeground) {
    auto& screens = engine::ScreenManager::instance();
    // Half a second at 60 frames a second is 30 frames.
    run("wait 0.5");
    EXPECT_EQ(frame(), 30u);
    EXPECT_NEAR(screens.elapsedTime(), 0.5, 1e-9);

    run("background");
    EXPECT_FALSE(screens.frameLoopRunning());
    // With the loop stopped, none of these three commands may step a frame, not even the one
    // inside a tap. They must also return rather than wait for frames that do not come.
    run("wait 2");
    run("frames 7");
    run("tap 5 5");
    EXPECT_EQ(frame(), 30u);
    EXPECT_NEAR(screens.elapsedTime(), 0.5, 1e-9);

    run("foreground");
    run("frames 7");
    // 30 frames from before plus 7: the time asked for in the background is dropped, not made up
    // later.
    EXPECT_EQ(frame(), 37u);
}

TEST_F(HeadlessScriptRunner, TapIsBeganOneFrameEndedAtTheSamePoint) {
    run("tap 120 40");
    run("down 10 20");
    run("move 11 22");
    run("up 12 24");
    // A tap steps one frame between its two ends, so it begins at frame 0 and ends at frame 1. The
    // separate down, move and up step none, so all three stay at frame 1.
    const std::vector<std::string> expected = {"began 0 120,40", "ended 1 120,40", "began 1 10,20",
                                               "moved 1 11,22", "ended 1 12,24"};
    EXPECT_EQ(touches_, expected);
}

TEST_F(HeadlessScriptRunner, DumpQuitAndScreenshots) {
    run("frames 60");
    EXPECT_TRUE(run("dump"));
    // 60 frames put the trace time at 1.000. Just the start is compared, so the rest of the dump
    // may grow.
    EXPECT_EQ(out_.str().rfind("1.000 dump\n1.000 Scene pos=(0,0)", 0), 0u) << out_.str();
    EXPECT_NE(out_.str().find("box=(0,0,200,100)"), std::string::npos) << out_.str();

    EXPECT_TRUE(run("screenshot a.png"));
    EXPECT_FALSE(runner_.screenshotFailed());
    shotsSucceed_ = false;
    // A failed screenshot still returns true, so the script goes on to its next command. The
    // failure is kept for screenshotFailed().
    EXPECT_TRUE(run("screenshot b.png"));
    shotsSucceed_ = true;
    run("screenshot c.png");
    EXPECT_TRUE(runner_.screenshotFailed());  // one failure marks the whole run
    EXPECT_EQ(shots_, (std::vector<std::string>{"a.png", "b.png", "c.png"}));

    // The one command here that returns false, which tells the caller to stop.
    EXPECT_FALSE(run("quit"));
}

}  // namespace
