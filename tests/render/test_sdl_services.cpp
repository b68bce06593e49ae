// The desktop services: the SDL audio player (with and without a device) and the ad log.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/sdl/audio_player.h"
#include "engine/sdl/log_ad_bridge.h"

namespace {

namespace fs = std::filesystem;

struct Line {
    engine::LogPriority priority;
    std::string tag;
    std::string text;
};

class LineCollector : public engine::LogSink {
  public:
    void write(engine::LogPriority p, std::string_view tag, std::string_view text) override {
        lines.push_back({p, std::string(tag), std::string(text)});
    }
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
        engine::setLogSink(&log_);
        dir_ = fs::temp_directory_path() /
               ("ho_audio_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        engine::Assets::instance().setRoot(dir_.string());
        writeSilentWav(dir_ / "click.wav");
    }
    void TearDown() override {
        engine::setLogSink(nullptr);
        fs::remove_all(dir_);
    }
    // 0.05 s of 16-bit mono silence.
    static void writeSilentWav(const fs::path& path) {
        const std::uint32_t rate = 22050;
        const std::uint32_t samples = rate / 20;
        const std::uint32_t dataBytes = samples * 2;
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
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
    fs::path dir_;
};

TEST_F(Services, AudioWithoutADeviceIsSilentButKeepsVolumes) {
    engine::sdl::MixerAudioPlayer audio;  // never opened: as on a machine without sound
    audio.setBackgroundMusicVolume(0.3f);
    audio.setEffectsVolume(2.0f);
    EXPECT_FLOAT_EQ(audio.backgroundMusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 1.0f);
    audio.playBackgroundMusic("bg.mp3", true);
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

TEST_F(Services, AdRequestsBecomeDebugLines) {
    engine::sdl::LogAdBridge ads;
    ads.showBanner(1);
    ads.hideBanner();
    ads.showFullScreenAd();
    ASSERT_EQ(log_.lines.size(), 3u);
    const char* expected[] = {"ad: show banner 1", "ad: hide banner", "ad: show full-screen ad"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log_.lines[i].text, expected[i]);
        EXPECT_EQ(log_.lines[i].priority, engine::LogPriority::Debug);
        EXPECT_TRUE(log_.lines[i].tag.empty());
    }
}

}  // namespace
