/*
 * Turns a clip name into samples: synthesizeClip fetches the clip's voices from recipe, and render
 * adds them into one buffer. No state survives a call, so a name and rate give the same samples
 * each time. A new clip needs an entry both in allClipNames, which the mixer sink loads from, and
 * in recipe, without which its samples are empty.
 */
#include "platform/audio/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ludo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Starts count from the beginning of the clip, and voices that overlap in time are added together.
// Noise ignores both frequencies, so recipes give them as 0.
struct Voice {
    double start, length;    // seconds
    double freqFrom, freqTo;  // Hz, swept linearly
    double gain;
    enum Wave { Sine, Square, Triangle, Noise } wave = Sine;
};

std::vector<std::int16_t> render(const std::vector<Voice>& voices, int rate) {
    double total = 0;
    for (const auto& v : voices) total = std::max(total, v.start + v.length);
    // Long enough for the voice that ends last, plus one sample for the truncation: 0.25 s at
    // 22050 Hz is 5512.5, cut to 5512, so 5513 samples.
    std::vector<double> mix(static_cast<std::size_t>(total * rate) + 1, 0.0);
    std::uint32_t noise = 0x12345678u;  // fixed seed: the same sound every start
    for (const auto& v : voices) {
        const auto first = static_cast<std::size_t>(v.start * rate);
        const auto count = static_cast<std::size_t>(v.length * rate);
        double phase = 0;
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double f = v.freqFrom + (v.freqTo - v.freqFrom) * (t / v.length);
            // The phase is summed sample by sample because the frequency moves. Taking the sine of
            // f * t instead would bend the sweep twice as far: 700 to 500 Hz would end at 300.
            phase += 2 * kPi * f / rate;
            double s;
            switch (v.wave) {
                case Voice::Square: s = std::sin(phase) >= 0 ? 0.6 : -0.6; break;
                case Voice::Triangle: s = 2 / kPi * std::asin(std::sin(phase)); break;
                case Voice::Noise:
                    // The unsigned multiplication wraps by design. The upper 24 bits divided by
                    // 2^23, less 1, give a value from -1 to just under 1.
                    noise = noise * 1664525u + 1013904223u;
                    s = (static_cast<double>(noise >> 8) / 8388608.0) - 1.0;
                    break;
                default: s = std::sin(phase);
            }
            // Short attack and an exponential tail so clips never click.
            const double attack = std::min(1.0, t / 0.005);
            // The tail has fallen to e^-4, about 2% of the level, where the voice is cut off.
            const double release = std::exp(-4.0 * t / v.length);
            mix[first + i] += s * v.gain * attack * release;
        }
    }
    std::vector<std::int16_t> out(mix.size());
    // Overlapping voices can add up beyond 1, so the sum is clamped before the cast; 32000 then
    // stays inside the 16-bit limit of 32767.
    for (std::size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(mix[i], -1.0, 1.0) * 32000);
    return out;
}

std::vector<Voice> recipe(const std::string& name) {
    using W = Voice::Wave;
    if (name == clips::Move) return {{0, 0.06, 700, 500, 0.5, W::Triangle}};
    if (name == clips::PawnOpen) return {{0, 0.12, 400, 900, 0.5, W::Sine}, {0.05, 0.1, 900, 1200, 0.3, W::Sine}};
    if (name == clips::Killed)
        return {{0, 0.25, 600, 150, 0.6, W::Square}, {0, 0.15, 0, 0, 0.25, W::Noise}};
    // Each note starts 0.02 s before the previous one ends, so the three run into each other.
    if (name == clips::InHome)
        return {{0, 0.12, 523, 523, 0.4, W::Sine}, {0.1, 0.12, 659, 659, 0.4, W::Sine},
                {0.2, 0.25, 784, 784, 0.4, W::Sine}};
    if (name == clips::Protected) return {{0, 0.18, 880, 880, 0.35, W::Sine}, {0, 0.18, 1320, 1320, 0.2, W::Sine}};
    if (name == clips::ClockWarning)
        return {{0, 0.08, 1000, 1000, 0.4, W::Square}, {0.5, 0.08, 1000, 1000, 0.4, W::Square},
                {1.0, 0.08, 1000, 1000, 0.4, W::Square}, {1.5, 0.08, 1000, 1000, 0.4, W::Square}};
    if (name == clips::MyTurn) return {{0, 0.1, 660, 660, 0.4, W::Sine}, {0.1, 0.15, 990, 990, 0.4, W::Sine}};
    if (name == clips::OppoTurn) return {{0, 0.12, 440, 440, 0.3, W::Sine}};
    if (name == clips::Win)
        return {{0, 0.15, 523, 523, 0.4, W::Triangle}, {0.15, 0.15, 659, 659, 0.4, W::Triangle},
                {0.3, 0.15, 784, 784, 0.4, W::Triangle}, {0.45, 0.5, 1047, 1047, 0.4, W::Triangle}};
    if (name == clips::Lose)
        return {{0, 0.25, 392, 392, 0.4, W::Triangle}, {0.25, 0.25, 330, 330, 0.4, W::Triangle},
                {0.5, 0.6, 262, 240, 0.4, W::Triangle}};
    if (name == clips::PlayerLeft) return {{0, 0.3, 500, 250, 0.4, W::Sine}};
    if (name == clips::DiceRoll)
        return {{0, 0.05, 0, 0, 0.4, W::Noise}, {0.09, 0.05, 0, 0, 0.35, W::Noise},
                {0.2, 0.05, 0, 0, 0.3, W::Noise}, {0.33, 0.06, 0, 0, 0.25, W::Noise}};
    if (name == clips::Click) return {{0, 0.03, 1200, 800, 0.3, W::Sine}};
    return {};
}

}  // namespace

const std::vector<std::string>& allClipNames() {
    static const std::vector<std::string> names{
        clips::Move, clips::PawnOpen, clips::Killed, clips::InHome, clips::Protected,
        clips::ClockWarning, clips::MyTurn, clips::OppoTurn, clips::Win, clips::Lose,
        clips::PlayerLeft, clips::DiceRoll, clips::Click};
    return names;
}

std::vector<std::int16_t> synthesizeClip(const std::string& name, int sampleRate) {
    auto voices = recipe(name);
    // Without voices render would still return one silent sample, and a negative rate would make
    // its casts to an unsigned size undefined.
    if (voices.empty() || sampleRate <= 0) return {};
    return render(voices, sampleRate);
}

}  // namespace ludo
