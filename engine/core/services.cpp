// Default audio player and advertising bridge: silent, and dropping every request.
#include "engine/core/services.h"

namespace engine {
namespace {

class SilentAudio final : public AudioPlayer {
  public:
    void playBackgroundMusic(const std::string&, bool) override {}
    void setBackgroundMusicVolume(float v) override { music_ = v; }
    float backgroundMusicVolume() const override { return music_; }
    unsigned playEffect(const std::string&, bool, float, float, float) override { return 0; }
    void setEffectsVolume(float v) override { effects_ = v; }
    float effectsVolume() const override { return effects_; }

  private:
    float music_ = 1.0f;
    float effects_ = 1.0f;
};

class NoAds final : public AdBridge {
  public:
    void showBanner(int) override {}
    void hideBanner() override {}
    void showFullScreenAd() override {}
};

SilentAudio gSilentAudio;
NoAds gNoAds;
AudioPlayer* gAudio = &gSilentAudio;
AdBridge* gAds = &gNoAds;

}  // namespace

void setAudioPlayer(AudioPlayer* player) {
    gAudio = player != nullptr ? player : &gSilentAudio;
}
AudioPlayer& audio() {
    return *gAudio;
}
void setAdBridge(AdBridge* bridge) {
    gAds = bridge != nullptr ? bridge : &gNoAds;
}
AdBridge& ads() {
    return *gAds;
}

}  // namespace engine
