// Audio player on SDL2_mixer: looping music, cached effects, and silence without a device.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/services.h"
#include "engine/sdl/handles.h"

namespace engine::sdl {

class MixerAudioPlayer final : public AudioPlayer {
  public:
    MixerAudioPlayer() = default;
    ~MixerAudioPlayer() override;
    MixerAudioPlayer(const MixerAudioPlayer&) = delete;
    MixerAudioPlayer& operator=(const MixerAudioPlayer&) = delete;

    // Opens the audio device. Without one: one log line, and every request is silent.
    bool open();
    void close();
    bool hasDevice() const { return open_; }

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void setBackgroundMusicVolume(float volume) override;
    float backgroundMusicVolume() const override { return musicVolume_; }
    // Returns the channel + 1, or 0 when nothing plays.
    unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                        float gain) override;
    void setEffectsVolume(float volume) override;
    float effectsVolume() const override { return effectsVolume_; }

  private:
    Mix_Chunk* effect(const std::string& file);
    void reportMissing(const std::string& file, const char* what);
    // The file's bytes, read as every asset is; nothing (one line, once per file) for a file
    // that cannot be read or an MP3 file whose frames are damaged or missing.
    std::optional<std::string> readChecked(const std::string& file, const char* what);
    void applyChannelVolume(int channel);

    bool open_ = false;
    bool subsystemStarted_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    std::string musicBytes_;  // what music_ streams from: it goes after music_
    MusicPtr music_;
    std::string musicFile_;
    std::unordered_map<std::string, ChunkPtr> effects_;  // null: the file failed once
    std::set<std::string> reported_;
    std::vector<float> channelGain_;
};

}  // namespace engine::sdl
