#include "account/verify_otp_popup.h"

#include "account/account_events.h"
#include "backend/api_manager.h"

namespace ludo {

void VerifyOTPPopup::ShowOtpDialog(const std::string& mobile, const std::string& otp) {
    gameObject().SetActive(true);
    newMobile = mobile;
    OTP = otp;
}

void VerifyOTPPopup::OnVerifyClicked() {
    const std::string typed = OTPInput ? OTPInput->text() : std::string();
    // No code is ever empty, so an empty text fails even when the device knows no code.
    const bool plausible = OTP.empty() ? !typed.empty() : typed == OTP;
    if (!plausible) {
        account::showMessage(engine(), "Incorrent OTP\nPlease check your code");
        return;
    }
    APIManager::Instance(engine()).NotifyVerified(newMobile, typed);
}

void VerifyOTPPopup::ResendOTP() {
    APIManager::ProfileData data;
    data.mobile = newMobile;
    APIManager::Instance(engine()).UpdateProfile(data);
}

void VerifyOTPPopup::DeactivateOTPPopup() { gameObject().SetActive(false); }

}  // namespace ludo
