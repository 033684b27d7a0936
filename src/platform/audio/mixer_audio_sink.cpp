#include "platform/audio/mixer_audio_sink.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>

#include "platform/audio/sound_synth.h"
#include "platform/engine/log.h"

namespace ludo {

namespace {
constexpr int kRate = 22050;
}

MixerAudioSink::MixerAudioSink(Log& log) : log_(log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.warning(std::string("no sound: ") + SDL_GetError());
        return;
    }
    initedSubsystem_ = true;
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 1, 1024) != 0) {
        log_.warning(std::string("no sound: ") + Mix_GetError());
        return;
    }
    Mix_AllocateChannels(16);
    open_ = true;
    for (const auto& name : allClipNames()) {
        Clip clip;
        clip.samples = synthesizeClip(name, kRate);
        // The chunk points into our buffer; the buffer lives as long as the chunk.
        clip.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip.samples.data()),
                                       static_cast<Uint32>(clip.samples.size() * sizeof(std::int16_t)));
        if (!clip.chunk) {
            log_.warning("sound " + name + " could not be made: " + Mix_GetError());
            continue;
        }
        clips_.emplace(name, std::move(clip));
    }
}

MixerAudioSink::~MixerAudioSink() {
    if (open_) {
        Mix_HaltChannel(-1);
        for (auto& [name, clip] : clips_) Mix_FreeChunk(clip.chunk);
        clips_.clear();
        Mix_CloseAudio();
    }
    if (initedSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudioSink::play(const std::string& name, float volume, bool loop) {
    if (!open_) return;
    auto it = clips_.find(name);
    if (it == clips_.end()) return;
    int channel = Mix_PlayChannel(-1, it->second.chunk, loop ? -1 : 0);
    if (channel < 0) return;  // every channel busy: drop this one sound
    Mix_Volume(channel, static_cast<int>(volume * MIX_MAX_VOLUME));
    playing_[channel] = name;
}

void MixerAudioSink::stop(const std::string& name) {
    if (!open_) return;
    for (auto it = playing_.begin(); it != playing_.end();) {
        if (it->second == name) {
            if (Mix_Playing(it->first)) Mix_HaltChannel(it->first);
            it = playing_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ludo
