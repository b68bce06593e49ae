// Script of the headless host: the line parser and the frame count of a wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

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
#include "tests/engine/temp_files.h"

namespace {

using engine::headless::parseScriptLine;
using Kind = engine::headless::ScriptCommand::Kind;

// Checks the headless host's script path from text to running engine: parsing a line into a
// command, quoting bad text in messages, cutting lines from a descriptor, turning waits into frame
// counts, and running commands against the live screen manager. The parser and frame-count tests
// work on plain values and set up no engine state. The reader tests feed ScriptLineReader from
// descriptors that their fixture closes. The runner tests start a scene with a touch listener that
// records what it gets, then pass parsed commands to one ScriptRunner. Frame count, loop state and
// trace carry over between the commands of a test, so their order matters there.
TEST(HeadlessScript, GoodLines) {
    // A row gives fields up to the last one it needs. The defaults of the rest are compared too,
    // so a "dump" that came back with a frame count or a point would fail.
    struct Case {
        const char* line;
        Kind kind;
        double seconds = 0.0;
        std::uint64_t frames = 0;
        float x = 0.0f;
        float y = 0.0f;
        const char* file = "";
    };
    // Blanks may be spaces or tabs, a # ends the command, and a carriage return left from a
    // two-byte line end counts as blank ("up 0.25 768\r"). Zero is a valid wait and a valid frame
    // count.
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
        // ASSERT rather than EXPECT: after a refused line the command fields mean nothing, so the
        // test ends at that row.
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
    // Several rows sit right at a limit. 5184001 is one past a day of 60 frames a second.
    // 18446744073709551615 is the largest 64-bit count, so it parses and is then over the most;
    // one more does not fit and is no count at all. 1e40 fits a double but not a float, which ends
    // near 3.4e38. The usual C and C++ number parsers accept the words nan and inf, so these need
    // a refusal of their own.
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
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos)
            << c.line << " -> " << parsed.error;
    }
}

TEST(HeadlessScript, LongTextIsQuotedInPart) {
    using engine::headless::excerpt;
    using engine::headless::kMostQuoted;
    // The texts are built from kMostQuoted, but the expected "(201 bytes)" fixes it at 200: the
    // number is the length of the whole text, here 200 + 1, not of the part shown. Changing the
    // constant means changing these strings.
    const std::string exact(kMostQuoted, 'a');
    EXPECT_EQ(excerpt(""), "");
    EXPECT_EQ(excerpt(exact), exact);
    EXPECT_EQ(excerpt(exact + "b"), exact + "... (201 bytes)");
    // A two-byte character across the cut is left out whole.
    const std::string accented = std::string(kMostQuoted - 1, 'a') + "\xC3\xA9";
    // The text is 199 + 2 = 201 bytes, and a cut at 200 would fall between the two bytes of the
    // last character. The excerpt therefore stops at 199, so that a message stays valid UTF-8.
    EXPECT_EQ(excerpt(accented), std::string(kMostQuoted - 1, 'a') + "... (201 bytes)");

    // Every message that quotes a word of a huge line stays short.
    const std::string huge(1 << 20, '7');
    // The huge word stands in turn as a command, a malformed number, a well-formed number far out
    // of range, a frame count and a coordinate, so that each kind of message has to shorten it.
    for (const std::string& line : {"x" + huge, "wait x" + huge, "wait " + huge, "frames " + huge,
                                    "frames x" + huge, "tap " + huge + " 1", "down 1 x" + huge}) {
        const auto parsed = parseScriptLine(line);
        ASSERT_FALSE(parsed.ok()) << line.substr(0, 20);
        // 400 bytes leave room for one quote of 200 bytes and the words around it.
        EXPECT_LT(parsed.error.size(), 2 * kMostQuoted) << line.substr(0, 20) << parsed.error;
    }
}

// Control characters in a quoted line or path cannot reach the terminal as they are.
TEST(HeadlessScript, QuotedTextShowsControlBytesEscaped) {
    using engine::headless::excerpt;
    struct Case {
        std::string text;
        std::string shown;
    };
    // The expected texts hold real backslashes, hence the doubled ones in the source. The string
    // with a zero byte is given its length, as a plain literal would end at that byte. The C1
    // literal is split in two because "\x9B2" would be read as one longer hex escape.
    const Case cases[] = {
        {"plain/path.png", "plain/path.png"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"title\x1b]0;x\x07", "title\\x1b]0;x\\x07"},
        {"tab\tcr\rlf\n", "tab\\x09cr\\x0dlf\\x0a"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        // C1 controls as UTF-8 writes them (U+009B starts an escape sequence on its own).
        {"c1\xC2\x9B"
         "2J",
         "c1\\xc2\\x9b2J"},
        // Other UTF-8, and a lone byte that starts no C1 control, stay as they are.
        {"h\xC3\xA9llo \xC2\xA0 \xC2", "h\xC3\xA9llo \xC2\xA0 \xC2"},
        // A backslash is doubled, so that an escape in a message is never a name's own text.
        {"a\\x1b", "a\\\\x1b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(excerpt(c.text), c.shown) << c.shown;
    }
    // The cut counts the text's own bytes; then they are escaped.
    std::string shown;
    // An escaped byte takes four characters, so the 200 bytes kept of 300 show as 800. An excerpt
    // can thus be four times kMostQuoted long; code that sizes a message must count on that.
    for (std::size_t i = 0; i < engine::headless::kMostQuoted; ++i) {
        shown += "\\x1b";
    }
    EXPECT_EQ(excerpt(std::string(300, '\x1b')), shown + "... (300 bytes)");
    // Parser messages quote so too.
    EXPECT_EQ(parseScriptLine("\x1b[2Jfly").error, "unknown command \"\\x1b[2Jfly\"");
}

// --- reading a script's lines ----------------------------------------------------------------

using Result = engine::headless::ScriptLineReader::Result;
using engine::headless::kMaxLineBytes;

// Owns the descriptors that the reader tests use. They are closed in TearDown, which runs before
// the members are destroyed, so the files are closed by the time the temporary folder is removed.
class HeadlessScriptReader : public ::testing::Test {
  protected:
    // A descriptor reading `text` from a file, closed at the end of the test.
    int fileHolding(const std::string& text) {
        // The number of descriptors kept so far makes the name unique: script-0, then script-1.
        // This holds because keep() adds one for each file made here.
        const std::filesystem::path path = folder_ / ("script-" + std::to_string(fds_.size()));
        filetest::writeText(path, text);
        return keep(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    // Takes over the descriptor. A failed open (-1) is recorded as a test failure, but the value
    // is still stored and returned, so the test goes on with it.
    int keep(int fd) {
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    void TearDown() override {
        for (const int fd : fds_) {
            ::close(fd);
        }
    }
    // Every line until the reader stops, and how it stopped.
    static std::pair<std::vector<std::string>, Result> readAll(
        engine::headless::ScriptLineReader& reader) {
        std::vector<std::string> lines;
        std::string line;
        Result r;
        while ((r = reader.next(line)) == Result::Line) {
            lines.push_back(line);
        }
        // For a line that is too long, next() still hands out the line's first bytes. They are
        // added as the last entry, so a caller finds one entry more than there were good lines.
        if (r == Result::TooLong) {
            lines.push_back(line);
        }
        return {lines, r};
    }

    filetest::TempFolder folder_;
    std::vector<int> fds_;
};

TEST_F(HeadlessScriptReader, GivesEveryLineWithoutItsLineEnd) {
    const std::string longest(kMaxLineBytes, 'x');
    // Lines across the edges of the reader's reads stay whole.
    std::string many;
    // The 20000 lines come to 228890 bytes, more than three reads of 65536, so some lines are
    // bound to lie across the edge between two reads.
    std::vector<std::string> manyLines;
    for (int i = 0; i < 20000; ++i) {
        manyLines.push_back("tap " + std::to_string(i) + " 1");
        many += manyLines.back() + "\n";
    }
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> lines;
    };
    // Only the line feed is taken off. A carriage return stays in the line and is left to the
    // parser, which treats it as blank. A line feed at the very end closes the last line and does
    // not begin another.
    const Case cases[] = {
        {"empty", "", {}},
        {"two lines", "wait 1\ndump\n", {"wait 1", "dump"}},
        {"a last line without its line end", "wait 1\ndump", {"wait 1", "dump"}},
        {"blank lines and a line end of two bytes", "\n\r\n\nquit\n", {"", "\r", "", "quit"}},
        {"the longest lines", longest + "\n" + longest, {longest, longest}},
        {"many lines", many, manyLines},
    };
    for (const Case& c : cases) {
        engine::headless::ScriptLineReader reader(fileHolding(c.text));
        const auto [lines, how] = readAll(reader);
        EXPECT_EQ(how, Result::End) << c.label;
        EXPECT_EQ(lines, c.lines) << c.label;
    }
}

// A line past the longest stops the script at its start, wherever it is and however long it
// goes on: only its first bytes are ever read.
TEST_F(HeadlessScriptReader, ALineOverTheLongestIsRefusedWithoutReadingItWhole) {
    const std::string over(kMaxLineBytes + 1, 'y');
    // The fill byte does two jobs: it gives the text expected back, and its first place in the
    // file marks where the long line starts. It must therefore not occur in the good lines before
    // it.
    struct Case {
        const char* label;
        std::string text;
        std::size_t linesBefore;
        char fill;  // the long line's bytes
    };
    const Case cases[] = {
        {"first line", over + "\nquit\n", 0, 'y'},
        {"after good lines", "wait 1\ndump\n" + over + "\nquit\n", 2, 'y'},
        {"last line, no line end", "wait 1\n" + over, 1, 'y'},
        // Ten megabytes with no line end at all.
        {"endless line", "wait 1\n" + std::string(10 << 20, 'z'), 1, 'z'},
    };
    for (const Case& c : cases) {
        // Kept in a variable because the test asks for the descriptor's position after the reader
        // has used it.
        const int fd = fileHolding(c.text);
        engine::headless::ScriptLineReader reader(fd);
        const auto [lines, how] = readAll(reader);
        EXPECT_EQ(how, Result::TooLong) << c.label;
        ASSERT_EQ(lines.size(), c.linesBefore + 1) << c.label;
        EXPECT_EQ(lines.back(), std::string(kMaxLineBytes, c.fill)) << c.label;
        // Read no further than the line's longest and one read of the reader's.
        const auto start = static_cast<off_t>(c.text.find(c.fill));
        // lseek by 0 from the current place moves nothing and returns how far the file has been
        // read. For the endless line that starts at byte 7, the position must stay within
        // kMaxLineBytes + 65536 of it, although the file holds ten megabytes more.
        EXPECT_LE(::lseek(fd, 0, SEEK_CUR), start + static_cast<off_t>(kMaxLineBytes + 65536))
            << c.label;
        std::string line;
        // In the first two rows a good "quit" follows the long line. It must not be given out, or
        // a script would go on after a line that was refused.
        EXPECT_EQ(reader.next(line), Result::End) << c.label << ": nothing after it";
    }
    // An endless device.
    engine::headless::ScriptLineReader zeros(keep(::open("/dev/zero", O_RDONLY | O_CLOEXEC)));
    std::string line;
    EXPECT_EQ(zeros.next(line), Result::TooLong);
    EXPECT_EQ(line, std::string(kMaxLineBytes, '\0'));
    // The first 14 characters are the 10 of "too long: " and the 4 of one escaped zero byte.
    EXPECT_EQ(engine::headless::tooLongLine(line).substr(0, 14), "too long: \\x00");
}

TEST_F(HeadlessScriptReader, AReadErrorIsToldApart) {
    // A folder can be opened for reading, but read() on it fails with EISDIR. That gives a
    // dependable read error without any faulty device.
    engine::headless::ScriptLineReader reader(
        keep(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    std::string line;
    EXPECT_EQ(reader.next(line), Result::ReadError);
    EXPECT_EQ(reader.error(), EISDIR);
    EXPECT_EQ(reader.next(line), Result::End) << "the reader stops at an error";
}

TEST(HeadlessScript, WaitRoundsToWholeFrames) {
    using engine::headless::framesForWait;
    constexpr double kSixtieth = 1.0 / 60.0;
    EXPECT_EQ(framesForWait(1.0, kSixtieth), 60u);
    EXPECT_EQ(framesForWait(10.0, kSixtieth), 600u);
    EXPECT_EQ(framesForWait(0.0, kSixtieth), 0u);
    // 0.008 s is 0.48 of a frame and rounds down to none; 0.009 s in the next check is 0.54 and
    // rounds up to one.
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
    // 86400 s at 60 frames a second is exactly 5184000 frames, so the longest wait and the highest
    // frame count are the same limit.
    EXPECT_EQ(framesForWait(day.command.seconds, 1.0 / 60.0), kMaxFrames);
    const auto most = parseScriptLine("frames 5184000");
    ASSERT_TRUE(most.ok()) << most.error;
    EXPECT_EQ(most.command.frames, kMaxFrames);
    // Quotients past the integer range (where rounding to an integer is not defined).
    EXPECT_EQ(framesForWait(1e300, 1.0 / 60.0), kMaxFrames);
    // 1e12 / 1e-300 is past the range of a double and becomes infinity, so the clamp has to come
    // before any conversion to an integer.
    EXPECT_EQ(framesForWait(1e12, 1e-300), kMaxFrames);
    // At 120 frames a second a day would be 10368000 frames. The limit is on frames and not on
    // seconds, so this wait is cut to half.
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

// Runs commands against a real screen manager with a 200 x 100 view. The scene's touch listener
// writes down the kind of each touch event, the frame count at that moment and the point, as in
// "began 0 120,40".
class HeadlessScriptRunner : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Runtime::instance().reset();
        auto& screens = engine::ScreenManager::instance();
        screens.setView(std::make_unique<engine::FixedSizeView>(engine::SizeF{200, 100}, "t"));
        engine::Scene* scene = engine::Scene::create();
        auto listener = engine::TouchListener::create();
        listener->onTouchBegan = [this](engine::Touch& t, engine::TouchEvent&) {
            touches_.push_back("began " + std::to_string(frame()) + " " + point(t));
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
    // The cast drops the fraction, so touches in these tests use whole coordinates.
    static std::string point(const engine::Touch& t) {
        return std::to_string(static_cast<int>(t.location.x)) + "," +
               std::to_string(static_cast<int>(t.location.y));
    }
    // Parses and runs one line and returns the runner's answer: true to go on, false once the
    // script has asked to quit. EXPECT is used because ASSERT needs a function that returns void.
    bool run(const char* line) {
        const auto parsed = parseScriptLine(line);
        EXPECT_TRUE(parsed.ok()) << line;
        return runner_.run(parsed.command);
    }

    LoopApplication app_;
    std::ostringstream out_;
    // Members are built in the order they are declared: the writer refers to out_, and the runner
    // below is given the writer. Keep these three in this order.
    engine::headless::TraceWriter trace_{out_};
    std::vector<std::string> shots_;
    bool shotsSucceed_ = true;
    engine::headless::ScriptRunner runner_{trace_, [this](const std::string& file) {
                                               shots_.push_back(file);
                                               return shotsSucceed_;
                                           }};
    std::vector<std::string> touches_;
};

TEST_F(HeadlessScriptRunner, BackgroundStopsFramesAndTimeUntilForeground) {
    auto& screens = engine::ScreenManager::instance();
    run("wait 0.5");
    EXPECT_EQ(frame(), 30u);
    EXPECT_NEAR(screens.elapsedTime(), 0.5, 1e-9);

    run("background");
    EXPECT_FALSE(screens.frameLoopRunning());
    run("wait 2");
    // While in the background neither a wait nor a frame count steps anything, and the tap below
    // does not step its one frame either. The count stays at 30 and is 37 after seven more frames
    // in the foreground.
    run("frames 7");
    run("tap 5 5");
    EXPECT_EQ(frame(), 30u);
    EXPECT_NEAR(screens.elapsedTime(), 0.5, 1e-9);

    run("foreground");
    run("frames 7");
    EXPECT_EQ(frame(), 37u);
}

TEST_F(HeadlessScriptRunner, TapIsBeganOneFrameEndedAtTheSamePoint) {
    run("tap 120 40");
    run("down 10 20");
    run("move 11 22");
    run("up 12 24");
    // The tap begins at frame 0, steps one frame and ends at frame 1. down, move and up step none,
    // so all three are recorded at frame 1.
    const std::vector<std::string> expected = {"began 0 120,40", "ended 1 120,40", "began 1 10,20",
                                               "moved 1 11,22", "ended 1 12,24"};
    EXPECT_EQ(touches_, expected);
}

TEST_F(HeadlessScriptRunner, DumpQuitAndScreenshots) {
    run("frames 60");
    EXPECT_TRUE(run("dump"));
    // rfind with position 0 looks only at the start of the text, so this checks a prefix. 60
    // frames of 1/60 s give the time 1.000.
    EXPECT_EQ(out_.str().rfind("1.000 dump\n1.000 Scene pos=(0,0)", 0), 0u) << out_.str();
    EXPECT_NE(out_.str().find("box=(0,0,200,100)"), std::string::npos) << out_.str();

    EXPECT_TRUE(run("screenshot a.png"));
    EXPECT_FALSE(runner_.screenshotFailed());
    shotsSucceed_ = false;
    // A failed screenshot does not stop the script: run still returns true, and the failure is
    // kept for screenshotFailed() to report at the end.
    EXPECT_TRUE(run("screenshot b.png"));
    shotsSucceed_ = true;
    run("screenshot c.png");
    EXPECT_TRUE(runner_.screenshotFailed());  // one failure marks the whole run
    EXPECT_EQ(shots_, (std::vector<std::string>{"a.png", "b.png", "c.png"}));

    EXPECT_FALSE(run("quit"));
}

// Once the trace cannot be written the run is over: nothing more is written or stepped.
TEST_F(HeadlessScriptRunner, ATraceThatCannotBeWrittenStopsTheRun) {
    run("frames 5");
    EXPECT_FALSE(trace_.failed());
    out_.setstate(std::ios::badbit);  // as a closed pipe or a full disk leaves it
    run("dump");
    EXPECT_TRUE(trace_.failed());
    run("wait 10");
    run("frames 100");
    EXPECT_EQ(frame(), 5u);
    // The stream is usable again from here on, so if the dump still writes nothing, the writer
    // itself has remembered the failure.
    out_.clear();
    run("dump");
    EXPECT_EQ(out_.str(), "") << "a trace with a hole is not written on";
}

}  // namespace
