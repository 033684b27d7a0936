// Configuration file reading.
#include "server/web/web_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace ludo::server::web {

std::optional<WebConfig> loadWebConfig(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    WebConfig c;
    try {
        const auto j = nlohmann::json::parse(text.str());
        if (!j.is_object()) throw std::runtime_error("the file is not a JSON object");
        auto get = [&](const char* key, auto& field) {
            if (j.contains(key)) j.at(key).get_to(field);
        };
        get("entryAmounts", c.entryAmounts);
        get("feePercent", c.feePercent);
        get("signupBonus", c.signupBonus);
        get("referralReward", c.referralReward);
        get("minDeposit", c.minDeposit);
        get("maxDeposit", c.maxDeposit);
        get("minWithdraw", c.minWithdraw);
        get("maxWithdraw", c.maxWithdraw);
        get("minVersion", c.minVersion);
        get("downloadUrl", c.downloadUrl);
        get("shareUrl", c.shareUrl);
        get("privacyUrl", c.privacyUrl);
        get("referTitle", c.referTitle);
        get("referDescription", c.referDescription);
        get("referImages", c.referImages);
        get("adCounter", c.adCounter);
        get("ads", c.ads);
        get("openMobileLogin", c.openMobileLogin);
        get("tokenLifetimeSeconds", c.tokenLifetimeSeconds);
        get("gameLifetimeSeconds", c.gameLifetimeSeconds);
        get("loginsPerMinute", c.loginsPerMinute);
        get("resetsPerHour", c.resetsPerHour);
        get("maxPictureBytes", c.maxPictureBytes);
        get("maxPictureSide", c.maxPictureSide);
        get("testGateway", c.testGateway);
        get("publicUrl", c.publicUrl);
    } catch (const std::exception& e) {
        error = file.string() + ": " + e.what();
        return std::nullopt;
    }
    auto bad = [&](const char* what) {
        error = file.string() + ": " + what;
        return std::nullopt;
    };
    if (c.entryAmounts.empty()) return bad("entryAmounts is empty");
    for (auto a : c.entryAmounts)
        if (a <= 0 || a > 100000000) return bad("an entry amount is out of range");
    if (c.feePercent < 0 || c.feePercent > 100) return bad("feePercent must be 0 to 100");
    if (c.signupBonus < 0 || c.referralReward < 0) return bad("rewards must not be negative");
    if (c.minDeposit <= 0 || c.maxDeposit < c.minDeposit) return bad("deposit limits are out of order");
    if (c.minWithdraw <= 0 || c.maxWithdraw < c.minWithdraw) return bad("withdrawal limits are out of order");
    if (c.tokenLifetimeSeconds <= 0 || c.gameLifetimeSeconds <= 0) return bad("lifetimes must be positive");
    if (c.loginsPerMinute <= 0 || c.resetsPerHour <= 0) return bad("rate limits must be positive");
    return c;
}

}  // namespace ludo::server::web
