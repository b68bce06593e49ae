// Sounds of the pack: synthesised effects and a music loop, WAV as written, MP3 through lame.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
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

Samples silence(float seconds) {
    return Samples(static_cast<std::size_t>(seconds * kRate), 0.0f);
}

// Adds a tone whose frequency glides from f0 to f1, with a quick attack and a decay.
void tone(Samples& s, float at, float length, float f0, float f1, float gain, float decay,
          const std::function<float(float)>& wave) {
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

}  // namespace

void makeSounds(Pack& pack) {
    SoundFiles files(pack);
    // Menu click: a short bright noise tick.
    Samples click = silence(0.1f);
    noise(click, 0, 0.1f, 0.8f, 60.0f, 28);
    tone(click, 0, 0.06f, 2400, 1800, 0.3f, 50.0f, sine);
    files.save("button-28.mp3", click);

    // Panel click: two low square blips.
    Samples panel = silence(0.15f);
    tone(panel, 0, 0.06f, 800, 800, 0.35f, 20.0f, square);
    tone(panel, 0.07f, 0.07f, 600, 600, 0.35f, 20.0f, square);
    files.save("button-09.mp3", panel);

    // Part placed: rising chirp.
    Samples placed = silence(0.25f);
    tone(placed, 0, 0.25f, 500, 1100, 0.5f, 6.0f, sine);
    files.save("button-16.mp3", placed);

    // Part sent back: falling buzz.
    Samples back = silence(0.3f);
    tone(back, 0, 0.3f, 420, 180, 0.4f, 4.0f, square);
    files.save("button-19.mp3", back);

    // Star rating: a quick major arpeggio.
    Samples rating = silence(0.5f);
    tone(rating, 0.0f, 0.2f, 523.25f, 523.25f, 0.4f, 8.0f, triangle);
    tone(rating, 0.12f, 0.2f, 659.25f, 659.25f, 0.4f, 8.0f, triangle);
    tone(rating, 0.24f, 0.26f, 783.99f, 783.99f, 0.4f, 6.0f, triangle);
    files.save("button-3 (1).mp3", rating);

    // Game over: three falling tones.
    Samples fail = silence(0.6f);
    tone(fail, 0.0f, 0.2f, 392, 380, 0.4f, 3.0f, square);
    tone(fail, 0.2f, 0.2f, 330, 320, 0.4f, 3.0f, square);
    tone(fail, 0.4f, 0.2f, 262, 220, 0.4f, 3.0f, square);
    files.save("Level fail.mp3", fail);

    // Puzzle complete: a swelling chord with a sparkle of noise.
    Samples complete = silence(0.6f);
    for (const float f : {523.25f, 659.25f, 783.99f, 1046.5f}) {
        tone(complete, 0.0f, 0.6f, f, f, 0.18f, 3.0f, sine);
    }
    noise(complete, 0.0f, 0.15f, 0.2f, 30.0f, 3);
    files.save("Right_object_found_3.mp3", complete);

    // Hint: a bell with a slow wobble.
    Samples hint = silence(0.4f);
    tone(hint, 0, 0.4f, 880, 900, 0.35f, 6.0f,
         [](float p) { return sine(p) + 0.3f * sine(2 * p); });
    tone(hint, 0, 0.4f, 1320, 1330, 0.15f, 9.0f, sine);
    files.save("nautical005.mp3", hint);

    // Miss: a low square beep.
    Samples miss = silence(0.2f);
    tone(miss, 0, 0.2f, 300, 300, 0.45f, 4.0f, square);
    files.save("beep9.mp3", miss);

    // Object found: a bright ding (WAV).
    Samples found = silence(0.2f);
    tone(found, 0, 0.2f, 1320, 1320, 0.45f, 14.0f, sine);
    tone(found, 0, 0.2f, 2640, 2640, 0.15f, 20.0f, sine);
    files.save("Correct_tap1.wav", found);

    // Level finished: a short fanfare (WAV).
    Samples finish = silence(0.6f);
    tone(finish, 0.0f, 0.15f, 523.25f, 523.25f, 0.35f, 4.0f, triangle);
    tone(finish, 0.15f, 0.15f, 659.25f, 659.25f, 0.35f, 4.0f, triangle);
    tone(finish, 0.3f, 0.3f, 1046.5f, 1046.5f, 0.4f, 3.0f, triangle);
    files.save("Level_Finish.wav", finish);

    files.save("bg.mp3", music());
}

}  // namespace asset_pack
