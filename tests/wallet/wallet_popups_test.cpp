// The wallet popups as the menu builds them, headless: long lists scroll by wheel and drag, an
// empty list says so, the coins strip finds its labels, and the popups draw in the house palette.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/scroll_rect.h"
#include "platform/render/render_target.h"
#include "platform/render/scene_renderer.h"
#include "scenes/ui_kit.h"
#include "scenes/wallet_popups.h"
#include "wallet/transaction_item.h"

namespace ludo {
namespace {

Vec2 centre(ObjectRef o) { return o->toCanvas().apply({o->size().x / 2, o->size().y / 2}); }

std::vector<TransactionResponseData> transactions(int n) {
    std::vector<TransactionResponseData> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        rows[static_cast<std::size_t>(i)].amount = std::to_string(100 + i);
        rows[static_cast<std::size_t>(i)].status = i % 2 ? "Success" : "Pending";
        rows[static_cast<std::size_t>(i)].datetime = "2026-12-24 15:04:01";
    }
    return rows;
}

TEST(WalletPopups, LongListsScrollByWheelAndDragAndAnEmptyListSaysSo) {
    Engine e;
    WalletPopups popups = BuildWalletPopups(e, {});
    // Shown without the backend: the rows arrive as the backend client would deliver them.
    popups.walletPopup->SetActive(true);
    e.Step();
    ObjectRef content = popups.wallet->ContentHolder;
    ObjectRef list = content->parent();
    auto* scroll = list->GetComponent<ScrollRect>();
    ASSERT_NE(scroll, nullptr);
    auto none = transactions(0);
    MyEventManager::Instance(e).OnTransactionFetched.Dispatch(none);
    EXPECT_TRUE(list->findChild("Empty")->activeSelf());
    EXPECT_FALSE(list->findChild("Empty")->GetComponent<Label>()->text.empty());
    EXPECT_EQ(scroll->maxOffset(), 0);

    auto many = transactions(30);
    MyEventManager::Instance(e).OnTransactionFetched.Dispatch(many);
    e.Step();
    EXPECT_FALSE(list->findChild("Empty")->activeSelf());
    ASSERT_GT(scroll->maxOffset(), 0);
    EXPECT_EQ(scroll->scrollOffset(), 0);

    e.input().wheel(centre(list), -2);
    e.Step();
    const float wheeled = scroll->scrollOffset();
    EXPECT_GT(wheeled, 0);

    // A drag upwards shows what lies further down; it taps nothing.
    const Vec2 start = centre(list);
    e.input().pointerDown(start);
    e.Step();
    for (int i = 1; i <= 5; ++i) {
        e.input().pointerMove({start.x, start.y - 60.0f * static_cast<float>(i)});
        e.Step();
    }
    e.input().pointerUp({start.x, start.y - 300});
    e.Step();
    EXPECT_GT(scroll->scrollOffset(), wheeled + 200);

    // The wheel stops at the end.
    e.input().wheel(centre(list), -500);
    e.Step();
    EXPECT_FLOAT_EQ(scroll->scrollOffset(), scroll->maxOffset());

    // A shorter answer replaces every row and the offset stays within the shorter list.
    auto two = transactions(2);
    MyEventManager::Instance(e).OnTransactionFetched.Dispatch(two);
    e.Step();
    EXPECT_EQ(content->childCount(), 2);
    EXPECT_LE(scroll->scrollOffset(), scroll->maxOffset());
}

TEST(WalletPopups, CoinsStripShowsTheStoredBalances) {
    Engine e;
    PrefManager::Instance(e).UpdateStringPref(StaticStrings::Coins, "250");
    PrefManager::Instance(e).UpdateStringPref(StaticStrings::Bonus, "15");
    ObjectRef panel = BuildCurrencyPanel(e, {}, RectTransform::topLeft({0, 0}, {1000, 120}));
    e.Step();
    auto* strip = panel->GetComponent<CurrencyPanel>();
    ASSERT_TRUE(strip->Coins && strip->Bonus);  // found by name among its children
    EXPECT_EQ(strip->Coins->text, "250");
    EXPECT_EQ(strip->Bonus->text, "15");
    // Every refresh answer, whichever place asked for it.
    PrefManager::Instance(e).UpdateStringPref(StaticStrings::Coins, "300");
    MyEventManager::Instance(e).OnCoinsUpdated.Dispatch(GetCoin::Game);
    EXPECT_EQ(strip->Coins->text, "300");
    // Hidden, it stops listening; shown again, it listens once.
    panel->SetActive(false);
    PrefManager::Instance(e).UpdateStringPref(StaticStrings::Coins, "1");
    MyEventManager::Instance(e).OnCoinsUpdated.Dispatch(GetCoin::Lobby);
    EXPECT_EQ(strip->Coins->text, "300");
    for (int i = 0; i < 3; ++i) {
        panel->SetActive(true);
        panel->SetActive(false);
    }
    panel->SetActive(true);
    const auto before = MyEventManager::Instance(e).OnCoinsUpdated.onTrigger().size();
    EXPECT_EQ(before, 1u);
}

TEST(WalletPopups, CoinsStripShowsNoBonusAsZeroBeforeTheBackendReportsOne) {
    Engine e;
    ObjectRef panel = BuildCurrencyPanel(e, {}, RectTransform::topLeft({0, 0}, {1000, 120}));
    e.Step();
    auto* strip = panel->GetComponent<CurrencyPanel>();
    EXPECT_EQ(strip->Coins->text, "0");
    EXPECT_EQ(strip->Bonus->text, "0");
}

bool near(Color a, Color b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Each half of the strip reads as one pair: across the middle of the strip, from the first ink to
// the last in a half, no stretch of bare strip is wider than a word space, so no caption or figure
// floats away from its partner. Checked at the layout size and at twice it.
TEST(WalletPopups, CoinsStripKeepsEachCaptionBesideItsFigure) {
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
        Engine e;
        ui::addPageBackground(e);
        PrefManager::Instance(e).UpdateStringPref(StaticStrings::Coins, "1250");
        PrefManager::Instance(e).UpdateStringPref(StaticStrings::Bonus, "10");
        BuildCurrencyPanel(e, {}, ui::rowAt(ui::kMargin, 48 * ui::kPx));
        OffscreenTarget target(w, h, e.log());
        SceneRenderer renderer(e, target);
        renderer.attachToEngine();
        e.Step();
        if (const char* shots = std::getenv("LUDO_TEST_SHOTS"))
            target.savePng(std::filesystem::path(shots) / ("wallet_coins_strip_" + std::to_string(w) + ".png"));
        const int scale = w / 540, y = 48 * scale;
        for (auto [from, to] : {std::pair{30, 266}, std::pair{274, 510}}) {
            int first = -1, last = -1, widest = 0, run = 0;
            for (int x = from * scale; x < to * scale; ++x) {
                if (near(target.pixel(x, y), ui::kBand)) {
                    ++run;
                    continue;
                }
                if (first < 0) first = x;
                else widest = std::max(widest, run);
                last = x;
                run = 0;
            }
            ASSERT_GE(first, 0) << w << " half from " << from;
            EXPECT_GT(last - first, 60 * scale) << w << " half from " << from;  // a caption and a figure
            EXPECT_LT(widest, 20 * scale) << w << " half from " << from;
        }
    }
}

TEST(WalletPopups, PopupsDrawOnCreamCards) {
    Engine e;
    ui::addPageBackground(e);
    PrefManager::Instance(e).UpdateStringPref(StaticStrings::Coins, "1250");
    PrefManager::Instance(e).UpdateStringPref(StaticStrings::Bonus, "10");
    BuildCurrencyPanel(e, {}, ui::rowAt(ui::kMargin, 48 * ui::kPx));
    WalletPopups popups = BuildWalletPopups(e, {});
    OffscreenTarget target(540, 960, e.log());
    SceneRenderer renderer(e, target);
    renderer.attachToEngine();
    const char* shots = std::getenv("LUDO_TEST_SHOTS");
    const auto shot = [&](const char* name) {
        if (shots) target.savePng(std::filesystem::path(shots) / name);
    };
    e.Step();
    shot("wallet_coins_strip.png");

    popups.walletPopup->SetActive(true);
    auto rows = transactions(12);
    MyEventManager::Instance(e).OnTransactionFetched.Dispatch(rows);
    popups.wallet->UpdateBalance(GetCoin::Lobby);
    e.RunFor(0.3);
    EXPECT_TRUE(near(target.pixel(270, 200), ui::kCream));
    shot("wallet_popup.png");
    popups.walletPopup->SetActive(false);

    for (auto [root, name] : {std::pair{popups.depositPopup, "wallet_deposit.png"},
                              std::pair{popups.withdrawalPopup, "wallet_withdrawal.png"},
                              std::pair{popups.kycPopup, "wallet_kyc.png"},
                              std::pair{popups.gameHistoryPopup, "wallet_game_history.png"}}) {
        root->SetActive(true);
        if (root == popups.withdrawalPopup) {
            std::vector<KYCDetailsData> details(1);
            details[0] = {"1", "7", "Asha Rao", "hdfc bank", "123456789", "HDFC0001234", "", "", "asha@upi", "Verified", ""};
            MyEventManager::Instance(e).OnKYCDetailsFetched.Dispatch(details);
        }
        if (root == popups.gameHistoryPopup) {
            std::vector<GameHistoryResponseData> games(2);
            games[0] = {"2", "Win", "7", "18", "0", "18", "Cr", "", "2026-12-24 15:04:01"};
            games[1] = {"1", "Bet", "7", "10", "10", "0", "Dr", "", "2026-12-24 15:00:00"};
            MyEventManager::Instance(e).OnGameHistoryFetched.Dispatch(games);
        }
        e.RunFor(0.3);
        EXPECT_TRUE(near(target.pixel(30, 480), ui::kCream)) << name;
        shot(name);
        root->SetActive(false);
    }
}

}  // namespace
}  // namespace ludo
