// Audio player and advertising bridge: interfaces, with back ends supplied by the hosts.
#pragma once

#include <string>

namespace engine {

class AudioPlayer {
  public:
    virtual ~AudioPlayer() = default;
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float backgroundMusicVolume() const = 0;
    virtual unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                                float gain) = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual float effectsVolume() const = 0;
};

class AdBridge {
  public:
    virtual ~AdBridge() = default;
    virtual void showBanner(int argument) = 0;
    virtual void hideBanner() = 0;
    virtual void showFullScreenAd() = 0;
};

// Not owned. Without an installed back end, a silent player and a bridge that drops requests.
void setAudioPlayer(AudioPlayer* player);
AudioPlayer& audio();
void setAdBridge(AdBridge* bridge);
AdBridge& ads();

}  // namespace engine
