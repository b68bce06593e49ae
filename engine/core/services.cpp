// Default audio player and advertising bridge: silent, and dropping every request.
#include "engine/core/services.h"

#include "engine/core/runtime.h"

namespace engine {
namespace {

class SilentAudio final : public AudioPlayer, public Runtime::State {
  public:
    void reset() override { music_ = effects_ = 1.0f; }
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

class NoAds final : public AdBridge, public Runtime::State {
  public:
    void reset() override {}
    void showBanner(int) override {}
    void hideBanner() override {}
    void showFullScreenAd() override {}
};

}  // namespace

void setAudioPlayer(AudioPlayer* player) {
    Runtime::instance().backends().audio = player;
}
AudioPlayer& audio() {
    Runtime& runtime = Runtime::instance();
    AudioPlayer* installed = runtime.backends().audio;
    return installed != nullptr ? *installed : runtime.state<SilentAudio>();
}
void setAdBridge(AdBridge* bridge) {
    Runtime::instance().backends().ads = bridge;
}
AdBridge& ads() {
    Runtime& runtime = Runtime::instance();
    AdBridge* installed = runtime.backends().ads;
    return installed != nullptr ? *installed : runtime.state<NoAds>();
}

}  // namespace engine
