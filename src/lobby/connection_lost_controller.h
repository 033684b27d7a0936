// The start-up internet check and the offline dialog. When it first runs it survives scene loads,
// registers as GameManager connectionLost and, once per app, asks the probe address for a page
// without blocking the frame; an answer outside 200–298 or with an empty body, or any transport
// error, shows the offline dialog, whose one button quits the app.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/services/http/http_client.h"

namespace ludo {

class ConnectionLostController : public Component {
public:
    // The offline dialog.
    ObjectRef canvas;
    // The page the check asks for (the local web backend's probe unless the app sets another).
    std::string probeUrl = "http://127.0.0.1:8086/checknet.php";
    // A probe that has not answered by then counts as offline.
    std::chrono::milliseconds probeTimeout{8000};

    void showDialog();
    // Orderly quit; bound to the offline dialog's button.
    void closeApp();
    void destroy();

    // The check's verdict on an answer.
    static bool isOnline(const HttpResponse& response);
    // The check has been asked for and has not answered yet.
    bool probing() const { return probe_ != 0; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void onAnswer(const HttpResponse& response);
    std::shared_ptr<HttpClient> http_;
    HttpRequestId probe_ = 0;
};

}  // namespace ludo
