// Recording back ends of the headless host.
#include "engine/headless/recorders.h"

#include <cstdio>

#include "engine/core/node.h"
#include "engine/core/screen_manager.h"
#include "engine/core/settings.h"

namespace engine::headless {
namespace {

// Keeps trailing zeros, unlike formatNumber: 0.5 gives "0.50".
std::string twoDecimals(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

}  // namespace

void TraceLogSink::write(LogPriority priority, std::string_view, std::string_view text) {
    if (priority == LogPriority::Verbose) {
        return;
    }
    // Relies on the priorities rising with severity. Errors share the "warning: " prefix and, like
    // warnings, leave no line in the trace.
    if (priority >= LogPriority::Warning) {
        *errors_ << "warning: " << text << '\n' << std::flush;
        return;
    }
    std::string line = "log ";
    line += text;
    trace_->line(line);
}

void RecordingAudioPlayer::check(const std::string& file, const char* what) {
    // The name is entered before the file is read, so a file that fails is reported once as well.
    // Music and effects share the set: a file first played as music is not read again as an
    // effect.
    if (!checked_.insert(file).second) {
        return;
    }
    const FileContents contents = readSoundFile(file);
    if (!contents.ok) {
        soundCannotBePlayed(what, file, contents.problem);
    }
}

void RecordingAudioPlayer::playBackgroundMusic(const std::string& file, bool loop) {
    // The trace line comes before the check, so a play request is recorded even when its file
    // cannot be read.
    trace_->line("music " + file + (loop ? " loop" : " once"));
    check(file, "music");
}

void RecordingAudioPlayer::setBackgroundMusicVolume(float volume) {
    musicVolume_ = volume;
    trace_->line("music-volume " + twoDecimals(volume));
}

unsigned RecordingAudioPlayer::playEffect(const std::string& file, bool, float, float, float) {
    trace_->line("effect " + file);
    check(file, "sound");
    // Ids count up from 1, and an unreadable file uses one up too.
    return nextEffectId_++;
}

void RecordingAudioPlayer::setEffectsVolume(float volume) {
    effectsVolume_ = volume;
    trace_->line("effects-volume " + twoDecimals(volume));
}

void RecordingAdBridge::showBanner(int argument) {
    trace_->line("ad banner " + std::to_string(argument));
}

void RecordingAdBridge::hideBanner() {
    trace_->line("ad hide-banner");
}

void RecordingAdBridge::showFullScreenAd() {
    trace_->line("ad fullscreen");
}

std::string sceneClassName(Scene& scene) {
    // Looks at direct children only; a layer nested deeper does not count.
    for (const auto& child : scene.children()) {
        if (child->kind() == NodeKind::Layer) {
            return child->displayName();
        }
    }
    return "Scene";
}

TraceRecorder::TraceRecorder(std::ostream& out, std::ostream& errors, TraceWriter::Clock clock)
    : trace_(out, std::move(clock)), log_(trace_, errors), audio_(trace_), ads_(trace_) {
    // The engine now holds pointers to members of this object, so it must stay where it is while
    // installed. There is one slot for each back end: a second recorder would take over from the
    // first, and the destruction of either clears the slots for both.
    setLogSink(&log_);
    setAudioPlayer(&audio_);
    setAdBridge(&ads_);
    auto& settings = SettingsStore::instance();
    settings.onSet = [this](const std::string& key, const std::string& value) {
        trace_.line("settings " + key + "=" + value);
    };
    settings.onFlush = [this] { trace_.line("settings flush"); };
    ScreenManager::instance().setSceneEnteredHook([this](Scene* scene) {
        trace_.line("scene " + (scene ? sceneClassName(*scene) : "Scene"));
    });
}

TraceRecorder::~TraceRecorder() {
    // Everything is unhooked in the destructor body, while the members still exist. The lambdas
    // capture this, so a hook left in place would write through a dead trace_.
    ScreenManager::instance().setSceneEnteredHook({});
    auto& settings = SettingsStore::instance();
    settings.onSet = nullptr;
    settings.onFlush = nullptr;
    setAdBridge(nullptr);
    setAudioPlayer(nullptr);
    setLogSink(nullptr);
}

}  // namespace engine::headless
