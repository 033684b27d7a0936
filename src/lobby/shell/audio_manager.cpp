/*
 * Shares a fixed set of players among sound effects by pairing each source with the engine time at
 * which it becomes free, under the same index in AudioSources and busyUntil_.
 */
#include "lobby/shell/audio_manager.h"

namespace ludo {
namespace {

// Depth first, an object's own sources before its children's; this order decides which free player
// is tried first.
void collect(const SceneObject& object, std::vector<Ref<SoundSource>>& out) {
    for (SoundSource* s : object.GetComponents<SoundSource>()) out.emplace_back(s);
    for (int i = 0; i < object.childCount(); ++i)
        if (ObjectRef child = object.child(i)) collect(*child, out);
}

}  // namespace

void AudioManager::Awake() {
    AudioSources.clear();
    collect(gameObject(), AudioSources);
    busyUntil_.assign(AudioSources.size(), 0.0);
}

bool AudioManager::isPlaying(std::size_t player) const {
    return player < busyUntil_.size() && engine().time() < busyUntil_[player];
}

void AudioManager::PlaySfx(const std::string& clip) {
    if (clip.empty()) return;
    // AudioSources is public and may grow after Awake; added players start out free.
    if (busyUntil_.size() < AudioSources.size()) busyUntil_.resize(AudioSources.size(), 0.0);
    for (std::size_t i = 0; i < AudioSources.size(); ++i) {
        SoundSource* source = AudioSources[i].get();
        if (!source) return;
        if (isPlaying(i)) continue;
        source->clip = clip;
        source->loop = false;
        source->Play();
        // A one-second clip started at 10.0 holds its player until 11.0, when it counts as free
        // again.
        busyUntil_[i] = engine().time() + (clipSeconds ? clipSeconds(clip) : 1.0);
        return;
    }
}

}  // namespace ludo
