/*
 * Finds the DejaVu Sans files and hands out SDL_ttf fonts opened from them, cached by weight and
 * pixel size. A request to font() passes through available(), which searches the folders once per
 * weight and remembers the outcome, and then through the open_ map. trim() drops cached sizes that
 * went unused, and the destructor closes the rest before it shuts SDL_ttf down.
 */
#include "platform/render/fonts.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/engine/log.h"

namespace ludo {

FontLibrary::FontLibrary(Log& log, std::filesystem::path fontDir)
    : log_(log), fontDir_(std::move(fontDir)) {
    if (TTF_Init() != 0)
        log_.error(std::string("fonts: SDL_ttf did not start: ") + TTF_GetError());
    else
        ttfStarted_ = true;
}

FontLibrary::~FontLibrary() {
    for (auto& [key, entry] : open_)
        TTF_CloseFont(entry.font);
    open_.clear();
    if (ttfStarted_) TTF_Quit();  // SDL_ttf counts starts, so other libraries keep theirs
}

std::vector<std::filesystem::path> FontLibrary::searchPath(const std::filesystem::path& fontDir) {
    if (!fontDir.empty()) return {fontDir};
    // An empty variable counts as unset, so the system folders are still searched.
    if (const char* env = std::getenv("LUDO_FONT_DIR"); env && *env)
        return {std::filesystem::path(env)};
    std::vector<std::filesystem::path> dirs;
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    dirs.emplace_back("/usr/share/fonts/dejavu");
    dirs.emplace_back("/usr/share/fonts/TTF");
    return dirs;
}

std::optional<std::filesystem::path> FontLibrary::locate(const std::filesystem::path& fontDir,
                                                         bool bold) {
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    for (const auto& dir : searchPath(fontDir)) {
        std::error_code ec;
        auto candidate = dir / file;
        // The error_code overload makes a missing or unreadable folder count as no match instead
        // of throwing.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

bool FontLibrary::available(bool bold) {
    int i = bold ? 1 : 0;
    if (!looked_[i]) {
        looked_[i] = true;
        files_[i] = locate(fontDir_, bold);
        if (!files_[i]) {
            std::string dirs;
            for (const auto& d : searchPath(fontDir_))
                dirs += (dirs.empty() ? "" : ", ") + d.string();
            log_.error(std::string("fonts: ") + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf") +
                       " not found in " + dirs + " (set LUDO_FONT_DIR); text is not drawn");
        }
    }
    return ttfStarted_ && files_[i].has_value();
}

TTF_Font* FontLibrary::font(bool bold, int pixelSize) {
    if (!available(bold)) return nullptr;
    // Clamped before the key is built, so requests for 600 and 512 share one entry.
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto key = std::make_pair(bold, pixelSize);
    if (auto it = open_.find(key); it != open_.end()) {
        it->second.usedSinceTrim = true;
        return it->second.font;
    }
    TTF_Font* f = TTF_OpenFont(files_[bold ? 1 : 0]->string().c_str(), pixelSize);
    if (!f) {
        log_.error("fonts: cannot open " + files_[bold ? 1 : 0]->string() + ": " + TTF_GetError());
        // looked_ stays true, so available() now answers false for this weight, at every size,
        // without a new search.
        files_[bold ? 1 : 0].reset();  // one line, not one per frame
        return nullptr;
    }
    open_[key] = {f, true};
    return f;
}

// The marks are cleared even when nothing is closed, so each call starts a new period of use. With
// keep at 24, 30 fonts open and 10 of them used since the last call, 20 are closed; had all 30
// been used, all would stay.
void FontLibrary::trim(std::size_t keep) {
    if (open_.size() > keep) {
        for (auto it = open_.begin(); it != open_.end();) {
            if (!it->second.usedSinceTrim) {
                TTF_CloseFont(it->second.font);
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [key, entry] : open_)
        entry.usedSinceTrim = false;
}

}  // namespace ludo
