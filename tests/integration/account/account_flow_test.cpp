// The sign-in scene and the account popups on headless client apps against the real services on
// loopback: the web backend (accounts, codes and the outbox), the player-data service and the
// realtime service that the sign-in goes through on its way to the menu.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

#include "account/change_password_panel.h"
#include "account/edit_profile_controller.h"
#include "account/forgot_password_panel.h"
#include "account/login_script.h"
#include "account/login_with_email.h"
#include "account/profile_popup.h"
#include "account/refer_panel_item.h"
#include "account/refer_popup.h"
#include "account/register_panel.h"
#include "account/verify_otp_popup.h"
#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "lobby/shell/alert_view.h"
#include "matchmaking/matchmaking_world.h"
#include "platform/render/picture_io.h"
#include "scenes/account_popups.h"
#include "scenes/login_scene.h"
#include "server/store/sql_connection.h"
#include "server/web/web_command.h"

namespace ludo::testing {
namespace {

// What one client app's scenes hold, rebuilt at each load.
struct Screens {
    LoginSplashObjects login;
    AccountPopups popups;
    int menuLoads = 0;
};

class AccountFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The referral page names pictures on this backend, so the backend starts once to learn a
        // free port and again on it with the page configured.
        startWeb(0, "[]");
        const std::uint16_t port = web_->port();
        web_->stop();
        web_.reset();
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
        startWeb(port, "[\"" + base + "profilepic.php?user=1&v=1\",\"" + base + "profilepic.php?user=999&v=1\"]");
        base_ = base;
        world_.prepareClient = [this](MatchmakingWorld::Client& c) { prepare(c); };
    }
    void TearDown() override {
        if (web_) web_->stop();
    }

    void startWeb(std::uint16_t port, const std::string& images) {
        const auto dir = world_.dir() / "web";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "web.json") << R"({"entryAmounts":[10],"signupBonus":10,"referImages":)" << images
                                        << R"(,"referDescription":"Invite your friends"})";
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = port;
        options.dataDir = dir / "data";
        server::WebOptions web;
        web.configFile = (dir / "web.json").string();
        std::string error;
        web_ = server::startWebService(options, web, error);
        ASSERT_TRUE(web_) << error;
    }

    // The real sign-in scene, a stand-in menu that carries the real account popups, the backend
    // client, and recording toasts and gallery.
    void prepare(MatchmakingWorld::Client& c) {
        Engine& e = *c.engine;
        auto screens = std::make_shared<Screens>();
        screens_[&e] = screens;
        e.RegisterScene("LoginSplash", [screens](Engine& en) { screens->login = BuildLoginSplashScene(en); });
        e.RegisterScene("MenuScene", [screens](Engine& en) {
            ++screens->menuLoads;
            en.CreateObject("Menu");
            screens->popups = BuildAccountPopups(en, {});
        });
        auto& services = e.Instance<Services>();
        services.toast = std::make_shared<RecordingToasts>();
        services.gallery = gallery_;
        services.share = std::make_shared<RecordingShare>();
        ObjectRef holder = e.CreateObject("APIManager");
        holder->DontDestroyOnLoad();
        BackendSettings settings = BackendSettings::at(base_);
        settings.deviceId = "device-" + c.dataDir.filename().string();
        holder->AddComponent<APIManager>().configure(settings);
    }

    // A client app started on the sign-in scene (the folder names the device).
    MatchmakingWorld::Client& start(const std::string& folder) {
        MatchmakingWorld::Client& c = world_.addClient(folder);
        c.engine->LoadScene("LoginSplash");
        world_.step();
        world_.step();
        return c;
    }
    Screens& screens(MatchmakingWorld::Client& c) { return *screens_.at(c.engine.get()); }
    static APIManager& api(MatchmakingWorld::Client& c) { return APIManager::Instance(*c.engine); }
    static PrefManager& prefs(MatchmakingWorld::Client& c) { return PrefManager::Instance(*c.engine); }
    static bool messageShown(MatchmakingWorld::Client& c) {
        auto& a = api(c);
        return a.MessagePanel && a.MessagePanel->activeSelf();
    }
    static std::string message(MatchmakingWorld::Client& c) { return api(c).Message ? api(c).Message->text : ""; }
    // Waits for the message panel and closes it; answers its text.
    std::string awaitMessage(MatchmakingWorld::Client& c) {
        if (!world_.runUntil([&] { return messageShown(c); })) return "<no message>";
        const std::string text = message(c);
        api(c).OnOkClicked();
        return text;
    }
    bool inMenu(MatchmakingWorld::Client& c) { return c.engine->activeSceneName() == "MenuScene"; }

    // Taps the middle of an object, as the pointer would.
    static void tap(MatchmakingWorld::Client& c, ObjectRef o) {
        c.engine->input().tap(o->toCanvas().apply({o->size().x * 0.5f, o->size().y * 0.5f}));
    }
    void typeInto(MatchmakingWorld::Client& c, Ref<InputField> field, const std::string& text) {
        tap(c, field->objectRef());
        world_.step();
        c.engine->input().text(text);
        world_.step();
    }

    // The mail the outbox holds for a recipient, newest last.
    std::vector<std::string> outbox(const std::string& recipient) {
        auto db = store::openSqlConnection((world_.dir() / "web" / "data" / "web.sqlite").string());
        std::vector<std::string> bodies;
        for (const auto& row : db->query("SELECT body FROM outbox WHERE recipient = ? ORDER BY id", {recipient}))
            bodies.push_back(row.text(0));
        return bodies;
    }
    static std::string lastMatch(const std::vector<std::string>& bodies, const std::string& pattern) {
        std::smatch m;
        if (bodies.empty() || !std::regex_search(bodies.back(), m, std::regex(pattern))) return {};
        return m[1];
    }

    // Signs a new mobile number in through the sign-in screen and the first-run step.
    void signUpByMobile(MatchmakingWorld::Client& c, const std::string& number, const std::string& name) {
        Screens& s = screens(c);
        ASSERT_TRUE(world_.runUntil([&] { return s.login.loginCanvas->activeInHierarchy(); }));
        typeInto(c, s.login.login->MobileInput, number);
        c.engine->input().key(Key::Enter);
        ASSERT_TRUE(world_.runUntil([&] { return s.login.referDialog->activeInHierarchy(); }));
        if (messageShown(c)) api(c).OnOkClicked();
        s.login.skipRefer->Click();
        ASSERT_TRUE(s.login.updateDetailsDialog->activeInHierarchy());
        s.login.profile->PlayerName->setText(name);
        s.login.updateProfile->Click();
        ASSERT_TRUE(world_.runUntil([&] { return inMenu(c); }));
    }

    MatchmakingWorld world_;
    std::unique_ptr<server::RunningService> web_;
    std::string base_;
    std::shared_ptr<RecordingGallery> gallery_ = std::make_shared<RecordingGallery>();
    std::map<Engine*, std::shared_ptr<Screens>> screens_;
};

TEST_F(AccountFlow, ANewNumberPassesTheFirstRunStepToTheMenuAndTheNextStartSignsInAlone) {
    MatchmakingWorld::Client& phone = start("phone");
    Screens& s = screens(phone);
    ASSERT_TRUE(world_.runUntil([&] { return s.login.loginCanvas->activeInHierarchy(); }));
    EXPECT_TRUE(s.login.mobileLoginDialog->activeInHierarchy());

    // Digits only reach the mobile field; Enter sends it; a second press while the request is in
    // flight is ignored (one request on the bus).
    typeInto(phone, s.login.login->MobileInput, "91a0000-0001");
    EXPECT_EQ(s.login.login->MobileInput->text(), "9100000001");
    phone.engine->input().key(Key::Enter);
    world_.step();
    ASSERT_TRUE(RequestInFlight(*phone.engine));
    tap(phone, s.login.mobileSignIn->objectRef());
    world_.step();
    ASSERT_TRUE(world_.runUntil([&] { return s.login.referDialog->activeInHierarchy(); }));
    EXPECT_EQ(MyEventManager::Instance(*phone.engine).LoginAPI.DispatchCount(), 1);
    EXPECT_TRUE(prefs(phone).GetBoolPref(StaticStrings::MobileVerified));
    EXPECT_EQ(prefs(phone).GetStringPref(StaticStrings::FirstTime), "YES");

    // Skip: the profile step opens with the default name emptied for a new one.
    s.login.skipRefer->Click();
    ASSERT_TRUE(s.login.updateDetailsDialog->activeInHierarchy());
    EXPECT_EQ(s.login.profile->PlayerName->text(), "");
    EXPECT_FALSE(s.login.profile->PlayerName->readOnly);
    EXPECT_TRUE(s.login.profile->PlayerMobile->readOnly);
    EXPECT_EQ(s.login.profile->PlayerMobile->text(), "9100000001");
    s.login.updateProfile->Click();  // no name yet: a toast and nothing sent
    auto toasts = std::static_pointer_cast<RecordingToasts>(phone.engine->Instance<Services>().toast);
    ASSERT_EQ(toasts->shown.size(), 1u);
    EXPECT_EQ(toasts->shown[0].text, "Please enter player name!");
    typeInto(phone, s.login.profile->PlayerName, "Asha");
    s.login.updateProfile->Click();
    ASSERT_TRUE(world_.runUntil([&] { return inMenu(phone); }));
    EXPECT_EQ(prefs(phone).GetStringPref(StaticStrings::Username), "Asha");
    world_.removeClient(phone);

    // The next start: the stored flag signs in without the screens; the backend now says "NO".
    MatchmakingWorld::Client& again = start("phone");
    ASSERT_TRUE(world_.runUntil([&] { return inMenu(again); }));
    EXPECT_EQ(prefs(again).GetStringPref(StaticStrings::FirstTime), "NO");
    EXPECT_EQ(prefs(again).GetStringPref(StaticStrings::Username), "Asha");
}

TEST_F(AccountFlow, ARefusedEmailLoginAfterAMobileOneLeavesNeitherFlagSet) {
    MatchmakingWorld::Client& phone = start("phone");
    Screens& s = screens(phone);
    ASSERT_TRUE(world_.runUntil([&] { return s.login.loginCanvas->activeInHierarchy(); }));
    s.login.login->MobileInput->setText("9100000002");
    s.login.mobileSignIn->Click();
    ASSERT_TRUE(world_.runUntil([&] { return prefs(phone).GetBoolPref(StaticStrings::MobileVerified); }));
    ASSERT_TRUE(world_.runUntil([&] { return !RequestInFlight(*phone.engine); }));

    s.login.emailLogin->gameObject().SetActive(true);
    s.login.emailLogin->Email->setText("nobody@example.com");
    s.login.emailLogin->Password->setText("wrong-password");
    s.login.emailSignIn->Click();
    ASSERT_TRUE(world_.runUntil([&] { return messageShown(phone) && !RequestInFlight(*phone.engine); }));
    EXPECT_FALSE(prefs(phone).GetBoolPref(StaticStrings::MobileVerified));
    EXPECT_FALSE(prefs(phone).GetBoolPref(StaticStrings::EmailVerified));
    world_.removeClient(phone);

    MatchmakingWorld::Client& again = start("phone");
    ASSERT_TRUE(world_.runUntil([&] { return screens(again).login.loginCanvas->activeInHierarchy(); }));
    EXPECT_EQ(MyEventManager::Instance(*again.engine).LoginAPI.DispatchCount(), 0);
}

TEST_F(AccountFlow, RegistrationForgottenPasswordAndAChangedPasswordThatSignsOut) {
    MatchmakingWorld::Client& laptop = start("laptop");
    Screens& s = screens(laptop);
    ASSERT_TRUE(world_.runUntil([&] { return s.login.loginCanvas->activeInHierarchy(); }));

    // Registration signs the new account in; the first-run dialog follows.
    s.login.mobileLoginDialog->SetActive(false);
    s.login.emailLogin->gameObject().SetActive(true);
    s.login.emailLogin->OnRegister();
    RegisterPanel& reg = *s.login.registerPanel;
    reg.Name->setText("Ravi");
    reg.Email->setText("ravi@example.com");
    reg.Mobile->setText("9100000003");
    reg.Password->setText("secret12");
    reg.ConfirmPassword->setText("secret12");
    tap(laptop, s.login.registerButton->objectRef());
    EXPECT_EQ(awaitMessage(laptop), "User Succesfully Registered");
    ASSERT_TRUE(world_.runUntil([&] { return s.login.referDialog->activeInHierarchy(); }));
    EXPECT_TRUE(prefs(laptop).GetBoolPref(StaticStrings::EmailVerified));
    EXPECT_FALSE(s.login.emailLogin->gameObject().activeSelf());  // the first run took over
    // Registration leaves the overlay up for the player-data login; the app's matchmaking hooks
    // take it down once the lobby is joined (this world has no hooks, so the test does).
    ASSERT_TRUE(RequestInFlight(*laptop.engine));
    ASSERT_TRUE(world_.runUntil([&] { return laptop.room().inLobby(); }));
    api(laptop).ActivateLoading(false);
    s.login.login->ReferText->setText("");
    s.login.applyRefer->Click();  // apply with no code: the complaint, and the profile all the same
    EXPECT_EQ(message(laptop), "Please enter a referal code!");
    api(laptop).OnOkClicked();
    ASSERT_TRUE(s.login.updateDetailsDialog->activeInHierarchy());
    EXPECT_EQ(s.login.profile->PlayerName->text(), "Ravi");  // not the default name: kept
    s.login.updateProfile->Click();
    ASSERT_TRUE(world_.runUntil([&] { return inMenu(laptop); }));

    // Forgotten password, from another device: the outbox holds the temporary one.
    MatchmakingWorld::Client& other = start("other");
    Screens& o = screens(other);
    ASSERT_TRUE(world_.runUntil([&] { return o.login.loginCanvas->activeInHierarchy(); }));
    o.login.forgotPassword->gameObject().SetActive(true);
    o.login.forgotPassword->Email->setText("ravi@example.com");
    o.login.sendReset->Click();
    EXPECT_EQ(awaitMessage(other), "Password has been sent to your email address");
    const std::string temporary = lastMatch(outbox("ravi@example.com"), "valid for one hour: (\\S+)");
    ASSERT_FALSE(temporary.empty());

    // Change the password with the temporary one as the current password: the error panel, and
    // its OK signs out to a new sign-in.
    Screens& ls = screens(laptop);
    ls.popups.changePasswordPanel->SetActive(true);
    ls.popups.changePassword->OldPassword->setText(temporary);
    ls.popups.changePassword->NewPassword->setText("fresh-pass");
    ls.popups.changePassword->ConfirmPassword->setText("fresh-pass");
    ls.popups.changePassword->ChangePassword();
    ASSERT_TRUE(world_.runUntil([&] { return api(laptop).ErrorMessagePanel->activeSelf(); }));
    EXPECT_EQ(api(laptop).ErrorMessage->text, "Password changed successfully\nPlease Login Again");
    api(laptop).OnErrorOkClicked();
    ASSERT_TRUE(world_.runUntil([&] { return laptop.engine->activeSceneName() == "LoginSplash"; }));
    Screens& after = screens(laptop);
    ASSERT_TRUE(world_.runUntil([&] { return after.login.loginCanvas && after.login.loginCanvas->activeInHierarchy(); }));
    EXPECT_FALSE(prefs(laptop).GetBoolPref(StaticStrings::EmailVerified));
    after.login.emailLogin->gameObject().SetActive(true);
    after.login.emailLogin->Email->setText("ravi@example.com");
    after.login.emailLogin->Password->setText("fresh-pass");
    after.login.emailSignIn->Click();
    ASSERT_TRUE(world_.runUntil([&] { return inMenu(laptop) && screens(laptop).menuLoads == 2; }));
    EXPECT_TRUE(prefs(laptop).GetBoolPref(StaticStrings::EmailVerified));
}

TEST_F(AccountFlow, MenuPopupsConfirmANewNumberUploadAPictureAndListTheReferralPictures) {
    MatchmakingWorld::Client& phone = start("phone");
    signUpByMobile(phone, "9100000004", "Meera");
    if (HasFatalFailure()) return;
    AccountPopups& p = screens(phone).popups;

    // A changed number: the backend sends the code through its outbox, the code popup opens.
    p.profile->ShowProfile();
    p.profile->TurnOnEditing();
    EXPECT_FALSE(p.profile->PlayerMobile->readOnly);
    p.profile->PlayerMobile->setText("9100000005");
    p.profile->UpdateProfileDetails();
    EXPECT_EQ(awaitMessage(phone), "A one-time code has been sent to 9100000005");
    ASSERT_TRUE(p.verifyOTPPopup->activeSelf());
    EXPECT_FALSE(p.profilePopup->activeSelf());
    const std::string code = lastMatch(outbox("9100000005"), "this number: (\\d+)");
    ASSERT_EQ(code.size(), 6u);
    std::string wrong = code;
    wrong[0] = code[0] == '1' ? '2' : '1';
    struct Try {
        std::string typed, message, stored;
    };
    for (const Try& t : {Try{"", "Incorrent OTP\nPlease check your code", "9100000004"},
                         Try{wrong, "Incorrect code", "9100000004"},
                         Try{code, "Mobile number updated", "9100000005"}}) {
        SCOPED_TRACE(t.typed);
        p.verifyOTP->OTPInput->setText(t.typed);
        p.verifyOTP->OnVerifyClicked();
        EXPECT_EQ(awaitMessage(phone), t.message);
        EXPECT_EQ(prefs(phone).GetStringPref(StaticStrings::Mobile), t.stored);
        EXPECT_TRUE(p.verifyOTPPopup->activeSelf());
    }
    p.verifyOTP->DeactivateOTPPopup();

    // A picture from the gallery is uploaded and shown on the profile.
    const auto file = world_.dir() / "me.png";
    ASSERT_TRUE(savePicturePng(*Picture::make(6, 4, Color{10, 120, 200, 255}), file, phone.engine->log()));
    p.profile->ShowProfile();
    p.editProfile->LoadFromGallery();
    gallery_->answer(file.string());
    EXPECT_EQ(awaitMessage(phone), "Succesfully Updated Profile Image");
    GameManager& gm = GameManager::Instance(*phone.engine);
    ASSERT_TRUE(gm.avatarMy);
    EXPECT_EQ(gm.avatarMy->width, 6);
    auto* shown = p.editProfile->PlayerAvatarMain->GetComponent<Image>();
    EXPECT_EQ(shown->picture, gm.avatarMy);
    EXPECT_EQ(gm.avatarMyurl, base_ + "profilepic.php?user=1&v=1");

    // The referral page opened twice lists each picture once; the missing one keeps its
    // placeholder.
    for (int opening = 0; opening < 2; ++opening) {
        p.refer->ShowReferPopup();
        ASSERT_TRUE(world_.runUntil([&] { return p.refer->items().size() == 2; }));
        world_.runUntil([&] {
            auto* first = p.refer->items()[0]->GetComponent<ReferPanelItem>();
            return first && first->DisplayImage->picture != nullptr;
        });
        world_.runFor(0.5);
    }
    EXPECT_EQ(p.refer->ContentHolder->childCount(), 2);
    EXPECT_EQ(p.refer->referText->text, prefs(phone).GetStringPref(StaticStrings::MyReferCode));
    EXPECT_EQ(p.refer->ReferResponseText->text, "Invite your friends");
    auto picture = [&](int i) { return p.refer->items()[i]->GetComponent<ReferPanelItem>()->DisplayImage->picture; };
    ASSERT_TRUE(picture(0));
    EXPECT_EQ(picture(0)->width, 6);
    EXPECT_FALSE(picture(1));
}

}  // namespace
}  // namespace ludo::testing
