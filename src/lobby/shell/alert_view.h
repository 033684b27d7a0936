// A two-button alert: title, message and two buttons whose labels and actions the caller sets.
// Showing and hiding the dialog's object is the caller's step; the dialog never hides itself.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class AlertView : public Component {
public:
    // Both take the label of the pressed button.
    using btnOKCallback = std::function<void(const std::string& btnStr)>;
    using btnCancelCallback = std::function<void(const std::string& btnStr)>;

    ObjectRef Title, Message, BTNOK, BTNCANCEL;
    Ref<Label> titleText, MessageText, okText, cancelText;
    btnOKCallback callback1;
    btnCancelCallback callback2;

    void setTitle(const std::string& text);
    void setMsg(const std::string& text);
    void setFirstButton(const std::string& text);
    void setSecondButton(const std::string& text);
    // Keeps the two actions (either may be empty) until the next show.
    void show(btnOKCallback ok, btnCancelCallback cancel);
    void BTNOKClicked();
    void BTNCANCELClicked();
};

}  // namespace ludo
