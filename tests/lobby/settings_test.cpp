// The settings window's switches and the settings popup's information pages.
#include <gtest/gtest.h>

#include "backend/api_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "lobby/settings_popup.h"
#include "lobby/settings_window_controller.h"
#include "platform/engine/input.h"
#include "platform/engine/settings_store.h"
#include "platform/services/services.h"

namespace ludo {
namespace {

// Checks the settings window's two switches against stored preferences, and the settings popup's
// pages against a recording web view. The stored numbers work as mute flags: 1 means the switch is
// off, 0 or no value means it is on. SettingsWindow lets a test store values before the first
// showing and then read the switches, the preferences and the global volume. Popup swaps in the
// recorder, after which clicks open pages, Escape plus a frame closes them, and the recorder's
// open and closed lists show what happened.
struct SettingsWindow {
    Engine engine;
    ObjectRef window = engine.CreateObject("SettingsWindow");
    Toggle* sounds = &engine.CreateObject("Sounds", window)->AddComponent<Toggle>();
    Toggle* vibrations = &engine.CreateObject("Vibrations", window)->AddComponent<Toggle>();
    SettingsWindowController* controller = nullptr;

    // The window starts hidden, as in the menu, with both switches on in the scene.
    void build() {
        // Hidden before the controller is added, so both switches are assigned by the time the
        // window is first shown.
        window->SetActive(false);
        // Both begin on, so a case that expects "off" proves that the controller applied the
        // stored value.
        sounds->setIsOnWithoutNotify(true);
        vibrations->setIsOnWithoutNotify(true);
        controller = &window->AddComponent<SettingsWindowController>();
        controller->Sounds = sounds;
        controller->Vibrations = vibrations;
    }
    void show() {
        window->SetActive(true);
        engine.Step();
    }
    void hide() {
        window->SetActive(false);
        engine.Step();
    }
    // The default of -1 tells an absent key from a stored 0, which is a valid "on".
    int stored(const std::string& key) { return PrefManager::Instance(engine).GetIntPref(key, -1); }
};

TEST(SettingsWindowController, SwitchesFollowTheStoredValues) {
    struct Case {
        int sounds, vibrations;  // stored; -1: absent
        bool soundOn, vibrationOn;
    };
    // The last case mixes the values to catch swapped keys: sounds stored as 1 gives a switch that
    // is off, vibrations stored as 0 gives one that is on.
    for (const Case c : {Case{-1, -1, true, true}, Case{1, 1, false, false}, Case{0, 0, true, true},
                         Case{1, 0, false, true}}) {
        SettingsWindow w;
        auto& prefs = PrefManager::Instance(w.engine);
        // A negative value skips the write, which leaves the key absent instead of storing -1.
        if (c.sounds >= 0) prefs.UpdateIntPref(StaticStrings::SoundsKey, c.sounds);
        if (c.vibrations >= 0) prefs.UpdateIntPref(StaticStrings::VibrationsKey, c.vibrations);
        w.build();
        w.show();
        SCOPED_TRACE(testing::Message() << "stored sounds " << c.sounds << ", vibrations " << c.vibrations);
        EXPECT_EQ(w.sounds->isOn(), c.soundOn);
        EXPECT_EQ(w.vibrations->isOn(), c.vibrationOn);
        // Showing the window writes nothing.
        EXPECT_EQ(w.stored(StaticStrings::SoundsKey), c.sounds);
    }
}

TEST(SettingsWindowController, OneHandlerPerSwitchAfterThreeShowings) {
    SettingsWindow w;
    PrefManager::Instance(w.engine).UpdateIntPref(StaticStrings::SoundsKey, 1);
    w.build();
    // Each pass would add another handler if showing the window subscribed without clearing the
    // earlier one. With the showing after the loop that makes four chances.
    for (int i = 0; i < 3; ++i) {
        w.show();
        w.hide();
    }
    w.show();
    EXPECT_EQ(w.sounds->onValueChanged.size(), 1u);
    EXPECT_EQ(w.vibrations->onValueChanged.size(), 1u);
    // The switch has to start off, or turning it on below would be no change to react to.
    ASSERT_FALSE(w.sounds->isOn());

    w.sounds->setIsOn(true);
    // The value is inverted on its way to the store: on writes 0 and gives volume 1, off writes 1
    // and gives volume 0.
    EXPECT_EQ(w.stored(StaticStrings::SoundsKey), 0);
    EXPECT_EQ(w.engine.audio().globalVolume(), 1.0f);

    w.sounds->setIsOn(false);
    EXPECT_EQ(w.stored(StaticStrings::SoundsKey), 1);
    EXPECT_EQ(w.engine.audio().globalVolume(), 0.0f);
    // Nothing was stored for vibrations, so that switch is on here and goes off first.
    w.vibrations->setIsOn(false);
    EXPECT_EQ(w.stored(StaticStrings::VibrationsKey), 1);
    w.vibrations->setIsOn(true);
    EXPECT_EQ(w.stored(StaticStrings::VibrationsKey), 0);
}

TEST(SettingsWindowController, LogoutFiresTheEvent) {
    SettingsWindow w;
    w.build();
    w.show();
    int fired = 0;
    auto c = MyEventManager::Instance(w.engine).Logout.AddListener(
        MyEvent<>::Listener::Keyed(&fired, [&] { ++fired; }));
    w.controller->Logout();
    EXPECT_EQ(fired, 1);
}

struct Popup {
    Engine engine;
    std::shared_ptr<RecordingWebView> web = std::make_shared<RecordingWebView>();
    APIManager* api = nullptr;
    SettingsPopup* popup = nullptr;
    Popup() {
        // The recorder is in place before the popup exists. The test keeps a shared pointer to the
        // same object, so it sees the popup's calls.
        engine.Instance<Services>().webView = web;
        ObjectRef holder = engine.CreateObject("APIManager");
        api = &holder->AddComponent<APIManager>();
        BackendSettings s = BackendSettings::at("http://127.0.0.1:9/");
        api->configure(s);
        // Assigned after configure() so that this address is the one in force. Its spaces make the
        // escaping visible: each must reach the web view as %20.
        api->privacyUrl = "http://127.0.0.1:8086/privacy policy and terms";
        popup = &engine.CreateObject("SettingsPopup")->AddComponent<SettingsPopup>();
        engine.Step();
    }
    void back() {
        // The key press takes effect in the frame that follows, so the two calls belong together.
        engine.input().key(Key::Escape);
        engine.Step();
    }
};

TEST(SettingsPopup, InformationPagesOpenThePrivacyPageFullScreenAndBackClosesIt) {
    // All four items lead to the same address. A fresh popup for each keeps one item's view from
    // being reused by the next.
    for (const char* item : {"faqs", "support", "privacy", "terms"}) {
        SCOPED_TRACE(item);
        Popup p;
        p.popup->onUIClick(item);
        ASSERT_EQ(p.web->open.size(), 1u);
        const auto& view = p.web->open.begin()->second;
        EXPECT_EQ(view.loaded, (std::vector<std::string>{"http://127.0.0.1:8086/privacy%20policy%20and%20terms"}));
        EXPECT_EQ(view.margins, (WebViewMargins{0, 0, 0, 0}));
        EXPECT_TRUE(p.engine.Find("WebViewObject"));

        p.back();
        EXPECT_TRUE(p.web->open.empty());
        EXPECT_EQ(p.web->closed.size(), 1u);
        EXPECT_FALSE(p.engine.Find("WebViewObject"));
        EXPECT_TRUE(p.popup->gameObject().activeSelf());  // the popup stays
    }
}

TEST(SettingsPopup, OtherItemsOpenNothingAndOnlyOneViewIsOpenAtATime) {
    Popup p;
    // A name that is not one of the four pages and an empty name are both ignored.
    p.popup->onUIClick("about");
    p.popup->onUIClick("");
    EXPECT_TRUE(p.web->open.empty());
    p.back();  // nothing open: nothing to close
    EXPECT_TRUE(p.web->closed.empty());

    p.popup->onUIClick("faqs");
    p.popup->onUIClick("terms");
    ASSERT_EQ(p.web->open.size(), 1u);
    EXPECT_EQ(p.web->open.begin()->second.loaded.size(), 2u);  // the same view, loaded again
}

TEST(SettingsPopup, APageClosedByThePlayerIsForgottenAndAFailedLoadStaysOpen) {
    Popup p;
    p.popup->onUIClick("faqs");
    const WebViewId first = p.web->last();
    // The test plays the web view's part by calling these itself: first a failed load, then the
    // player closing the page.
    auto& callbacks = p.web->open.at(first).callbacks;
    callbacks.onError("http://127.0.0.1:8086/privacy", "refused");  // logged only
    EXPECT_EQ(p.popup->webViewId(), first);
    callbacks.onClosed();
    p.engine.Step();
    // An id of 0 stands for "no view". The popup must drop both the id and the scene object.
    EXPECT_EQ(p.popup->webViewId(), 0u);
    EXPECT_FALSE(p.engine.Find("WebViewObject"));
    p.popup->onUIClick("support");
    // A different id shows that a new view was opened and the closed one was not used again.
    EXPECT_NE(p.web->last(), first);
}

TEST(SettingsPopup, AViewWhoseObjectWentIsClosedBeforeTheNextOpens) {
    Popup p;
    p.popup->onUIClick("faqs");
    const WebViewId first = p.web->last();
    // Removes the scene object directly, with neither the back key nor the closed callback
    // involved.
    p.engine.Destroy(p.popup->webViewObject);
    p.engine.Step();
    p.popup->onUIClick("terms");
    // The old view is closed exactly once, and the one still open belongs to the new click.
    EXPECT_EQ(p.web->closed, (std::vector<WebViewId>{first}));
    EXPECT_EQ(p.web->open.size(), 1u);
    EXPECT_TRUE(p.engine.Find("WebViewObject"));
}

TEST(SettingsPopup, DestroyingThePopupClosesItsPage) {
    Popup p;
    p.popup->onUIClick("privacy");
    p.engine.Destroy(p.popup->objectRef());
    p.engine.Step();
    EXPECT_TRUE(p.web->open.empty());
}

}  // namespace
}  // namespace ludo
