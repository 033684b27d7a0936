// Sound output of one engine: a global volume and a sink that plays named clips. The engine's
// default sink only records what was asked (tests read it); the window build installs the mixer.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ludo {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // volume is the source's volume times the global volume, 0..1.
    virtual void play(const std::string& clip, float volume, bool loop) = 0;
    virtual void stop(const std::string& clip) = 0;
};

class Audio {
public:
    float globalVolume() const { return globalVolume_; }
    void setGlobalVolume(float volume) { globalVolume_ = volume < 0 ? 0 : volume > 1 ? 1 : volume; }

    void setSink(std::shared_ptr<AudioSink> sink) { sink_ = std::move(sink); }

    void play(const std::string& clip, float volume, bool loop = false) {
        float v = volume * globalVolume_;
        played_.push_back({clip, v});
        if (sink_ && v > 0) sink_->play(clip, v, loop);
    }
    void stop(const std::string& clip) {
        if (sink_) sink_->stop(clip);
    }

    struct Played {
        std::string clip;
        float volume;
    };
    // Every play request so far, in order, with its effective volume.
    const std::vector<Played>& played() const { return played_; }
    void clearPlayed() { played_.clear(); }

private:
    float globalVolume_ = 1.0f;
    std::shared_ptr<AudioSink> sink_;
    std::vector<Played> played_;
};

}  // namespace ludo
