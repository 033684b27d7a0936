// The account popups of "MenuScene": profile, referral page, one-time code and change password.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

struct AccountPopups {
    ObjectRef profilePopup, referPopup, verifyOTPPopup, changePasswordPanel;
};

// Builds the popups under parent, each hidden until the menu shows it.
AccountPopups BuildAccountPopups(Engine& engine, ObjectRef parent);

}  // namespace ludo
