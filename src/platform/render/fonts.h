// The UI typeface (DejaVu Sans, regular and bold) opened through SDL_ttf, one TTF_Font per pixel
// size. The files are looked up without fontconfig: in an explicit folder if one is given, else in
// $LUDO_FONT_DIR if set, else in the usual Debian folders. An override replaces the search rather
// than falling back, so a wrong setting shows up instead of being masked by the system fonts. A
// missing file is logged once and text is then skipped, never fatal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace ludo {

class Log;

class FontLibrary {
public:
    // fontDir empty: $LUDO_FONT_DIR, or the system folders when that is unset.
    FontLibrary(Log& log, std::filesystem::path fontDir = {});
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The folders searched, in order.
    static std::vector<std::filesystem::path> searchPath(const std::filesystem::path& fontDir);
    // The file of a face, or none when no folder has it.
    static std::optional<std::filesystem::path> locate(const std::filesystem::path& fontDir,
                                                       bool bold);

    // The face at a pixel size (clamped to 1..512), opened on first use; null when unavailable.
    // Owned by the library, valid until it is destroyed or trim() drops it.
    TTF_Font* font(bool bold, int pixelSize);
    bool available(bool bold);

    // Closes sizes not asked for since the last trim once more than `keep` are open (a scale tween
    // would otherwise leave one font per size it passed through).
    void trim(std::size_t keep = 24);

private:
    struct Entry {
        TTF_Font* font = nullptr;
        bool usedSinceTrim = true;
    };
    Log& log_;
    std::filesystem::path fontDir_;
    bool ttfStarted_ = false;
    std::optional<std::filesystem::path> files_[2];
    bool looked_[2] = {false, false};
    std::map<std::pair<bool, int>, Entry> open_;
};

}  // namespace ludo
