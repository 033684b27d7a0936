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
namespace ui {
struct Column;
}

// Enter in one of the form's fields sends the form. Tab is the engine's: it moves the focus
// between fields in drawing order, which is the order the forms lay them out in.
void SubmitOnEnter(const std::vector<Ref<InputField>>& fields, std::function<void()> submit);

// Mobile-number and code fields: the integer type still lets a leading minus in; this drops every
// character that is not a digit as it arrives, and the digits past maxDigits (0: no limit).
void KeepDigitsOnly(InputField& field, std::size_t maxDigits = 0);

// True while the backend client's loading overlay is up: a request is in flight, and a second
// press of a screen's button is ignored.
bool RequestInFlight(Engine& engine);
// The action, or nothing while a request is in flight.
std::function<void()> UnlessInFlight(Engine& engine, std::function<void()> action);

// The profile's name, e-mail and mobile inputs, added to the column, each with the gold line that
// marks it editable, and the `ProfilePopup` on popupRoot that reads them: the first-run profile
// step and the menu's profile popup show the same fields.
ProfilePopup& AddProfileFields(ui::Column& column, ObjectRef popupRoot);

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
