// ludo-desktop: the desktop pieces an SDL window cannot be, driven by `ludo` one line at a time.
// Requests arrive on standard input and reports leave on standard output, as JSON lines of
// desktop_helper_protocol.h (docs/desktop-helper.md). Web views are WebKitGTK windows placed at
// the requested screen area; the picture picker is a GTK file chooser. Standard input is read
// inside the GTK main loop and never blocks it; the program exits when its input closes.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/desktop/desktop_helper_protocol.h"

namespace {

using namespace ludo;

struct View {
    DesktopId id = 0;
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
};

struct Helper {
    int in = -1;
    int out = -1;
    std::string pending;
    bool discardingLongLine = false;
    std::map<DesktopId, View*> views;
    GtkWidget* picker = nullptr;
    DesktopId pickId = 0;
};

Helper helper;

void note(const std::string& text) { std::fprintf(stderr, "ludo-desktop: %s\n", text.c_str()); }

void report(const DesktopReport& r) {
    const std::string line = encodeDesktopReport(r) + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::write(helper.out, line.data() + sent, line.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Nobody reads our reports any more: the game is gone.
            if (gtk_main_level() > 0) gtk_main_quit();
            return;
        }
    }
}

// --- web views ---------------------------------------------------------------------------------

std::string viewAddress(WebKitWebView* web) {
    const gchar* uri = webkit_web_view_get_uri(web);
    return uri ? uri : "";
}

void onTestScriptDone(GObject* web, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web), result, &error))
        g_object_unref(value);
    if (error) {
        note(std::string("test script: ") + error->message);
        g_error_free(error);
    }
}

// Test hook, off unless LUDO_DESKTOP_TEST_SCRIPT is set: that JavaScript runs in the page after
// each finished load, as a player's hand would (tests press a page's buttons with it).
void runTestScript(WebKitWebView* web) {
    const char* script = std::getenv("LUDO_DESKTOP_TEST_SCRIPT");
    if (!script || !*script) return;
    webkit_web_view_evaluate_javascript(web, script, -1, nullptr, nullptr, nullptr, onTestScriptDone, nullptr);
}

void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* view = static_cast<View*>(data);
    // The view's address is the new page's only once the load commits (after any redirect; a
    // clicked link still shows the old address when the load starts).
    if (event == WEBKIT_LOAD_COMMITTED) report(PageStartedReport{view->id, viewAddress(web)});
    if (event == WEBKIT_LOAD_FINISHED) {
        report(PageFinishedReport{view->id, viewAddress(web)});
        runTestScript(web);
    }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    // A load replaced by another one (a new address, a redirect by script) is no failure.
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        report(LoadErrorReport{static_cast<View*>(data)->id, uri ? uri : "", error->message});
    return FALSE;  // WebKit shows its own error page
}

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    report(ScriptMessageReport{static_cast<View*>(data)->id, text ? text : ""});
    g_free(text);
}

// Links that open a new window stay in the same view: the game has one window per page.
GtkWidget* onCreate(WebKitWebView* web, WebKitNavigationAction* action, gpointer) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr)
        webkit_web_view_load_uri(web, uri);
    return nullptr;
}

// Forgets the view without a report (closed on request, or after the player's report).
void dropView(View* view) {
    helper.views.erase(view->id);
    gtk_widget_destroy(view->window);  // onWindowDestroy frees the view
}

void closedByPlayer(View* view) {
    report(ClosedByPlayerReport{view->id});
    dropView(view);
}

// The page closed itself (window.close()): for the game that is the same as the player closing it.
void onWebClose(WebKitWebView*, gpointer data) { closedByPlayer(static_cast<View*>(data)); }

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    closedByPlayer(static_cast<View*>(data));
    return TRUE;  // destroyed already
}

gboolean onKeyPress(GtkWidget*, GdkEventKey* key, gpointer data) {
    if (key->keyval != GDK_KEY_Escape) return FALSE;
    closedByPlayer(static_cast<View*>(data));
    return TRUE;
}

void onWindowDestroy(GtkWidget*, gpointer data) {
    auto* view = static_cast<View*>(data);
    // The web view is disposed after its window: none of its signals may reach the freed view.
    g_signal_handlers_disconnect_by_data(view->web, view);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view->web), view);
    helper.views.erase(view->id);
    delete view;
}

void openView(const OpenViewRequest& r) {
    if (helper.views.count(r.id)) {
        note("open: view " + std::to_string(r.id) + " is open already; dropped");
        return;
    }
    auto* view = new View{r.id, gtk_window_new(GTK_WINDOW_TOPLEVEL), nullptr};
    GtkWindow* window = GTK_WINDOW(view->window);
    gtk_window_set_title(window, "ORU Ludo");
    // Static gravity: the position is that of the page area, not of the window manager's frame.
    gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
    gtk_window_set_default_size(window, r.rect.w, r.rect.h);
    gtk_window_move(window, r.rect.x, r.rect.y);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "ludo");
    view->web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_object_unref(content);  // the web view holds it
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->web));

    g_signal_connect(view->web, "load-changed", G_CALLBACK(onLoadChanged), view);
    g_signal_connect(view->web, "load-failed", G_CALLBACK(onLoadFailed), view);
    g_signal_connect(view->web, "create", G_CALLBACK(onCreate), view);
    g_signal_connect(view->web, "close", G_CALLBACK(onWebClose), view);
    g_signal_connect(content, "script-message-received::ludo", G_CALLBACK(onScriptMessage), view);
    g_signal_connect(view->window, "delete-event", G_CALLBACK(onDeleteEvent), view);
    g_signal_connect(view->window, "key-press-event", G_CALLBACK(onKeyPress), view);
    g_signal_connect(view->window, "destroy", G_CALLBACK(onWindowDestroy), view);

    helper.views[r.id] = view;
    gtk_widget_show_all(view->window);
    webkit_web_view_load_uri(view->web, r.url.c_str());
}

View* findView(DesktopId id, const char* op) {
    const auto it = helper.views.find(id);
    if (it != helper.views.end()) return it->second;
    note(std::string(op) + ": no view " + std::to_string(id) + "; dropped");
    return nullptr;
}

// --- picture picker ----------------------------------------------------------------------------

void onPickerResponse(GtkDialog* dialog, gint response, gpointer) {
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = file;
            g_free(file);
        }
    }
    const DesktopId id = helper.pickId;
    helper.picker = nullptr;
    helper.pickId = 0;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    report(PickedReport{id, path});
}

// Test hook, off unless LUDO_DESKTOP_TEST_PICK is set: the chooser answers by itself with that
// path (selected through the chooser, as a click would), or cancels when the value is empty.
struct TestPick {
    std::string path;
    int triesLeft = 250;  // at 20 ms: five seconds for the chooser to load the folder
};

gboolean testPickStep(gpointer data) {
    auto* pick = static_cast<TestPick*>(data);
    if (!helper.picker) return G_SOURCE_REMOVE;
    gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(helper.picker));
    const bool ready = selected && pick->path == selected;
    g_free(selected);
    if (!ready && --pick->triesLeft > 0) return G_SOURCE_CONTINUE;
    gtk_dialog_response(GTK_DIALOG(helper.picker), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_REMOVE;
}

gboolean testCancelPick(gpointer) {
    if (helper.picker) gtk_dialog_response(GTK_DIALOG(helper.picker), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

void startTestHook() {
    const char* answer = std::getenv("LUDO_DESKTOP_TEST_PICK");
    if (!answer) return;
    if (!*answer) {
        g_timeout_add(50, testCancelPick, nullptr);
        return;
    }
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(helper.picker), answer);
    g_timeout_add_full(G_PRIORITY_DEFAULT, 20, testPickStep, new TestPick{answer},
                       [](gpointer p) { delete static_cast<TestPick*>(p); });
}

void pickPicture(const PickPictureRequest& r) {
    if (helper.picker) {
        note("pick: a picker is open already; answered with nothing");
        report(PickedReport{r.id, std::nullopt});
        return;
    }
    const char* title = r.title.empty() ? "Choose a picture" : r.title.c_str();
    helper.picker = gtk_file_chooser_dialog_new(title, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    helper.pickId = r.id;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Pictures");
    for (const char* ext : {"png", "jpg", "jpeg", "bmp", "gif", "webp"}) {
        std::string lower = std::string("*.") + ext, upper = lower;
        for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
        gtk_file_filter_add_pattern(filter, lower.c_str());
        gtk_file_filter_add_pattern(filter, upper.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(helper.picker), filter);  // takes the filter
    gtk_window_set_keep_above(GTK_WINDOW(helper.picker), TRUE);
    g_signal_connect(helper.picker, "response", G_CALLBACK(onPickerResponse), nullptr);
    gtk_widget_show(helper.picker);
    startTestHook();
}

// --- requests ----------------------------------------------------------------------------------

void handleLine(const std::string& line) {
    std::string error;
    const auto request = decodeDesktopRequest(line, &error);
    if (!request) {
        note("dropped a request line: " + error);
        return;
    }
    std::visit(
        [](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, OpenViewRequest>) {
                openView(m);
            } else if constexpr (std::is_same_v<T, LoadRequest>) {
                if (View* v = findView(m.id, "load")) webkit_web_view_load_uri(v->web, m.url.c_str());
            } else if constexpr (std::is_same_v<T, CloseViewRequest>) {
                if (View* v = findView(m.id, "close")) dropView(v);
            } else if constexpr (std::is_same_v<T, PickPictureRequest>) {
                pickPicture(m);
            } else {
                gtk_main_quit();
            }
        },
        *request);
}

gboolean onInput(gint fd, GIOCondition, gpointer) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            helper.pending.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        gtk_main_quit();  // the game closed our input (or it broke): we are done
        return G_SOURCE_REMOVE;
    }
    std::size_t begin = 0, end;
    while ((end = helper.pending.find('\n', begin)) != std::string::npos) {
        if (helper.discardingLongLine)
            helper.discardingLongLine = false;
        else
            handleLine(helper.pending.substr(begin, end - begin));
        begin = end + 1;
    }
    helper.pending.erase(0, begin);
    if (helper.pending.size() > kDesktopMaxLine) {
        note("dropped a request line longer than " + std::to_string(kDesktopMaxLine) + " bytes");
        helper.pending.clear();
        helper.discardingLongLine = true;
    }
    return G_SOURCE_CONTINUE;
}

// Keeps the protocol's two descriptors to ourselves: standard input and output become /dev/null
// and standard error, so neither a library's stray print nor a child process (WebKit starts
// several) holds or writes to the game's socket.
bool takeStandardStreams() {
    helper.in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    helper.out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (helper.in < 0 || helper.out < 0) return false;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return false;
    ::close(null);
    ::fcntl(helper.in, F_SETFL, ::fcntl(helper.in, F_GETFL) | O_NONBLOCK);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a game that is gone fails with EPIPE (handled in report) instead of killing us.
    ::signal(SIGPIPE, SIG_IGN);
    if (!takeStandardStreams()) {
        note("cannot set up the standard streams");
        return 1;
    }
    // The game's SDL window is an X11 window (under Wayland through XWayland): placing ours over
    // it needs the same coordinates, and Wayland lets no client place its windows.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(&argc, &argv)) {
        note("no display to open windows on");
        return 2;
    }
    g_unix_fd_add(helper.in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);
    gtk_main();

    while (!helper.views.empty()) dropView(helper.views.begin()->second);
    if (helper.picker) gtk_widget_destroy(helper.picker);
    ::close(helper.out);
    return 0;
}
