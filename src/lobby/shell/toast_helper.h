// Short platform notices for any screen, through the app's toast service.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace ludo {

class ToastHelper {
public:
    // duration is the platform's duration code, passed through unchanged (callers pass 2; the
    // desktop toast reads it as seconds). Without a toast service the text goes to the log.
    static void ShowToast(Engine& engine, const std::string& text, int duration);
};

}  // namespace ludo
