// The client side of ludo-desktop against a scripted stand-in program: what goes on the wire, how
// reports reach the web view and the gallery, and what happens when the helper misbehaves, dies
// or cannot start.
#include <gtest/gtest.h>

#include "desktop/fake_helper.h"
#include "platform/engine/log.h"
#include "platform/services/desktop/desktop_gallery.h"
#include "platform/services/desktop/desktop_webview.h"

namespace ludo {
namespace {

using test::FakeHelperProgram;
using test::pumpFor;
using test::pumpUntil;

// Position and size of the game window on the screen: x, y, width, height. Views opened without
// margins cover exactly this area.
constexpr ScreenRect kWindow{100, 50, 800, 600};

// One report as the helper would print it; the newline ends the message.
std::string line(const DesktopReport& r) { return encodeDesktopReport(r) + "\n"; }

// Collects what one view's callbacks deliver. The callbacks hold a pointer to this object, so it
// must stay in place for as long as the view can still report.
struct Seen {
    std::vector<std::string> started, finished, messages, errors;
    int closed = 0;
    WebViewCallbacks callbacks() {
        return {[this](const std::string& u) { started.push_back(u); },
                [this](const std::string& u) { finished.push_back(u); },
                [this](const std::string& u, const std::string& e) { errors.push_back(u + " | " + e); },
                [this](const std::string& m) { messages.push_back(m); },
                [this] { ++closed; }};
    }
};

TEST(DesktopWebViewRect, IsTheWindowInsetByTheMargins) {
    struct Case {
        ScreenRect window;
        WebViewMargins margins;
        ScreenRect expected;
    };
    // Margins run left, top, right, bottom. In the second case x is 100 + 10 = 110, y is 50 + 20 =
    // 70, the width is 800 - 10 - 30 = 760 and the height is 600 - 20 - 40 = 540. The third keeps
    // a negative x, as on a monitor left of the main one. In the last the width would be 300 - 400
    // = -100, so both sizes are held at 1.
    const Case cases[] = {
        {{100, 50, 800, 600}, {}, {100, 50, 800, 600}},
        {{100, 50, 800, 600}, {10, 20, 30, 40}, {110, 70, 760, 540}},
        {{-1920, 0, 1920, 1080}, {0, 100, 0, 0}, {-1920, 100, 1920, 980}},
        {{0, 0, 300, 200}, {200, 150, 200, 150}, {200, 150, 1, 1}},  // margins wider than the window
    };
    for (const auto& c : cases) EXPECT_EQ(webViewScreenRect(c.window, c.margins), c.expected);
}

TEST(DesktopWebView, SendsTheCoveredAreaAndDeliversReportsDroppingBadLines) {
    // The text inside the url alone exceeds the limit, so the line is dropped for its length
    // although its JSON is well formed.
    const std::string tooLong = "{\"op\":\"page-finished\",\"id\":1,\"url\":\"" +
                                std::string(kDesktopMaxLine + 10, 'x') + "\"}\n";
    // The fake prints all of this after reading its first request. The reports use id 1, the first
    // id a new helper's client gives out. Good and bad lines alternate to show that a dropped line
    // does not disturb the next one, and the valid page-finished report comes last so that its
    // arrival means everything before it has been handled.
    FakeHelperProgram fake("garbage from a library\n" + line(PageStartedReport{1, "http://a/"}) +
                           line(PageFinishedReport{99, "http://unknown-view/"}) + tooLong +
                           "{\"op\":\"page-finished\",\"id\":1}\n" + line(ScriptMessageReport{1, "paid"}) +
                           line(LoadErrorReport{1, "http://b/", "refused"}) +
                           line(PageFinishedReport{1, "http://a/done"}));
    Log log;
    LogCapture capture(log);
    auto helper = std::make_shared<DesktopHelper>(log, fake.program());
    DesktopWebView webView(helper, [] { return kWindow; });
    Seen seen;

    // Starts the helper and sends the request; reports are delivered only while the helper is
    // serviced.
    const WebViewId id = webView.Open("http://a/", {10, 20, 30, 40}, seen.callbacks());
    EXPECT_TRUE(seen.started.empty());  // never inside the call
    ASSERT_TRUE(pumpUntil(*helper, [&] { return !seen.finished.empty(); }));

    EXPECT_EQ(seen.started, std::vector<std::string>{"http://a/"});
    // One entry only: the report for view 99 and the two malformed ones reached no callback.
    EXPECT_EQ(seen.finished, std::vector<std::string>{"http://a/done"});
    EXPECT_EQ(seen.messages, std::vector<std::string>{"paid"});
    EXPECT_EQ(seen.errors, std::vector<std::string>{"http://b/ | refused"});
    EXPECT_EQ(seen.closed, 0);
    EXPECT_TRUE(webView.isOpen(id));
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "dropped a report line: not JSON"));
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "longer than"));
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "\"url\" missing"));

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto open = decodeDesktopRequest(requests[0]);
    ASSERT_TRUE(open);
    // The request carries the window already inset by the margins, in screen coordinates: 100 +
    // 10, 50 + 20, 800 - 40, 600 - 60.
    EXPECT_EQ(*open, DesktopRequest(OpenViewRequest{id, "http://a/", {110, 70, 760, 540}}));
}

TEST(DesktopWebView, ThePlayerClosingTheWindowEndsTheView) {
    // A page-finished report follows the closing one, to check that a view that has ended delivers
    // nothing more.
    FakeHelperProgram fake(line(ClosedByPlayerReport{1}) + line(PageFinishedReport{1, "http://late/"}));
    Log log;
    auto helper = std::make_shared<DesktopHelper>(log, fake.program());
    DesktopWebView webView(helper, [] { return kWindow; });
    Seen seen;
    const WebViewId id = webView.Open("http://a/", {}, seen.callbacks());
    ASSERT_TRUE(pumpUntil(*helper, [&] { return seen.closed > 0; }));
    // Gives the late report time to arrive; without this wait the checks below could pass merely
    // because it had not been read yet.
    pumpFor(*helper, 0.2);
    EXPECT_EQ(seen.closed, 1);
    EXPECT_TRUE(seen.finished.empty());
    EXPECT_FALSE(webView.isOpen(id));
}

TEST(DesktopWebView, CloseSilencesTheViewAndTellsTheHelper) {
    FakeHelperProgram fake(line(PageFinishedReport{1, "http://a/"}) + line(ClosedByPlayerReport{1}));
    Log log;
    auto helper = std::make_shared<DesktopHelper>(log, fake.program());
    DesktopWebView webView(helper, [] { return kWindow; });
    Seen seen;
    const WebViewId id = webView.Open("http://a/", {}, seen.callbacks());
    // Nothing has been serviced yet, so both scripted reports are handled after the view is gone.
    webView.Close(id);
    webView.Load(id, "http://after-close/");  // an unknown view now: ignored
    ASSERT_TRUE(pumpUntil(*helper, [&] { return fake.requests().size() >= 2; }));
    pumpFor(*helper, 0.2);
    EXPECT_TRUE(seen.finished.empty());
    // The closed callback is for closings the game did not ask for, so Close itself does not
    // trigger it.
    EXPECT_EQ(seen.closed, 0);
    const auto requests = fake.requests();
    // Open and Close only; the Load in between sent nothing.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(decodeDesktopRequest(requests[1]), DesktopRequest(CloseViewRequest{id}));
}

TEST(DesktopHelperClient, AHelperThatDiesClosesItsViewsCancelsThePickAndStartsAgainOnDemand) {
    // The script reads one request, prints nothing and exits, leaving both the view and the pick
    // unanswered.
    FakeHelperProgram fake("", /*exitAfterReplies=*/true);
    Log log;
    LogCapture capture(log);
    auto helper = std::make_shared<DesktopHelper>(log, fake.program());
    DesktopWebView webView(helper, [] { return kWindow; });
    DesktopGallery gallery(helper);
    Seen seen;
    // The outer optional tells whether the callback ran, the inner one whether it brought a path.
    // A cancelled pick is therefore set but holds nullopt.
    std::optional<std::optional<std::string>> picked;

    const WebViewId first = webView.Open("http://a/", {}, seen.callbacks());
    EXPECT_EQ(gallery.PickImage({"image/*", "Pick", -1}, [&](auto path) { picked = path; }),
              GalleryPermission::Granted);
    EXPECT_TRUE(gallery.IsMediaPickerBusy());
    // Both must be told about the loss, so neither the page nor the picker is left waiting.
    ASSERT_TRUE(pumpUntil(*helper, [&] { return seen.closed > 0 && picked; }));
    EXPECT_EQ(seen.closed, 1);
    EXPECT_EQ(*picked, std::nullopt);
    EXPECT_FALSE(gallery.IsMediaPickerBusy());
    EXPECT_FALSE(webView.isOpen(first));
    EXPECT_FALSE(helper->running());
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "desktop helper exited"));

    const WebViewId second = webView.Open("http://b/", {}, seen.callbacks());
    // Numbering goes on across restarts, so the new view cannot be confused with the one that
    // died.
    EXPECT_GT(second, first);
    EXPECT_TRUE(helper->running());
    // The request file outlives each run. The first run recorded only its first line, the opening
    // of the first view, so the pick is not in it and entry 1 is the second view's request.
    ASSERT_TRUE(pumpUntil(*helper, [&] { return fake.requests().size() >= 2; }));
    EXPECT_EQ(fake.starts(), 2u);
    EXPECT_EQ(decodeDesktopRequest(fake.requests()[1]),
              DesktopRequest(OpenViewRequest{second, "http://b/", kWindow}));
}

TEST(DesktopHelperClient, AMissingProgramAnswersLaterNeverInsideTheCall) {
    Log log;
    LogCapture capture(log);
    auto helper = std::make_shared<DesktopHelper>(
        log, std::filesystem::temp_directory_path() / "no-such-ludo-desktop-program");
    DesktopWebView webView(helper, [] { return kWindow; });
    DesktopGallery gallery(helper);
    Seen seen;
    std::optional<std::optional<std::string>> picked;

    // Starting fails here, but both calls return normally and the failure is held back. Callers
    // can thus finish storing the id or their own state before a callback runs.
    webView.Open("http://a/", {}, seen.callbacks());
    EXPECT_EQ(gallery.PickImage({"image/*", "Pick", -1}, [&](auto path) { picked = path; }),
              GalleryPermission::Granted);
    EXPECT_TRUE(seen.errors.empty());
    EXPECT_EQ(seen.closed, 0);
    EXPECT_FALSE(picked);

    // A single service call is enough to deliver all the pending failures.
    helper->service();
    // The view gets an error naming its address and then counts as closed, while the pick is
    // answered like a cancelled one.
    EXPECT_EQ(seen.errors, std::vector<std::string>{"http://a/ | the desktop helper cannot start"});
    EXPECT_EQ(seen.closed, 1);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, std::nullopt);
    EXPECT_FALSE(gallery.IsMediaPickerBusy());
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "cannot start"));
}

TEST(DesktopGallery, AnswersThePickWithItsOwnIdAndRefusesASecondWhileBusy) {
    // The first report carries an id no pick was given and must be ignored; the second answers the
    // real one.
    FakeHelperProgram fake(line(PickedReport{7, "/elsewhere.png"}) + line(PickedReport{1, "/pictures/me.png"}));
    Log log;
    auto helper = std::make_shared<DesktopHelper>(log, fake.program());
    DesktopGallery gallery(helper);
    std::vector<std::optional<std::string>> answers;
    auto record = [&](std::optional<std::string> path) { answers.push_back(std::move(path)); };

    gallery.PickImage({"", "Choose your picture", -1}, record);
    gallery.PickImage({"image/*", "again", -1}, record);  // busy: answered with nothing
    EXPECT_TRUE(gallery.IsMediaPickerBusy());
    ASSERT_TRUE(pumpUntil(*helper, [&] { return answers.size() == 2; }));
    // The refused second call is answered first, since the first one has to wait for the helper.
    EXPECT_EQ(answers[0], std::nullopt);
    EXPECT_EQ(answers[1], std::optional<std::string>("/pictures/me.png"));
    EXPECT_FALSE(gallery.IsMediaPickerBusy());
    EXPECT_EQ(decodeDesktopRequest(fake.requests().at(0)),
              DesktopRequest(PickPictureRequest{1, "Choose your picture", "image/*"}));
}

}  // namespace
}  // namespace ludo
