// UI elements: components the renderer only reads and input routes to.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/geometry.h"
#include "platform/engine/picture.h"
#include "platform/engine/input_field.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/signal.h"
#include "platform/engine/ui_element_base.h"

namespace ludo {

enum class TextAlign { Left, Center, Right };

class Label : public Graphic {
public:
    Label() { raycastTarget = false; }
    std::string text;
    float fontSize = 36;
    Color color{255, 255, 255, 255};
    TextAlign align = TextAlign::Center;
    bool bold = false;
};

enum class FillMethod { Horizontal, Vertical, Radial360 };
enum class ImageShape { Rectangle, RoundedRectangle, Ellipse };

// A picture (or a plain shape when there is none) tinted by color; fillAmount shows a part of it.
class Image : public Graphic {
public:
    PicturePtr picture;
    Color color{255, 255, 255, 255};
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 0;  // RoundedRectangle, in layout units
    float fillAmount = 1.0f; // 0..1
    FillMethod fillMethod = FillMethod::Horizontal;
    bool fillClockwise = true;  // Radial360: from the top, clockwise
    bool preserveAspect = false;
};

class Button : public Selectable {
public:
    Signal<> onClick;
    // What a tap on the button does (input routing calls it).
    void Click() {
        if (interactable && isActiveAndEnabled()) onClick.invoke();
    }
};

class ToggleGroup;

class Toggle : public Selectable {
public:
    bool isOn() const { return isOn_; }
    // Sets the state and tells the listeners when it changed; a group switches the others off.
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
    void setGroup(ToggleGroup* group);
    ToggleGroup* group() const;
    Signal<bool> onValueChanged;
    void Click();

protected:
    void OnDestroy() override;

private:
    bool isOn_ = false;
    Ref<ToggleGroup> group_;
};

class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    std::vector<Toggle*> toggles() const;
    Toggle* firstActiveToggle() const;
    bool anyTogglesOn() const { return firstActiveToggle() != nullptr; }
    void SetAllTogglesOff();
    // Removes every value-changed listener of the group's toggles.
    void RemoveAllListeners();

private:
    friend class Toggle;
    void notifyOn(Toggle& on);
    std::vector<Ref<Toggle>> members_;
};

// Named states with lengths in seconds; Play starts one and the end of a state is reported once.
class Animator : public Component {
public:
    void AddState(const std::string& name, double lengthSeconds, bool loop = false);
    void Play(const std::string& state);
    const std::string& currentState() const { return currentName_ ? *currentName_ : kNoState; }
    // 0 at the start of the state, 1 at its end (keeps growing past 1 for a looping state).
    float normalizedTime() const;
    bool isPlaying() const { return playing_; }
    Signal<const std::string&> onStateEnd;

protected:
    void Update() override;
    // A state counts on through passed-over frames, up to a frame before it ends.
    std::uint64_t SkippableFrames(double dt) const override;
    void UpdateSkippedFrame() override;

private:
    struct State {
        double length;
        bool loop;
    };
    std::map<std::string, State> states_;
    // The state last played, as its entry in states_ (map entries stay put): no copy of its name
    // is made on every Play. Null until the first Play.
    const State* currentState_ = nullptr;
    const std::string* currentName_ = nullptr;  // its key in states_, with currentState_
    inline static const std::string kNoState;
    double elapsed_ = 0;
    bool playing_ = false;
};

// Plays a named clip through the engine's audio at volume × the global volume.
class SoundSource : public Component {
public:
    std::string clip;
    float volume = 1.0f;
    bool loop = false;
    bool mute = false;
    void Play();
    void PlayOneShot(const std::string& clipName, float volumeScale = 1.0f);
    void Stop();
};

}  // namespace ludo
