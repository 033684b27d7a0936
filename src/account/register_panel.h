// The registration panel: validates name, address, mobile number and password in a fixed order
// and fires RegisterUser; the backend client signs the new account in.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class RegisterPanel : public Component {
public:
    Ref<InputField> Name, Mobile, Email, Password, ConfirmPassword;
    ObjectRef LoginWithEmailPanel;

    void RegisterNewUser();
    void BackToEmailLogin();

protected:
    void OnEnable() override;
};

}  // namespace ludo
