#include "platform/engine/ui_elements.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace ludo {
namespace {

// Decodes UTF-8 leniently: a bad byte becomes U+FFFD so typing never fails.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            if (extra != 0) {
                out.push_back(0xFFFD);
                ++i;
                continue;
            }
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + static_cast<std::size_t>(k) >= s.size()) { ok = false; break; }
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 2) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string encodeUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool isAsciiAlnum(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// --- InputField ------------------------------------------------------------------------------

bool InputField::accepts(char32_t c, std::size_t position) const {
    if (c < 0x20 || c == 0x7F) return false;  // control characters never enter a field
    switch (contentType) {
        case ContentType::Standard:
        case ContentType::Password: return true;
        case ContentType::IntegerNumber: return (c >= '0' && c <= '9') || (c == '-' && position == 0);
        case ContentType::Alphanumeric: return isAsciiAlnum(c);
        case ContentType::EmailAddress:
            return isAsciiAlnum(c) || std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.@").find(c) !=
                                          std::u32string_view::npos;
    }
    return true;
}

void InputField::setText(const std::string& text) {
    std::u32string in = decodeUtf8(text), kept;
    for (char32_t c : in) {
        if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
        if (accepts(c, kept.size())) kept.push_back(c);
    }
    std::string out;
    for (char32_t c : kept) out += encodeUtf8(c);
    if (out == text_) return;
    text_ = std::move(out);
    onValueChanged.invoke(text_);
}

std::string InputField::displayText() const {
    if (contentType != ContentType::Password) return text_;
    std::string dots;
    for (std::size_t i = 0, n = decodeUtf8(text_).size(); i < n; ++i) dots += "\u2022";
    return dots;
}

void InputField::focus() {
    if (!interactable || readOnly) return;
    focused_ = true;
}

void InputField::typeText(const std::string& utf8) {
    if (!focused_ || readOnly || !interactable) return;
    setText(text_ + utf8);
}

void InputField::backspace() {
    if (!focused_ || readOnly || text_.empty()) return;
    std::u32string chars = decodeUtf8(text_);
    chars.pop_back();
    std::string out;
    for (char32_t c : chars) out += encodeUtf8(c);
    text_ = std::move(out);
    onValueChanged.invoke(text_);
}

void InputField::endEdit() {
    if (!focused_) return;
    focused_ = false;
    onEndEdit.invoke(text_);
}

// --- Toggle and ToggleGroup ------------------------------------------------------------------

void Toggle::setGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.get())
        std::erase_if(old->members_, [this](const Ref<Toggle>& t) { return t.get() == this; });
    group_ = group;
    if (group) {
        group->members_.push_back(this);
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
    for (Toggle* t : toggles())
        if (t != &on && t->isOn()) {
            t->setIsOnWithoutNotify(false);
            t->onValueChanged.invoke(false);
        }
}

void ToggleGroup::SetAllTogglesOff() {
    for (Toggle* t : toggles())
        if (t->isOn()) {
            t->setIsOnWithoutNotify(false);
            t->onValueChanged.invoke(false);
        }
}

void ToggleGroup::RemoveAllListeners() {
    for (Toggle* t : toggles()) t->onValueChanged.removeAll();
}

// --- Animator --------------------------------------------------------------------------------

void Animator::AddState(const std::string& name, double lengthSeconds, bool loop) {
    states_[name] = {std::max(0.0, lengthSeconds), loop};
}

void Animator::Play(const std::string& state) {
    if (!states_.count(state)) {
        engine().log().warning("Animator on \"" + gameObject().name() + "\" has no state \"" +
                               state + "\"");
        return;
    }
    current_ = state;
    elapsed_ = 0;
    playing_ = true;
    SetUpdating(true);
}

float Animator::normalizedTime() const {
    auto it = states_.find(current_);
    if (it == states_.end()) return 0;
    if (it->second.length <= 0) return 1;
    return static_cast<float>(elapsed_ / it->second.length);
}

std::uint64_t Animator::SkippableFrames(double dt) const {
    auto it = states_.find(current_);
    if (!playing_ || it == states_.end() || it->second.loop) return kAnyFrames;
    if (dt <= 0) return 0;
    // Far from the end a bound will do (the engine asks again once it is used up); near it, the
    // frames before the one in which the state ends, counted as Update counts them.
    const double left = (it->second.length - elapsed_) / dt;
    if (left > 8) return static_cast<std::uint64_t>(left) - 4;
    double elapsed = elapsed_, time = engine().time();
    std::uint64_t frames = 0;
    for (; frames < 100000; ++frames) {
        elapsed += Engine::nextFrameDelta(time, dt);
        if (elapsed + 1e-9 >= it->second.length) break;
    }
    return frames;
}

void Animator::UpdateSkippedFrame() {
    if (playing_ && states_.count(current_)) elapsed_ += engine().deltaTime();
}

void Animator::Update() {
    // Nothing counts between states: off the update list until the next Play.
    if (!playing_) {
        SetUpdating(false);
        return;
    }
    auto it = states_.find(current_);
    if (it == states_.end()) return;
    elapsed_ += engine().deltaTime();
    if (!it->second.loop && elapsed_ + 1e-9 >= it->second.length) {
        playing_ = false;
        std::string ended = current_;
        onStateEnd.invoke(ended);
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
    if (!clip.empty()) engine().audio().stop(clip);
}

}  // namespace ludo
