// Keeps the typed text of the input field on its own object when editing ends: on phones whose
// keyboard puts the old text back as it closes, the typed text survives.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class updateInputDetail : public Component {
public:
    bool changed = false;
    std::string rememberedText;

protected:
    void Start() override;

private:
    Ref<InputField> input_;
};

}  // namespace ludo
