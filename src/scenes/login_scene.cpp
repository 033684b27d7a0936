/*
 * Builds the sign-in scene as one tree of objects and wires its controls to the account
 * controllers. A backend client is put in place first, then the LoginScript object is created
 * inactive, the card with its four panels and the dialogs are laid out, the controllers receive
 * their fields, and only then is the LoginScript object switched on. Showing a panel resizes the
 * shared card through FitCardToPanel. Request buttons and the Enter key run the same guarded
 * actions, which do nothing while the client's loading overlay is up. The field helpers at the top
 * are also open to other scenes.
 */
#include "scenes/login_scene.h"

#include <optional>

#include "account/forgot_password_panel.h"
#include "account/login_script.h"
#include "account/login_with_email.h"
#include "account/profile_popup.h"
#include "account/register_panel.h"
#include "account/update_input_detail.h"
#include "ads/ad_templates.h"
#include "backend/api_manager.h"
#include "scenes/backend_panels.h"
#include "scenes/ui_kit.h"

namespace ludo {

// --- keyboard and in-flight guard ---------------------------------------------------------------

void SubmitOnEnter(const std::vector<Ref<InputField>>& fields, std::function<void()> submit) {
    // The action is moved once into shared storage and every listener holds a pointer to it, so a
    // form of five fields runs one callable with one set of captured state instead of five copies.
    auto shared = std::make_shared<std::function<void()>>(std::move(submit));
    for (const Ref<InputField>& field : fields)
        if (InputField* f = field.get()) f->onSubmit.add([shared](const std::string&) { (*shared)(); });
}

// Rebuilds the text from its digits on each change and writes it back if something was dropped.
// With maxDigits 10, "-98765 432101" has eleven digits, so the minus, the space and the last digit
// go and "9876543210" stays.
void KeepDigitsOnly(InputField& field, std::size_t maxDigits) {
    // The listener keeps a handle and asks it for the field on each call, instead of holding on to
    // the reference passed in.
    Ref<InputField> self = &field;
    field.onValueChanged.add([self, maxDigits](const std::string& text) {
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9' && (maxDigits == 0 || digits.size() < maxDigits)) digits += c;
        // Writing back only on a difference also ends any repeat: if setText raises the change
        // event again, the second pass finds the text already equal to its digits and stops.
        if (digits != text)
            if (auto* f = self.get()) f->setText(digits);
    });
}

// Without a client, or with a client that has no loading overlay, the answer is false, so the
// guarded buttons stay usable.
bool RequestInFlight(Engine& engine) {
    auto* api = engine.FindObjectOfType<APIManager>(true);
    return api && api->loading && api->loading->activeInHierarchy();
}

// The test is made when the returned function is called, not when it is built. A press during a
// request is dropped, not queued. The function keeps a plain pointer to the engine, so the engine
// must outlive it.
std::function<void()> UnlessInFlight(Engine& engine, std::function<void()> action) {
    Engine* e = &engine;
    return [e, action = std::move(action)] {
        if (!RequestInFlight(*e)) action();
    };
}

namespace {

using namespace ui;

// The backend client's settings, kept per app: logging out destroys the client, and the sign-in
// scene brings a configured one in its place.
struct SignInBackend {
    std::optional<BackendSettings> settings;
};

// A live client has its settings remembered and nothing is created. Without one, a new client is
// made from the remembered settings; if there are none either, the scene is built with no client,
// and RequestInFlight then reports false.
void ensureBackendClient(Engine& e) {
    auto& remembered = e.Instance<SignInBackend>();
    if (auto* live = e.FindObjectOfType<APIManager>(true)) {
        // Refreshed each time the scene is built with a client alive, so a later rebuild uses the
        // settings that client last had.
        remembered.settings = live->settings();
        return;
    }
    if (!remembered.settings) return;
    ObjectRef holder = e.CreateObject("APIManager");
    auto& api = holder->AddComponent<APIManager>();
    // The client gets its settings before the panels and the house ads are attached to it.
    api.configure(*remembered.settings);
    BuildBackendPanels(e, api);
    InstallHouseAds(api);
}

struct BottomButton {
    std::string name, text;
    ButtonStyle style;
};

// Buttons stacked in the given order at the bottom of the parent, where the thumb is.
std::vector<KitButton> bottomButtons(Engine& e, ObjectRef parent, float inset, const std::vector<BottomButton>& buttons) {
    std::vector<KitButton> out;
    // Distance from the parent's bottom edge up to the top edge of the first button. Two buttons
    // give inset + 2 * kButtonHeight + kGap; after one step it is inset + kButtonHeight, so the
    // last button ends exactly at the inset.
    float bottom = inset + static_cast<float>(buttons.size()) * (kButtonHeight + kGap) - kGap;
    for (const BottomButton& b : buttons) {
        RectTransform r;
        // Vertical coordinates grow downwards here: anchor 1 is the parent's bottom edge, pivot 0
        // is the button's top edge, and the negative offset lifts the button into the parent.
        r.anchorMin = {0, 1};
        r.anchorMax = {1, 1};
        r.pivot = {0.5f, 0};
        r.anchoredPosition = {0, -bottom};
        r.sizeDelta = {-2 * inset, kButtonHeight};
        out.push_back(addButton(e, parent, b.name, r, b.text, b.style));
        bottom -= kButtonHeight + kGap;
    }
    return out;
}

// The sign-in card takes the height of the panel it shows (they differ from one input to five),
// centred in the page under the header, so no panel leaves an empty middle.
class FitCardToPanel : public Component {
public:
    // The card is shared by all the sign-in panels, while each panel has its own component with
    // its own height.
    ObjectRef card;
    float height = 0;

protected:
    // Runs each time the panel is shown, which is how switching panels resizes the card without
    // the buttons knowing any heights. The whole rect is replaced, so nothing set on the card
    // earlier survives.
    void OnEnable() override {
        if (!card) return;
        RectTransform r;
        r.anchorMin = {0, 0.5f};
        r.anchorMax = {1, 0.5f};
        // Half the header's height moves the centre to the middle of the space under the header.
        // On a page 1920 high with a header of 200, 960 + 100 = 1060, which is midway between 200
        // and 1920.
        r.anchoredPosition = {0, kHeaderHeight * 0.5f};
        r.sizeDelta = {-2 * kMargin, height};
        card->rect() = r;
    }
};

// A panel's card: its column down to `columnTop` (which ends in a gap), a wider gap, `buttons`
// stacked buttons and the inset under them.
void fitCard(ObjectRef panel, ObjectRef card, float columnTop, std::size_t buttons, float inset) {
    auto& fit = panel->AddComponent<FitCardToPanel>();
    fit.card = card;
    // Has to agree with the stacking in bottomButtons: the first button's top edge then lies kGap
    // below columnTop. For two buttons the sum is columnTop + 2 * kGap + 2 * kButtonHeight +
    // inset.
    fit.height = columnTop + kGap + static_cast<float>(buttons) * (kButtonHeight + kGap) - kGap + inset;
}

void onClick(const KitButton& b, std::function<void()> action) { b.button->onClick.add(std::move(action)); }


}  // namespace

// Leaves PlayerId unset, because only the caller knows where that label goes; the first-run step
// below fills it in afterwards. The returned reference is to the component on popupRoot.
ProfilePopup& AddProfileFields(ui::Column& column, ObjectRef popupRoot) {
    InputRow name = column.input("PlayerName", "Name", "Your name");
    InputRow email = column.input("PlayerEmail", "E-mail address", "you@example.com", ContentType::EmailAddress);
    InputRow mobile = column.input("PlayerMobile", "Mobile number", "10-digit mobile number", ContentType::IntegerNumber);
    KeepDigitsOnly(*mobile.field, 10);
    auto& profile = popupRoot->AddComponent<ProfilePopup>();
    profile.PlayerName = name.field;
    profile.PlayerEmail = email.field;
    profile.PlayerMobile = mobile.field;
    // An editable input is marked by a gold line under its label.
    auto mark = [&](const InputRow& row) {
        // The line is a child of the input's row, placed right under the label's height, so it
        // moves with the row wherever the column puts it.
        return addShape(column.e, row.root, "Editable", rowAt(kInputLabelHeight, 2 * kPx, 0), kGold).objectRef();
    };
    profile.UnderlineName = mark(name);
    profile.UnderlineEmail = mark(email);
    profile.UnderlineMobile = mark(mobile);
    return profile;
}

LoginSplashObjects BuildLoginSplashScene(Engine& e) {
    LoginSplashObjects out;
    // Done before anything else, so a client is in place by the time the login controller is
    // switched on at the end and starts its automatic sign-in.
    ensureBackendClient(e);
    addPageBackground(e);
    addHeaderBar(e, {}, "ORU Ludo");

    // The controller is configured before it first runs (its Start signs in automatically).
    ObjectRef controller = e.CreateObject("LoginScript");
    controller->SetActive(false);
    auto& login = controller->AddComponent<LoginScript>();
    out.login = &login;

    // The sign-in screens: one card holding the mobile login and the three e-mail panels; each
    // panel sizes the card to itself when it shows.
    RectTransform cardRect = RectTransform::stretch();
    // A starting size only; FitCardToPanel replaces this rect as soon as a panel shows.
    cardRect.anchoredPosition = {0, kHeaderHeight * 0.5f + kMargin};
    cardRect.sizeDelta = {-2 * kMargin, -(kHeaderHeight + 4 * kMargin)};
    ObjectRef canvas = e.CreateObject("LoginCanvas");
    canvas->rect() = RectTransform::stretch();
    ObjectRef card = addCard(e, canvas, "Card", cardRect);
    // Hidden before any panel is put inside. The mobile panel is never switched off itself, so
    // without this its components could run before their fields are set.
    canvas->SetActive(false);
    out.loginCanvas = canvas;
    const float inset = kMargin;

    // Each panel is stretched over the card, so its title keeps to the card's top and its buttons
    // to the card's bottom whatever height the card takes.
    auto panel = [&](const std::string& name, const std::string& title) {
        ObjectRef p = e.CreateObject(name, card);
        p->rect() = RectTransform::stretch();
        addLabel(e, p, "Title", rowAt(kMargin, 56 * kPx, inset), title, kTitleFont, kHeader, true);
        return p;
    };
    const float firstRow = kMargin + 56 * kPx + 2 * kGap;

    // Mobile number.
    ObjectRef mobilePanel = panel("MobileLoginDialog", "Sign in");
    // The column's top moves down with every row added. It is read by fitCard below, so rows must
    // be added before that call or the card comes out too short.
    Column mobile{e, mobilePanel, firstRow, inset};
    InputRow mobileRow = mobile.input("Mobile", "Mobile number", "10-digit mobile number", ContentType::IntegerNumber);
    KeepDigitsOnly(*mobileRow.field, 10);
    auto mobileButtons = bottomButtons(e, mobilePanel, inset,
                                       {{"SignIn", "Sign in", ButtonStyle::Primary},
                                        {"UseEmail", "Use e-mail instead", ButtonStyle::Secondary}});
    // The indexes follow the order of the list above; reordering the list means changing these as
    // well.
    KitButton mobileSignIn = mobileButtons[0], toEmail = mobileButtons[1];
    fitCard(mobilePanel, card, mobile.top, mobileButtons.size(), inset);
    out.mobileLoginDialog = mobilePanel;
    out.mobileSignIn = mobileSignIn.button;

    // E-mail login.
    ObjectRef emailPanel = panel("LoginWithEmail", "Sign in with e-mail");
    // The three e-mail panels start switched off, which leaves the mobile panel as the one seen
    // when the canvas shows.
    emailPanel->SetActive(false);
    Column email{e, emailPanel, firstRow, inset};
    InputRow emailRow = email.input("Email", "E-mail address", "you@example.com", ContentType::EmailAddress);
    InputRow passwordRow = email.input("Password", "Password", "Your password", ContentType::Password);
    auto emailButtons = bottomButtons(e, emailPanel, inset,
                                      {{"SignIn", "Sign in", ButtonStyle::Primary},
                                       {"Register", "Create an account", ButtonStyle::Secondary},
                                       {"Forgot", "Forgot password?", ButtonStyle::Secondary},
                                       {"UseMobile", "Use mobile number", ButtonStyle::Gold}});
    KitButton emailSignIn = emailButtons[0], toRegister = emailButtons[1], toForgot = emailButtons[2],
              toMobile = emailButtons[3];
    fitCard(emailPanel, card, email.top, emailButtons.size(), inset);
    out.emailSignIn = emailSignIn.button;

    // Registration.
    ObjectRef registerObject = panel("RegisterPanel", "Create an account");
    registerObject->SetActive(false);
    Column reg{e, registerObject, firstRow, inset};
    InputRow nameRow = reg.input("Name", "Name", "Letters and digits", ContentType::Alphanumeric);
    InputRow regEmailRow = reg.input("Email", "E-mail address", "you@example.com", ContentType::EmailAddress);
    InputRow regMobileRow = reg.input("Mobile", "Mobile number", "10-digit mobile number", ContentType::IntegerNumber);
    KeepDigitsOnly(*regMobileRow.field, 10);
    InputRow regPasswordRow = reg.input("Password", "Password", "At least 6 characters", ContentType::Password);
    InputRow confirmRow = reg.input("ConfirmPassword", "Confirm password", "The same password again", ContentType::Password);
    auto regButtons = bottomButtons(e, registerObject, inset,
                                    {{"Register", "Register", ButtonStyle::Primary}, {"Back", "Back", ButtonStyle::Secondary}});
    KitButton registerButton = regButtons[0], regBack = regButtons[1];
    fitCard(registerObject, card, reg.top, regButtons.size(), inset);
    out.registerButton = registerButton.button;

    // Forgotten password.
    ObjectRef forgotObject = panel("ForgotPasswordPanel", "Forgot password");
    forgotObject->SetActive(false);
    Column forgot{e, forgotObject, firstRow, inset};
    forgot.text("Hint", "We send a temporary password to your e-mail address.", 64 * kPx);
    InputRow forgotRow = forgot.input("Email", "E-mail address", "you@example.com", ContentType::EmailAddress);
    auto forgotButtons = bottomButtons(e, forgotObject, inset,
                                       {{"Send", "Send", ButtonStyle::Primary}, {"Back", "Back", ButtonStyle::Secondary}});
    KitButton sendReset = forgotButtons[0], forgotBack = forgotButtons[1];
    fitCard(forgotObject, card, forgot.top, forgotButtons.size(), inset);
    out.sendReset = sendReset.button;

    // The code dialog of a code-confirmed login: this client never sends one, so it stays hidden.
    Popup otp = addPopup(e, {}, "OTPDialog", "Enter the code", {900, 700});
    Column otpColumn{e, otp.body, kGap, 0};
    InputRow otpRow = otpColumn.input("OTP", "One-time code", "6 digits", ContentType::IntegerNumber);

    // The first-run referral dialog: apply or skip, no way round it.
    Popup refer = addPopup(e, {}, "ReferDialog", "Referral code", {900, 760});
    refer.closeButton->gameObject().SetActive(false);
    Column referColumn{e, refer.body, kGap, 0};
    referColumn.text("Hint", "Got a friend's referral code? Enter it here.", 64 * kPx);
    InputRow referRow = referColumn.input("ReferText", "Referral code", "8 characters");
    referRow.fieldObject->AddComponent<updateInputDetail>();
    KitButton skip = addPopupAction(e, refer, "Skip", "Skip", ButtonStyle::Secondary);
    KitButton apply = addPopupAction(e, refer, "Apply", "Apply", ButtonStyle::Primary);
    out.referDialog = refer.root;
    out.applyRefer = apply.button;
    out.skipRefer = skip.button;

    // The first-run profile step.
    Popup details = addPopup(e, {}, "UpdateDetailsDialog", "Your profile", {960, 1200});
    // With the close control hidden, Save is the only button this dialog offers.
    details.closeButton->gameObject().SetActive(false);
    Column detailsColumn{e, details.body, kGap, 0};
    // The caption is placed at the column's current top without moving it, so the ID text added
    // next lands in the same row: caption on the left, value on the right. Adding the text first
    // would push the caption one row down.
    addLabel(e, details.body, "PlayerIdCaption", rowAt(detailsColumn.top, 40 * kPx, 0), "Player ID", kLabelFont,
             kMutedText, false, TextAlign::Left);
    Label& idLabel = detailsColumn.text("PlayerId", "", 40 * kPx, kHeader);
    idLabel.align = TextAlign::Right;
    ProfilePopup& profile = AddProfileFields(detailsColumn, details.root);
    KitButton update = addPopupAction(e, details, "Update", "Save", ButtonStyle::Primary);
    profile.PlayerId = &idLabel;
    out.profile = &profile;
    out.updateDetailsDialog = details.root;
    out.updateProfile = update.button;

    // Components, configured while their objects are hidden (they first run when shown).
    auto& emailLogin = emailPanel->AddComponent<LoginWithEmail>();
    emailLogin.RegisterPanel = registerObject;
    emailLogin.ForgotPasswordPanel = forgotObject;
    emailLogin.Email = emailRow.field;
    emailLogin.Password = passwordRow.field;
    out.emailLogin = &emailLogin;
    auto& registerPanel = registerObject->AddComponent<RegisterPanel>();
    registerPanel.Name = nameRow.field;
    registerPanel.Mobile = regMobileRow.field;
    registerPanel.Email = regEmailRow.field;
    registerPanel.Password = regPasswordRow.field;
    registerPanel.ConfirmPassword = confirmRow.field;
    registerPanel.LoginWithEmailPanel = emailPanel;
    out.registerPanel = &registerPanel;
    auto& forgotPanel = forgotObject->AddComponent<ForgotPasswordPanel>();
    forgotPanel.Email = forgotRow.field;
    out.forgotPassword = &forgotPanel;

    login.LoginCanvas = canvas;
    login.MobileLoginDialog = mobilePanel;
    login.OTPDialog = otp.root;
    login.UpdateDetailsDialog = details.root;
    login.ReferDialog = refer.root;
    login.MobileInput = mobileRow.field;
    login.OTPInput = otpRow.field;
    login.EmailInput = emailRow.field;
    // The same input the profile popup reads as PlayerName, so both controllers see one name.
    login.NameInput = profile.PlayerName;
    login.ReferText = referRow.field;

    // Wiring: every request button is ignored while a request is in flight.
    Ref<LoginScript> script = &login;
    Ref<LoginWithEmail> el = &emailLogin;
    Ref<RegisterPanel> rp = &registerPanel;
    Ref<ForgotPasswordPanel> fp = &forgotPanel;
    Ref<ProfilePopup> pp = &profile;
    // The guarded actions get names because each goes to a button and, apart from the skip action,
    // to the Enter key as well; both routes then obey the same in-flight check.
    auto loginMobile = UnlessInFlight(e, [script] { if (auto* s = script.get()) s->LoginWithMobile(); });
    auto loginEmail = UnlessInFlight(e, [el] { if (auto* p = el.get()) p->Login(); });
    auto registerUser = UnlessInFlight(e, [rp] { if (auto* p = rp.get()) p->RegisterNewUser(); });
    auto resetPassword = UnlessInFlight(e, [fp] { if (auto* p = fp.get()) p->ResetPassword(); });
    auto updateDetails = UnlessInFlight(e, [pp] { if (auto* p = pp.get()) p->UpdateProfileDetails(); });
    // True applies the typed code and false skips it; both go through the same controller method.
    auto applyCode = UnlessInFlight(e, [script] { if (auto* s = script.get()) s->AddReferCode(true); });
    auto skipCode = UnlessInFlight(e, [script] { if (auto* s = script.get()) s->AddReferCode(false); });
    onClick(mobileSignIn, loginMobile);
    onClick(emailSignIn, loginEmail);
    onClick(registerButton, registerUser);
    onClick(sendReset, resetPassword);
    onClick(update, updateDetails);
    onClick(apply, applyCode);
    onClick(skip, skipCode);
    // Changing between these two panels sends no request, so it is left unguarded. The old panel
    // goes before the new one shows, because both cover the same card.
    onClick(toEmail, [mobilePanel, emailPanel] {
        mobilePanel->SetActive(false);
        emailPanel->SetActive(true);
    });
    onClick(toMobile, [mobilePanel, emailPanel] {
        emailPanel->SetActive(false);
        mobilePanel->SetActive(true);
    });
    // Registration and the forgotten password open through LoginWithEmail, which was given both
    // panels above.
    onClick(toRegister, [el] { if (auto* p = el.get()) p->OnRegister(); });
    onClick(toForgot, [el] { if (auto* p = el.get()) p->OnForgotPassword(); });
    onClick(regBack, [rp] { if (auto* p = rp.get()) p->BackToEmailLogin(); });
    // ForgotPasswordPanel was given no e-mail panel to return to, unlike RegisterPanel, so the way
    // back is wired here directly.
    onClick(forgotBack, [forgotObject, emailPanel] {
        forgotObject->SetActive(false);
        emailPanel->SetActive(true);
    });
    SubmitOnEnter({mobileRow.field}, loginMobile);
    SubmitOnEnter({emailRow.field, passwordRow.field}, loginEmail);
    SubmitOnEnter({nameRow.field, regEmailRow.field, regMobileRow.field, regPasswordRow.field, confirmRow.field},
                  registerUser);
    SubmitOnEnter({forgotRow.field}, resetPassword);
    SubmitOnEnter({referRow.field}, applyCode);
    SubmitOnEnter({profile.PlayerName, profile.PlayerEmail, profile.PlayerMobile}, updateDetails);

    // Must stay last: the controller's start signs in automatically and may need any of the
    // dialogs, inputs and panels assigned above.
    controller->SetActive(true);
    return out;
}

void RegisterLoginSplashScene(Engine& engine) {
    // The builder runs when the scene is loaded, and the handles it returns are dropped; from then
    // on the scene lives through its own listeners and components.
    engine.RegisterScene("LoginSplash", [](Engine& e) { BuildLoginSplashScene(e); });
}

}  // namespace ludo
