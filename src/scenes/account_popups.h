// The account popups of "MenuScene": profile, referral page, one-time code and change password.
//
// The menu opens them through the components:
//   profile:          profile->ShowProfile()
//   referral page:    refer->ShowReferPopup()
//   one-time code:    verifyOTP->ShowOtpDialog(mobile, otp)   (the menu's VerifyOTP listener)
//   change password:  the profile popup's button, or changePasswordPanel->SetActive(true)
// and sets editProfile->defaultAvatar to its default picture before the popups first show.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class ProfilePopup;
class EditProfileController;
class ReferPopup;
class VerifyOTPPopup;
class ChangePasswordPanel;
class AlertView;

struct AccountPopups {
    ObjectRef profilePopup, referPopup, verifyOTPPopup, changePasswordPanel;
    Ref<ProfilePopup> profile;
    Ref<EditProfileController> editProfile;
    Ref<ReferPopup> refer;
    Ref<VerifyOTPPopup> verifyOTP;
    Ref<ChangePasswordPanel> changePassword;
    ObjectRef alert;  // the gallery permission alert
    Ref<AlertView> alertView;
};

// Builds the popups under parent, each hidden until the menu shows it.
AccountPopups BuildAccountPopups(Engine& engine, ObjectRef parent);

}  // namespace ludo
