// The real ludo-desktop on an X server (the CTest entry runs this binary under xvfb-run): its
// web view loads pages from a loopback test server and every finished load reaches the client
// through the engine's frame; a closed view goes quiet; the picture picker answers a path chosen
// by the test through the chooser's test hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "desktop/fake_helper.h"
#include "platform/engine/engine.h"
#include "platform/services/desktop/desktop_gallery.h"
#include "platform/services/desktop/desktop_webview.h"
#include "platform/services/http/scripted_http_server.h"

namespace ludo {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedReply;

ScriptedReply page(const std::string& body) {
    return ScriptedReply::http(200, "<!DOCTYPE html><html><body>" + body + "</body></html>",
                               "Content-Type: text/html; charset=utf-8\r\n");
}

// /start posts where its window is and clicks its link to /go, which redirects to /second; /ticker
// reloads itself every 100 ms; /closer closes its window.
ScriptedReply site(const test::ReceivedRequest& r) {
    if (r.target == "/start")
        return page("<a id='next' href='/go'>next</a><script>"
                    "window.onload = () => {"
                    "  window.webkit.messageHandlers.ludo.postMessage("
                    "      [screenX, screenY, innerWidth, innerHeight].join(' '));"
                    "  setTimeout(() => document.getElementById('next').click(), 50);"
                    "};"
                    "</script>");
    if (r.target == "/go") return ScriptedReply::http(302, "", "Location: /second\r\n");
    if (r.target == "/second") return page("second");
    if (r.target == "/closer") return page("<script>setTimeout(() => window.close(), 50);</script>");
    if (r.target.rfind("/ticker", 0) == 0)
        return page("<script>setTimeout(() => location.reload(), 100);</script>");
    return ScriptedReply::http(404, "no such page", "Content-Type: text/plain\r\n");
}

// A loopback port nothing listens on (WebKit refuses the well-known low ports on its own).
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

constexpr ScreenRect kWindow{40, 30, 640, 480};
constexpr double kWait = 30;  // seconds: the first page also starts WebKit's processes

class RealHelper : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (test_desktop_x11 runs these under xvfb-run)";
        if (!std::filesystem::exists(defaultDesktopHelperPath()))
            GTEST_SKIP() << "ludo-desktop was not built (GTK 3 / WebKitGTK 4.1 development packages missing)";
    }

    void makeHelper() {
        helper = std::make_shared<DesktopHelper>(engine.log());
        engine.addServiced(helper);
    }

    // Frames of the engine in real time, so reports arrive the way the app gets them.
    bool runUntil(const std::function<bool()>& done, double seconds = kWait) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            engine.Step(0.005);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void runFor(double seconds) { runUntil([] { return false; }, seconds); }

    Engine engine;
    std::shared_ptr<DesktopHelper> helper;
};

struct Seen {
    std::vector<std::string> started, finished, messages, errors;
    int closed = 0;
    WebViewCallbacks callbacks() {
        return {[this](const std::string& u) { started.push_back(u); },
                [this](const std::string& u) { finished.push_back(u); },
                [this](const std::string& u, const std::string&) { errors.push_back(u); },
                [this](const std::string& m) { messages.push_back(m); },
                [this] { ++closed; }};
    }
};

TEST_F(RealHelper, WebViewReportsEveryFinishedLoadThroughALinkAndARedirect) {
    ScriptedHttpServer server(site);
    makeHelper();
    DesktopWebView webView(helper, [] { return kWindow; });
    Seen seen;

    helper->sendLine("this is not a request");  // dropped by the helper, which carries on
    const WebViewId id = webView.Open(server.url("/start"), {0, 60, 0, 0}, seen.callbacks());
    ASSERT_TRUE(runUntil([&] { return seen.finished.size() >= 2; }))
        << "finished: " << seen.finished.size() << ", errors: " << seen.errors.size();
    EXPECT_EQ(seen.finished, (std::vector<std::string>{server.url("/start"), server.url("/second")}));
    EXPECT_EQ(seen.started, seen.finished);
    // The page covers the game window below its 60-pixel top margin (no window manager here).
    EXPECT_EQ(seen.messages, std::vector<std::string>{"40 90 640 420"});
    EXPECT_TRUE(seen.errors.empty());

    // Another address in the same view, then one where nothing listens.
    webView.Load(id, server.url("/second?again"));
    ASSERT_TRUE(runUntil([&] { return seen.finished.size() >= 3; }));
    EXPECT_EQ(seen.finished.back(), server.url("/second?again"));
    const std::string nobody = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    webView.Load(id, nobody);
    ASSERT_TRUE(runUntil([&] { return !seen.errors.empty(); }));
    EXPECT_EQ(seen.errors, std::vector<std::string>{nobody});
    EXPECT_EQ(seen.closed, 0);
    EXPECT_TRUE(webView.isOpen(id));
}

TEST_F(RealHelper, ClosingAViewStopsItsReportsAndItsPage) {
    ScriptedHttpServer server(site);
    makeHelper();
    DesktopWebView webView(helper, [] { return kWindow; });
    Seen seen;
    const WebViewId id = webView.Open(server.url("/ticker"), {}, seen.callbacks());
    ASSERT_TRUE(runUntil([&] { return seen.finished.size() >= 3; }));

    webView.Close(id);
    const std::size_t reportsAtClose = seen.finished.size();
    runFor(0.5);  // requests already on their way may still reach the server
    const std::size_t requestsAfterClose = server.requestCount();
    runFor(1.0);
    EXPECT_EQ(seen.finished.size(), reportsAtClose);
    EXPECT_EQ(server.requestCount(), requestsAfterClose) << "the page still runs after Close";
    EXPECT_EQ(seen.closed, 0);
    EXPECT_TRUE(helper->running());
}

TEST_F(RealHelper, APageThatClosesItselfEndsTheViewAsThePlayerWould) {
    ScriptedHttpServer server(site);
    makeHelper();
    DesktopWebView webView(helper, [] { return kWindow; });
    Seen seen;
    const WebViewId id = webView.Open(server.url("/closer"), {}, seen.callbacks());
    ASSERT_TRUE(runUntil([&] { return seen.closed > 0; }));
    EXPECT_EQ(seen.closed, 1);
    EXPECT_FALSE(webView.isOpen(id));
    EXPECT_TRUE(helper->running());
}

TEST_F(RealHelper, QuitEndsTheHelperAndTheNextRequestStartsAnother) {
    makeHelper();
    int lost = 0;
    helper->listen({{}, [&] { ++lost; }});
    ASSERT_TRUE(helper->send(QuitRequest{}));
    const pid_t first = helper->pid();
    ASSERT_TRUE(runUntil([&] { return lost == 1; }));
    EXPECT_FALSE(helper->running());

    ScriptedHttpServer server(site);
    DesktopWebView webView(helper, [] { return kWindow; });
    Seen seen;
    webView.Open(server.url("/second"), {}, seen.callbacks());
    EXPECT_NE(helper->pid(), first);
    ASSERT_TRUE(runUntil([&] { return !seen.finished.empty(); }));
    EXPECT_EQ(seen.finished, std::vector<std::string>{server.url("/second")});
}

TEST_F(RealHelper, PickerAnswersThePathTheChooserWasGivenOrNothingWhenCancelled) {
    const auto folder = std::filesystem::temp_directory_path() / ("ludo-desktop-pick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto picture = folder / "avatar.png";
    std::ofstream(picture) << "not really a png; the chooser filters by name";

    struct Case {
        const char* name;
        std::string hook;  // the helper's test hook: the path to choose, empty to cancel
        std::optional<std::string> expected;
    };
    const Case cases[] = {{"chosen", picture.string(), picture.string()}, {"cancelled", "", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("LUDO_DESKTOP_TEST_PICK", c.hook.c_str(), 1);
        makeHelper();  // a fresh helper reads the hook from its environment
        DesktopGallery gallery(helper);
        std::optional<std::optional<std::string>> picked;
        EXPECT_EQ(gallery.PickImage({"image/*", "Choose your picture", -1}, [&](auto path) { picked = path; }),
                  GalleryPermission::Granted);
        EXPECT_TRUE(gallery.IsMediaPickerBusy());
        ASSERT_TRUE(runUntil([&] { return picked.has_value(); }));
        EXPECT_EQ(*picked, c.expected);
        EXPECT_FALSE(gallery.IsMediaPickerBusy());
        helper.reset();
    }
    ::unsetenv("LUDO_DESKTOP_TEST_PICK");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ludo
