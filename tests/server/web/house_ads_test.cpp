// House ads of the web backend: the "ads" section of the configuration file, the placement
// answer of house_ad.php, and the pictures of picture.php, which never leave the picture folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/web/house_ads.h"
#include "server/web/web_config.h"
#include "support/temp_dir.h"
#include "server/web/web_harness.h"

namespace ludo::test {
namespace {

using nlohmann::json;
using server::web::HouseAd;
using server::web::WebConfig;
namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read at once.
void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Reads four bytes with the highest first, so 00 00 02 80 gives 640. Going through uint8_t stops a
// byte of 0x80 or more from being sign-extended into the upper bits. The caller makes sure that at
// + 3 lies inside the string.
std::uint32_t be32(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

TEST(HouseAdsConfig, TheAdsSectionSplitsIntoTheAnswerAndTheHouseTable) {
    TempDir dir;
    std::ofstream(dir.path() / "web.json") << R"({"ads": {
        "adtype": "facebook", "fb_banner": "top-strip", "tc": "https://example.org/terms",
        "pictureFolder": "pictures", "maxPictureBytes": 1000,
        "units": {"top-strip": {"picture": "strip.png", "click": "https://example.org/offer"},
                  "full": {"picture": "generated:interstitial"}}}})";
    std::string error;
    auto c = server::web::loadWebConfig(dir.path() / "web.json", error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->ads.at("adtype"), "facebook");
    EXPECT_EQ(c->ads.at("fb_banner"), "top-strip");
    // Settings meant for the server are taken out of the map, because the rest of it is what
    // api.php sends to clients.
    EXPECT_FALSE(c->ads.count("pictureFolder")) << "the folder is the server's, not the answer's";
    EXPECT_FALSE(c->ads.count("units"));
    EXPECT_EQ(c->adPictureFolder, dir.path() / "pictures") << "relative to the configuration file";
    EXPECT_EQ(c->maxAdPictureBytes, 1000u);
    ASSERT_EQ(c->houseAds.size(), 2u) << "the file's table replaces the built-in one";
    EXPECT_EQ(c->houseAds.at("top-strip").picture, "strip.png");
    EXPECT_EQ(c->houseAds.at("top-strip").click, "https://example.org/offer");
    // A unit may leave out its click address, which then reads as an empty string and not as an
    // error.
    EXPECT_EQ(c->houseAds.at("full").click, "");

    // Without a section the built-in generated pictures serve the three house units.
    std::ofstream(dir.path() / "plain.json") << "{}";
    auto plain = server::web::loadWebConfig(dir.path() / "plain.json", error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->ads.at("adtype"), "none");
    EXPECT_EQ(plain->houseAds.at("house-banner").picture, "generated:banner");
}

TEST(HouseAdsConfig, BadTablesStopTheStartWithAReason) {
    // Most rows with a bad file name also set pictureFolder, so that the name itself is what gets
    // refused and not the lack of a folder.
    const char* sections[] = {
        R"("ads": [])",
        R"("ads": {"adtype": 3})",
        R"("ads": {"units": []})",
        R"("ads": {"units": {"u": "x.png"}})",
        R"("ads": {"units": {"bad unit": {"picture": "generated:banner"}}})",
        R"("ads": {"units": {"u": {"picture": "generated:poster"}}})",
        R"("ads": {"pictureFolder": "p", "units": {"u": {"picture": "../x.png"}}})",
        R"("ads": {"pictureFolder": "p", "units": {"u": {"picture": "/etc/x.png"}}})",
        R"("ads": {"pictureFolder": "p", "units": {"u": {"picture": "sub/x.png"}}})",
        R"("ads": {"pictureFolder": "p", "units": {"u": {"picture": ".x.png"}}})",
        R"("ads": {"pictureFolder": "p", "units": {"u": {"picture": "x.svg"}}})",
        R"("ads": {"units": {"u": {"picture": "x.png"}}})",  // a file needs the folder
        R"("ads": {"units": {"u": {"picture": "generated:banner", "click": "javascript:void"}}})",
        R"("ads": {"units": {"u": {"picture": "generated:banner", "click": "https://a b"}}})",
        R"("ads": {"maxPictureBytes": 0})",
        R"("ads": {"pictureFolder": 7})",
    };
    for (const char* section : sections) {
        TempDir dir;
        std::ofstream(dir.path() / "web.json") << "{" << section << "}";
        // Declared inside the loop, so a reason left by one section cannot hide a missing reason
        // for the next.
        std::string error;
        EXPECT_FALSE(server::web::loadWebConfig(dir.path() / "web.json", error)) << section;
        EXPECT_FALSE(error.empty()) << section;
    }
}

TEST(HouseAdsPictures, OnlyPlainFilesInsideTheFolderAreRead) {
    TempDir dir;
    const fs::path folder = dir.path() / "pictures";
    fs::create_directories(folder / "inner.png");  // a directory with a picture's name
    write(folder / "ok.png", "PNGBYTES");
    write(folder / "ok.jpg", "JPEGBYTES");
    // One byte over the limit of 100 that the calls below pass.
    write(folder / "big.png", std::string(101, 'x'));
    write(dir.path() / "outside.png", "SECRET");
    // The name is plain and lies inside the folder, but its target does not. Together with
    // alias.png, which is allowed, this shows that the decision rests on where a link leads and
    // not on its being a link.
    fs::create_symlink(dir.path() / "outside.png", folder / "link.png");
    fs::create_symlink(folder / "ok.png", folder / "alias.png");  // a link that stays inside

    struct Case {
        // A std::string and not a C string, so that the 11-byte name with a zero byte inside
        // arrives whole. Cut at that byte it would be "ok.png", which is allowed.
        std::string name;
        const char* bytes;  // null: refused
    } cases[] = {
        {"ok.png", "PNGBYTES"},      {"ok.jpg", "JPEGBYTES"},   {"alias.png", "PNGBYTES"},
        {"../outside.png", nullptr}, {"link.png", nullptr},     {"inner.png", nullptr},
        {"big.png", nullptr},        {"missing.png", nullptr},  {(dir.path() / "outside.png").string(), nullptr},
        {"..%2foutside.png", nullptr}, {"ok.png/..", nullptr},  {".ok.png", nullptr},
        {std::string("ok.png\0.txt", 11), nullptr},             {"ok.txt", nullptr},
    };
    for (const auto& c : cases) {
        std::string why;
        auto got = server::web::folderPicture(folder, c.name, 100, why);
        if (c.bytes) {
            ASSERT_TRUE(got) << c.name << ": " << why;
            EXPECT_EQ(got->bytes, c.bytes) << c.name;
        } else {
            EXPECT_FALSE(got) << c.name;
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
    std::string why;
    // The content is no real JPEG, so the type has to come from the ending of the name.
    EXPECT_EQ(server::web::folderPicture(folder, "ok.jpg", 100, why)->contentType, "image/jpeg");
}

// Runs each test twice, with the flag passed on to the harness to choose how requests reach the
// backend, so both ways must give the same answers.
class HouseAdsRoutes : public ::testing::TestWithParam<bool> {
protected:
    static WebConfig config(const fs::path& folder) {
        WebConfig c;
        c.ads = {{"adtype", "admob"}, {"banner_key", "strip"}};
        c.adPictureFolder = folder;
        c.maxAdPictureBytes = 1000;
        // The entries cover a file, generated pictures and two that are configured but cannot be
        // served: "gone" names a missing file and "escape" a link that leads out of the folder.
        c.houseAds = {{"strip", HouseAd{"strip.png", "https://example.org/offer"}},
                      {"full", HouseAd{"generated:interstitial", ""}},
                      {"video", HouseAd{"generated:video", ""}},
                      {"gone", HouseAd{"missing.png", ""}},
                      {"escape", HouseAd{"link.png", ""}}};
        return c;
    }
    HouseAdsRoutes() {
        fs::create_directories(folder_);
        write(folder_ / "strip.png", "STRIP-PICTURE");
        write(folder_ / "other.png", "NOT-CONFIGURED");
        // Lies one level above the picture folder, within reach of both "../secret.png" and the
        // link made next.
        write(pictures_.path() / "secret.png", "SECRET");
        fs::create_symlink(pictures_.path() / "secret.png", folder_ / "link.png");
        h = std::make_unique<WebHarness>(config(folder_), "", GetParam());
    }
    server::http::Response picture(const std::string& file) { return h->raw("/addmob_admin/picture.php", {{"file", file}}, "GET"); }

    // The order of these members matters: folder_ is built from pictures_, and h is destroyed
    // first, before the folder it serves from is removed.
    TempDir pictures_;
    fs::path folder_ = pictures_.path() / "ads";
    std::unique_ptr<WebHarness> h;
};

TEST_P(HouseAdsRoutes, APlacementNamesItsPictureAndClickAddressAndThePictureIsServed) {
    auto answer = h->post("/addmob_admin/house_ad.php", {{"unit", "strip"}});
    EXPECT_EQ(answer["success"], 1) << answer.dump();
    EXPECT_EQ(answer["redirect_url"], "https://example.org/offer");
    const std::string image = answer["image"];
    // The placement answers with a complete address, which a client can fetch without knowing the
    // route of the picture page.
    EXPECT_EQ(image, "http://127.0.0.1:1/addmob_admin/picture.php?file=strip.png");
    auto strip = picture("strip.png");
    EXPECT_EQ(strip.status, 200);
    EXPECT_EQ(strip.contentType, "image/png");
    EXPECT_EQ(strip.body, "STRIP-PICTURE");

    // A generated picture is a real PNG of the page's shape.
    auto full = h->post("/addmob_admin/house_ad.php", {{"unit", "full"}});
    EXPECT_EQ(full["success"], 1);
    EXPECT_EQ(full["redirect_url"], "");
    auto png = picture("generated:interstitial");
    ASSERT_EQ(png.status, 200);
    // A PNG has 8 signature bytes, then a 4-byte length and a 4-byte chunk name, so the width
    // starts at byte 16 and the height at 20. More than 24 bytes are needed to read both.
    ASSERT_GT(png.body.size(), 24u);
    EXPECT_EQ(png.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_LT(be32(png.body, 16), be32(png.body, 20)) << "a portrait page";

    // The configuration answer carries the identifiers, not the house table.
    auto ads = h->post("/addmob_admin/api.php", {{"package_name", "com.oru.ludo"}});
    EXPECT_EQ(ads["adtype"], "admob");
    EXPECT_EQ(ads["banner_key"], "strip");
    EXPECT_FALSE(ads.contains("units"));
    EXPECT_FALSE(ads.contains("pictureFolder"));
}

TEST_P(HouseAdsRoutes, UnknownPlacementsAndEveryOtherFileAreRefused) {
    // The last name is a configured unit with a line break added; names must match exactly and are
    // not trimmed.
    for (const char* unit : {"", "nope", "../strip", "strip\n"}) {
        auto answer = h->post("/addmob_admin/house_ad.php", {{"unit", unit}});
        EXPECT_EQ(answer["success"], 0) << unit;
    }
    // Two separate checks are tried here. other.png is a good file that no unit names, so the
    // table refuses it; link.png and missing.png are named by units, so they get past the table
    // and must be stopped when the file is read.
    for (const std::string& file : std::vector<std::string>{"other.png", "../ads/strip.png", "./strip.png", "link.png", "missing.png",
                                   "generated:poster", "", (folder_ / "strip.png").string(), "%2e%2e/secret.png",
                                   "../secret.png"}) {
        auto r = picture(file);
        // Every refusal has the same status, so the answer does not tell an existing file from a
        // missing one.
        EXPECT_EQ(r.status, 404) << file;
        EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << file;
        EXPECT_EQ(r.body.find("NOT-CONFIGURED"), std::string::npos) << file;
    }
    // The same picture is served to a GET, so it is the method alone that is refused.
    EXPECT_EQ(h->raw("/addmob_admin/picture.php", {{"file", "strip.png"}}, "POST").status, 404);
}

// The name function turns the flag into a readable suffix, false into "handler" and true into
// "http", so a failure shows which way it was reached.
INSTANTIATE_TEST_SUITE_P(Transport, HouseAdsRoutes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "http" : "handler"; });

}  // namespace
}  // namespace ludo::test
