// Sounds of the pack: synthesised effects and a music loop, WAV as written, MP3 through lame.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "tools/asset_pack/pack.h"

extern char** environ;

namespace asset_pack {

namespace {

constexpr int kRate = 44100;
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

using Samples = std::vector<float>;
using Wave = float (*)(float);  // one cycle, phase 0 to 1

Samples silence(float seconds) {
    return Samples(static_cast<std::size_t>(seconds * kRate), 0.0f);
}

// Adds a tone whose frequency glides from f0 to f1, with a quick attack and a decay.
void tone(Samples& s, float at, float length, float f0, float f1, float gain, float decay,
          Wave wave) {
    const auto start = static_cast<std::size_t>(at * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    float phase = 0.0f;
    for (std::size_t i = 0; i < count && start + i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float f = f0 + (f1 - f0) * (t / length);
        phase += f / kRate;
        const float attack = std::min(1.0f, t / 0.005f);
        const float release = std::min(1.0f, (length - t) / 0.01f);
        s[start + i] +=
            gain * attack * release * std::exp(-decay * t) * wave(phase - std::floor(phase));
    }
}

float sine(float p) {
    return std::sin(kTau * p);
}
float square(float p) {
    return p < 0.5f ? 0.6f : -0.6f;
}
float triangle(float p) {
    return 4.0f * std::fabs(p - 0.5f) - 1.0f;
}

void noise(Samples& s, float at, float length, float gain, float decay, std::uint32_t seed) {
    Random rnd(seed);
    const auto start = static_cast<std::size_t>(at * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    float low = 0.0f;
    for (std::size_t i = 0; i < count && start + i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        low += 0.35f * (rnd.range(-1, 1) - low);  // a little softer than white noise
        const float release = std::min(1.0f, (length - t) / 0.01f);
        s[start + i] += gain * release * std::exp(-decay * t) * low;
    }
}

std::string wavBytes(const Samples& s) {
    std::string out;
    auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    const auto dataBytes = static_cast<std::uint32_t>(s.size() * 2);
    out += "RIFF";
    put(36 + dataBytes, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(dataBytes, 4);
    for (const float v : s) {
        const auto q =
            static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32000.0f));
        put(static_cast<std::uint16_t>(q), 2);
    }
    return out;
}

// Writes WAV names as they are and encodes MP3 names with lame, run without a shell.
class SoundFiles {
  public:
    explicit SoundFiles(Pack& pack) : pack_(pack) {}

    void save(const std::string& name, const Samples& s) {
        const bool mp3 = name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0;
        if (!mp3) {
            pack_.bytes(name, wavBytes(s));
            return;
        }
        if (lameMissing_) {
            return;  // said once already
        }
        const std::string wavPath = pack_.pathOf(".encoding.wav").string();
        {
            const std::string wav = wavBytes(s);
            std::ofstream out(wavPath, std::ios::binary | std::ios::trunc);
            out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
            if (!out) {
                pack_.fail("cannot write \"" + wavPath + "\"");
                return;
            }
        }
        if (encode(wavPath, pack_.pathOf(name).string())) {
            pack_.record(name);
        }
        std::error_code ec;
        std::filesystem::remove(wavPath, ec);
    }

  private:
    bool encode(const std::string& wavPath, const std::string& mp3Path) {
        std::vector<std::string> args{"lame", "--quiet", "-b", "64", wavPath, mp3Path};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ);
        if (spawned == ENOENT) {
            lameMissing_ = true;
            pack_.fail("'lame' is not installed; the .mp3 sounds need it (Debian package lame)");
            return false;
        }
        if (spawned != 0) {
            pack_.fail("cannot run lame for \"" + mp3Path + "\": " + std::strerror(spawned));
            return false;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                pack_.fail("lost track of lame for \"" + mp3Path + "\"");
                return false;
            }
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            pack_.fail("lame failed on \"" + mp3Path + "\"");
            return false;
        }
        return true;
    }

    Pack& pack_;
    bool lameMissing_ = false;
};

// About 8 s at 120 beats a minute: a bass line and an arpeggio that end where they begin.
Samples music() {
    Samples s = silence(8.0f);
    const float beat = 0.5f;
    const float roots[4] = {130.81f, 110.0f, 87.31f, 98.0f};  // C, A, F, G
    const float chord[3] = {1.0f, 1.2599f, 1.4983f};
    for (int bar = 0; bar < 4; ++bar) {
        const float t0 = bar * 4 * beat;
        tone(s, t0, 4 * beat - 0.02f, roots[bar], roots[bar], 0.22f, 0.6f, triangle);
        for (int n = 0; n < 8; ++n) {
            const float f = roots[bar] * 2.0f * chord[n % 3] * (n >= 6 ? 2.0f : 1.0f);
            tone(s, t0 + n * beat / 2, beat / 2 - 0.01f, f, f, 0.12f, 5.0f, sine);
        }
    }
    return s;
}

// One sound of an effect, added at `at` seconds for `length`: a tone gliding from f0 to f1 in
// `wave`, or (no wave) soft noise from `seed`.
struct Layer {
    float at = 0;
    float length = 0;
    float f0 = 0;
    float f1 = 0;
    float gain = 0;
    float decay = 0;
    Wave wave = nullptr;
    std::uint32_t seed = 0;
};

constexpr Layer glide(float at, float length, float f0, float f1, float gain, float decay,
                      Wave wave) {
    return {at, length, f0, f1, gain, decay, wave, 0};
}
constexpr Layer softNoise(float at, float length, float gain, float decay, std::uint32_t seed) {
    return {at, length, 0, 0, gain, decay, nullptr, seed};
}

struct Effect {
    const char* file;
    float seconds;
    std::vector<Layer> layers;  // added in this order
};

float bell(float p) {
    return sine(p) + 0.3f * sine(2 * p);
}

const Effect kEffects[] = {
    // Menu click: a short bright noise tick.
    {"button-28.mp3",
     0.1f,
     {softNoise(0, 0.1f, 0.8f, 60.0f, 28), glide(0, 0.06f, 2400, 1800, 0.3f, 50.0f, sine)}},
    // Panel click: two low square blips.
    {"button-09.mp3",
     0.15f,
     {glide(0, 0.06f, 800, 800, 0.35f, 20.0f, square),
      glide(0.07f, 0.07f, 600, 600, 0.35f, 20.0f, square)}},
    // Part placed: rising chirp.
    {"button-16.mp3", 0.25f, {glide(0, 0.25f, 500, 1100, 0.5f, 6.0f, sine)}},
    // Part sent back: falling buzz.
    {"button-19.mp3", 0.3f, {glide(0, 0.3f, 420, 180, 0.4f, 4.0f, square)}},
    // Star rating: a quick major arpeggio.
    {"button-3 (1).mp3",
     0.5f,
     {glide(0.0f, 0.2f, 523.25f, 523.25f, 0.4f, 8.0f, triangle),
      glide(0.12f, 0.2f, 659.25f, 659.25f, 0.4f, 8.0f, triangle),
      glide(0.24f, 0.26f, 783.99f, 783.99f, 0.4f, 6.0f, triangle)}},
    // Game over: three falling tones.
    {"Level fail.mp3",
     0.6f,
     {glide(0.0f, 0.2f, 392, 380, 0.4f, 3.0f, square),
      glide(0.2f, 0.2f, 330, 320, 0.4f, 3.0f, square),
      glide(0.4f, 0.2f, 262, 220, 0.4f, 3.0f, square)}},
    // Puzzle complete: a swelling chord with a sparkle of noise.
    {"Right_object_found_3.mp3",
     0.6f,
     {glide(0.0f, 0.6f, 523.25f, 523.25f, 0.18f, 3.0f, sine),
      glide(0.0f, 0.6f, 659.25f, 659.25f, 0.18f, 3.0f, sine),
      glide(0.0f, 0.6f, 783.99f, 783.99f, 0.18f, 3.0f, sine),
      glide(0.0f, 0.6f, 1046.5f, 1046.5f, 0.18f, 3.0f, sine),
      softNoise(0.0f, 0.15f, 0.2f, 30.0f, 3)}},
    // Hint: a bell with a slow wobble.
    {"nautical005.mp3",
     0.4f,
     {glide(0, 0.4f, 880, 900, 0.35f, 6.0f, bell), glide(0, 0.4f, 1320, 1330, 0.15f, 9.0f, sine)}},
    // Miss: a low square beep.
    {"beep9.mp3", 0.2f, {glide(0, 0.2f, 300, 300, 0.45f, 4.0f, square)}},
    // Object found: a bright ding (WAV).
    {"Correct_tap1.wav",
     0.2f,
     {glide(0, 0.2f, 1320, 1320, 0.45f, 14.0f, sine),
      glide(0, 0.2f, 2640, 2640, 0.15f, 20.0f, sine)}},
    // Level finished: a short fanfare (WAV).
    {"Level_Finish.wav",
     0.6f,
     {glide(0.0f, 0.15f, 523.25f, 523.25f, 0.35f, 4.0f, triangle),
      glide(0.15f, 0.15f, 659.25f, 659.25f, 0.35f, 4.0f, triangle),
      glide(0.3f, 0.3f, 1046.5f, 1046.5f, 0.4f, 3.0f, triangle)}},
};

}  // namespace

void makeSounds(Pack& pack) {
    SoundFiles files(pack);
    for (const Effect& e : kEffects) {
        Samples s = silence(e.seconds);
        for (const Layer& l : e.layers) {
            if (l.wave != nullptr) {
                tone(s, l.at, l.length, l.f0, l.f1, l.gain, l.decay, l.wave);
            } else {
                noise(s, l.at, l.length, l.gain, l.decay, l.seed);
            }
        }
        files.save(e.file, s);
    }
    files.save("bg.mp3", music());
}

}  // namespace asset_pack
