/*
 * Converts between image files or bytes and Picture, which holds tightly packed RGBA rows. Both
 * loading paths let SDL_image decode into a surface and then share fromSurface(), which changes
 * the pixel format and copies the rows out. Saving goes the other way: it wraps the picture's own
 * pixels in a temporary surface and passes that to savePng().
 */
#include "platform/render/picture_io.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "platform/engine/log.h"
#include "platform/render/render_target.h"

namespace ludo {

namespace {

// Takes ownership of loaded and frees it even when the conversion fails, so callers must not touch
// it afterwards.
PicturePtr fromSurface(SDL_Surface* loaded, std::string name) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return nullptr;
    auto p = std::make_shared<Picture>();
    p->width = rgba->w;
    p->height = rgba->h;
    p->name = std::move(name);
    p->rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    // Copied row by row because a surface's pitch may be larger than width * 4, while the picture
    // has no padding between rows.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(p->rgba.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return p;
}

}  // namespace

PicturePtr loadPicture(const std::filesystem::path& path, Log& log) {
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
        log.error("picture: cannot read " + path.string() + ": " + IMG_GetError());
        return nullptr;
    }
    auto p = fromSurface(loaded, path.filename().string());
    if (!p) log.error("picture: cannot convert " + path.string() + ": " + SDL_GetError());
    return p;
}

PicturePtr decodePicture(const void* data, std::size_t size, Log& log, std::string name) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    // The 1 makes SDL_image close rw itself, on failure as well, so it is not closed here.
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) {
        log.error("picture: " + (name.empty() ? std::string("data") : name) +
                  " is not a picture: " + IMG_GetError());
        return nullptr;
    }
    return fromSurface(loaded, std::move(name));
}

bool savePicturePng(const Picture& picture, const std::filesystem::path& path, Log& log) {
    // The surface made below reads height rows of width * 4 bytes straight from this buffer, so
    // its size must match exactly: a 2 by 3 picture needs 24 bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        log.error("picture: \"" + picture.name + "\" has no usable pixels; not saved");
        return false;
    }
    // The surface borrows the pixels, so freeing it leaves the picture intact. The const_cast is
    // only there because SDL takes a non-const pointer; saving just reads.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(picture.rgba.data()), picture.width, picture.height, 32,
        picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = savePng(s, path, log);
    if (s) SDL_FreeSurface(s);
    return ok;
}

}  // namespace ludo
