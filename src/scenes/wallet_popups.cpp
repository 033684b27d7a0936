/*
 * Builds the wallet, deposit, withdrawal, payout-details and game-history popups and the coin bar
 * out of UI kit parts. Each popup builder creates the popup, adds its component, hands that
 * component the fields and callbacks it works with, stores it in the shared WalletPopups result
 * and returns the root object. The wallet and game-history components also receive a row factory
 * and a relayout callback, so they decide when rows appear while the look and stacking stay here.
 * BuildWalletPopups runs the builders first and then connects the wallet's buttons to the deposit
 * and withdrawal components, which must exist by then. Vertical offsets grow downwards.
 */
#include "scenes/wallet_popups.h"

#include <string>
#include <utility>

#include "platform/engine/scroll_rect.h"
#include "scenes/ui_kit.h"
#include "wallet/game_history_item.h"
#include "wallet/transaction_item.h"

namespace ludo {

using namespace ui;

namespace {

// 1000 canvas units, which leaves 40 on each side of the 1080-wide canvas.
constexpr float kCardWidth = 500 * kPx;
// 176 units. The date line of both row kinds ends at (46 + 32) * kPx = 156, so a taller second
// line has 20 units to grow into before this must change.
constexpr float kRowHeight = 88 * kPx;

// A rectangle inside the parent from `top` down to `bottom` from its bottom edge, full width.
RectTransform band(float top, float bottom) {
    // The rectangle stretches with its parent, so the two insets become a size reduction and a
    // shift of the centre. With top 288 and bottom 0 it is 288 shorter than the parent and its
    // centre lies 144 lower, which puts the whole gap at the top.
    RectTransform r = RectTransform::stretch();
    r.anchoredPosition = {0, (top - bottom) * 0.5f};
    r.sizeDelta = {0, -(top + bottom)};
    return r;
}

// A list that scrolls by wheel and drag, with fades at the edges while more lies past them.
struct ScrollingList {
    ListView list;
    Ref<ScrollRect> scroll;
    // Call this after rows are added, removed or resized. layoutList goes first because it sets
    // the content height, and the scroll is then refreshed against that new height.
    void layout() const {
        layoutList(list);
        if (scroll) scroll->refresh();
    }
};

// Wraps the kit's list with a ScrollRect on the list's root and two edge strips. The first layout
// runs before any rows are added, so the list starts out in its empty state.
ScrollingList addScrollingList(Engine& e, ObjectRef parent, RectTransform rect, const std::string& emptyText) {
    ScrollingList out;
    out.list = addList(e, parent, "List", rect, emptyText);
    auto& scroll = out.list.root->AddComponent<ScrollRect>();
    scroll.content = out.list.content;
    Color fade = kCream;
    // Slightly see-through (200 of 255), so a row passing under the edge still shows faintly.
    fade.a = 200;
    RectTransform top = rowAt(0, 10 * kPx, 0);
    RectTransform bottom = top;
    // Moving anchor and pivot together from the top edge to the bottom one is enough, because the
    // strip's offset is 0. A non-zero offset would also need its sign turned.
    bottom.anchorMin.y = bottom.anchorMax.y = bottom.pivot.y = 1;
    // The strips are children of the root and not of the content, so they stay put while rows
    // scroll and layoutList does not stack them as rows.
    scroll.topFade = addShape(e, out.list.root, "TopFade", top, fade).objectRef();
    scroll.bottomFade = addShape(e, out.list.root, "BottomFade", bottom, fade).objectRef();
    out.scroll = &scroll;
    out.layout();
    return out;
}

// The card of one list row, across the list's width.
ObjectRef addRowCard(Engine& e, ObjectRef parent, const std::string& name) {
    // The top offset of 0 is a placeholder that layoutList replaces when it stacks the rows. The
    // height matters, since the list reads it from sizeDelta.y.
    ObjectRef row = addCard(e, parent, name, rowAt(0, kRowHeight, 0), Color::rgb(0xffffff));
    return row;
}

// Covers the left 60 % of the parent, starting kGap in. The anchors end at 0.6, so taking kGap off
// the width and moving the centre right by half of it leaves the right edge exactly at 0.6 and the
// left edge at 24.
RectTransform leftHalf(float top, float height) {
    RectTransform r = rowAt(top, height, kGap);
    r.anchorMax.x = 0.6f;
    r.sizeDelta.x = -kGap;
    r.anchoredPosition.x = kGap * 0.5f;
    return r;
}

// The counterpart of leftHalf: from 60 % of the width to kGap before the right edge. The centre
// moves left here, so the whole inset falls on the right and the two parts meet without a gap.
RectTransform rightPart(float top, float height) {
    RectTransform r = rowAt(top, height, kGap);
    r.anchorMin.x = 0.6f;
    r.sizeDelta.x = -kGap;
    r.anchoredPosition.x = -kGap * 0.5f;
    return r;
}

// Row factory for the wallet's list. The labels start empty and are handed to the TransactionItem,
// which is the way to their texts later.
ObjectRef transactionRow(Engine& e, ObjectRef parent) {
    ObjectRef row = addRowCard(e, parent, "TransactionItem");
    auto& item = row->AddComponent<TransactionItem>();
    addShape(e, row, "Coin", RectTransform::topLeft({kGap, 14 * kPx}, {24 * kPx, 24 * kPx}), kGold,
             ImageShape::Ellipse);
    RectTransform amount = leftHalf(8 * kPx, 36 * kPx);
    // Clears the coin, which covers 24 to 72 from the left: the text now starts at 24 + 60 = 84.
    // The shift moves the rectangle without narrowing it.
    amount.anchoredPosition.x += 30 * kPx;
    item.Amount = &addLabel(e, row, "Amount", amount, "", kBodyFont, kHeader, true, TextAlign::Left);
    item.Remarks = &addLabel(e, row, "Remarks", rightPart(8 * kPx, 36 * kPx), "", kBodyFont, kHeader, false,
                             TextAlign::Right);
    item.Date = &addLabel(e, row, "Date", rowAt(46 * kPx, 32 * kPx, kGap), "", kSmallFont, kMutedText, false,
                          TextAlign::Left);
    return row;
}

// Row factory for the game history, with the coin to the right of the amount instead of the left.
// The outline object is created before the result label because later siblings draw on top.
ObjectRef gameHistoryRow(Engine& e, ObjectRef parent) {
    ObjectRef row = addRowCard(e, parent, "GameHistoryItem");
    auto& item = row->AddComponent<GameHistoryItem>();
    const RectTransform result = leftHalf(8 * kPx, 36 * kPx);
    // The outline: the result's text four times, a pixel off each way, drawn behind it.
    ObjectRef outline = e.CreateObject("ResultOutline", row);
    outline->rect() = result;
    // The offsets are 2 canvas units on each axis. The copies stretch over an object with the
    // result's own rectangle and share its font size, weight and alignment; change one of these on
    // the label and the outline no longer lines up.
    const Vec2 offsets[] = {{-kPx, -kPx}, {kPx, -kPx}, {-kPx, kPx}, {kPx, kPx}};
    for (const Vec2& offset : offsets)
        addLabel(e, outline, "Copy", RectTransform::stretch(), "", kBodyFont, kWhite, true, TextAlign::Left)
            .gameObject()
            .rect()
            .anchoredPosition = offset;
    // The component gets the parent of the four copies, not the copies themselves, so it reaches
    // them as children of this object.
    item.ResultOutline = outline;
    item.ResultStatus = &addLabel(e, row, "ResultStatus", result, "", kBodyFont, kHeader, true, TextAlign::Left);
    RectTransform coin;
    // Pinned by its top right corner, so the coin keeps its place at the right edge whatever the
    // row's width.
    coin.anchorMin = coin.anchorMax = coin.pivot = {1, 0};
    coin.anchoredPosition = {-kGap, 14 * kPx};
    coin.sizeDelta = {24 * kPx, 24 * kPx};
    addShape(e, row, "Coin", coin, kGold, ImageShape::Ellipse);
    RectTransform amount = rightPart(8 * kPx, 36 * kPx);
    // Makes room for the coin, whose left edge is 24 + 48 = 72 from the right. The amount now ends
    // 24 + 64 = 88 from the right, leaving 16 between them.
    amount.anchoredPosition.x -= 32 * kPx;
    item.Amount = &addLabel(e, row, "Amount", amount, "", kBodyFont, kHeader, true, TextAlign::Right);
    item.DateTime = &addLabel(e, row, "DateTime", rowAt(46 * kPx, 32 * kPx, kGap), "", kSmallFont, kMutedText,
                              false, TextAlign::Left);
    return row;
}

// A caption on the left and a value on the right of one line.
Ref<Label> addValueLine(Engine& e, ObjectRef parent, const std::string& name, float top, const std::string& caption,
                        Color valueColor) {
    addLabel(e, parent, name + "Caption", leftHalf(top, 40 * kPx), caption, kBodyFont, kHeader, false, TextAlign::Left);
    RectTransform coin;
    coin.anchorMin = coin.anchorMax = coin.pivot = {1, 0};
    // The coin sits flush with the right edge. Its offset of 16 centres 48 units in the line's 80:
    // 16 above, 48, 16 below.
    coin.anchoredPosition = {0, top + 8 * kPx};
    coin.sizeDelta = {24 * kPx, 24 * kPx};
    addShape(e, parent, name + "Coin", coin, kGold, ImageShape::Ellipse);
    RectTransform value = rightPart(top, 40 * kPx);
    // Adding kGap cancels the inset of rightPart, and the 64 taken off then leaves the coin's 48
    // and a gap of 16.
    value.anchoredPosition.x += kGap - 32 * kPx;
    return &addLabel(e, parent, name, value, "", kBodyFont, valueColor, true, TextAlign::Right);
}

ObjectRef buildWallet(Engine& e, ObjectRef parent, WalletPopups& out) {
    Popup popup = addPopup(e, parent, "WalletPopup", "Wallet", {kCardWidth, 780 * kPx});
    auto& wallet = popup.root->AddComponent<WalletPopup>();
    wallet.Balance = addValueLine(e, popup.body, "Balance", 0, "Main coins", kHeader);
    wallet.PromoBalance = addValueLine(e, popup.body, "PromoBalance", 48 * kPx, "Bonus coins", kHeader);
    RectTransform info;
    // Placed from the body's top left corner. At 100 from the top and 72 high its centre is at
    // 136, the same as that of the bonus line, which runs from 96 to 176. Moving that line means
    // moving this too.
    info.anchorMin = info.anchorMax = info.pivot = {0, 0};
    info.anchoredPosition = {146 * kPx, 50 * kPx};  // just after "Bonus coins"
    info.sizeDelta = {36 * kPx, 36 * kPx};
    ObjectRef infoButton = e.CreateObject("PromoInfo", popup.body);
    infoButton->rect() = info;
    // A plain Image instead of addShape, because kit shapes do not take the pointer and this one
    // has to be tapped.
    auto& infoImage = infoButton->AddComponent<Image>();
    infoImage.color = kBlue;
    infoImage.shape = ImageShape::Ellipse;
    addLabel(e, infoButton, "Label", RectTransform::stretch(), "?", kLabelFont, kWhite, true);
    // The handlers keep a Ref and test it before each call, rather than capturing the component by
    // C++ reference.
    Ref<WalletPopup> self = &wallet;
    infoButton->AddComponent<Button>().onClick.add([self] {
        if (self) self->ShowPromoPopup();
    });
    addLabel(e, popup.body, "HistoryTitle", rowAt(100 * kPx, 36 * kPx, 0), "Transactions", kBodyFont, kHeader, true,
             TextAlign::Left);
    ScrollingList list =
        addScrollingList(e, popup.body, band(144 * kPx, 0), "You have no transactions yet. Deposits and withdrawals show here.");
    wallet.ContentHolder = list.list.content;
    // The function itself is stored, not a row: the component calls it for each row it needs, with
    // the content as the place to put it.
    wallet.TransactionItem = transactionRow;
    // The list is captured by value. It is a small set of references, so the copy still lays out
    // the same objects after this builder has returned.
    wallet.onRowsChanged = [list] { list.layout(); };
    out.wallet = &wallet;
    return popup.root;
}

ObjectRef buildDeposit(Engine& e, ObjectRef parent, WalletPopups& out) {
    Popup popup = addPopup(e, parent, "DepositPopup", "Add coins", {kCardWidth, 560 * kPx});
    auto& deposit = popup.root->AddComponent<DepositPopup>();
    InputRow amount = addInputRow(e, popup.body, "InputAmount", rowAt(0, kInputRowHeight, 0), "Amount",
                                  "Coins to deposit", ContentType::IntegerNumber);
    deposit.InputAmount = amount.field;
    ObjectRef methods = e.CreateObject("RazorPayDetails", popup.body);
    // Starts below the amount row: 176 for the row plus a gap of 24 gives 200.
    methods->rect() = band(kInputRowHeight + kGap, 0);
    auto& group = methods->AddComponent<ToggleGroup>();
    // Lets the group have no toggle on, so a popup with no method chosen is a valid state that the
    // component has to handle.
    group.allowSwitchOff = true;
    addLabel(e, methods, "Caption", rowAt(0, 36 * kPx, 0), "Pay with", kLabelFont, kHeader, true, TextAlign::Left);
    // The first text becomes the toggle's object name and the second its caption. Wording can
    // change freely, but the name identifies the method.
    const std::pair<const char*, const char*> options[] = {{"upi", "UPI"}, {"card", "Debit or credit card"},
                                                           {"netbanking", "Net banking"}};
    // The caption takes 72 units and the rows start at 80, so the three lie at 80, 192 and 304.
    float top = 40 * kPx;
    for (const auto& [code, text] : options) {
        ToggleRow row = addToggleRow(e, methods, code, rowAt(top, kToggleRowHeight, 0), text);
        row.toggle->setGroup(&group);
        top += kToggleRowHeight;
    }
    deposit.ToggleDepositMethod = &group;
    deposit.RazorPayDetails = methods;
    Ref<DepositPopup> self = &deposit;
    addPopupAction(e, popup, "Deposit", "Deposit").button->onClick.add([self] {
        if (self) self->OnDepositClicked();
    });
    // The bottom tenth of the screen, which the payment page leaves uncovered.
    ObjectRef strip = e.CreateObject("CloseStrip", popup.root);
    // The strip hangs from the popup's root and not from the card, so it is measured against the
    // whole page. On a canvas 1920 high it is 192 high, and the 128-high button centred in it has
    // 32 above and below.
    strip->rect() = RectTransform::stretch();
    strip->rect().anchorMin = {0, 0.9f};
    strip->rect().sizeDelta = {0, 0};
    KitButton close = addButton(e, strip, "closeBtn", RectTransform::centered({0, 0}, {240 * kPx, kButtonHeight}),
                                "Close", ButtonStyle::Destructive);
    close.button->onClick.add([self] {
        if (self) self->onCloseBtnClick();
    });
    // Hidden from the start; the component receives the object so that it can switch the button on
    // and off.
    close.root->SetActive(false);
    deposit.closeBtn = close.root;
    out.deposit = &deposit;
    return popup.root;
}

ObjectRef buildKyc(Engine& e, ObjectRef parent, WalletPopups& out) {
    Popup popup = addPopup(e, parent, "KYCPopup", "Payout details", {kCardWidth, 880 * kPx});
    // Added while the root is active, so that ShowKYCPanel opens the popup while it is hidden.
    popup.root->SetActive(true);
    auto& kyc = popup.root->AddComponent<KYCPopup>();
    popup.root->SetActive(false);
    ScrollingList list = addScrollingList(e, popup.body, RectTransform::stretch(), "");
    list.list.spacing = kGap;
    // One line of the form: the component's reference to fill, the field's object name, its label,
    // its hint and the kind of text it takes.
    struct Field {
        Ref<InputField>* target;
        const char* name;
        const char* label;
        const char* hint;
        ContentType type;
    };
    const Field fields[] = {
        {&kyc.InputName, "InputName", "Account holder's name", "As on the bank account", ContentType::Standard},
        {&kyc.InputBankName, "InputBankName", "Bank name", "Your bank", ContentType::Standard},
        {&kyc.InputAccountNo, "InputAccountNo", "Account number", "6 to 18 digits", ContentType::IntegerNumber},
        {&kyc.InputConfirmAccountNo, "InputConfirmAccountNo", "Confirm account number", "The same number again",
         ContentType::IntegerNumber},
        {&kyc.InputIFSC, "InputIFSC", "IFSC", "ABCD0123456", ContentType::Alphanumeric},
        {&kyc.InputPANNumber, "InputPANNumber", "PAN (optional)", "ABCDE1234F", ContentType::Alphanumeric},
        {&kyc.InputPaytmId, "InputPaytmId", "Paytm number (or)", "10 digits", ContentType::IntegerNumber},
        {&kyc.InputUPDId, "InputUPDId", "UPI id (or)", "name@bank", ContentType::EmailAddress},
    };
    // The order of the table is the order on screen. Eight rows of 176 with seven gaps of 24 come
    // to 1576 units, in a card of 1760 that also holds the title and the actions, hence the
    // scrolling list.
    for (const Field& f : fields) {
        InputRow row = addInputRow(e, list.list.content, f.name, rowAt(0, kInputRowHeight, 0), f.label, f.hint, f.type);
        *f.target = row.field;
    }
    // The rows were all created at the top, and this spreads them out. The set of fields is fixed,
    // so one layout after the loop is enough and the component gets no relayout callback.
    list.layout();
    Ref<KYCPopup> self = &kyc;
    addPopupAction(e, popup, "Save", "Save").button->onClick.add([self] {
        if (self) self->AddBank();
    });
    out.kyc = &kyc;
    return popup.root;
}

ObjectRef buildWithdrawal(Engine& e, ObjectRef parent, WalletPopups& out) {
    Popup popup = addPopup(e, parent, "WithdrawalPopup", "Withdraw", {kCardWidth, 640 * kPx});
    auto& withdrawal = popup.root->AddComponent<WithdrawalPopup>();
    InputRow amount = addInputRow(e, popup.body, "InputAmount", rowAt(0, kInputRowHeight, 0), "Amount",
                                  "Coins to withdraw", ContentType::IntegerNumber);
    withdrawal.InputAmount = amount.field;
    ObjectRef methods = e.CreateObject("ToggleWithdrawMethod", popup.body);
    methods->rect() = band(kInputRowHeight + kGap, 0);
    auto& group = methods->AddComponent<ToggleGroup>();
    group.allowSwitchOff = true;
    addLabel(e, methods, "Caption", rowAt(0, 36 * kPx, 0), "Pay out to", kLabelFont, kHeader, true, TextAlign::Left);
    // Pairs a method's object name with the two component references to fill: the row to show or
    // hide, and the label for its details.
    struct Method {
        const char* code;
        ObjectRef* panel;
        Ref<Label>* text;
    };
    const Method list[] = {{"bank", &withdrawal.BankDetails, &withdrawal.TextBankDetails},
                           {"paytm", &withdrawal.PaytmDetails, &withdrawal.TextPaytmDetails},
                           {"upi", &withdrawal.UPIDetails, &withdrawal.TextUPIDetails}};
    for (const Method& m : list) {
        // Built with an empty caption, at the top and hidden. The text comes through the label
        // reference and the position from onPanelsChanged.
        ToggleRow row = addToggleRow(e, methods, m.code, rowAt(0, 72 * kPx, 0), "");
        row.toggle->setGroup(&group);
        *m.panel = row.root;
        *m.text = row.label;
        row.root->SetActive(false);
    }
    withdrawal.ToggleWithdrawMethod = &group;
    // The methods shown stack under the caption.
    withdrawal.onPanelsChanged = [methods] {
        float y = 40 * kPx;
        for (int i = 0; i < methods->childCount(); ++i) {
            SceneObject* row = methods->child(i).get();
            // The caption is a child too and is skipped for having no Toggle. activeSelf asks for
            // the row's own state, so stacking also works while the popup around it is hidden.
            if (!row || !row->GetComponent<Toggle>() || !row->activeSelf()) continue;
            row->rect().anchoredPosition.y = y;
            y += row->rect().sizeDelta.y + kGap;
        }
    };
    Ref<WithdrawalPopup> self = &withdrawal;
    addPopupAction(e, popup, "Withdraw", "Withdraw").button->onClick.add([self] {
        if (self) self->OnWithdrawClicked();
    });
    out.withdrawal = &withdrawal;
    return popup.root;
}

ObjectRef buildGameHistory(Engine& e, ObjectRef parent, WalletPopups& out) {
    Popup popup = addPopup(e, parent, "GameHistoryPopup", "Game history", {kCardWidth, 780 * kPx});
    auto& history = popup.root->AddComponent<GameHistoryPopup>();
    ScrollingList list = addScrollingList(e, popup.body, RectTransform::stretch(),
                                          "No games yet. Every table you play for coins shows here.");
    history.ContentHolder = list.list.content;
    history.GameHistoryItem = gameHistoryRow;
    history.onRowsChanged = [list] { list.layout(); };
    out.gameHistory = &history;
    return popup.root;
}

}  // namespace

// The wallet is built first, so the popups created after it under the same parent draw over it.
// Each builder fills its component reference in `out` and returns the root stored beside it.
WalletPopups BuildWalletPopups(Engine& engine, ObjectRef parent) {
    WalletPopups out;
    out.walletPopup = buildWallet(engine, parent, out);
    out.depositPopup = buildDeposit(engine, parent, out);
    out.withdrawalPopup = buildWithdrawal(engine, parent, out);
    out.kycPopup = buildKyc(engine, parent, out);
    out.gameHistoryPopup = buildGameHistory(engine, parent, out);
    // The wallet's own actions open the deposit and withdrawal popups over it.
    if (ObjectRef card = out.walletPopup->findChild("Card"))
        if (ObjectRef actions = card->findChild("Actions")) {
            // Copied out so that the handlers hold the references themselves and not `out`, which
            // is local to this function.
            Ref<DepositPopup> deposit = out.deposit;
            Ref<WithdrawalPopup> withdrawal = out.withdrawal;
            KitButton add = addButton(engine, actions, "Deposit", RectTransform::stretch(), "Add coins");
            add.button->onClick.add([deposit] {
                if (deposit) deposit->ShowDepositPopup();
            });
            KitButton take = addButton(engine, actions, "Withdraw", RectTransform::stretch(), "Withdraw",
                                       ButtonStyle::Secondary);
            take.button->onClick.add([withdrawal] {
                if (withdrawal) withdrawal->ShowWithdrawalPopup();
            });
            // Both buttons were created stretched over the whole row, so they cover each other
            // until this gives each half the width less half the gap.
            layoutRow(actions);
        }
    return out;
}

ObjectRef BuildCurrencyPanel(Engine& engine, ObjectRef parent, const RectTransform& rect) {
    ObjectRef panel = engine.CreateObject("CurrencyPanel", parent);
    panel->rect() = rect;
    auto& back = panel->AddComponent<Image>();
    back.color = kBand;
    back.shape = ImageShape::RoundedRectangle;
    back.cornerRadius = kPill;
    // The background lets taps through, so within the panel the bonus half is what responds.
    back.raycastTarget = false;
    // Two pairs, each read left to right with its caption right before its figure: the coin icon,
    // "Coins" and the main coins in the left half; "Bonus" and the bonus in the right half. Both
    // figures are left-aligned, so a short amount stays beside its caption.
    const auto span = [](float from, float to, float left, float right) {
        RectTransform r = RectTransform::stretch();
        r.anchorMin.x = from;
        r.anchorMax.x = to;
        r.sizeDelta.x = -(left + right);
        r.anchoredPosition.x = (left - right) * 0.5f;
        return r;
    };
    const float captionW = 60 * kPx, coinsCaptionW = 50 * kPx;  // "Bonus" and "Coins" with a word space after
    RectTransform coin;
    coin.anchorMin = coin.anchorMax = coin.pivot = {0, 0.5f};
    coin.anchoredPosition = {kGap, 0};
    coin.sizeDelta = {32 * kPx, 32 * kPx};
    addShape(engine, panel, "GoldCoinIcon", coin, kGold, ImageShape::Ellipse);
    const float coinsCaptionAt = kGap + 40 * kPx;
    // Both anchors at 0 give a zero-width piece at the left edge, which then gets a fixed width.
    // The position is that of the centre, hence the added half: 104 + 50 = 154 covers 104 to 204,
    // where the figure begins.
    RectTransform coinsCaption = span(0, 0, 0, 0);
    coinsCaption.sizeDelta.x = coinsCaptionW;
    coinsCaption.anchoredPosition.x = coinsCaptionAt + coinsCaptionW * 0.5f;
    addLabel(engine, panel, "CoinsCaption", coinsCaption, "Coins", kSmallFont, kWhite, false, TextAlign::Left);
    addLabel(engine, panel, "TextGoldCoin", span(0, 0.5f, coinsCaptionAt + coinsCaptionW, kGap * 0.5f), "0", kBodyFont, kGold,
             true, TextAlign::Left);
    RectTransform divider;
    divider.anchorMin = divider.anchorMax = divider.pivot = {0.5f, 0.5f};
    divider.sizeDelta = {2 * kPx, 28 * kPx};
    addShape(engine, panel, "Divider", divider, kPage, ImageShape::Rectangle);
    ObjectRef bonus = engine.CreateObject("BonusButton", panel);
    bonus->rect() = span(0.5f, 1, 0, 0);
    auto& hit = bonus->AddComponent<Image>();
    // Fully transparent: the image is there to give the button an area to tap, the whole right
    // half of the panel.
    hit.color = {0, 0, 0, 0};
    const float bonusCaptionAt = kGap + 4 * kPx;
    RectTransform caption = span(0, 0, 0, 0);
    caption.sizeDelta.x = captionW;
    caption.anchoredPosition.x = bonusCaptionAt + captionW * 0.5f;
    addLabel(engine, bonus, "Caption", caption, "Bonus", kSmallFont, kWhite, false, TextAlign::Left);
    // A child of the panel, while its caption belongs to the button. The button's left edge is the
    // panel's middle, so the same offsets fit both: the caption covers 32 to 152 and the figure
    // starts at 152.
    addLabel(engine, panel, "TextBonusCoin", span(0.5f, 1, bonusCaptionAt + captionW, kGap), "0", kBodyFont, kWhite, true,
             TextAlign::Left);
    // Added once the labels and the button exist. It is handed none of them here; this builder
    // just routes the bonus click to it.
    auto& component = panel->AddComponent<CurrencyPanel>();
    Ref<CurrencyPanel> self = &component;
    bonus->AddComponent<Button>().onClick.add([self] {
        if (self) self->OnBonusClicked();
    });
    return panel;
}

}  // namespace ludo
