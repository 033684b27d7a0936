/*
 * Shows a short message through the toast service, or writes it to the log when there is no such
 * service.
 */
#include "lobby/shell/toast_helper.h"

#include "platform/services/services.h"

namespace ludo {

void ToastHelper::ShowToast(Engine& engine, const std::string& text, int duration) {
    if (auto toast = engine.Instance<Services>().toast) {
        toast->Show(text, static_cast<float>(duration));
        return;
    }
    engine.log().info("toast: " + text);
}

}  // namespace ludo
