// The sign-in screens on a headless engine: what each fires on the bus, in which order its checks
// run, and which panel it shows.
#include <gtest/gtest.h>

#include "account/change_password_panel.h"
#include "account/forgot_password_panel.h"
#include "account/login_script.h"
#include "account/login_with_email.h"
#include "account/profile_popup.h"
#include "account/register_panel.h"
#include "account_fixture.h"

namespace ludo::test {
namespace {

// Drives the account screens without a display. Each test sets stored preferences, wires a
// screen's fields, then calls a screen method or dispatches a bus event, and reads the outcome
// from the fixture's lists (logins, registrations, resets, changes, messages) and from which
// objects are active. Table tests build a new AccountApp for each case, so preferences and
// recorded messages do not carry over from one row to the next. The helper below builds the login
// scene. Its order matters: preferences go in before the scene is built, the root is activated
// after its fields are wired, and a Step follows before results are read.
struct SignInScene {
    explicit SignInScene(AccountApp& a) : app(a) {
        Engine& e = app.engine;
        // Fields are set before the screen is first shown, as a scene sets them.
        ObjectRef root = e.CreateObject("LoginScript");
        // The root stays inactive while the script is attached and wired. If it were active, the
        // script could start with its canvas, dialogs and inputs still unset.
        root->SetActive(false);
        canvas = e.CreateObject("LoginCanvas");
        // Hidden at the start, so a test that later finds the canvas active knows that the script
        // showed it.
        canvas->SetActive(false);
        // This dialog is left active, unlike the referral and details dialogs, so a later check
        // that it is inactive passes only if it was hidden in the meantime.
        otp = e.CreateObject("OTPDialog");
        refer = e.CreateObject("ReferDialog");
        refer->SetActive(false);
        details = e.CreateObject("UpdateDetailsDialog");
        profile = &details->AddComponent<ProfilePopup>();
        profile->PlayerName = app.field("Name", details);
        profile->PlayerEmail = app.field("Email", details);
        profile->PlayerMobile = app.field("Mobile", details);
        profile->PlayerId = app.label("Id", details);
        // Hidden once its fields are wired. The referral test relies on this: finding the dialog
        // active afterwards shows that AddReferCode opened it.
        details->SetActive(false);
        script = &root->AddComponent<LoginScript>();
        script->LoginCanvas = canvas;
        script->OTPDialog = otp;
        script->ReferDialog = refer;
        script->UpdateDetailsDialog = details;
        script->MobileInput = app.field("Mobile", canvas);
        script->EmailInput = app.field("Email", canvas);
        script->ReferText = app.field("Refer", refer);
        root->SetActive(true);
    }
    // Held by reference, so the AccountApp must outlive the scene. The tests declare the app
    // first, which makes it the last to be destroyed.
    AccountApp& app;
    ObjectRef canvas, otp, refer, details;
    Ref<ProfilePopup> profile;
    Ref<LoginScript> script;
};

TEST(LoginScript, TheStoredFlagsChooseTheAutomaticSignIn) {
    struct Case {
        bool mobile, email;
        std::optional<LoginType> sent;  // none: the sign-in screens show instead
    };
    // The full truth table of the two flags. Mobile wins when both are set: {true, true} expects a
    // Mobile login, and Email is expected only when the mobile flag is off.
    for (const Case& c : {Case{true, true, LoginType::Mobile}, Case{true, false, LoginType::Mobile},
                          Case{false, true, LoginType::Email}, Case{false, false, std::nullopt}}) {
        SCOPED_TRACE(std::to_string(c.mobile) + std::to_string(c.email));
        AccountApp app;
        app.prefs().UpdateBoolpref(StaticStrings::MobileVerified, c.mobile);
        app.prefs().UpdateBoolpref(StaticStrings::EmailVerified, c.email);
        // Number, address and password are stored in every case, so only the flags can decide the
        // result. With both flags off, nothing may be sent although the credentials are there.
        app.prefs().UpdateStringPref(StaticStrings::Mobile, "9000000001");
        app.prefs().UpdateStringPref(StaticStrings::UserEmail, "a@example.com");
        app.prefs().UpdateStringPref(StaticStrings::Password, "secret12");
        SignInScene scene(app);
        app.engine.Step();
        // The canvas and the automatic login exclude each other: only the {false, false} case
        // expects the canvas to be active.
        EXPECT_EQ(scene.canvas->activeSelf(), !c.sent.has_value());
        EXPECT_EQ(scene.script->EmailInput->contentType, ContentType::EmailAddress);
        // With no login recorded, the checks below have no logins[0] to look at, so this case ends
        // here.
        if (!c.sent) {
            EXPECT_TRUE(app.logins.empty());
            continue;
        }
        // A fatal check, because the next line indexes the first element and must not run on an
        // empty list.
        ASSERT_EQ(app.logins.size(), 1u);
        const LoginData& d = app.logins[0];
        EXPECT_EQ(d.loginType, *c.sent);
        EXPECT_FALSE(d.verifyOtp);
        if (*c.sent == LoginType::Mobile) {
            EXPECT_EQ(d.mobile, "9000000001");
        } else {
            EXPECT_EQ(d.Email, "a@example.com");
            EXPECT_EQ(d.Password, "secret12");
        }
    }
}

TEST(LoginScript, OnlyATenCharacterNumberIsSent) {
    struct Case {
        const char* text;
        bool sent;
    };
    // Only the length counts, not the kind of character. "abc-def-gh" has 10 characters and is
    // sent, while "abc def ghi" has 11 and is refused, as are numbers of 9 and 11 digits.
    for (const Case& c : {Case{"", false}, Case{"900000000", false}, Case{"90000000011", false},
                          Case{"9000000001", true}, Case{"abc def ghi", false}, Case{"abc-def-gh", true}}) {
        SCOPED_TRACE(c.text);
        AccountApp app;
        // No verified flag is stored here, so starting the scene sends nothing, and a recorded
        // login must come from the LoginWithMobile call.
        SignInScene scene(app);
        app.engine.Step();
        scene.script->MobileInput->setText(c.text);
        scene.script->LoginWithMobile();
        if (c.sent) {
            ASSERT_EQ(app.logins.size(), 1u);
            EXPECT_EQ(app.logins[0].mobile, c.text);
            EXPECT_EQ(app.logins[0].loginType, LoginType::Mobile);
            EXPECT_TRUE(app.messages.empty());
        } else {
            // A refused number leaves no login behind and gives exactly one message, the same for
            // an empty, a short and a long text.
            EXPECT_TRUE(app.logins.empty());
            EXPECT_EQ(app.messages, std::vector<std::string>{"Please enter valid mobile number!"});
        }
    }
}

TEST(LoginScript, AMobileAnswerSetsTheFlagOrBringsTheCanvasBackAndAnEmailAnswerIsNotItsBusiness) {
    AccountApp app;
    SignInScene scene(app);
    app.engine.Step();
    // Start-up showed the canvas because no flag is stored. It is hidden by hand so that the
    // answers below can be seen to show it or leave it alone.
    scene.canvas->SetActive(false);
    LoginData email(LoginType::Email);
    // The first argument is the outcome and the second carries the login type. A failed e-mail
    // answer must leave the canvas hidden, and a successful one must not set the mobile flag.
    app.events().OnLoginResponse.Dispatch(false, email);
    EXPECT_FALSE(scene.canvas->activeSelf());
    app.events().OnLoginResponse.Dispatch(true, email);
    EXPECT_FALSE(app.prefs().GetBoolPref(StaticStrings::MobileVerified));

    LoginData mobile(LoginType::Mobile);
    // The same two outcomes for a mobile login: failure shows the canvas again so the player can
    // retry, and success stores the flag that makes the next start sign in by itself.
    app.events().OnLoginResponse.Dispatch(false, mobile);
    EXPECT_TRUE(scene.canvas->activeSelf());
    app.events().OnLoginResponse.Dispatch(true, mobile);
    EXPECT_TRUE(app.prefs().GetBoolPref(StaticStrings::MobileVerified));

    // Hidden, the screen hears nothing; shown again, it holds one subscription.
    scene.script->gameObject().SetActive(false);
    // Hide, show, hide: if showing added a listener that hiding did not remove, one would still be
    // subscribed after the last hide, and the failed mobile answer below would bring the canvas
    // back.
    scene.script->gameObject().SetActive(true);
    scene.script->gameObject().SetActive(false);
    scene.canvas->SetActive(false);
    app.events().OnLoginResponse.Dispatch(false, mobile);
    EXPECT_FALSE(scene.canvas->activeSelf());
    scene.script->gameObject().SetActive(true);
    // This is the third activation, counting the one in SignInScene. A leaked subscription would
    // raise the count above one and make the script handle an answer more than once.
    EXPECT_EQ(app.events().OnLoginResponse.onTrigger().size(), 1u);
}

TEST(LoginScript, AfterThePlayerDataLoginAnythingButNoOpensTheReferralDialog) {
    // An empty value and lower-case "yes" are treated like "YES", so a player with nothing useful
    // stored still gets the referral step.
    for (const char* firstTime : {"YES", "", "yes"}) {
        SCOPED_TRACE(firstTime);
        AccountApp app;
        app.prefs().UpdateStringPref(StaticStrings::FirstTime, firstTime);
        SignInScene scene(app);
        app.engine.Step();
        int heard = 0;
        // Counts the follow-up event: one player-data login must lead to exactly one
        // CheckForFirstTime, the event on which LoginWithEmail decides whether to hide its panel.
        app.events().CheckForFirstTime.AddListener(MyEvent<>::Listener::Keyed(&heard, [&] { ++heard; }));
        app.events().OnPlayfabLoggedIn.Dispatch();
        EXPECT_EQ(heard, 1);
        EXPECT_TRUE(scene.refer->activeSelf());
        EXPECT_FALSE(scene.otp->activeSelf());
    }

    AccountApp app;
    // The target scene has to be registered before the login event, since "NO" sends the player
    // straight to it. One object is enough to stand for the menu.
    app.engine.RegisterScene("MenuScene", [](Engine& e) { e.CreateObject("Menu"); });
    app.prefs().UpdateStringPref(StaticStrings::FirstTime, "NO");
    SignInScene scene(app);
    app.engine.Step();
    app.events().OnPlayfabLoggedIn.Dispatch();
    EXPECT_FALSE(scene.refer->activeSelf());
    // The scene change gets one frame to take effect before the active scene is read. The referral
    // dialog is checked before that frame, while the sign-in scene is still in place.
    app.engine.Step();
    EXPECT_EQ(app.engine.activeSceneName(), "MenuScene");
}

TEST(LoginScript, TheReferralDialogStoresOnlyATypedCodeAndAlwaysOpensTheProfileStep) {
    struct Case {
        bool apply;
        const char* typed;
        const char* stored;
        bool complaint;
    };
    // Applying an empty code complains and stores nothing, applying "AB12CD34" stores it, and
    // skipping with a code already typed ignores the text without a complaint.
    for (const Case& c : {Case{true, "", "", true}, Case{true, "AB12CD34", "AB12CD34", false},
                          Case{false, "AB12CD34", "", false}}) {
        SCOPED_TRACE(std::string(c.apply ? "apply " : "skip ") + c.typed);
        AccountApp app;
        // A default name rather than one the player chose: the profile step must leave its name
        // field empty instead of filling in "oruuser".
        app.prefs().UpdateStringPref(StaticStrings::Username, "oruuser");
        app.prefs().UpdateStringPref(StaticStrings::UserId, "17");
        SignInScene scene(app);
        app.engine.Step();
        scene.script->ReferText->setText(c.typed);
        scene.script->AddReferCode(c.apply);
        EXPECT_EQ(app.prefs().GetStringPref(StaticStrings::NewReferCode), c.stored);
        const std::vector<std::string> complaint{"Please enter a referal code!"};
        // The complaint has to arrive in both lists, once in each. The other two cases expect both
        // lists to be empty.
        EXPECT_EQ(app.errorMessages, c.complaint ? complaint : std::vector<std::string>{});
        EXPECT_EQ(app.messages, c.complaint ? complaint : std::vector<std::string>{});
        // The profile step: shown, the default name emptied for a new one, name editable.
        EXPECT_TRUE(scene.details->activeSelf());
        EXPECT_EQ(scene.profile->PlayerName->text(), "");
        EXPECT_FALSE(scene.profile->PlayerName->readOnly);
        EXPECT_TRUE(scene.profile->PlayerMobile->readOnly);  // never in the sign-in scene
        EXPECT_EQ(scene.profile->PlayerId->text, "17");
        // The referral step works on stored preferences alone: the code is kept for later and
        // nothing goes to the backend yet.
        EXPECT_EQ(app.requests(), 0u);
    }
}

// E-mail screens ----------------------------------------------------------------------------------

TEST(LoginWithEmail, ChecksInOrderThenSendsTheAddressAndPasswordAsTyped) {
    struct Case {
        const char* email;
        const char* password;
        const char* message;  // null: sent
    };
    // The address is checked for being empty, then for its form, and only then the password for
    // being empty: "not-an-address" with no password reports the address. The blanks in " pw "
    // must survive, since trimming would change the password.
    for (const Case& c : {Case{"", "", "Please enter an email address"}, Case{"", "pw", "Please enter an email address"},
                          Case{"not-an-address", "", "Enter a valid email address"},
                          Case{"a@example.com", "", "Please enter an password"},
                          Case{"a@example.com", " pw ", nullptr}}) {
        SCOPED_TRACE(std::string(c.email) + "/" + c.password);
        AccountApp app;
        ObjectRef object = app.engine.CreateObject("LoginWithEmail");
        object->SetActive(false);
        auto& panel = object->AddComponent<LoginWithEmail>();
        panel.Email = app.field("Email");
        panel.Password = app.field("Password");
        object->SetActive(true);
        // The test does not set this type. The panel applies it when it is activated, which is why
        // the fields are wired while the object is inactive.
        EXPECT_EQ(panel.Password->contentType, ContentType::Password);
        panel.Email->setText(c.email);
        panel.Password->setText(c.password);
        panel.Login();
        if (c.message) {
            // Comparing the whole list also proves that checking stops at the first failure,
            // because a second message would make the lists differ.
            EXPECT_EQ(app.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(app.requests(), 0u);
        } else {
            ASSERT_EQ(app.logins.size(), 1u);
            EXPECT_EQ(app.logins[0].loginType, LoginType::Email);
            EXPECT_EQ(app.logins[0].Email, c.email);
            EXPECT_EQ(app.logins[0].Password, c.password);
        }
    }
}

TEST(LoginWithEmail, PanelsReplaceOneAnotherAndAFirstRunHidesTheLoginPanel) {
    AccountApp app;
    Engine& e = app.engine;
    ObjectRef loginObject = e.CreateObject("LoginWithEmail");
    ObjectRef registerObject = e.CreateObject("RegisterPanel");
    ObjectRef forgotObject = e.CreateObject("ForgotPasswordPanel");
    auto& login = loginObject->AddComponent<LoginWithEmail>();
    auto& reg = registerObject->AddComponent<RegisterPanel>();
    // The panels refer to each other's objects, so all three objects are created before any
    // wiring. Each switch shows the target and hides the panel it was called on.
    login.RegisterPanel = registerObject;
    login.ForgotPasswordPanel = forgotObject;
    reg.LoginWithEmailPanel = loginObject;
    registerObject->SetActive(false);
    forgotObject->SetActive(false);
    e.Step();

    login.OnRegister();
    EXPECT_TRUE(registerObject->activeSelf());
    EXPECT_FALSE(loginObject->activeSelf());
    reg.BackToEmailLogin();
    EXPECT_FALSE(registerObject->activeSelf());
    EXPECT_TRUE(loginObject->activeSelf());
    login.OnForgotPassword();
    EXPECT_TRUE(forgotObject->activeSelf());
    EXPECT_FALSE(loginObject->activeSelf());
    // OnForgotPassword has just hidden the login panel. It is shown again so that the first-run
    // event below has an active panel to act on.
    loginObject->SetActive(true);

    // The panel reads the stored value when the event arrives, not once at start: the same panel
    // stays for "NO" and hides after the value changes to "YES".
    app.prefs().UpdateStringPref(StaticStrings::FirstTime, "NO");
    app.events().CheckForFirstTime.Dispatch();
    EXPECT_TRUE(loginObject->activeSelf());
    app.prefs().UpdateStringPref(StaticStrings::FirstTime, "YES");
    app.events().CheckForFirstTime.Dispatch();
    EXPECT_FALSE(loginObject->activeSelf());
}

TEST(RegisterPanel, ReportsOnlyTheFirstFailingCheck) {
    struct Case {
        const char *name, *email, *mobile, *password, *confirm, *message;
    };
    // Rows follow the order of the checks: name, address present, address form, number present,
    // number length, password, confirmation. Earlier rows leave later fields wrong too, so the
    // first row, with five bad fields, must still report only the name.
    const Case cases[] = {
        {"", "bad", "", "", "", "Please enter your name"},
        {"Ravi", "", "", "", "", "Enter an email address"},
        {"Ravi", "bad", "", "", "", "Enter a valid email address"},
        {"Ravi", "r@example.com", "", "", "", "Please enter your mobile number"},
        {"Ravi", "r@example.com", "900000000", "", "", "Please enter valid mobile number"},
        {"Ravi", "r@example.com", "90000000011", "", "", "Please enter valid mobile number"},
        {"Ravi", "r@example.com", "900000000 ", "", "", "Enter password"},  // 10 characters pass
        {"Ravi", "r@example.com", "9000000001", "secret12", "secret13", "Passwords do not match. Confirm password again"},
        {"Ravi", "r@example.com", "9000000001", "secret12", "secret12", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.email + "/" + c.mobile + "/" + c.password);
        AccountApp app;
        ObjectRef object = app.engine.CreateObject("RegisterPanel");
        object->SetActive(false);
        auto& panel = object->AddComponent<RegisterPanel>();
        panel.Name = app.field("Name");
        panel.Mobile = app.field("Mobile");
        panel.Email = app.field("Email");
        panel.Password = app.field("Password");
        panel.ConfirmPassword = app.field("Confirm");
        // Only the first pair is spelled out, which gives the list its element type; the braced
        // entries after it convert to that type.
        for (auto [f, v] : {std::pair{panel.Name, c.name}, {panel.Mobile, c.mobile}, {panel.Email, c.email},
                            {panel.Password, c.password}, {panel.ConfirmPassword, c.confirm}})
            f->setText(v);
        object->SetActive(true);  // shown: the field types are set, the texts stay
        EXPECT_EQ(panel.Mobile->contentType, ContentType::IntegerNumber);
        EXPECT_EQ(panel.Name->contentType, ContentType::Alphanumeric);
        panel.RegisterNewUser();
        if (c.message) {
            EXPECT_EQ(app.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(app.requests(), 0u);
        } else {
            ASSERT_EQ(app.registrations.size(), 1u);
            const RegisterUserData& d = app.registrations[0];
            // Joining the fields with bars checks all four at once, and two swapped fields would
            // show up in the result.
            EXPECT_EQ(d.name + "|" + d.email + "|" + d.mobile + "|" + d.password, "Ravi|r@example.com|9000000001|secret12");
        }
    }
}

TEST(ForgotPasswordPanel, ChecksTheAddressThenSendsIt) {
    struct Case {
        const char *email, *message;
    };
    // "a@b" has an at sign and text on both sides but is still refused, so the form check asks for
    // more than that.
    for (const Case& c : {Case{"", "Enter an email address"}, Case{"a@b", "Enter a valid email address"},
                          Case{"a@example.com", nullptr}}) {
        SCOPED_TRACE(c.email);
        AccountApp app;
        // Here the object is already active when the component is added. The field is wired
        // afterwards, which is enough because it is needed only once ResetPassword is called.
        auto& panel = app.engine.CreateObject("ForgotPasswordPanel")->AddComponent<ForgotPasswordPanel>();
        panel.Email = app.field("Email");
        panel.Email->setText(c.email);
        panel.ResetPassword();
        // The two lists mirror each other: a case yields either one message and no reset, or one
        // reset with the typed address and no message.
        EXPECT_EQ(app.messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(app.resets, c.message ? std::vector<std::string>{} : std::vector<std::string>{c.email});
    }
}

TEST(ChangePasswordPanel, ReportsOnlyTheFirstFailingCheck) {
    struct Case {
        const char *user, *old, *fresh, *confirm, *message;
    };
    // The empty checks come before the comparisons, so "new1" with no confirmation asks for one
    // instead of reporting a mismatch. Equality with the old password is tested last, after new
    // and confirmation are known to match.
    const Case cases[] = {
        {"", "old1", "new1", "new1", "Enter your user id"},
        {"7", "", "", "", "Enter your Old Password"},
        {"7", "old1", "", "", "Enter a new password"},
        {"7", "old1", "new1", "", "Please confirm your password"},
        {"7", "old1", "old1", "other", "Passwords do no match\nPlease check again"},  // match first
        {"7", "old1", "old1", "old1", "New password cannot be same as old password"},
        {"7", "old1", "new1", "new1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.old + "/" + c.fresh + "/" + c.confirm);
        AccountApp app;
        // The user id comes from the stored preferences and not from an input on the panel, so the
        // first row empties it here.
        app.prefs().UpdateStringPref(StaticStrings::UserId, c.user);
        auto& panel = app.engine.CreateObject("ChangePasswordPanel")->AddComponent<ChangePasswordPanel>();
        panel.OldPassword = app.field("Old");
        panel.NewPassword = app.field("New");
        panel.ConfirmPassword = app.field("Confirm");
        panel.OldPassword->setText(c.old);
        panel.NewPassword->setText(c.fresh);
        panel.ConfirmPassword->setText(c.confirm);
        panel.ChangePassword();
        if (c.message) {
            EXPECT_EQ(app.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(app.requests(), 0u);
        } else {
            // Only the id, the old and the new password are compared in the request; the
            // confirmation has done its work once the checks pass.
            ASSERT_EQ(app.changes.size(), 1u);
            EXPECT_EQ(app.changes[0].userid + "|" + app.changes[0].oldPassword + "|" + app.changes[0].newPassword,
                      "7|old1|new1");
        }
    }
}

}  // namespace
}  // namespace ludo::test
