// House-ad pictures: the name checks, the folder reads and the built-in generated pictures.
#include "server/web/house_ads.h"

#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace ludo::server::web {
namespace {

// Decides whether a table of house ads can be served and supplies picture bytes, either drawn in
// memory or read from disk. The name checks share one character set, and the table check applies
// them to the units in turn, stopping at the first problem. Built-in pictures are painted on an
// RGBA canvas, encoded by libpng and kept in static storage. Folder pictures are read afresh on
// each call, which repeats the name check and so does not depend on the table having been checked
// first.
bool plainChars(std::string_view text) {
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The size test must come first: with a text shorter than the tail the subtraction would wrap and
// substr would throw.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct Rgb {
    std::uint8_t r, g, b;
};

// Pixels are four bytes each, row after row without gaps. A later shape covers an earlier one, so
// the order of drawing calls matters.
class Canvas {
public:
    Canvas(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4) { rect(0, 0, w, h, fill); }
    // The right and bottom edges are exclusive: rows 142 to 150 means 142 up to 149.
    void rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) set(x, y, c);
    }
    // Compares squared distances, so no square root is needed. The centre pixel counts, making the
    // disc 2r + 1 pixels wide; set drops what falls off the canvas.
    void disc(int cx, int cy, int r, Rgb c) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
    }
    // A triangle pointing right, its left side upright: the play mark.
    void play(int cx, int cy, int r, Rgb c) {
        for (int y = cy - r; y <= cy + r; ++y) {
            // Each row away from the centre is two pixels shorter. With cx 370 and r 80 the left
            // side is x = 330: the centre row reaches 490, a row 40 away reaches 410, and the top
            // row is one pixel.
            const int half = r - std::abs(y - cy);
            for (int x = cx - r / 2; x <= cx - r / 2 + 2 * half; ++x) set(x, y, c);
        }
    }
    std::string png() const {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w_);
        image.height = static_cast<png_uint_32>(h_);
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // The first pass only computes the encoded size. A row stride of 0 tells libpng that the
        // rows are tightly packed, as they are in px_.
        if (!png_image_write_get_memory_size(image, size, 0, px_.data(), 0, nullptr)) return {};
        std::string out(size, '\0');
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, px_.data(), 0, nullptr)) return {};
        // The second pass puts the number of bytes written into size, so the string is cut to
        // match.
        out.resize(size);
        return out;
    }

private:
    void set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        // Pixel (2, 1) of a 960-wide canvas starts at byte (960 + 2) * 4 = 3848.
        auto* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

const Rgb kWhite{255, 255, 255};

std::string drawBanner() {
    // An orange strip with a light border, a badge and three lines of "text".
    Canvas c(960, 150, {240, 140, 36});
    const Rgb border{255, 214, 150};
    c.rect(0, 0, 960, 8, border);
    c.rect(0, 142, 960, 150, border);
    c.disc(90, 75, 48, kWhite);
    c.disc(90, 75, 30, {240, 140, 36});
    c.rect(180, 38, 720, 58, kWhite);
    c.rect(180, 70, 620, 86, kWhite);
    c.rect(180, 98, 520, 112, kWhite);
    c.rect(770, 45, 920, 105, {40, 40, 48});
    return c.png();
}

std::string drawInterstitial() {
    // A blue page with a white card, a picture block and a button.
    Canvas c(720, 1280, {36, 72, 168});
    c.rect(60, 200, 660, 1080, kWhite);
    c.rect(100, 240, 620, 640, {120, 170, 240});
    c.disc(360, 440, 120, {250, 210, 80});
    c.rect(100, 700, 620, 740, {36, 72, 168});
    c.rect(100, 780, 520, 810, {150, 160, 180});
    c.rect(100, 840, 560, 870, {150, 160, 180});
    c.rect(180, 940, 540, 1020, {240, 140, 36});
    return c.png();
}

std::string drawVideo() {
    // A purple frame with a play mark and a progress bar.
    Canvas c(720, 1280, {104, 44, 150});
    c.rect(40, 300, 680, 940, {30, 16, 44});
    c.disc(360, 620, 150, kWhite);
    c.play(370, 620, 80, {104, 44, 150});
    c.rect(40, 1000, 680, 1016, {160, 120, 190});
    c.rect(40, 1000, 300, 1016, kWhite);
    return c.png();
}

}  // namespace

// The colon is outside the set plainChars allows, so a valid file name can never be taken for a
// built-in one.
bool isGeneratedPicture(std::string_view picture) {
    return picture == "generated:banner" || picture == "generated:interstitial" || picture == "generated:video";
}

// plainChars accepts an empty text, so emptiness has to be refused here.
bool validAdUnit(std::string_view unit) { return !unit.empty() && unit.size() <= 64 && plainChars(unit); }

bool validPictureFileName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.' || !plainChars(name)) return false;
    return endsWith(name, ".png") || endsWith(name, ".jpg") || endsWith(name, ".jpeg");
}

bool validClickAddress(std::string_view url) {
    if (url.empty()) return true;
    if (url.size() > 2000) return false;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // refused as control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<std::string> houseAdsProblem(const std::map<std::string, HouseAd>& units,
                                           const std::filesystem::path& folder) {
    for (const auto& [unit, ad] : units) {
        if (!validAdUnit(unit)) return "the ad unit \"" + unit + "\" is not 1 to 64 of A-Z a-z 0-9 . _ -";
        if (!isGeneratedPicture(ad.picture)) {
            if (!validPictureFileName(ad.picture))
                return "the picture of ad unit " + unit + " is neither generated:banner/interstitial/video nor a plain .png/.jpg file name";
            if (folder.empty()) return "ad unit " + unit + " names a picture file but ads.pictureFolder is not set";
        }
        if (!validClickAddress(ad.click)) return "the click address of ad unit " + unit + " is not an http(s) address";
    }
    return std::nullopt;
}

std::optional<AdPicture> generatedPicture(std::string_view picture) {
    static std::once_flag once;
    static std::array<std::string, 3> made;
    if (!isGeneratedPicture(picture)) return std::nullopt;
    // The first valid request draws all three pictures while concurrent callers wait; afterwards
    // the array is only read, so no lock is needed.
    std::call_once(once, [] { made = {drawBanner(), drawInterstitial(), drawVideo()}; });
    const std::string& bytes = picture == "generated:banner" ? made[0] : picture == "generated:interstitial" ? made[1] : made[2];
    // An empty string means encoding failed. The drawing is not repeated, so that style stays
    // unavailable until the process restarts.
    if (bytes.empty()) return std::nullopt;
    return AdPicture{"image/png", bytes};
}

std::optional<AdPicture> folderPicture(const std::filesystem::path& folder, std::string_view name,
                                       std::size_t maxBytes, std::string& why) {
    namespace fs = std::filesystem;
    if (!validPictureFileName(name)) {
        why = "not a plain picture file name";
        return std::nullopt;
    }
    std::error_code ec;
    // The folder is resolved through symbolic links as well; otherwise a folder reached by a link
    // would not equal the parent of its resolved files.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) {
        why = "the picture folder is missing";
        return std::nullopt;
    }
    const fs::path file = fs::canonical(root / fs::path(std::string(name)), ec);
    if (ec) {
        why = "no such file";
        return std::nullopt;
    }
    // A link to another file directly in the folder passes, while one leading into a subfolder is
    // refused like one leading outside.
    if (file.parent_path() != root) {
        why = "the file resolves outside the picture folder";
        return std::nullopt;
    }
    if (!fs::is_regular_file(file, ec)) {
        why = "not a regular file";
        return std::nullopt;
    }
    const auto size = fs::file_size(file, ec);
    // Tested before the buffer is allocated, so maxBytes bounds the memory used too.
    if (ec || size > maxBytes) {
        why = "larger than the picture limit";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // This also catches a file that could not be opened or has shrunk since its size was taken. A
    // zero-byte file succeeds with empty bytes.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        why = "could not be read";
        return std::nullopt;
    }
    const bool png = endsWith(name, ".png");
    return AdPicture{png ? "image/png" : "image/jpeg", std::move(bytes)};
}

}  // namespace ludo::server::web
