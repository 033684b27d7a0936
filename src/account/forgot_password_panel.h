// The forgotten-password panel: validates the address and fires ForgotPassword.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class ForgotPasswordPanel : public Component {
public:
    Ref<InputField> Email;

    void ResetPassword();
};

}  // namespace ludo
