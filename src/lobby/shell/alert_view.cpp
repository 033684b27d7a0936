/*
 * Holds the alert's texts and its two actions: show stores the actions, and a click passes the
 * pressed button's current label text to the matching one.
 */
#include "lobby/shell/alert_view.h"

namespace ludo {
namespace {

void setText(const Ref<Label>& label, const std::string& text) {
    if (auto* l = label.get()) l->text = text;
}

// A missing label gives an empty string, so the action still runs.
std::string textOf(const Ref<Label>& label) {
    auto* l = label.get();
    return l ? l->text : std::string();
}

}  // namespace

void AlertView::setTitle(const std::string& text) { setText(titleText, text); }
void AlertView::setMsg(const std::string& text) { setText(MessageText, text); }
void AlertView::setFirstButton(const std::string& text) { setText(okText, text); }
void AlertView::setSecondButton(const std::string& text) { setText(cancelText, text); }

// Replaces both actions, so an empty argument clears the earlier one and its button then does
// nothing.
void AlertView::show(btnOKCallback ok, btnCancelCallback cancel) {
    callback1 = std::move(ok);
    callback2 = std::move(cancel);
}

void AlertView::BTNOKClicked() {
    // A copy: the action may show the alert again with new actions.
    if (auto call = callback1) call(textOf(okText));
}

void AlertView::BTNCANCELClicked() {
    // The copy keeps the running action alive if it calls show, which overwrites callback2.
    if (auto call = callback2) call(textOf(cancelText));
}

}  // namespace ludo
