/*
 * Remembers each reported text change and writes the last one back into the field when editing
 * ends.
 */
#include "account/update_input_detail.h"

namespace ludo {

void updateInputDetail::Start() {
    auto* field = gameObject().GetComponent<InputField>();
    // Without an InputField on this object nothing is hooked.
    if (!field) return;
    input_ = field;
    keepConnection(field->onValueChanged.add([this](const std::string& text) {
        changed = true;
        rememberedText = text;
    }));
    keepConnection(field->onEndEdit.add([this](const std::string&) {
        if (auto* f = input_.get()) f->setText(rememberedText);
        changed = false;
    }));
}

}  // namespace ludo
