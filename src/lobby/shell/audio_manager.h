// The pool of sound-effect players: every SoundSource on this object and its descendants,
// collected when the component first runs. An effect starts on the first player that is free and
// is dropped when all are busy.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class AudioManager : public Component {
public:
    std::vector<Ref<SoundSource>> AudioSources;
    // How long a clip keeps its player busy, in seconds. The engine's sound output does not say
    // when a clip ends, so the pool keeps the time itself; empty: every clip lasts one second.
    std::function<double(const std::string& clip)> clipSeconds;

    // An empty clip is ignored. Walks the players in order and starts the clip on the first one
    // not playing; a player that no longer exists ends the walk.
    void PlaySfx(const std::string& clip);

    bool isPlaying(std::size_t player) const;

protected:
    void Awake() override;

private:
    std::vector<double> busyUntil_;  // per player, engine time
};

}  // namespace ludo
