#include "scenes/backend_panels.h"

#include "backend/api_manager.h"
#include "platform/engine/ui_elements.h"
#include "scenes/shell_dialogs.h"
#include "scenes/ui_kit.h"

namespace ludo {

using namespace ui;

void BuildBackendPanels(Engine& e, APIManager& api) {
    ObjectRef root = api.objectRef();
    root->rect() = RectTransform::stretch();
    Ref<APIManager> ref = &api;
    // One OK button each: the error panel's OK signs out, so no close control may skip it.
    auto panel = [&](const std::string& name, void (APIManager::*onOk)()) {
        MessagePanel p = addMessagePanel(e, root, name);
        if (ObjectRef close = p.popup.closeButton->objectRef()) close->SetActive(false);
        p.ok.button->onClick.add([ref, onOk] {
            if (APIManager* a = ref.get()) (a->*onOk)();
        });
        return p;
    };
    // The client made plain ones when it woke; these take their place, hidden as those were.
    auto replace = [&](ObjectRef& slot, ObjectRef made) {
        if (slot) {
            made->SetActive(slot->activeSelf());
            e.Destroy(slot);
        }
        slot = made;
    };
    MessagePanel message = panel("MessagePanel", &APIManager::OnOkClicked);
    if (api.Message) message.message->text = api.Message->text;
    replace(api.MessagePanel, message.popup.root);
    api.Message = message.message;
    MessagePanel error = panel("ErrorMessagePanel", &APIManager::OnErrorOkClicked);
    if (api.ErrorMessage) error.message->text = api.ErrorMessage->text;
    replace(api.ErrorMessagePanel, error.popup.root);
    api.ErrorMessage = error.message;
    replace(api.loading, BuildLoadingSpinner(e, root));
}

}  // namespace ludo
