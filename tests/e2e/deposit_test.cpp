// Deposits through the real payment page: the menu's Deposit, the amount typed, the page shown by
// the `ludo-desktop` web view over the game window, its Pay or Decline button clicked through the
// X server's test extension (the page is another program's window, so SDL events cannot reach
// it), and the game reads the outcome from the finished page: its message, and the coins on the
// backend and in the menu's strip.
#include "e2e/e2e_world.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "backend/api_manager.h"
#include "wallet/currency_panel.h"

namespace ludo::e2e {
namespace {

// A synthetic pointer at the X server, for windows of other programs.
class XTestInput {
public:
    XTestInput() : display_(XOpenDisplay(nullptr)) {}
    ~XTestInput() {
        if (display_) XCloseDisplay(display_);
    }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;
    bool valid() const {
        int event = 0, error = 0, major = 0, minor = 0;
        return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
    }
    void click(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

    // The whole screen as the X server holds it (the helper's windows included).
    bool saveScreen(const std::filesystem::path& file, Log& log) {
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes a{};
        XGetWindowAttributes(display_, root, &a);
        XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (!image) return false;
        auto picture = Picture::make(a.width, a.height, Color{0, 0, 0, 255});
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                std::uint8_t* out = &picture->rgba[(static_cast<std::size_t>(y) * a.width + x) * 4];
                out[0] = static_cast<std::uint8_t>((p >> 16) & 0xff);
                out[1] = static_cast<std::uint8_t>((p >> 8) & 0xff);
                out[2] = static_cast<std::uint8_t>(p & 0xff);
            }
        XDestroyImage(image);
        return savePicturePng(*picture, file, log);
    }

private:
    Display* display_;
};

int labelNumber(const Ref<Label>& l) { return l ? std::atoi(l->text.c_str()) : -1; }

TEST(EndToEnd, ADepositPaidOrDeclinedOnTheRealPaymentPageShowsItsOutcomeOnTheBackendAndTheScreen) {
    LUDO_E2E_REQUIRE_DISPLAY();
    XTestInput x;
    if (!x.valid()) GTEST_SKIP() << "the X server has no XTEST extension";
    LocalServices services;
    ASSERT_TRUE(services.running()) << services.error();
    const auto shots = screenshotDir(services.dir() / "screenshots");
    GameWindow w(services, services.dir() / "payer", 31);
    ASSERT_TRUE(w.valid()) << "no window";
    signUpNewNumber(w, "9123400021", "Payer");
    ASSERT_FALSE(HasFatalFailure());
    const auto before = services.balance(w.userId(), w.token());
    ASSERT_TRUE(before);
    for (int i = 0; i < 30; ++i) w.frame();

    auto& api = APIManager::Instance(w.engine());
    auto messageShown = [&] { return api.MessagePanel && api.MessagePanel->activeInHierarchy(); };
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w.app().target().window(), &wx, &wy);
    auto* strip = w.engine().FindObjectOfType<CurrencyPanel>();
    ASSERT_TRUE(strip);

    // Each case: the amount typed, the page's button pressed (where the test gateway's page puts
    // it: under the order's lines, from the top left corner of the view), what the game says.
    struct Case {
        const char* amount;
        const char* button;
        int buttonX;
        std::string message;
        int credited;
    };
    const Case cases[] = {
        {"100", "Pay", 27, "100 coins deposited succesfully in your wallet.", 100},
        {"50", "Decline", 81, "Payment declined", 0},
    };
    int coins = before->coins;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        w.click(w.find({"MainMenu", "Deposit"}));
        ObjectRef popup = w.find({"DepositPopup"});
        ObjectRef amountRow = GameWindow::findUnder(popup, "InputAmount");
        auto* amount = amountRow ? amountRow->GetComponentInChildren<InputField>(true) : nullptr;
        ASSERT_TRUE(amount);
        ASSERT_TRUE(runUntil({&w}, [&] { return amount->isActiveAndEnabled(); }, 5)) << "no deposit popup";
        for (int i = 0; i < 30; ++i) w.frame();
        if (c.credited) {
            EXPECT_TRUE(w.screenshot(shots / "deposit.png"));
        }
        w.click(amount->objectRef());
        while (!amount->text().empty() && amount->text().size() < 20) w.key(SDLK_BACKSPACE);
        w.type(c.amount);
        ObjectRef upi = GameWindow::findUnder(popup, "upi");
        auto* method = upi ? upi->GetComponentInChildren<Toggle>(true) : nullptr;
        ASSERT_TRUE(method);
        if (!method->isOn()) w.click(upi);
        w.click(GameWindow::findUnder(popup, "Deposit"));

        // The page opens in the helper's window over the game; once it has loaded, the click.
        ASSERT_TRUE(runUntil({&w}, [&] { return bool(w.find({"WebViewObject"})); }, 10)) << "no payment page opened"
            << (messageShown() && api.Message ? "; the message says: " + api.Message->text : std::string());
        for (int attempt = 0; attempt < 5 && !messageShown(); ++attempt) {
            runUntil({&w}, [] { return false; }, 2, 4);  // the helper starts and WebKit loads the page
            x.click(wx + c.buttonX, wy + 227);
            runUntil({&w}, messageShown, 6, 10);
        }
        if (!messageShown()) x.saveScreen(shots / "deposit-screen.png", w.engine().log());
        ASSERT_TRUE(messageShown()) << "no answer from the page (the screen is in deposit-screen.png)";
        EXPECT_EQ(api.Message ? api.Message->text : "", c.message);

        coins += c.credited;
        const auto after = services.balance(w.userId(), w.token());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->coins, coins);
        EXPECT_EQ(after->bonus, before->bonus);
        EXPECT_TRUE(runUntil({&w}, [&] { return labelNumber(strip->Coins) == coins; }, 10))
            << "the strip shows " << labelNumber(strip->Coins) << " main coins, the backend " << coins;
        for (int i = 0; i < 30; ++i) w.frame();
        if (c.credited) {
            EXPECT_TRUE(w.screenshot(shots / "deposited.png"));
        }
        w.click(GameWindow::findUnder(api.MessagePanel, "OK"));
        ASSERT_TRUE(runUntil({&w}, [&] { return !messageShown(); }, 5)) << "the message stays";
    }
}

}  // namespace
}  // namespace ludo::e2e
