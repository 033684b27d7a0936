// Configuration file reading.
#include "server/web/web_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace ludo::server::web {
namespace {

// The "ads" section: its text members are the ad configuration's answer fields; "units",
// "pictureFolder" and "maxPictureBytes" describe the house ads and stay on the server.
void readAds(const nlohmann::json& section, const std::filesystem::path& file, WebConfig& c) {
    // The exceptions thrown here are caught in loadWebConfig, which puts the file name in front of
    // the text.
    if (!section.is_object()) throw std::runtime_error("ads must be an object");
    for (const auto& [key, value] : section.items()) {
        if (key == "units") {
            if (!value.is_object()) throw std::runtime_error("ads.units must be an object");
            // The file's units replace the built-in house ads instead of adding to them: a file
            // naming one unit leaves exactly that one, and an empty object leaves none.
            c.houseAds.clear();
            for (const auto& [unit, ad] : value.items()) {
                if (!ad.is_object()) throw std::runtime_error("ads.units." + unit + " must be an object");
                HouseAd house;
                // A missing picture or click becomes empty text here; houseAdsProblem judges the
                // finished set at the end of loadWebConfig.
                house.picture = ad.value("picture", std::string());
                house.click = ad.value("click", std::string());
                c.houseAds[unit] = std::move(house);
            }
        } else if (key == "pictureFolder") {
            const std::filesystem::path folder(value.get<std::string>());
            // A relative folder is taken from the configuration file's own folder, not the working
            // directory: "pics" in conf/web.json becomes conf/pics. An empty one stays empty and
            // does not turn into conf.
            c.adPictureFolder = folder.is_absolute() || folder.empty() ? folder : file.parent_path() / folder;
        } else if (key == "maxPictureBytes") {
            c.maxAdPictureBytes = value.get<std::size_t>();
        } else {
            // Every other key must hold text, because get throws on another type. It joins the
            // default map, so "adtype" stays "none" unless the file sets it.
            c.ads[key] = value.get<std::string>();
        }
    }
}

}  // namespace

// Reads the file over a WebConfig full of defaults, then checks the merged result. The object is
// returned only when everything passed, so a caller never sees a half-read configuration.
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
        // Needed because contains() is simply false on an array or a number; such a file would
        // otherwise pass as one with no keys set.
        if (!j.is_object()) throw std::runtime_error("the file is not a JSON object");
        // An absent key leaves the default in place, but a key set to null counts as present and
        // fails as a wrong type. A list such as entryAmounts replaces the default list completely.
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
        if (j.contains("ads")) readAds(j.at("ads"), file, c);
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
    // Only the first broken rule is reported, since each check returns at once.
    auto bad = [&](const char* what) {
        error = file.string() + ": " + what;
        return std::nullopt;
    };
    if (c.entryAmounts.empty()) return bad("entryAmounts is empty");
    for (auto a : c.entryAmounts)
        if (a <= 0 || a > 100000000) return bad("an entry amount is out of range");
    if (c.feePercent < 0 || c.feePercent > 100) return bad("feePercent must be 0 to 100");
    if (c.signupBonus < 0 || c.referralReward < 0) return bad("rewards must not be negative");
    // The limits are compared after merging with the defaults: a file that sets only minDeposit to
    // 20000 fails against the default maxDeposit of 10000. Equal limits are accepted.
    if (c.minDeposit <= 0 || c.maxDeposit < c.minDeposit) return bad("deposit limits are out of order");
    if (c.minWithdraw <= 0 || c.maxWithdraw < c.minWithdraw) return bad("withdrawal limits are out of order");
    if (c.tokenLifetimeSeconds <= 0 || c.gameLifetimeSeconds <= 0) return bad("lifetimes must be positive");
    if (c.loginsPerMinute <= 0 || c.resetsPerHour <= 0) return bad("rate limits must be positive");
    if (c.maxAdPictureBytes == 0 || c.maxAdPictureBytes > (16u << 20)) return bad("ads.maxPictureBytes must be 1 to 16777216");
    // Checked last because it needs the final units and the picture folder together.
    if (auto problem = houseAdsProblem(c.houseAds, c.adPictureFolder)) return bad(problem->c_str());
    return c;
}

}  // namespace ludo::server::web
