/*
 * Builds the account popups from the UI kit and wires their controls to the components behind
 * them. Each section makes a popup, fills its body, adds the component to the popup's root, hands
 * it the fields and labels it works on, and then attaches the click and Enter handlers. The
 * sections depend on their order: the profile popup needs the one-time-code component and the
 * change-password root made before it, and the profile editor needs the alert. The returned struct
 * carries both the root objects and the components, so the caller can show a popup through either.
 */
#include "scenes/account_popups.h"

#include "account/change_password_panel.h"
#include "account/edit_profile_controller.h"
#include "account/invite_reward_text_script.h"
#include "account/profile_popup.h"
#include "account/refer_panel_item.h"
#include "account/refer_popup.h"
#include "account/update_input_detail.h"
#include "account/verify_otp_popup.h"
#include "lobby/shell/alert_view.h"
#include "scenes/login_scene.h"
#include "scenes/ui_kit.h"

namespace ludo {
namespace {

using namespace ui;

// Lays the list out again whenever its rows change (rows are made and removed by the popup).
class ListLayout : public Component {
public:
    // Assigned after AddComponent returns; until then content is empty and Update does nothing.
    ListView list;

protected:
    // Polls instead of being told about changes: it counts the children that are active and not
    // destroyed, and lays out only when that count differs from the last one. When one of three
    // rows is destroyed, the count 2 meets the stored 3, the list is laid out once, and later
    // frames only count.
    void Update() override {
        if (!list.content) return;
        int rows = 0;
        for (int i = 0; i < list.content->childCount(); ++i)
            if (SceneObject* c = list.content->child(i).get(); c && c->activeSelf() && !c->isDestroyed()) ++rows;
        if (rows == rows_) return;
        rows_ = rows;
        layoutList(list);
    }

private:
    // No count can equal -1, so the first Update with a content object lays the list out even when
    // it has no rows.
    int rows_ = -1;
};

void onClick(const KitButton& b, std::function<void()> action) { b.button->onClick.add(std::move(action)); }

}  // namespace

// Everything made here hangs under parent. The local Popup and Column values end with the call, so
// whatever a handler needs later is captured by value.
AccountPopups BuildAccountPopups(Engine& e, ObjectRef parent) {
    AccountPopups out;

    // --- one-time code ------------------------------------------------------------------------
    Popup otp = addPopup(e, parent, "VerifyOTPPopup", "Confirm number", {900, 860});
    Column otpColumn{e, otp.body, kGap};
    otpColumn.text("Hint", "Enter the code sent for your new mobile number.", 64 * kPx);
    InputRow otpRow = otpColumn.input("OTPInput", "One-time code", "6 digits", ContentType::IntegerNumber);
    // The content type asks for a number; this filter is set as well because a code consists of
    // digits alone.
    KeepDigitsOnly(*otpRow.field);
    otpRow.fieldObject->AddComponent<updateInputDetail>();
    KitButton resend = addPopupAction(e, otp, "Resend", "Resend", ButtonStyle::Secondary);
    KitButton verify = addPopupAction(e, otp, "Verify", "Verify", ButtonStyle::Primary);
    auto& verifyPopup = otp.root->AddComponent<VerifyOTPPopup>();
    verifyPopup.OTPInput = otpRow.field;
    // The handlers outlive this function, so they copy this Ref and test get() at each call
    // instead of holding the C++ reference. The other sections do the same with cp, pp, av, ep and
    // rp.
    Ref<VerifyOTPPopup> vp = &verifyPopup;
    onClick(verify, UnlessInFlight(e, [vp] { if (auto* p = vp.get()) p->OnVerifyClicked(); }));
    onClick(resend, UnlessInFlight(e, [vp] { if (auto* p = vp.get()) p->ResendOTP(); }));
    // Closing also has to go through the component, so that it takes part when the dialog is
    // dismissed.
    otp.closeButton->onClick.add([vp] { if (auto* p = vp.get()) p->DeactivateOTPPopup(); });
    SubmitOnEnter({otpRow.field}, [vp] { if (auto* p = vp.get()) p->OnVerifyClicked(); });
    out.verifyOTPPopup = otp.root;
    out.verifyOTP = vp;

    // --- change password ----------------------------------------------------------------------
    Popup change = addPopup(e, parent, "ChangePasswordPanel", "Change password", {960, 1000});
    Column changeColumn{e, change.body, kGap};
    InputRow oldRow = changeColumn.input("OldPassword", "Current password", "Your password", ContentType::Password);
    InputRow newRow = changeColumn.input("NewPassword", "New password", "At least 6 characters", ContentType::Password);
    InputRow confirmRow = changeColumn.input("ConfirmPassword", "Confirm new password", "The same again", ContentType::Password);
    KitButton changeButton = addPopupAction(e, change, "Change", "Change", ButtonStyle::Primary);
    auto& changePanel = change.root->AddComponent<ChangePasswordPanel>();
    changePanel.OldPassword = oldRow.field;
    changePanel.NewPassword = newRow.field;
    changePanel.ConfirmPassword = confirmRow.field;
    Ref<ChangePasswordPanel> cp = &changePanel;
    // One wrapped action serves the button and the Enter key in all three fields, so both routes
    // pass the same in-flight check.
    auto changeAction = UnlessInFlight(e, [cp] { if (auto* p = cp.get()) p->ChangePassword(); });
    onClick(changeButton, changeAction);
    SubmitOnEnter({oldRow.field, newRow.field, confirmRow.field}, changeAction);
    out.changePasswordPanel = change.root;
    out.changePassword = cp;

    // --- profile ------------------------------------------------------------------------------
    Popup profileUi = addPopup(e, parent, "ProfilePopup", "Profile", {960, 1640});
    Column col{e, profileUi.body, 0};
    // The picture on the left; the player id and the change-picture button beside it.
    const float avatarSide = 104 * kPx;
    RectTransform avatarRect;
    // With both anchors at one point, sizeDelta is the picture's whole size and not a difference
    // from the parent's size.
    avatarRect.anchorMin = avatarRect.anchorMax = avatarRect.pivot = {0, 0};
    avatarRect.sizeDelta = {avatarSide, avatarSide};
    ObjectRef avatar = e.CreateObject("PlayerAvatarMain", profileUi.body);
    avatar->rect() = avatarRect;
    auto& avatarImage = avatar->AddComponent<Image>();
    avatarImage.shape = ImageShape::Ellipse;
    avatarImage.color = kWhite;
    avatarImage.preserveAspect = true;
    avatarImage.raycastTarget = false;
    ObjectRef side = e.CreateObject("Side", profileUi.body);
    side->rect() = rowAt(0, avatarSide, 0);
    // Narrows the full-width row and moves its centre by half as much, which leaves the right edge
    // in place. If avatarSide + kGap were 120, the row would be 120 narrower and its centre 60
    // further right, so its left edge would move 120, just clear of the picture.
    side->rect().anchoredPosition.x = (avatarSide + kGap) * 0.5f;
    side->rect().sizeDelta.x = -(avatarSide + kGap);
    addLabel(e, side, "PlayerIdCaption", rowAt(0, 32 * kPx, 0), "Player ID", kLabelFont, kMutedText, false, TextAlign::Left);
    // Shares the caption's row: the caption is aligned left and the id right, so the two read as
    // one line.
    Label& idLabel = addLabel(e, side, "PlayerId", rowAt(0, 32 * kPx, 0), "", kLabelFont, kHeader, true, TextAlign::Right);
    // Starting at avatarSide - kButtonHeight puts the button's lower edge level with the
    // picture's.
    KitButton changePicture = addButton(e, side, "ChangePicture", rowAt(avatarSide - kButtonHeight, kButtonHeight, 0),
                                        "Change picture", ButtonStyle::Secondary);
    // The picture and the side block were placed without the column, so its top is moved past them
    // by hand; otherwise the profile fields would be laid over them.
    col.top += avatarSide + kGap;
    ProfilePopup& profile = AddProfileFields(col, profileUi.root);
    // Placed at col.top without advancing it, so the referral text added next lands on the same
    // row and moves the column on for both. The caption therefore has to come first.
    addLabel(e, profileUi.body, "ReferCaption", rowAt(col.top, 32 * kPx, 0), "Referral code", kLabelFont, kMutedText,
             false, TextAlign::Left);
    Label& referLabel = col.text("ReferText", "", 32 * kPx, kHeader, kLabelFont, true);
    referLabel.align = TextAlign::Right;
    KitButton toChange = col.button("ChangePassword", "Change password", ButtonStyle::Gold);
    KitButton edit = addPopupAction(e, profileUi, "Edit", "Edit", ButtonStyle::Secondary);
    KitButton update = addPopupAction(e, profileUi, "Update", "Update", ButtonStyle::Primary);

    // AddProfileFields made the component and its input fields; the labels and the code popup
    // belong to this function, so they are connected here.
    profile.PlayerId = &idLabel;
    profile.ReferText = &referLabel;
    profile.verifyOTPPopup = vp;
    Ref<ProfilePopup> pp = &profile;
    onClick(edit, [pp] { if (auto* p = pp.get()) p->TurnOnEditing(); });
    auto updateAction = UnlessInFlight(e, [pp] { if (auto* p = pp.get()) p->UpdateProfileDetails(); });
    onClick(update, updateAction);
    ObjectRef changeRoot = change.root;
    // Captures a copy of the root object, as the Popup it came from is a local.
    onClick(toChange, [changeRoot] { if (changeRoot) changeRoot->SetActive(true); });
    // Reads the input fields from the component, so it has to follow AddProfileFields.
    SubmitOnEnter({profile.PlayerName, profile.PlayerEmail, profile.PlayerMobile}, updateAction);

    // The gallery permission alert.
    Popup alertUi = addPopup(e, parent, "AlertView", "", {860, 700});
    // With the close control hidden, the alert is answered through OK or Cancel, and both report
    // to AlertView.
    alertUi.closeButton->gameObject().SetActive(false);
    Column alertColumn{e, alertUi.body, kGap};
    Label& alertMessage = alertColumn.text("Message", "", 160 * kPx);
    KitButton alertOk = addPopupAction(e, alertUi, "OK", "OK", ButtonStyle::Primary);
    KitButton alertCancel = addPopupAction(e, alertUi, "Cancel", "Cancel", ButtonStyle::Secondary);
    auto& alert = alertUi.root->AddComponent<AlertView>();
    // The title and message are handed over twice, here as objects and below as labels; both refer
    // to the same widgets.
    alert.Title = alertUi.title->objectRef();
    alert.Message = alertMessage.objectRef();
    alert.BTNOK = alertOk.root;
    alert.BTNCANCEL = alertCancel.root;
    alert.titleText = alertUi.title;
    alert.MessageText = &alertMessage;
    alert.okText = alertOk.label;
    alert.cancelText = alertCancel.label;
    Ref<AlertView> av = &alert;
    onClick(alertOk, [av] { if (auto* a = av.get()) a->BTNOKClicked(); });
    onClick(alertCancel, [av] { if (auto* a = av.get()) a->BTNCANCELClicked(); });
    out.alert = alertUi.root;
    out.alertView = av;

    // Sits on the same root as ProfilePopup and works on the picture object made above. It comes
    // after the alert section because it needs av.
    auto& editor = profileUi.root->AddComponent<EditProfileController>();
    editor.PlayerAvatarMain = avatar;
    editor.AlertView = av;
    Ref<EditProfileController> ep = &editor;
    onClick(changePicture, UnlessInFlight(e, [ep] { if (auto* c = ep.get()) c->LoadFromGallery(); }));
    out.profilePopup = profileUi.root;
    out.profile = pp;
    out.editProfile = ep;

    // --- referral page ------------------------------------------------------------------------
    Popup referUi = addPopup(e, parent, "ReferPopup", "Refer and earn", {960, 1640});
    Column rc{e, referUi.body, 0};
    rc.text("CodeTitle", "Your referral code", 32 * kPx, kMutedText, kLabelFont);
    Label& code = rc.text("Code", "", 56 * kPx, kHeader, kTitleFont, true);
    Label& reward = rc.text("Reward", "", 36 * kPx, kGreen, kBodyFont, true);
    // ReferPopup is not given this label; the script on the label's own object looks after it.
    reward.gameObject().AddComponent<InviteRewardTextScript>();
    Label& description = rc.text("Description", "", 64 * kPx);
    RectTransform listRect = RectTransform::stretch();
    // Gives the list the space left under the texts, so it must follow the last of them. With
    // rc.top at 300 in a body 1000 high, the list is 700 high and its centre moves down 150, so it
    // spans 300 to 1000.
    listRect.anchoredPosition = {0, rc.top * 0.5f};
    listRect.sizeDelta = {0, -rc.top};
    ListView list = addList(e, referUi.body, "Pictures", listRect, "No pictures to show yet.");
    // Watches the same content object that ReferPopup receives as its holder, so rows made there
    // are noticed on a later Update.
    list.root->AddComponent<ListLayout>().list = list;
    KitButton share = addPopupAction(e, referUi, "Share", "Share code", ButtonStyle::Primary);
    auto& refer = referUi.root->AddComponent<ReferPopup>();
    refer.referText = &code;
    refer.ReferResponseText = &description;
    refer.ContentHolder = list.content;
    // Makes one picture row on request. The engine is captured by reference and must outlive the
    // popup. Each row is created at offset 0; ListLayout spaces the rows out once the count has
    // changed.
    refer.ReferEarnPanelItem = [&e](ObjectRef holder) {
        RectTransform r = rowAt(0, 100 * kPx, 0);
        ObjectRef item = addCard(e, holder, "ReferItem", r, kBand);
        ObjectRef picture = e.CreateObject("DisplayImage", item);
        picture->rect() = RectTransform::stretch(kGap);
        auto& image = picture->AddComponent<Image>();
        image.color = kWhite;
        image.preserveAspect = true;
        image.raycastTarget = false;
        auto& panelItem = item->AddComponent<ReferPanelItem>();
        panelItem.DisplayImage = &image;
        return Ref<ReferPanelItem>(&panelItem);
    };
    Ref<ReferPopup> rp = &refer;
    onClick(share, [rp] { if (auto* p = rp.get()) p->OnReferClicked(); });
    out.referPopup = referUi.root;
    out.refer = rp;
    return out;
}

}  // namespace ludo
