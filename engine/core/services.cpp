// Default audio player and advertising bridge: silent, and dropping every request.
#include "engine/core/services.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

// Volumes are stored though nothing sounds, so that a getter gives back what was set: after
// setEffectsVolume(0.5f), effectsVolume() returns 0.5. Values are not clamped.
class SilentAudio final : public AudioPlayer, public Runtime::State {
  public:
    void reset() override { music_ = effects_ = 1.0f; }
    void playBackgroundMusic(const std::string&, bool) override {}
    void setBackgroundMusicVolume(float v) override { music_ = v; }
    float backgroundMusicVolume() const override { return music_; }
    // No effect starts here, and the caller gets 0 whatever it asked for.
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

// The installed back end, else this runtime's quiet default.
template <class Default, class Service>
Service& installedOr(Service* installed) {
    // The installed pointer is looked up anew by each audio() or ads() call, so a new back end
    // counts from the next call on, and installing nullptr brings the default back. A reference
    // kept from before still names the earlier object.
    return installed != nullptr ? *installed : Runtime::instance().state<Default>();
}

}  // namespace

void setAudioPlayer(AudioPlayer* player) {
    Runtime::instance().backends().audio = player;
}
AudioPlayer& audio() {
    return installedOr<SilentAudio>(Runtime::instance().backends().audio);
}
void setAdBridge(AdBridge* bridge) {
    Runtime::instance().backends().ads = bridge;
}
AdBridge& ads() {
    return installedOr<NoAds>(Runtime::instance().backends().ads);
}

// The name is first turned into a path by Assets, then read under the 64 MiB cap.
FileContents readSoundFile(const std::string& file) {
    return readRegularFile(Assets::instance().pathOf(file), kMaxSoundFileBytes);
}

void soundCannotBePlayed(const char* what, const std::string& file, const std::string& why) {
    logWarning("%s \"%s\" cannot be played: %s", what, file.c_str(), why.c_str());
}

}  // namespace engine
