#include "platform/engine/ui_elements.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace ludo {

// --- Toggle and ToggleGroup ------------------------------------------------------------------

void Toggle::setGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.get())
        std::erase_if(old->members_, [this](const Ref<Toggle>& t) { return t.get() == this; });
    group_ = group;
    if (group) {
        group->members_.push_back(this);
        // A toggle that joins while on wins: members already on are switched off and their
        // listeners told.
        if (isOn_) group->notifyOn(*this);
    }
}

ToggleGroup* Toggle::group() const { return group_.get(); }

void Toggle::setIsOn(bool on) {
    ToggleGroup* g = group_.get();
    if (!on && isOn_ && g && !g->allowSwitchOff && g->firstActiveToggle() == this) {
        // The last toggle of a group that must keep one on stays on.
        bool another = false;
        for (Toggle* t : g->toggles()) another |= (t != this && t->isOn_);
        if (!another) return;
    }
    if (on == isOn_) return;
    // Set before the group and listeners run, so they see the new state. With A on, turning B on
    // sends false to A's listeners, then true to B's.
    isOn_ = on;
    if (on && g) g->notifyOn(*this);
    onValueChanged.invoke(isOn_);
}

void Toggle::Click() {
    if (!interactable || !isActiveAndEnabled()) return;
    setIsOn(!isOn_);
}

void Toggle::OnDestroy() { setGroup(nullptr); }

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const auto& ref : members_)
        if (Toggle* t = ref.get()) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::firstActiveToggle() const {
    for (Toggle* t : toggles())
        if (t->isOn()) return t;
    return nullptr;
}

void ToggleGroup::notifyOn(Toggle& on) {
    // toggles() returns a fresh vector, so a listener that changes the membership doesn't disturb
    // this walk.
    for (Toggle* t : toggles())
        if (t != &on && t->isOn()) {
            t->setIsOnWithoutNotify(false);
            t->onValueChanged.invoke(false);
        }
}

void ToggleGroup::SetAllTogglesOff() {
    for (Toggle* t : toggles())
        if (t->isOn()) {
            // Bypasses setIsOn, which would refuse to turn off the last active toggle when
            // allowSwitchOff is false.
            t->setIsOnWithoutNotify(false);
            t->onValueChanged.invoke(false);
        }
}

void ToggleGroup::RemoveAllListeners() {
    for (Toggle* t : toggles()) t->onValueChanged.removeAll();
}

// --- Animator --------------------------------------------------------------------------------

void Animator::AddState(const std::string& name, double lengthSeconds, bool loop) {
    auto entry = states_.try_emplace(name).first;
    entry->second = {std::max(0.0, lengthSeconds), loop};
    // Before the first Play the current state is the empty name, which a state may have.
    if (!currentName_ && name.empty()) {
        currentState_ = &entry->second;
        currentName_ = &entry->first;
    }
}

void Animator::Play(const std::string& state) {
    auto it = states_.find(state);
    if (it == states_.end()) {
        engine().log().warning("Animator on \"" + gameObject().name() + "\" has no state \"" +
                               state + "\"");
        return;
    }
    currentState_ = &it->second;
    currentName_ = &it->first;
    elapsed_ = 0;
    playing_ = true;
    SetUpdating(true);
}

float Animator::normalizedTime() const {
    const State* state = currentState_;
    if (!state) return 0;
    // A zero-length state counts as finished, which also avoids dividing by zero.
    if (state->length <= 0) return 1;
    return static_cast<float>(elapsed_ / state->length);
}

std::uint64_t Animator::SkippableFrames(double dt) const {
    const State* state = currentState_;
    if (!playing_ || !state || state->loop) return kAnyFrames;
    if (dt <= 0) return 0;
    // Far from the end a bound will do (the engine asks again once it is used up); near it, the
    // frames before the one in which the state ends, counted as Update counts them.
    const double left = (state->length - elapsed_) / dt;
    // With length 5, elapsed 0 and dt 0.25, left is 20 and 16 frames are granted.
    if (left > 8) return static_cast<std::uint64_t>(left) - 4;
    double elapsed = elapsed_, time = engine().time();
    std::uint64_t frames = 0;
    for (; frames < 100000; ++frames) {
        elapsed += Engine::nextFrameDelta(time, dt);
        // Must use the same tolerance as Update, since UpdateSkippedFrame never checks for the
        // end. Length 1 with deltas of 0.25 gives 3, leaving the fourth frame to Update.
        if (elapsed + 1e-9 >= state->length) break;
    }
    return frames;
}

void Animator::UpdateSkippedFrame() {
    if (playing_ && currentState_) elapsed_ += engine().deltaTime();
}

void Animator::Update() {
    // Nothing counts between states: off the update list until the next Play.
    if (!playing_) {
        SetUpdating(false);
        return;
    }
    const State* state = currentState_;
    if (!state) return;
    elapsed_ += engine().deltaTime();
    if (!state->loop && elapsed_ + 1e-9 >= state->length) {
        playing_ = false;
        // The map's key itself: a handler that plays another state moves currentName_ on, not the
        // name it was handed.
        onStateEnd.invoke(*currentName_);
    }
}

// --- SoundSource -----------------------------------------------------------------------------

void SoundSource::Play() {
    if (!clip.empty() && !mute) engine().audio().play(clip, volume, loop);
}

void SoundSource::PlayOneShot(const std::string& clipName, float volumeScale) {
    if (!clipName.empty() && !mute) engine().audio().play(clipName, volume * volumeScale, false);
}

void SoundSource::Stop() {
    // Stops by the name clip holds now, even when muted.
    if (!clip.empty()) engine().audio().stop(clip);
}

}  // namespace ludo
