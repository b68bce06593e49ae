// Recording back ends of the headless host: log, audio, advertising, settings and scene entries
// become trace lines instead of output devices.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/headless/trace.h"

namespace engine {
class Scene;
}

namespace engine::headless {

// Debug and Info lines go to the trace as "log TEXT"; warnings and errors to `errors`; the
// engine's Verbose notes nowhere.
class TraceLogSink final : public LogSink {
  public:
    TraceLogSink(TraceWriter& trace, std::ostream& errors) : trace_(&trace), errors_(&errors) {}
    void write(LogPriority priority, std::string_view tag, std::string_view text) override;

  private:
    TraceWriter* trace_ = nullptr;
    std::ostream* errors_ = nullptr;
};

// Writes what is played to the trace, and checks (once per file, without decoding) that each
// file can be read as the desktop's player reads it, with the same line when it cannot: so a
// misnamed sound shows in every headless run too.
class RecordingAudioPlayer final : public AudioPlayer {
  public:
    explicit RecordingAudioPlayer(TraceWriter& trace) : trace_(&trace) {}
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void setBackgroundMusicVolume(float volume) override;
    float backgroundMusicVolume() const override { return musicVolume_; }
    unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                        float gain) override;
    void setEffectsVolume(float volume) override;
    float effectsVolume() const override { return effectsVolume_; }

  private:
    void check(const std::string& file, const char* what);

    TraceWriter* trace_ = nullptr;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    unsigned nextEffectId_ = 1;
    std::set<std::string> checked_;
};

class RecordingAdBridge final : public AdBridge {
  public:
    explicit RecordingAdBridge(TraceWriter& trace) : trace_(&trace) {}
    void showBanner(int argument) override;
    void hideBanner() override;
    void showFullScreenAd() override;

  private:
    TraceWriter* trace_ = nullptr;
};

// The class a scene shows: the name of its first layer child, else "Scene".
std::string sceneClassName(Scene& scene);

// Installs the recording back ends, the settings observers and the scene-entered hook for its
// lifetime; the destructor puts the engine's defaults back.
class TraceRecorder {
  public:
    TraceRecorder(std::ostream& out, std::ostream& errors, TraceWriter::Clock clock = {});
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    TraceWriter& trace() { return trace_; }

  private:
    TraceWriter trace_;
    TraceLogSink log_;
    RecordingAudioPlayer audio_;
    RecordingAdBridge ads_;
};

}  // namespace engine::headless
