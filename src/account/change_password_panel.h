// The change-password panel of a signed-in player: validates the three inputs and fires
// ChangePassword with the stored user id. A change that succeeds signs the player out.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class ChangePasswordPanel : public Component {
public:
    Ref<InputField> OldPassword, NewPassword, ConfirmPassword;

    void ChangePassword();
};

}  // namespace ludo
