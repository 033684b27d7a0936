// A deposit through the real payment page: the menu's Deposit, the amount typed, the page shown
// by the `ludo-desktop` web view over the game window, its Pay button pressed with the X server's
// test keyboard (the page is another program's window, so SDL events cannot reach it), and the
// game reads the outcome from the finished page: the message, and 100 coins more on the backend
// and in the menu's strip.
#include "e2e/e2e_world.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "backend/api_manager.h"
#include "wallet/currency_panel.h"

namespace ludo::e2e {
namespace {

// Synthetic pointer and keys at the X server, for windows of other programs.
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
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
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

TEST(EndToEnd, ADepositPaidOnTheRealPaymentPageReachesTheBackendAndTheScreen) {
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

    // Deposit: the amount typed, the Deposit button.
    w.click(w.find({"MainMenu", "Deposit"}));
    ObjectRef popup = w.find({"DepositPopup"});
    ObjectRef amountRow = GameWindow::findUnder(popup, "InputAmount");
    auto* amount = amountRow ? amountRow->GetComponentInChildren<InputField>(true) : nullptr;
    ASSERT_TRUE(amount);
    ASSERT_TRUE(runUntil({&w}, [&] { return amount->isActiveAndEnabled(); }, 5)) << "no deposit popup";
    for (int i = 0; i < 30; ++i) w.frame();
    EXPECT_TRUE(w.screenshot(shots / "deposit.png"));
    w.click(amount->objectRef());
    w.type("100");
    w.click(GameWindow::findUnder(popup, "upi"));
    w.click(GameWindow::findUnder(popup, "Deposit"));
    auto& api = APIManager::Instance(w.engine());
    auto messageShown = [&] { return api.MessagePanel && api.MessagePanel->activeInHierarchy(); };

    // The page opens in the helper's window over the game, from its top left corner; once it has
    // loaded, a click on Pay (where the test gateway's page puts it, under the order's lines).
    ObjectRef pageHolder;
    ASSERT_TRUE(runUntil({&w}, [&] { return bool(pageHolder = w.find({"WebViewObject"})); }, 10)) << "no payment page opened"
        << (messageShown() && api.Message ? "; the message says: " + api.Message->text : std::string());
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w.app().target().window(), &wx, &wy);
    for (int attempt = 0; attempt < 5 && !messageShown(); ++attempt) {
        runUntil({&w}, [] { return false; }, 2, 4);  // the helper starts and WebKit loads the page
        x.click(wx + 27, wy + 227);
        runUntil({&w}, messageShown, 6, 10);
    }
    if (!messageShown()) x.saveScreen(shots / "deposit-screen.png", w.engine().log());
    ASSERT_TRUE(messageShown()) << "the page was not paid (the screen is in deposit-screen.png)";
    EXPECT_EQ(api.Message ? api.Message->text : "", "100 coins deposited succesfully in your wallet.");

    const auto after = services.balance(w.userId(), w.token());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->coins, before->coins + 100);
    EXPECT_EQ(after->bonus, before->bonus);
    auto* strip = w.engine().FindObjectOfType<CurrencyPanel>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(runUntil({&w}, [&] { return labelNumber(strip->Coins) == after->coins; }, 10))
        << "the strip shows " << labelNumber(strip->Coins) << " main coins, the backend " << after->coins;
    for (int i = 0; i < 30; ++i) w.frame();
    EXPECT_TRUE(w.screenshot(shots / "deposited.png"));
}

}  // namespace
}  // namespace ludo::e2e
