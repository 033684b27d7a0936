// The player's own card on the matching screen (picture, name, entry amount) and the screen's
// entry point MatchPlayer, which prepares the seats through ControlAvatars.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class SetMyData : public Component {
public:
    Ref<Image> avatar;
    Ref<Label> name;
    Ref<Label> amount;
    ObjectRef controlAvatars;  // the object carrying ControlAvatars
    ObjectRef backButton;

    void MatchPlayer();
    void setBackButton(bool active);

protected:
    void OnEnable() override;
};

}  // namespace ludo
