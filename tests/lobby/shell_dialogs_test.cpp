// The shell dialogs as built for the screens, driven by taps: the alert's two buttons, the settings
// window's switches (their look follows after the controller replaced the handlers), the
// information pages, and the offline dialog that only quits.
#include <gtest/gtest.h>

#include "backend/api_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "lobby/shell/loading_anim_controller.h"
#include "platform/engine/input.h"
#include "platform/services/services.h"
#include "scenes/shell_dialogs.h"

namespace ludo {
namespace {

// Builds the shell dialogs with the same builders the screens use and works them through the input
// system instead of calling handlers. centreOf maps the middle of an object to canvas coordinates,
// and tap sends a tap there and runs the frame that delivers it. The tests show a dialog and run a
// frame before the first tap, then read the result from the objects, the preferences or the
// services.
Vec2 centreOf(ObjectRef o) {
    const Vec2 s = o->size();
    return o->toCanvas().apply({s.x / 2, s.y / 2});
}

void tap(Engine& e, ObjectRef o) {
    e.input().tap(centreOf(o));
    e.Step();
}

TEST(ShellDialogs, AlertButtonsAnswerWithTheirLabels) {
    Engine e;
    AlertViewObjects a = BuildAlertView(e);
    a.alert->setTitle("Gallery");
    a.alert->setMsg("Allow access to your pictures?");
    a.alert->setFirstButton("Allow");
    a.alert->setSecondButton("Not now");
    std::vector<std::string> answers;
    // Both actions write to one list, so it records the order of the answers as well as their
    // labels.
    a.alert->show([&](const std::string& s) { answers.push_back(s); }, [&](const std::string& s) { answers.push_back(s); });
    a.popup.show();
    e.Step();
    tap(e, a.ok.root);
    tap(e, a.cancel.root);
    EXPECT_EQ(answers, (std::vector<std::string>{"Allow", "Not now"}));
    EXPECT_TRUE(a.popup.visible());
}

TEST(ShellDialogs, SettingsSwitchesStoreAndShowTheirStateAcrossShowings) {
    Engine e;
    // A stored 1 means sounds off, so the first tap below has to turn them on.
    PrefManager::Instance(e).UpdateIntPref(StaticStrings::SoundsKey, 1);
    SettingsWindowObjects w = BuildSettingsWindow(e);
    for (int i = 0; i < 3; ++i) {
        w.popup.show();
        e.Step();
        w.popup.hide();
        e.Step();
    }
    w.popup.show();
    e.Step();
    ASSERT_FALSE(w.sounds.toggle->isOn());
    // Taken while the switch is off, as the baseline for the colour check after the tap.
    const Color offColour = w.sounds.track->GetComponent<Image>()->color;
    tap(e, w.sounds.root);
    EXPECT_TRUE(w.sounds.toggle->isOn());
    EXPECT_EQ(PrefManager::Instance(e).GetIntPref(StaticStrings::SoundsKey, -1), 0);
    EXPECT_EQ(e.audio().globalVolume(), 1.0f);
    EXPECT_NE(w.sounds.track->GetComponent<Image>()->color, offColour);  // the switch shows it

    // Nothing is stored for vibrations, so the switch is on and one tap turns it off, which is
    // stored as 1.
    tap(e, w.vibrations.root);
    EXPECT_EQ(PrefManager::Instance(e).GetIntPref(StaticStrings::VibrationsKey, -1), 1);

    tap(e, w.information.root);
    EXPECT_TRUE(w.informationPopup.popup.visible());
}

TEST(ShellDialogs, InformationButtonsOpenThePageAndBackClosesIt) {
    Engine e;
    auto web = std::make_shared<RecordingWebView>();
    e.Instance<Services>().webView = web;
    auto& api = e.CreateObject("APIManager")->AddComponent<APIManager>();
    // Without an address of its own, the page is looked up under this backend: the base address
    // followed by "privacy".
    api.configure(BackendSettings::at("http://127.0.0.1:9/"));
    SettingsPopupObjects p = BuildSettingsPopup(e);
    p.popup.show();
    e.Step();
    tap(e, p.terms.root);
    ASSERT_EQ(web->open.size(), 1u);
    EXPECT_EQ(web->open.begin()->second.loaded.front(), "http://127.0.0.1:9/privacy");
    e.input().key(Key::Escape);
    e.Step();
    EXPECT_TRUE(web->open.empty());
    EXPECT_TRUE(p.popup.visible());
}

TEST(ShellDialogs, TheOfflineDialogHasNoCloseControlAndItsButtonQuits) {
    Engine e;
    ObjectRef holder = e.CreateObject("ConnectionLostController");
    // Inactive until the probe address and the dialog are in place, so the controller does not
    // begin its work without them.
    holder->SetActive(false);
    auto& controller = holder->AddComponent<ConnectionLostController>();
    controller.probeUrl = "http://127.0.0.1:9/checknet.php";
    ui::Popup dialog = BuildConnectionLostDialog(e, controller, holder);
    // The builder also hands the dialog to the controller as its canvas, which is what
    // showDialog() below relies on.
    EXPECT_EQ(controller.canvas, dialog.root);
    EXPECT_FALSE(dialog.closeButton->isActiveAndEnabled());
    // Shown by hand, so the test does not have to wait for the probe to fail.
    controller.showDialog();
    holder->SetActive(true);
    e.Step();
    ObjectRef quit = dialog.actions->child(0);
    // Stops here if the action row is empty; the tap would otherwise read the size of a missing
    // object.
    ASSERT_TRUE(quit);
    tap(e, quit);
    // Quitting is a request the engine records, so the test can read it afterwards.
    EXPECT_TRUE(e.quitRequested());
}

TEST(ShellDialogs, TheSpinnerTurns) {
    Engine e;
    ObjectRef spinner = BuildLoadingSpinner(e);
    spinner->SetActive(true);
    // The rotating part may sit on a child of the object the builder returns, so it is searched
    // for.
    auto* ring = spinner->GetComponentInChildren<LoadingAnimController>();
    ASSERT_TRUE(ring);
    e.RunFor(0.5, 0.25);
    // Checks only that it moves in the positive direction; at 60 degrees a second it would stand
    // at 30.
    EXPECT_GT(ring->gameObject().rect().rotationZ, 0.0f);
}

}  // namespace
}  // namespace ludo
