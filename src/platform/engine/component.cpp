/*
 * Forwards a component's requests to its engine: enabling and frame updates go to the engine's
 * lists, while sequences, delayed calls and tweens go to the scheduler under this component's id.
 * Starting any of these sets scheduled_, which finalizeComponent reads to decide whether the
 * scheduler must forget this owner.
 */
#include "platform/engine/component.h"

#include "platform/engine/engine.h"

namespace ludo {

Component::~Component() = default;

ObjectRef Component::objectRef() const { return object_->ref(); }

bool Component::isActiveAndEnabled() const {
    // False as soon as Destroy is requested, though the component lives on until the pending
    // destroys are flushed.
    return enabled_ && !destroyed_ && object_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // On an inactive object only the flag changes.
    if (!object_->activeInHierarchy()) return;
    if (enabled)
        engine_->activate(*this);
    else
        engine_->deactivate(*this);
}

void Component::changeUpdating(bool on) {
    // Switching off leaves the list entry in place; the engine's next update pass drops it without
    // calling Update.
    updatesOff_ = !on;
    if (on) engine_->listForFrames(*this);
}

SequenceId Component::StartCoroutine(Sequence sequence) {
    // The component's own enabled flag is not checked, so a disabled one can still start
    // sequences.
    if (destroyed_ || !object_->activeInHierarchy()) {
        engine_->log().warning("sequence not started: object \"" + object_->name() +
                               "\" is inactive");
        return {};
    }
    // Without this mark the sequence would stay with the scheduler after its owner is destroyed.
    scheduled_ = true;
    return engine_->scheduler().start(id_, std::move(sequence));
}

void Component::StopCoroutine(SequenceId id) { engine_->scheduler().stop(id); }
void Component::StopAllCoroutines() { engine_->scheduler().stopAllOf(id_); }

void Component::Invoke(const std::string& name, double delaySeconds, std::function<void()> call) {
    // Unlike a sequence, a delayed call is accepted on an inactive object.
    if (destroyed_) return;
    scheduled_ = true;
    engine_->scheduler().invoke(id_, name, delaySeconds, std::move(call));
}

void Component::Invoke(const char* name, double delaySeconds, std::function<void()> call) {
    if (destroyed_) return;
    scheduled_ = true;
    // A null name counts as the empty name.
    engine_->scheduler().invoke(id_, name ? name : "", delaySeconds, std::move(call));
}

void Component::CancelInvoke(const std::string& name) { engine_->scheduler().cancelInvoke(id_, name); }
void Component::CancelInvoke() { engine_->scheduler().cancelAllInvokes(id_); }
bool Component::IsInvoking(const std::string& name) const {
    return engine_->scheduler().isInvoking(id_, name);
}

TweenId Component::Tween(TweenParams params) {
    if (destroyed_) return {};
    scheduled_ = true;
    return engine_->scheduler().tween(id_, std::move(params));
}

void Component::CancelTween(TweenId id) { engine_->scheduler().cancelTween(id); }

}  // namespace ludo
