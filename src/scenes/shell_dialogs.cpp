/*
 * Builds the shell's dialogs from the kit's popups, rows and buttons, then attaches the controller
 * that gives each one its behaviour. Builders hand the controller the objects it works on and
 * route button presses to its methods. The handlers hold a Ref and test it before the call, so a
 * press does nothing once the controller is gone. The settings window also builds its information
 * popup, under the same parent.
 */
#include "scenes/shell_dialogs.h"

#include "lobby/shell/loading_anim_controller.h"

namespace ludo {

using namespace ui;

AlertViewObjects BuildAlertView(Engine& e, ObjectRef parent) {
    AlertViewObjects out;
    // The title is empty here, and addPopup picks the font size from the title it is given, so a
    // title set later keeps the large size whatever its length.
    out.popup = addPopup(e, parent, "AlertView", "", {900, 620});
    auto& alert = out.popup.root->AddComponent<AlertView>();
    out.alert = &alert;
    alert.Title = out.popup.title->objectRef();
    alert.titleText = out.popup.title;
    Label& message = addLabel(e, out.popup.body, "Message", RectTransform::stretch(), "", kBodyFont, kHeader);
    alert.Message = message.objectRef();
    alert.MessageText = &message;
    out.ok = addPopupAction(e, out.popup, "BTNOK", "OK", ButtonStyle::Primary);
    // Added after OK, so it stands to its right; addPopupAction shares the row out again with each
    // button.
    out.cancel = addPopupAction(e, out.popup, "BTNCANCEL", "Cancel", ButtonStyle::Destructive);
    alert.BTNOK = out.ok.root;
    alert.BTNCANCEL = out.cancel.root;
    alert.okText = out.ok.label;
    alert.cancelText = out.cancel.label;
    Ref<AlertView> ref = &alert;
    out.ok.button->onClick.add([ref] {
        if (ref) ref->BTNOKClicked();
    });
    out.cancel.button->onClick.add([ref] {
        if (ref) ref->BTNCANCELClicked();
    });
    return out;
}

SettingsWindowObjects BuildSettingsWindow(Engine& e, ObjectRef parent) {
    SettingsWindowObjects out;
    out.popup = addPopup(e, parent, "SettingsWindow", "Settings", {900, 800});
    out.sounds = addToggleRow(e, out.popup.body, "Sounds", rowAt(0, kToggleRowHeight, 0), "Sounds", true);
    // Each row starts one row height and one gap below the last, so this one sits at one step and
    // the button below at two.
    out.vibrations = addToggleRow(e, out.popup.body, "Vibrations", rowAt(kToggleRowHeight + kGap, kToggleRowHeight, 0),
                                  "Vibrations", true);
    out.information = addButton(e, out.popup.body, "Information", rowAt(2 * (kToggleRowHeight + kGap), kButtonHeight, 0),
                                "Help & Privacy", ButtonStyle::Secondary);
    out.logout = addPopupAction(e, out.popup, "Logout", "Logout", ButtonStyle::Destructive);
    out.informationPopup = BuildSettingsPopup(e, parent);
    // The popup is captured by value as a set of references. Showing it makes it the last sibling,
    // which puts it above this window.
    out.information.button->onClick.add([info = out.informationPopup.popup] { info.show(); });
    // Added while the window is hidden, so the first showing reads the stored switches.
    auto& controller = out.popup.root->AddComponent<SettingsWindowController>();
    out.controller = &controller;
    controller.Sounds = out.sounds.toggle;
    controller.Vibrations = out.vibrations.toggle;
    // The controller replaces every handler of the switches, the kit's look among them, so the
    // look follows through this hook instead.
    controller.switchesChanged = [sounds = out.sounds, vibrations = out.vibrations] {
        sounds.refresh();
        vibrations.refresh();
    };
    Ref<SettingsWindowController> ref = &controller;
    out.logout.button->onClick.add([ref] {
        if (ref) ref->Logout();
    });
    return out;
}

SettingsPopupObjects BuildSettingsPopup(Engine& e, ObjectRef parent) {
    SettingsPopupObjects out;
    // Tall enough for the four pages over the action row.
    out.popup = addPopup(e, parent, "SettingsPopup", "Information", {900, 970});
    auto& popup = out.popup.root->AddComponent<SettingsPopup>();
    out.controller = &popup;
    Ref<SettingsPopup> ref = &popup;
    // The name serves twice: as the button's object name and as the id passed to onUIClick.
    // Renaming an entry therefore changes what the controller receives. The pointer says which
    // field of the result gets the button.
    struct Item {
        const char* name;
        const char* text;
        KitButton* button;
    };
    const Item items[] = {{"faqs", "FAQs", &out.faqs},
                          {"support", "Support", &out.support},
                          {"privacy", "Privacy Policy", &out.privacy},
                          {"terms", "Terms & Conditions", &out.terms}};
    float top = 0;
    for (const Item& item : items) {
        *item.button = addButton(e, out.popup.body, item.name, rowAt(top, kButtonHeight, 0), item.text,
                                 ButtonStyle::Secondary);
        top += kButtonHeight + kGap;
        // The handler outlives this loop and the local table, so it captures its own copy of the
        // name.
        std::string name = item.name;
        item.button->button->onClick.add([ref, name] {
            if (ref) ref->onUIClick(name);
        });
    }
    KitButton close = addPopupAction(e, out.popup, "Close", "Close", ButtonStyle::Destructive);
    // This does the same as the round close control in the card's corner, which addPopup has
    // already wired.
    close.button->onClick.add([popup = out.popup] { popup.hide(); });
    return out;
}

ObjectRef BuildLoadingSpinner(Engine& e, ObjectRef parent) {
    ObjectRef root = e.CreateObject("Loading", parent);
    root->rect() = RectTransform::stretch();
    root->AddComponent<Image>().color = kDim;  // takes the taps while something loads
    // A gold arc on a page-coloured disc, so it reads as a turning ring on the page and on the dim.
    Image& disc = addShape(e, root, "Disc", RectTransform::centered({0, 0}, {72 * kPx, 72 * kPx}), kPage,
                           ImageShape::Ellipse);
    // In kPx units the disc is 72 across, the ring 72 - 2 * 6 = 60 and the hole 60 - 2 * 7 = 46,
    // which leaves a band 7 wide.
    Image& ring = addShape(e, disc.objectRef(), "Spinner", RectTransform::stretch(6 * kPx), kGold, ImageShape::Ellipse);
    ring.fillMethod = FillMethod::Radial360;
    // The open quarter is what makes the turning visible; a full ring would look still.
    ring.fillAmount = 0.75f;
    ring.gameObject().AddComponent<LoadingAnimController>();
    // The hole is a child of the ring but shares its centre, so it looks the same at each angle.
    addShape(e, ring.objectRef(), "Hole", RectTransform::stretch(7 * kPx), kPage, ImageShape::Ellipse);
    root->SetActive(false);
    return root;
}

Popup BuildConnectionLostDialog(Engine& e, ConnectionLostController& controller, ObjectRef parent) {
    Popup popup = addPopup(e, parent, "ConnectionLostCanvas", "No Internet", {900, 620});
    // addPopup gives each card a close control. Hiding it here leaves Quit as the only button on
    // the dialog.
    if (ObjectRef close = popup.closeButton->objectRef()) close->SetActive(false);
    addLabel(e, popup.body, "Message", RectTransform::stretch(),
             "Please check your internet connection and start the game again.", kBodyFont, kHeader);
    KitButton quit = addPopupAction(e, popup, "Quit", "Quit", ButtonStyle::Destructive);
    Ref<ConnectionLostController> ref = &controller;
    quit.button->onClick.add([ref] {
        if (ref) ref->closeApp();
    });
    // From here on the controller holds the dialog's root, which is still hidden.
    controller.canvas = popup.root;
    return popup;
}

}  // namespace ludo
