// The sign-in scene and the account popups as built for the window: the keyboard (Tab, Enter,
// digits only, hidden passwords), the in-flight guard, and the look at a few pixels. With
// LUDO_TEST_SHOTS set, the screens are saved there as PNG files to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "account/login_script.h"
#include "account/login_with_email.h"
#include "account/profile_popup.h"
#include "account/refer_popup.h"
#include "account/register_panel.h"
#include "account/verify_otp_popup.h"
#include "account_fixture.h"
#include "backend/api_manager.h"
#include "platform/render/render_target.h"
#include "platform/render/scene_renderer.h"
#include "scenes/account_popups.h"
#include "scenes/login_scene.h"
#include "scenes/ui_kit.h"

namespace ludo::test {
namespace {

void tap(Engine& e, ObjectRef o) { e.input().tap(o->toCanvas().apply({o->size().x * 0.5f, o->size().y * 0.5f})); }

void shot(OffscreenTarget& target, const std::string& name) {
    if (const char* dir = std::getenv("LUDO_TEST_SHOTS")) target.savePng(std::filesystem::path(dir) / name);
}

bool near(Color a, Color b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

struct LoginApp {
    LoginApp() {
        app.engine.RegisterScene("LoginSplash", [this](Engine& e) { scene = BuildLoginSplashScene(e); });
        app.engine.LoadScene("LoginSplash");
        app.engine.Step();
        app.engine.Step();
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) app.engine.Step();
    }
    AccountApp app;
    LoginSplashObjects scene;
};

TEST(LoginSplashScene, TabMovesThroughAFormAndEnterSubmitsIt) {
    LoginApp a;
    Engine& e = a.app.engine;
    ASSERT_TRUE(a.scene.loginCanvas->activeInHierarchy());  // nothing stored: the screens show

    // Mobile: letters never reach the field; Enter sends the number.
    tap(e, a.scene.login->MobileInput->objectRef());
    a.step();
    e.input().text("-98x76-54321 0");
    e.input().key(Key::Enter);
    a.step(2);
    EXPECT_EQ(a.scene.login->MobileInput->text(), "9876543210");
    ASSERT_EQ(a.app.logins.size(), 1u);
    EXPECT_EQ(a.app.logins[0].mobile, "9876543210");

    // Registration: Tab walks the five fields in order and wraps; the passwords show bullets.
    a.scene.mobileLoginDialog->SetActive(false);
    a.scene.registerPanel->gameObject().SetActive(true);
    RegisterPanel& reg = *a.scene.registerPanel;
    std::vector<Ref<InputField>> order{reg.Name, reg.Email, reg.Mobile, reg.Password, reg.ConfirmPassword, reg.Name};
    tap(e, reg.Name->objectRef());
    a.step();
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(order[i]->focused());
        e.input().text(i == 0 ? "Ravi" : i == 1 ? "r@example.com" : i == 2 ? "9876543210" : "secret12");
        e.input().key(Key::Tab);
        a.step(2);
        EXPECT_FALSE(order[i]->focused());
    }
    EXPECT_TRUE(reg.Name->focused());
    EXPECT_EQ(reg.Password->displayText(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(reg.Password->text(), "secret12");
    e.input().key(Key::Enter);
    a.step(2);
    ASSERT_EQ(a.app.registrations.size(), 1u);
    EXPECT_EQ(a.app.registrations[0].name + "|" + a.app.registrations[0].email + "|" + a.app.registrations[0].mobile,
              "Ravi|r@example.com|9876543210");

    // Enter with no field of the form focused submits nothing.
    e.input().key(Key::Enter);
    a.step(2);
    EXPECT_EQ(a.app.requests(), 2u);
}

TEST(LoginSplashScene, ARequestInFlightIgnoresTheButtons) {
    LoginApp a;
    Engine& e = a.app.engine;
    ObjectRef holder = e.CreateObject("APIManager");
    auto& api = holder->AddComponent<APIManager>();
    a.step();
    a.scene.login->MobileInput->setText("9876543210");
    api.ActivateLoading(true);
    a.scene.mobileSignIn->Click();
    EXPECT_TRUE(a.app.logins.empty());
    api.ActivateLoading(false);
    a.scene.mobileSignIn->Click();
    EXPECT_EQ(a.app.logins.size(), 1u);
}

TEST(LoginSplashScene, DrawsTheSignInScreenAndTheFirstRunStepInTheHouseLook) {
    LoginApp a;
    Engine& e = a.app.engine;
    OffscreenTarget target(540, 960, e.log());
    SceneRenderer renderer(e, target);
    renderer.attachToEngine();
    a.step();
    EXPECT_TRUE(near(target.pixel(5, 5), ui::kHeader));
    EXPECT_TRUE(near(target.pixel(5, 900), ui::kPage));
    EXPECT_TRUE(near(target.pixel(36, 600), ui::kCream));
    // The card is as tall as its one input and two buttons, centred: page above it and below,
    // the Sign in button right under the input.
    EXPECT_TRUE(near(target.pixel(270, 250), ui::kPage));
    EXPECT_TRUE(near(target.pixel(270, 760), ui::kPage));
    EXPECT_TRUE(near(target.pixel(100, 570), ui::kGreen));
    shot(target, "login_mobile.png");
    a.scene.mobileLoginDialog->SetActive(false);
    a.scene.emailLogin->gameObject().SetActive(true);
    a.step();
    shot(target, "login_email.png");
    a.scene.emailLogin->OnRegister();
    a.step();
    shot(target, "login_register.png");

    a.app.prefs().UpdateStringPref(StaticStrings::Username, "oruuser");
    a.app.prefs().UpdateStringPref(StaticStrings::Mobile, "9876543210");
    a.app.prefs().UpdateStringPref(StaticStrings::UserId, "12");
    a.app.events().OnPlayfabLoggedIn.Dispatch();
    e.RunFor(0.3);
    shot(target, "login_refer.png");
    a.scene.skipRefer->Click();
    e.RunFor(0.3);
    shot(target, "login_profile.png");
    EXPECT_TRUE(a.scene.updateDetailsDialog->activeInHierarchy());
}

TEST(AccountPopupsScene, DrawsTheProfileAndReferralPopups) {
    AccountApp app;
    Engine& e = app.engine;
    AccountPopups popups;
    app.engine.RegisterScene("MenuScene", [&](Engine& en) {
        ui::addPageBackground(en);
        popups = BuildAccountPopups(en, {});
    });
    e.LoadScene("MenuScene");
    e.Step();
    for (ObjectRef o : {popups.profilePopup, popups.referPopup, popups.verifyOTPPopup, popups.changePasswordPanel, popups.alert})
        EXPECT_FALSE(o->activeSelf());
    OffscreenTarget target(540, 960, e.log());
    SceneRenderer renderer(e, target);
    renderer.attachToEngine();
    app.prefs().UpdateStringPref(StaticStrings::Username, "Asha");
    app.prefs().UpdateStringPref(StaticStrings::UserEmail, "asha@example.com");
    app.prefs().UpdateStringPref(StaticStrings::Mobile, "9876543210");
    app.prefs().UpdateStringPref(StaticStrings::UserId, "12");
    app.prefs().UpdateStringPref(StaticStrings::MyReferCode, "AB12CD34");
    popups.profile->ShowProfile();
    e.RunFor(0.3);
    EXPECT_TRUE(near(target.pixel(270, 480), ui::kCream));
    shot(target, "popup_profile.png");
    popups.profile->TurnOnEditing();
    e.Step();
    shot(target, "popup_profile_editing.png");
    popups.profilePopup->SetActive(false);

    DisplayDataResponse page;
    page.description = "Invite your friends and earn coins.";
    popups.referPopup->SetActive(true);
    app.events().OnDisplayDataFetched.Dispatch(page);
    e.RunFor(0.3);
    shot(target, "popup_refer_empty.png");
    page.data = {{"http://127.0.0.1:9/a.png"}, {"http://127.0.0.1:9/b.png"}};
    app.events().OnDisplayDataFetched.Dispatch(page);
    e.RunFor(0.3);
    EXPECT_EQ(popups.refer->items().size(), 2u);
    shot(target, "popup_refer.png");
    // More pictures than the card holds scroll inside it: the share button and the card's edge
    // stay clear of them.
    for (char c = 'c'; c <= 'h'; ++c) page.data.push_back({std::string("http://127.0.0.1:9/") + c + ".png"});
    app.events().OnDisplayDataFetched.Dispatch(page);
    e.RunFor(0.3);
    EXPECT_EQ(popups.refer->items().size(), 8u);
    EXPECT_TRUE(near(target.pixel(58, 450), ui::kBand));  // the first new picture at the list's top
    shot(target, "popup_refer_many.png");
    popups.referPopup->SetActive(false);

    popups.verifyOTP->ShowOtpDialog("9876543211", "");
    e.RunFor(0.3);
    shot(target, "popup_otp.png");
    popups.verifyOTPPopup->SetActive(false);
    popups.changePasswordPanel->SetActive(true);
    e.RunFor(0.3);
    shot(target, "popup_change_password.png");
    // Its title is one line in the middle of the title strip (the card's top is at 230), not two
    // cut off by the strip: dark text across its middle row, none along its top row.
    const auto darkInRow = [&](int y) {
        int dark = 0;
        for (int x = 130; x < 410; ++x) {
            const Color c = target.pixel(x, y);
            if (c.r + c.g + c.b < 250) ++dark;
        }
        return dark;
    };
    EXPECT_GT(darkInRow(282), 0);
    EXPECT_EQ(darkInRow(256), 0);
}

}  // namespace
}  // namespace ludo::test
