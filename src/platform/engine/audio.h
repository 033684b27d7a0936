// Sound output of one engine: a global volume and a sink that plays named clips. The engine's
// default sink only records what was asked (tests read it); the window build installs the mixer.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>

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
    Audio() = default;
    // played() refers into names_: a copy would point into the original's names.
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    float globalVolume() const { return globalVolume_; }
    void setGlobalVolume(float volume) { globalVolume_ = volume < 0 ? 0 : volume > 1 ? 1 : volume; }

    void setSink(std::shared_ptr<AudioSink> sink) { sink_ = std::move(sink); }

    void play(const std::string& clip, float volume, bool loop = false) {
        float v = volume * globalVolume_;
        // A window plays for hours: only the latest requests are kept.
        if (played_.size() >= kPlayedKept) played_.pop_front();
        // Each clip name is kept once: a step sound's name is longer than a string's inline
        // buffer, and copying it into every request allocated.
        played_.push_back({*names_.insert(clip).first, v});
        if (sink_ && v > 0) sink_->play(clip, v, loop);
    }
    void stop(const std::string& clip) {
        if (sink_) sink_->stop(clip);
    }

    struct Played {
        const std::string& clip;
        float volume;
    };
    static constexpr std::size_t kPlayedKept = 4096;
    // The latest play requests (up to kPlayedKept), oldest first, with their effective volumes.
    const std::deque<Played>& played() const { return played_; }
    void clearPlayed() { played_.clear(); }

private:
    float globalVolume_ = 1.0f;
    std::shared_ptr<AudioSink> sink_;
    std::unordered_set<std::string> names_;  // nodes stay put: Played refers to them
    std::deque<Played> played_;
};

}  // namespace ludo
