// The one-time-code popup of the menu: confirms a changed mobile number. With the code known on the
// device (a backend that returns it) the typed text must equal it exactly; a backend that keeps the
// code (ours, which delivers it through its own channel) gets the typed code and checks it there.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class VerifyOTPPopup : public Component {
public:
    Ref<InputField> OTPInput;
    std::string newMobile;  // the number being confirmed
    std::string OTP;        // the expected code; empty when the backend keeps it

    void ShowOtpDialog(const std::string& mobile, const std::string& otp);
    void OnVerifyClicked();
    void ResendOTP();
    void DeactivateOTPPopup();
};

}  // namespace ludo
