// House ads of the ad configuration: for each placement identifier a picture (a file in the
// configured folder, or one of the built-in generated pictures) and a click address. The checks
// here keep every name a plain file name, and every file served inside the folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ludo::server::web {

struct HouseAd {
    std::string picture;  // a file name in the picture folder, or "generated:<style>"
    std::string click;    // http(s) address opened by a click; may be empty
};

// The built-in pictures: "generated:banner", "generated:interstitial", "generated:video".
bool isGeneratedPicture(std::string_view picture);
// A placement identifier: 1 to 64 of A-Z a-z 0-9 . _ -
bool validAdUnit(std::string_view unit);
// A picture file name: 1 to 128 of A-Z a-z 0-9 . _ -, not starting with a dot, ending in .png,
// .jpg or .jpeg (no separators, so it can only name something in the folder itself).
bool validPictureFileName(std::string_view name);
// Empty, or an http or https address of at most 2000 printable characters without spaces.
bool validClickAddress(std::string_view url);
// Why the table cannot be served, or nothing when it can. A file picture needs the folder.
std::optional<std::string> houseAdsProblem(const std::map<std::string, HouseAd>& units,
                                           const std::filesystem::path& folder);

struct AdPicture {
    std::string contentType;
    std::string bytes;
};

// The PNG of a built-in picture; nothing for an unknown style. Thread-safe, made once each.
std::optional<AdPicture> generatedPicture(std::string_view picture);

// The file `name` of the folder: nothing (and the reason in `why`) when the name is not a plain
// picture file name, the file resolves outside the folder (a link out of it included), is not a
// regular file, or is larger than maxBytes.
std::optional<AdPicture> folderPicture(const std::filesystem::path& folder, std::string_view name,
                                       std::size_t maxBytes, std::string& why);

}  // namespace ludo::server::web
