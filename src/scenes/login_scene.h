// "LoginSplash": sign-in by mobile number or e-mail, registration, forgotten password, and the
// first-run referral and profile step.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

void RegisterLoginSplashScene(Engine& engine);

}  // namespace ludo
