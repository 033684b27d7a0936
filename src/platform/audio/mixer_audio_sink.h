// The window build's sound output: SDL2_mixer playing the synthesised clips. Opening fails softly
// (no device, no mixer): the sink then plays nothing and says why once in the log.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/audio.h"

struct Mix_Chunk;

namespace ludo {

class Log;

class MixerAudioSink : public AudioSink {
public:
    // Opens the audio device and makes every clip; check ready().
    explicit MixerAudioSink(Log& log);
    ~MixerAudioSink() override;
    MixerAudioSink(const MixerAudioSink&) = delete;
    MixerAudioSink& operator=(const MixerAudioSink&) = delete;

    bool ready() const { return open_; }
    void play(const std::string& clip, float volume, bool loop) override;
    void stop(const std::string& clip) override;

private:
    Log& log_;
    bool open_ = false;
    bool initedSubsystem_ = false;
    struct Clip {
        std::vector<std::int16_t> samples;
        Mix_Chunk* chunk = nullptr;
    };
    std::map<std::string, Clip> clips_;
    std::map<int, std::string> playing_;  // channel → clip
};

}  // namespace ludo
