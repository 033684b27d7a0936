// The real web backend in this process on a free loopback port, with an "ads" section written
// into its configuration file and a picture folder holding "strip.png", a 320×50 green picture.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/render/picture_io.h"
#include "server/web/web_command.h"
#include "support/temp_dir.h"

namespace ludo::test {

inline const Color kStripGreen{40, 200, 90, 255};

class AdBackend {
public:
    // adsSection: the JSON object of the "ads" key; "pictureFolder" may be "pictures".
    explicit AdBackend(const std::string& adsSection) {
        std::filesystem::create_directories(dir_.path() / "pictures");
        Log log;
        auto strip = Picture::make(320, 50, kStripGreen, "strip");
        if (!savePicturePng(*strip, dir_.path() / "pictures" / "strip.png", log)) ADD_FAILURE() << "strip.png not written";
        std::ofstream(dir_.path() / "web.json") << R"({"entryAmounts":[10],"ads":)" << adsSection << "}";
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.dataDir = dir_.path() / "server";
        server::WebOptions web;
        web.configFile = (dir_.path() / "web.json").string();
        std::string error;
        service_ = server::startWebService(options, web, error);
        if (!service_) ADD_FAILURE() << error;
    }
    ~AdBackend() {
        if (service_) service_->stop();
    }
    bool running() const { return service_ != nullptr; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(service_->port()) + "/"; }
    std::string adService() const { return base() + "addmob_admin/"; }

private:
    TempDir dir_;
    std::unique_ptr<server::RunningService> service_;
};

// Steps the engine one 1/60 s frame at a time until done() holds; false after `limit` of wall time
// (the backend answers on its own threads).
inline bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ludo::test
