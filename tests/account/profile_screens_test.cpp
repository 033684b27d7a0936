// The profile, code, picture and referral components on a headless engine.
#include <gtest/gtest.h>

#include <fstream>

#include "account/edit_profile_controller.h"
#include "account/invite_reward_text_script.h"
#include "account/profile_popup.h"
#include "account/refer_panel_item.h"
#include "account/refer_popup.h"
#include "account/update_input_detail.h"
#include "account/verify_otp_popup.h"
#include "account_fixture.h"
#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "platform/render/picture_io.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

// Builds a popup with the fields, underlines and labels the tests look at. The members are only
// handles to objects the engine holds, so a temporary Profile may go away while its popup stays
// usable, as in profileInScene.
struct Profile {
    Profile(AccountApp& app, ObjectRef parent = {}) {
        object = app.engine.CreateObject("ProfilePopup", parent);
        popup = &object->AddComponent<ProfilePopup>();
        popup->PlayerName = app.field("Name", object);
        popup->PlayerEmail = app.field("Email", object);
        popup->PlayerMobile = app.field("Mobile", object);
        popup->UnderlineName = app.engine.CreateObject("UnderlineName", object);
        popup->UnderlineEmail = app.engine.CreateObject("UnderlineEmail", object);
        popup->UnderlineMobile = app.engine.CreateObject("UnderlineMobile", object);
        popup->PlayerId = app.label("Id", object);
        popup->ReferText = app.label("Refer", object);
        // Hidden at the start, so that finding it active after ShowProfile proves that the call
        // showed it.
        object->SetActive(false);
    }
    ObjectRef object;
    Ref<ProfilePopup> popup;
};

// Must run before ShowProfile, which fills the fields from these settings. Only the name varies;
// the tests compare against the other values literally, for instance id 42 and number 9000000001.
void storeAccount(AccountApp& app, const std::string& name) {
    app.prefs().UpdateStringPref(StaticStrings::Username, name);
    app.prefs().UpdateStringPref(StaticStrings::UserEmail, "a@example.com");
    app.prefs().UpdateStringPref(StaticStrings::UserId, "42");
    app.prefs().UpdateStringPref(StaticStrings::Mobile, "9000000001");
    app.prefs().UpdateStringPref(StaticStrings::MyReferCode, "CODE1234");
}

// Builds a profile popup in a scene of the given name and makes it the active scene.
Ref<ProfilePopup> profileInScene(AccountApp& app, const std::string& scene) {
    // The scene's builder fills this through a reference, so it is read only after the load and
    // the step. The builder stays registered after the return, when that reference is dead, so a
    // test must not load the same scene again.
    Ref<ProfilePopup> made;
    app.engine.RegisterScene(scene, [&](Engine&) { made = Profile(app).popup; });
    app.engine.LoadScene(scene);
    app.engine.Step();
    return made;
}

// Runs the same checks in both scenes, because the popup behaves differently by the name of the
// active one. Name and e-mail become editable in either; the mobile number does so only in
// MenuScene.
TEST(ProfilePopup, ShowsTheStoredDetailsReadOnlyAndOnlyTheMenuLetsTheNumberBeEdited) {
    for (const char* scene : {"LoginSplash", "MenuScene"}) {
        SCOPED_TRACE(scene);
        // A new app for each scene keeps settings and listeners of the first round out of the
        // second.
        AccountApp app;
        storeAccount(app, "Asha");
        Ref<ProfilePopup> p = profileInScene(app, scene);
        p->ShowProfile();
        EXPECT_TRUE(p->gameObject().activeSelf());
        EXPECT_EQ(p->PlayerName->text(), "Asha");
        EXPECT_EQ(p->PlayerEmail->text(), "a@example.com");
        EXPECT_EQ(p->PlayerMobile->text(), "9000000001");
        EXPECT_EQ(p->PlayerId->text, "42");
        EXPECT_EQ(p->ReferText->text, "CODE1234");
        EXPECT_EQ(p->PlayerMobile->contentType, ContentType::IntegerNumber);
        for (auto f : {p->PlayerName, p->PlayerEmail, p->PlayerMobile}) EXPECT_TRUE(f->readOnly);
        for (auto u : {p->UnderlineName, p->UnderlineEmail, p->UnderlineMobile}) EXPECT_FALSE(u->activeSelf());

        // Another name than the default: the first-run alert changes nothing.
        p->AlertNameChange();
        EXPECT_EQ(p->PlayerName->text(), "Asha");
        EXPECT_TRUE(p->PlayerName->readOnly);

        p->TurnOnEditing();
        EXPECT_FALSE(p->PlayerName->readOnly);
        EXPECT_FALSE(p->PlayerEmail->readOnly);
        EXPECT_TRUE(p->UnderlineName->activeSelf());
        const bool menu = std::string(scene) == "MenuScene";
        // One comparison covers both scenes: in LoginSplash `menu` is false, so the field must
        // still be read-only; in MenuScene it must not be. The underline has to follow the same
        // rule.
        EXPECT_EQ(!p->PlayerMobile->readOnly, menu);
        EXPECT_EQ(p->UnderlineMobile->activeSelf(), menu);

        // Shown again, it starts read-only.
        p->ShowProfile();
        EXPECT_TRUE(p->PlayerEmail->readOnly);
    }
}

// The first three cases must stop at a toast, the last two must be sent. Nine digits are refused
// and ten are accepted, and "90000abcde" goes through as well, which pins down that the length is
// checked and not the kind of characters.
TEST(ProfilePopup, ValidatesWithToastsThenSendsTheThreeTexts) {
    struct Case {
        // A null toast means that the input is valid and a request is expected.
        const char *name, *mobile, *toast;
    };
    for (const Case& c : {Case{"", "", "Please enter player name!"}, Case{"Asha", "", "Please enter valid mobile number!"},
                          Case{"Asha", "900000000", "Please enter valid mobile number!"},
                          Case{"Asha", "90000abcde", nullptr}, Case{"Asha", "9000000002", nullptr}}) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.mobile);
        AccountApp app;
        storeAccount(app, "Asha");
        Profile p(app);
        p.popup->ShowProfile();
        // Has to follow ShowProfile, which sets the field to IntegerNumber; set earlier, it would
        // be overwritten and the letters of "90000abcde" could be filtered out.
        p.popup->PlayerMobile->contentType = ContentType::Standard;  // the type limits typing, not the test
        p.popup->PlayerName->setText(c.name);
        p.popup->PlayerMobile->setText(c.mobile);
        p.popup->UpdateProfileDetails();
        if (c.toast) {
            // ASSERT ends the test here when no toast came; going on would read shown[0] of an
            // empty vector.
            ASSERT_EQ(app.toasts->shown.size(), 1u);
            EXPECT_EQ(app.toasts->shown[0].text, c.toast);
            EXPECT_EQ(app.toasts->shown[0].seconds, 2.0f);
            EXPECT_EQ(app.requests(), 0u);
            // The reason goes through the toast service only, so the message bus has to stay
            // silent.
            EXPECT_TRUE(app.messages.empty());
        } else {
            ASSERT_EQ(app.profiles.size(), 1u);
            EXPECT_EQ(app.profiles[0].name, c.name);
            EXPECT_EQ(app.profiles[0].email, "a@example.com");
            EXPECT_EQ(app.profiles[0].mobile, c.mobile);
        }
    }
}

// Dispatches the backend's answer by hand. Each update closes the profile, but the code popup
// opens only when the number in the answer differs from the stored one.
TEST(ProfilePopup, AnUpdateHidesItAndAChangedNumberInTheMenuOpensTheCodePopup) {
    AccountApp app;
    storeAccount(app, "Asha");
    Ref<VerifyOTPPopup> otp;
    Ref<ProfilePopup> p;
    app.engine.RegisterScene("MenuScene", [&](Engine& e) {
        p = Profile(app).popup;
        ObjectRef o = e.CreateObject("VerifyOTPPopup");
        otp = &o->AddComponent<VerifyOTPPopup>();
        // Inactive until the profile popup opens it, so the activeSelf checks below show whether
        // that happened.
        o->SetActive(false);
        p->verifyOTPPopup = otp;
    });
    app.engine.LoadScene("MenuScene");
    app.engine.Step();
    p->ShowProfile();
    // The same number as storeAccount saved, so there is nothing to verify.
    ProfileData same{"Asha", "", "9000000001", ""};
    app.events().OnProfileUpdated.Dispatch(same);
    EXPECT_FALSE(p->gameObject().activeSelf());
    EXPECT_FALSE(otp->gameObject().activeSelf());

    // The first update hid the popup, so it is shown again before the second one.
    p->ShowProfile();
    // Only the last digit differs from the stored 9000000001, and that is enough to open the code
    // popup with the new number.
    ProfileData changed{"Asha", "", "9000000002", ""};
    app.events().OnProfileUpdated.Dispatch(changed);
    EXPECT_FALSE(p->gameObject().activeSelf());
    EXPECT_TRUE(otp->gameObject().activeSelf());
    EXPECT_EQ(otp->newMobile, "9000000002");
    EXPECT_EQ(otp->OTP, "");
    // A backend that returns the code: VerifyOTP brings it to the popup (through the menu).
    otp->ShowOtpDialog("9000000002", "123456");
    EXPECT_EQ(otp->OTP, "123456");
}

// Nothing but an exact, non-empty match may pass: a wrong last digit, a trailing space and an
// empty field are all refused. The last case matters most: with no code known, an empty input
// equals the expected text and must still be refused.
TEST(VerifyOTPPopup, AWrongCodeIsReportedAndNothingIsSent) {
    struct Case {
        const char *expected, *typed;
    };
    for (const Case& c : {Case{"123456", "123457"}, Case{"123456", "123456 "}, Case{"123456", ""}, Case{"", ""}}) {
        SCOPED_TRACE(std::string(c.expected) + "/" + c.typed);
        AccountApp app;
        ObjectRef o = app.engine.CreateObject("VerifyOTPPopup");
        auto& popup = o->AddComponent<VerifyOTPPopup>();
        popup.OTPInput = app.field("OTP", o);
        o->SetActive(false);
        popup.ShowOtpDialog("9000000002", c.expected);
        EXPECT_TRUE(o->activeSelf());
        popup.OTPInput->setText(c.typed);
        popup.OnVerifyClicked();
        // Comparing the whole vector also proves that the message came exactly once.
        EXPECT_EQ(app.messages, std::vector<std::string>{"Incorrent OTP\nPlease check your code"});
        // The fixture creates no APIManager itself, so finding one would mean that the popup had
        // reached for it.
        EXPECT_EQ(app.engine.FindObjectOfType<APIManager>(true), nullptr);  // no request
        // A refused code leaves the popup open for another try; here only DeactivateOTPPopup
        // closes it.
        EXPECT_TRUE(o->activeSelf());
        popup.DeactivateOTPPopup();
        EXPECT_FALSE(o->activeSelf());
    }
}

// Picture -------------------------------------------------------------------------------------------

struct Editor {
    // Wires the avatar, the alert and the editor together, then runs one frame. The default avatar
    // has to be assigned before that frame, because the tests expect it to be in use as soon as
    // the constructor returns.
    explicit Editor(AccountApp& app) {
        ObjectRef root = app.engine.CreateObject("Profile");
        avatar = app.engine.CreateObject("PlayerAvatarMain", root);
        image = &avatar->AddComponent<Image>();
        ObjectRef alertObject = app.engine.CreateObject("Alert");
        alert = &alertObject->AddComponent<AlertView>();
        alert->titleText = app.label("Title", alertObject);
        alert->MessageText = app.label("Message", alertObject);
        alert->okText = app.label("OK", alertObject);
        alert->cancelText = app.label("Cancel", alertObject);
        // Starts hidden, so a test can tell that the editor opened it.
        alertObject->SetActive(false);
        editor = &root->AddComponent<EditProfileController>();
        editor->PlayerAvatarMain = avatar;
        editor->AlertView = alert;
        editor->defaultAvatar = Picture::make(4, 4, Color{1, 2, 3, 255}, "default");
        app.engine.Step();
    }
    ObjectRef avatar;
    Ref<Image> image;
    Ref<AlertView> alert;
    Ref<EditProfileController> editor;
};

TEST(EditProfileController, ShowsTheDefaultPictureForAPlayerWithoutOne) {
    AccountApp app;
    Editor ed(app);
    // These compare pointers: the game manager and the image must share the very same picture
    // object, not an equal copy.
    EXPECT_EQ(GameManager::Instance(app.engine).avatarMy, ed.editor->defaultAvatar);
    EXPECT_EQ(ed.image->picture, ed.editor->defaultAvatar);
    auto mine = Picture::make(2, 2, Color{9, 9, 9, 255}, "mine");
    // The event carries no picture, so avatarMy has to be set before the dispatch for the editor
    // to find the new one.
    GameManager::Instance(app.engine).avatarMy = mine;
    app.events().OnProfilePictureUpdated.Dispatch();
    EXPECT_EQ(ed.image->picture, mine);
}

// Follows a picture from the gallery to the upload request, then feeds in three answers that must
// lead to none. Real files are used, because the editor has to read and decode the path it gets.
TEST(EditProfileController, APickedPictureGoesToTheUploadAndAnythingElseIsDropped) {
    TempDir dir;
    AccountApp app;
    Editor ed(app);
    const auto png = dir.path() / "me.png";
    ASSERT_TRUE(savePicturePng(*Picture::make(3, 2, Color{200, 10, 10, 255}), png, app.engine.log()));
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // picked. Its .png name shows that the content decides, not the extension.
    std::ofstream(dir.path() / "notes.png") << "not a picture";

    ed.editor->LoadFromGallery();
    ASSERT_EQ(app.gallery->requests.size(), 1u);
    EXPECT_EQ(app.gallery->requests[0].mimeType, "image/*");
    EXPECT_EQ(app.gallery->requests[0].title, "Select a Profile Pic");
    EXPECT_EQ(app.gallery->requests[0].maxSize, -1);
    ed.editor->LoadFromGallery();  // the picker is open: nothing more
    EXPECT_EQ(app.gallery->requests.size(), 1u);
    // The answer also ends the open request, so the LoadFromGallery calls further down can open
    // the picker again.
    app.gallery->answer(png.string());
    ASSERT_EQ(app.pictures.size(), 1u);
    ASSERT_TRUE(app.pictures[0]);
    // Width 3 and height 2 differ on purpose from each other, so swapped sides would be noticed.
    EXPECT_EQ(app.pictures[0]->width, 3);
    EXPECT_EQ(app.pictures[0]->height, 2);

    // The three answers are no choice at all, a file that is not a picture and a path that does
    // not exist.
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>((dir.path() / "notes.png").string()),
                                               std::optional<std::string>((dir.path() / "missing.png").string())}) {
        ed.editor->LoadFromGallery();
        app.gallery->answer(answer);
    }
    // Still the one picture from before: the three bad answers added neither an upload nor a
    // message.
    EXPECT_EQ(app.pictures.size(), 1u);
    EXPECT_TRUE(app.messages.empty());
}

// The recorder's permission value decides the path. NotDetermined leads to a permission request
// without the alert; Denied leads to the alert, whose OK opens the settings and whose Cancel only
// closes it.
TEST(EditProfileController, ADeniedGalleryShowsTheAlertAndAnUndecidedOneAsksForPermission) {
    AccountApp app;
    Editor ed(app);
    app.gallery->permission = GalleryPermission::NotDetermined;
    ed.editor->LoadFromGallery();
    EXPECT_EQ(app.gallery->permissionRequests, 1);
    EXPECT_FALSE(ed.alert->gameObject().activeSelf());

    app.gallery->permission = GalleryPermission::Denied;
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Taken anew in each round, because the counter runs on: OK raises it from 0 to 1, and
        // Cancel must then leave it at 1.
        const int opened = app.gallery->settingsOpened;
        ed.editor->LoadFromGallery();
        ASSERT_TRUE(ed.alert->gameObject().activeSelf());
        EXPECT_EQ(ed.alert->titleText->text, "Permission Error");
        EXPECT_EQ(ed.alert->MessageText->text, "Please allow our app to access gallery in setting.");
        EXPECT_EQ(ed.alert->okText->text, "OK");
        EXPECT_EQ(ed.alert->cancelText->text, "Cancel");
        if (ok)
            ed.alert->BTNOKClicked();
        else
            ed.alert->BTNCANCELClicked();
        EXPECT_FALSE(ed.alert->gameObject().activeSelf());
        EXPECT_EQ(app.gallery->settingsOpened, opened + (ok ? 1 : 0));
    }
    EXPECT_EQ(app.requests(), 0u);
}

// Referral page -------------------------------------------------------------------------------------

TEST(ReferPopup, HoldsExactlyTheItemsOfTheLastAnswer) {
    AccountApp app;
    ObjectRef o = app.engine.CreateObject("ReferPopup");
    auto& popup = o->AddComponent<ReferPopup>();
    popup.ContentHolder = app.engine.CreateObject("Content", o);
    popup.ReferResponseText = app.label("Description", o);
    popup.referText = app.label("Code", o);
    int made = 0;
    // Stands in the place of the scene's item factory. It counts its calls and hands out inactive
    // items, so the popup itself has to switch them on, which the loop below checks.
    popup.ReferEarnPanelItem = [&](ObjectRef parent) {
        ++made;
        ObjectRef item = app.engine.CreateObject("Item", parent);
        item->SetActive(false);
        auto& it = item->AddComponent<ReferPanelItem>();
        it.DisplayImage = &item->AddComponent<Image>();
        return Ref<ReferPanelItem>(&it);
    };
    app.engine.Step();

    DisplayDataResponse answer;
    answer.description = "Invite friends";
    // Addresses nobody answers: the downloads fail and the placeholders stay.
    answer.data = {{"http://127.0.0.1:9/a.png"}, {"http://127.0.0.1:9/b.png"}};
    // The same answer arrives twice. Two children after each round show that the new items replace
    // the old ones instead of joining them.
    for (int round = 0; round < 2; ++round) {
        app.events().OnDisplayDataFetched.Dispatch(answer);
        app.engine.Step();
        EXPECT_EQ(popup.ContentHolder->childCount(), 2);
        for (ObjectRef item : popup.items()) EXPECT_TRUE(item->activeSelf());
    }
    // Two rounds with two pictures each make 4: items are built again for each answer, even when
    // it has not changed.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(popup.ReferResponseText->text, "Invite friends");

    // An answer without pictures must clear the list and still replace the description.
    DisplayDataResponse empty;
    empty.description = "Nothing yet";
    app.events().OnDisplayDataFetched.Dispatch(empty);
    app.engine.Step();
    EXPECT_EQ(popup.ContentHolder->childCount(), 0);
    EXPECT_EQ(popup.ReferResponseText->text, "Nothing yet");

    popup.OnReferClicked();  // no code shown
    EXPECT_EQ(app.messages, std::vector<std::string>{"Enter Refer Code"});
}

// Small pieces --------------------------------------------------------------------------------------

TEST(UpdateInputDetail, TheTypedTextSurvivesAKeyboardThatPutsTheOldTextBack) {
    AccountApp app;
    ObjectRef o = app.engine.CreateObject("Input");
    auto& field = o->AddComponent<InputField>();
    auto& keeper = o->AddComponent<updateInputDetail>();
    app.engine.Step();
    field.focus();
    field.typeText("Asha");
    // Typing alone sets the flag and the remembered text; the end of the edit then clears the
    // flag, while the typed text stays in the field.
    EXPECT_TRUE(keeper.changed);
    EXPECT_EQ(keeper.rememberedText, "Asha");
    field.endEdit();
    EXPECT_EQ(field.text(), "Asha");
    EXPECT_FALSE(keeper.changed);

    // An object without an input field: nothing to do, and no failure.
    app.engine.CreateObject("Plain")->AddComponent<updateInputDetail>();
    app.engine.Step();
}

TEST(InviteRewardTextScript, WritesTheRewardIntoItsLabel) {
    AccountApp app;
    ObjectRef o = app.engine.CreateObject("Reward");
    auto& label = o->AddComponent<Label>();
    o->AddComponent<InviteRewardTextScript>();
    app.engine.Step();
    // The test sets no reward, so 250 is the amount a new app starts with; a change of that
    // default has to be made here too.
    EXPECT_EQ(label.text, "Earn 250 coins");
}

}  // namespace
}  // namespace ludo::test
