// SDL2_mixer audio: music and effects by asset name, volumes kept even when silent.
#include "engine/sdl/audio_player.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/sdl/mp3_check.h"

namespace engine::sdl {
namespace {

// Plays one music track and up to sixteen overlapping effects through SDL_mixer, and turns play
// requests into no-ops while no device is open. Files are read and checked as bytes first; music
// keeps its bytes because the mixer streams from them, while effects are decoded once and cached.
// Volumes are stored apart from the mixer, so they can be set before open() and are applied once
// it succeeds. Music and effects share one set of reported names, so a failing file is logged
// once.
constexpr int kChannels = 16;

// MIX_MAX_VOLUME is 128, so 0.5 gives 64 and 0.3 gives 38 (38.4 rounded).
int mixerVolume(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

MixerAudioPlayer::~MixerAudioPlayer() {
    close();
}

bool MixerAudioPlayer::open() {
    if (open_) {
        return true;
    }
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logWarning("no audio device (%s); playing without sound", SDL_GetError());
            return false;
        }
        // Set only when this object started the subsystem, so close() leaves alone audio that
        // other code had already started.
        subsystemStarted_ = true;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logWarning("no audio device (%s); playing without sound", Mix_GetError());
        Mix_Quit();
        // The subsystem is stopped in close(), not here: stopping it waits for SDL's device
        // hot-plug thread to wake (up to 100 ms), which would hold back the first frame.
        return false;
    }
    Mix_AllocateChannels(kChannels);
    // One gain per channel must exist before playEffect() or setEffectsVolume() can index it.
    channelGain_.assign(kChannels, 1.0f);
    open_ = true;
    Mix_VolumeMusic(mixerVolume(musicVolume_));
    return true;
}

void MixerAudioPlayer::close() {
    // After an open() that failed at the mixer there is nothing to free but the subsystem.
    if (!open_) {
        if (subsystemStarted_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystemStarted_ = false;
        }
        return;
    }
    // Playback stops first, then chunks and music are freed while the mixer is still open, and the
    // music goes before the bytes it streams from. Volumes and reported names survive for a later
    // open().
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    effects_.clear();
    music_.reset();
    musicBytes_.clear();
    musicFile_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    if (subsystemStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
    }
    open_ = false;
}

void MixerAudioPlayer::reportMissing(const std::string& file, const char* what) {
    // insert() tells whether the name is new, so a repeated failure stays silent.
    if (reported_.insert(file).second) {
        soundCannotBePlayed(what, file, Mix_GetError());
    }
}

std::optional<std::string> MixerAudioPlayer::readChecked(const std::string& file,
                                                         const char* what) {
    FileContents contents = readSoundFile(file);
    std::string problem = std::move(contents.problem);
    // A damaged MP3 is never given to the mixer.
    if (contents.ok && (!isMp3Name(file) || mp3FramesAreSound(contents.bytes, problem))) {
        return std::move(contents.bytes);
    }
    if (reported_.insert(file).second) {
        soundCannotBePlayed(what, file, problem);
    }
    return std::nullopt;
}

void MixerAudioPlayer::playBackgroundMusic(const std::string& file, bool loop) {
    if (!open_) {
        return;
    }
    // A track that is already loaded is not read again, only started from its beginning. For
    // another file the old music is halted and freed before its bytes, and it stays stopped even
    // if the new file fails.
    if (!music_ || musicFile_ != file) {
        Mix_HaltMusic();
        music_.reset();
        musicBytes_.clear();
        musicFile_.clear();
        std::optional<std::string> bytes = readChecked(file, "music");
        if (!bytes) {
            return;
        }
        // The mixer streams music from these bytes for as long as it plays.
        musicBytes_ = std::move(*bytes);
        SDL_RWops* stream =
            SDL_RWFromConstMem(musicBytes_.data(), static_cast<int>(musicBytes_.size()));
        if (stream != nullptr) {
            // The last argument makes the mixer close the stream, also on failure. MUS_NONE leaves
            // it to detect the format from the data.
            music_.reset(Mix_LoadMUSType_RW(stream, isMp3Name(file) ? MUS_MP3 : MUS_NONE, 1));
        }
        musicFile_ = music_ ? file : std::string();
        if (!music_) {
            musicBytes_.clear();
            reportMissing(file, "music");
            return;
        }
    }
    // Music counts plays, so 1 is once through and -1 repeats until halted; Mix_PlayChannel counts
    // extra repeats, so there 0 is once.
    if (Mix_PlayMusic(music_.get(), loop ? -1 : 1) != 0) {
        reportMissing(file, "music");
        return;
    }
    Mix_VolumeMusic(mixerVolume(musicVolume_));
}

void MixerAudioPlayer::setBackgroundMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (open_) {
        Mix_VolumeMusic(mixerVolume(musicVolume_));
    }
}

Mix_Chunk* MixerAudioPlayer::effect(const std::string& file) {
    auto it = effects_.find(file);
    if (it == effects_.end()) {
        ChunkPtr chunk;
        if (const std::optional<std::string> bytes = readChecked(file, "sound")) {
            // Decoded whole here: the bytes may go afterwards.
            if (SDL_RWops* stream =
                    SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()))) {
                chunk.reset(Mix_LoadWAV_RW(stream, 1));
            }
            if (!chunk) {
                reportMissing(file, "sound");
            }
        }
        // A failed file is stored as null, so later requests return at once without reading it
        // again. Music has no such memory and is retried.
        it = effects_.emplace(file, std::move(chunk)).first;
    }
    return it->second.get();
}

void MixerAudioPlayer::applyChannelVolume(int channel) {
    Mix_Volume(channel,
               mixerVolume(effectsVolume_ * channelGain_[static_cast<std::size_t>(channel)]));
}

unsigned MixerAudioPlayer::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                      float gain) {
    // SDL_mixer cannot change pitch; every effect plays at its recorded pitch.
    (void)pitch;
    if (!open_) {
        return 0;
    }
    Mix_Chunk* chunk = effect(file);
    if (chunk == nullptr) {
        return 0;
    }
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    // Mix_PlayChannel gives -1 when all channels are busy; the effect is then dropped and no
    // playing one is cut off.
    if (channel < 0 || channel >= static_cast<int>(channelGain_.size())) {
        return 0;
    }
    // Kept so that setEffectsVolume() can rescale a playing effect without losing its own gain.
    channelGain_[static_cast<std::size_t>(channel)] = std::clamp(gain, 0.0f, 1.0f);
    applyChannelVolume(channel);
    // pan -1 (left) .. 1 (right); 0 leaves both sides at full.
    const float p = std::clamp(pan, -1.0f, 1.0f);
    // A pan of 0.5 gives left 128 (127.5 rounded) and right 255: the far side fades and the near
    // side is never raised.
    const auto left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - p)));
    const auto right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + p)));
    Mix_SetPanning(channel, left, right);
    // Adding one keeps channel 0 apart from the 0 that means nothing plays.
    return static_cast<unsigned>(channel) + 1;
}

void MixerAudioPlayer::setEffectsVolume(float volume) {
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (open_) {
        for (int c = 0; c < static_cast<int>(channelGain_.size()); ++c) {
            applyChannelVolume(c);
        }
    }
}

}  // namespace engine::sdl
