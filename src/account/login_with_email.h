// The e-mail login panel of the sign-in screens: validates the address and password and fires
// LoginAPI; leads to the registration and forgotten-password panels. On a first run it hides
// itself when the referral dialog takes over.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class LoginWithEmail : public Component {
public:
    ObjectRef RegisterPanel, ForgotPasswordPanel;
    Ref<InputField> Email, Password;

    void CheckForFirstTime();
    void Login();
    void OnRegister();
    void OnForgotPassword();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ludo
