// Audio player and advertising bridge: interfaces, with back ends supplied by the hosts.
#pragma once

#include <cstddef>
#include <string>

#include "engine/core/file_read.h"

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

// Far above any sound the game plays; a longer file is not read.
constexpr std::size_t kMaxSoundFileBytes = 64u * 1024 * 1024;
// A sound file of the asset folder read whole, as every asset is (never blocking on a FIFO or a
// device, regular files only). Every audio back end reads its files so, and a file that cannot
// be read gets the same line from each, once per file: soundCannotBePlayed().
FileContents readSoundFile(const std::string& file);
// `what` is "music" or "sound".
void soundCannotBePlayed(const char* what, const std::string& file, const std::string& why);

// Not owned. Without an installed back end, a silent player and a bridge that drops requests.
void setAudioPlayer(AudioPlayer* player);
AudioPlayer& audio();
void setAdBridge(AdBridge* bridge);
AdBridge& ads();

}  // namespace engine
