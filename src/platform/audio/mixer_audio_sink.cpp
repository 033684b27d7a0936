#include "platform/audio/mixer_audio_sink.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>

#include "platform/audio/sound_synth.h"
#include "platform/engine/log.h"

namespace ludo {

namespace {
constexpr int kRate = 22050;

extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every step of a failed device search on standard error ("ALSA lib confmisc.c...
// cannot find card '0'", eight to ten lines on a machine without sound) before SDL gives up on
// it. The library is SDL's to load; when it is on the machine, its messages are switched off
// here, so the one line below says what happened. Process-wide, as ALSA's handler is.
void quietAlsa() {
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    static const bool done = [] {
        void* alsa = SDL_LoadObject("libasound.so.2");  // kept loaded: the handler must stay set
        if (!alsa) return false;
        auto setHandler = reinterpret_cast<int (*)(ErrorHandler)>(SDL_LoadFunction(alsa, "snd_lib_error_set_handler"));
        if (setHandler) setHandler(&ignoreAlsaMessage);
        return setHandler != nullptr;
    }();
    (void)done;
}

}  // namespace

MixerAudioSink::MixerAudioSink(Log& log) : log_(log) {
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.warning(std::string("no sound: ") + SDL_GetError() + "; playing without sound");
        return;
    }
    initedSubsystem_ = true;
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 1, 1024) != 0) {
        log_.warning(std::string("no sound device (") + Mix_GetError() + "); playing without sound");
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
