/*
 * Sends one asynchronous probe per app and turns a bad answer into the offline dialog. Awake
 * registers the controller and starts the request, onAnswer passes the reply to isOnline, and a
 * negative verdict goes to showDialog. The probe id is nonzero while an answer is due, and
 * OnDestroy relies on that to cancel it.
 */
#include "lobby/connection_lost_controller.h"

#include "foundations/game_manager.h"

namespace ludo {
namespace {

// One check per app, however many controllers the scenes carry.
struct ConnectivityCheck {
    bool asked = false;
};

}  // namespace

bool ConnectionLostController::isOnline(const HttpResponse& response) {
    if (response.networkError) return false;
    if (response.status < 200 || response.status > 298) return false;
    // The body test matters even for a success status: a 204 passes the range test but carries no
    // body, so it counts as offline.
    return !response.body.empty();
}

void ConnectionLostController::Awake() {
    gameObject().DontDestroyOnLoad();
    GameManager::Instance(engine()).connectionLost = this;
    auto& check = engine().Instance<ConnectivityCheck>();
    // A later controller still takes over connectionLost above, but leaves here without a client
    // or a probe.
    if (check.asked) return;
    check.asked = true;
    http_ = std::make_shared<HttpClient>();
    engine().addServiced(http_);
    HttpRequestOptions options;
    options.timeout = probeTimeout;
    options.maxBodyBytes = 1u << 20;
    probe_ = http_->get(
        probeUrl, [this](const HttpResponse& r) { onAnswer(r); }, lifetime(), options);
}

void ConnectionLostController::onAnswer(const HttpResponse& response) {
    probe_ = 0;
    if (isOnline(response)) {
        engine().log().info("Internet check: " + response.body.substr(0, 80));
        return;
    }
    engine().log().warning(response.networkError ? "Internet check failed: " + response.errorText
                                                 : "Internet check failed: status " + std::to_string(response.status));
    showDialog();
}

void ConnectionLostController::showDialog() {
    if (canvas) canvas->SetActive(true);
}

void ConnectionLostController::closeApp() { engine().Quit(); }

void ConnectionLostController::destroy() {
    if (!gameObject().isDestroyed()) engine().Destroy(objectRef());
}

void ConnectionLostController::OnDestroy() {
    // A probe still out ends with the controller (its completion would find no dialog).
    if (http_ && probe_ != 0) http_->cancel(probe_);
    probe_ = 0;
}

}  // namespace ludo
