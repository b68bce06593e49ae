// The desktop services: the SDL audio player (with and without a device) and the ad log.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/sdl/audio_player.h"
#include "engine/sdl/log_ad_bridge.h"
#include "tests/engine/temp_files.h"
#include "tests/render/stderr_capture.h"

namespace {

namespace fs = std::filesystem;

// Runs the SDL mixer player and the ad bridge against a log sink that keeps its lines, so a test
// can check what was logged as well as what was returned. The fixture resets the runtime, installs
// the sink and points the asset root at a temporary folder holding one generated sound. Each test
// then builds its own player or bridge. Two tests need an open device and skip when there is none;
// another leaves the player unopened on purpose.
struct Line {
    engine::LogPriority priority;
    std::string tag;
    std::string text;
};

class LineCollector : public engine::LogSink {
  public:
    // The views are copied into owned strings because the lines are read long after the call that
    // wrote them.
    void write(engine::LogPriority p, std::string_view tag, std::string_view text) override {
        lines.push_back({p, std::string(tag), std::string(text)});
    }
    // Counts lines, not occurrences: a line with the word twice adds 1. Tags are not searched.
    int mentioning(const std::string& word) const {
        int n = 0;
        for (const auto& l : lines) {
            n += l.text.find(word) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::vector<Line> lines;
};

class Services : public ::testing::Test {
  protected:
    void SetUp() override {
        // No sound card is needed: SDL's silent driver, unless the caller chose another.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine::Runtime::instance().reset();
        // The sink is a fixture member handed over by address, so nothing may log through it once
        // the fixture is destroyed.
        engine::setLogSink(&log_);
        dir_ = temp_.path();
        engine::Assets::instance().setRoot(dir_.string());
        writeSilentWav(dir_ / "click.wav");
    }
    void TearDown() override { engine::Runtime::instance().reset(); }
    // 0.05 s of 16-bit mono silence.
    static void writeSilentWav(const fs::path& path) {
        const std::uint32_t rate = 22050;
        // Integer division: 22050 / 20 gives 1102 samples, so 2204 data bytes.
        const std::uint32_t samples = rate / 20;
        const std::uint32_t dataBytes = samples * 2;
        std::ofstream out(path, std::ios::binary);
        // Integers go out as they lie in memory, which matches WAV's little-endian fields on a
        // little-endian host.
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk, 8 of data
        // header, then the samples; here 36 + 2204 = 2240.
        u32(36 + dataBytes);
        out << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        out << "data";
        u32(dataBytes);
        out << std::string(dataBytes, '\0');
    }
    LineCollector log_;
    filetest::TempFolder temp_;
    fs::path dir_;
};

TEST_F(Services, AudioWithoutADeviceIsSilentButKeepsVolumes) {
    engine::sdl::MixerAudioPlayer audio;  // never opened: as on a machine without sound
    audio.setBackgroundMusicVolume(0.3f);
    audio.setEffectsVolume(2.0f);
    EXPECT_FLOAT_EQ(audio.backgroundMusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 1.0f);
    audio.playBackgroundMusic("bg.mp3", true);
    // The sound does exist in the asset root, so the 0 comes from the unopened device and not from
    // a missing file.
    EXPECT_EQ(audio.playEffect("click.wav", false, 1.0f, 0.0f, 1.0f), 0u);
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(Services, AudioPlaysEffectsAndReportsAMissingFileOnce) {
    engine::sdl::MixerAudioPlayer audio;
    if (!audio.open()) {
        GTEST_SKIP() << "no audio device: " << (log_.lines.empty() ? "" : log_.lines[0].text);
    }
    audio.setEffectsVolume(0.5f);
    EXPECT_NE(audio.playEffect("click.wav", false, 1.0f, -0.5f, 1.0f), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(audio.playEffect("gone.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
        audio.playBackgroundMusic("nomusic.mp3", true);
    }
    EXPECT_EQ(log_.mentioning("gone.mp3"), 1);
    EXPECT_EQ(log_.mentioning("nomusic.mp3"), 1);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.5f);
    audio.close();
    EXPECT_FALSE(audio.hasDevice());
}

// The asset pack's music with the headers of a few early frames broken, as bit rot would.
std::vector<char> damagedMp3() {
    // A file that cannot be opened yields an empty vector, which the caller's size check turns
    // into a clear failure.
    std::ifstream in(fs::path(HO_ASSET_DIR) / "bg.mp3", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int broken = 0;
    for (std::size_t i = 600; i + 1 < bytes.size() && broken < 3; ++i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        // A frame sync is eleven set bits: 0xFF, then a byte whose top three bits are set. 0xFB
        // passes the mask; the 0x12 written below does not.
        if (a == 0xFF && (b & 0xE0) == 0xE0) {
            bytes[i + 1] = 0x12;  // no longer a frame sync
            ++broken;
            i += 100;
        }
    }
    return bytes;
}

TEST_F(Services, DamagedMp3IsOneLineAndNeverReachesTheMixer) {
    const std::vector<char> damaged = damagedMp3();
    ASSERT_GT(damaged.size(), 1000u) << "the asset pack's bg.mp3 is missing";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // player reads it.
    std::ofstream(dir_ / "damaged.mp3", std::ios::binary)
        .write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
    fs::copy_file(fs::path(HO_ASSET_DIR) / "bg.mp3", dir_ / "good.mp3");
    engine::sdl::MixerAudioPlayer audio;
    if (!audio.open()) {
        GTEST_SKIP() << "no audio device";
    }
    // Capture starts after open(), so driver messages from opening the device cannot fail the
    // test.
    const std::string printed = rendertest::stderrDuring([&] {
        for (int i = 0; i < 3; ++i) {
            audio.playBackgroundMusic("damaged.mp3", true);
            EXPECT_EQ(audio.playEffect("damaged.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
        }
        EXPECT_EQ(Mix_PlayingMusic(), 0) << "damaged music is not played";
        audio.playBackgroundMusic("good.mp3", true);
        EXPECT_EQ(Mix_PlayingMusic(), 1);
        EXPECT_NE(audio.playEffect("good.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
    });
    audio.close();
    EXPECT_EQ(printed, "") << "the decoder printed on its own";
    // Six requests, three as music and three as an effect, share this single line.
    EXPECT_EQ(log_.mentioning("damaged.mp3"), 1);
    EXPECT_EQ(log_.mentioning("good.mp3"), 0);
}

TEST_F(Services, AdRequestsBecomeDebugLines) {
    engine::sdl::LogAdBridge ads;
    ads.showBanner(1);
    ads.hideBanner();
    ads.showFullScreenAd();
    // Fatal on a mismatch, because the loop below indexes three lines.
    ASSERT_EQ(log_.lines.size(), 3u);
    const char* expected[] = {"ad: show banner 1", "ad: hide banner", "ad: show full-screen ad"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log_.lines[i].text, expected[i]);
        EXPECT_EQ(log_.lines[i].priority, engine::LogPriority::Debug);
        EXPECT_TRUE(log_.lines[i].tag.empty());
    }
}

}  // namespace
