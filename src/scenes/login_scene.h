// "LoginSplash": sign-in by mobile number or e-mail, registration, forgotten password, and the
// first-run referral and profile step.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class LoginScript;
class LoginWithEmail;
class RegisterPanel;
class ForgotPasswordPanel;
class ProfilePopup;

// Keyboard help for one form: Tab moves the focus to the form's next field (after the last, the
// first), Enter in one of its fields submits it. The engine lets the focused field go on either
// key, so the form remembers which of its fields had the focus up to that frame.
class FormKeys : public Component {
public:
    std::vector<Ref<InputField>> fields;
    std::function<void()> submit;

protected:
    void Update() override;

private:
    int focusedIndex_ = -1;
};

// Mobile-number and code fields: the integer type still lets a leading minus in; this drops every
// character that is not a digit as it arrives, and the digits past maxDigits (0: no limit).
void KeepDigitsOnly(InputField& field, std::size_t maxDigits = 0);

// True while the backend client's loading overlay is up: a request is in flight, and a second
// press of a screen's button is ignored.
bool RequestInFlight(Engine& engine);
// The action, or nothing while a request is in flight.
std::function<void()> UnlessInFlight(Engine& engine, std::function<void()> action);

struct LoginSplashObjects {
    Ref<LoginScript> login;
    Ref<LoginWithEmail> emailLogin;
    Ref<RegisterPanel> registerPanel;
    Ref<ForgotPasswordPanel> forgotPassword;
    Ref<ProfilePopup> profile;
    ObjectRef loginCanvas, mobileLoginDialog, referDialog, updateDetailsDialog;
    Ref<Button> mobileSignIn, emailSignIn, registerButton, sendReset, applyRefer, skipRefer, updateProfile;
};

LoginSplashObjects BuildLoginSplashScene(Engine& engine);
void RegisterLoginSplashScene(Engine& engine);

}  // namespace ludo
