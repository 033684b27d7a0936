/*
 * Provides the two places a frame can be drawn, a surface in memory and a desktop window, and the
 * means to read frames back or save them as PNG. Each constructor acquires its SDL objects in
 * order and stops at the first failure, leaving later pointers null; the other methods and the
 * destructors test those pointers, so a half-built target can still be used and destroyed. Drawing
 * goes through renderer(), present() ends the frame, and the reading methods hand out copies that
 * the caller owns.
 */
#include "platform/render/render_target.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/engine/log.h"

namespace ludo {

Capture::~Capture() {
    if (surface_) SDL_FreeSurface(surface_);
}

// The surface held so far is freed before the new one is taken over. Without the self-check,
// moving a capture onto itself would free the surface and then lose it.
Capture& Capture::operator=(Capture&& other) noexcept {
    if (this != &other) {
        if (surface_) SDL_FreeSurface(surface_);
        surface_ = other.surface_;
        other.surface_ = nullptr;
    }
    return *this;
}

bool savePng(SDL_Surface* surface, const std::filesystem::path& path, Log& log) {
    if (!surface) {
        log.error("capture: nothing to save to " + path.string());
        return false;
    }
    if (IMG_SavePNG(surface, path.string().c_str()) != 0) {
        log.error("capture: cannot write " + path.string() + ": " + SDL_GetError());
        return false;
    }
    return true;
}

Capture RenderTarget::readPixels() const {
    SDL_Renderer* r = renderer();
    if (!r) return {};
    // Created in the same format that is requested from SDL_RenderReadPixels below, so the pixels
    // land in it without another conversion. On failure the caller gets an empty Capture, which
    // tests false.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, width(), height(), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return {};
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0) {
        SDL_FreeSurface(s);
        return {};
    }
    return Capture(s);
}

// --- offscreen ---------------------------------------------------------------------------------

OffscreenTarget::OffscreenTarget(int width, int height, Log& log)
    : log_(log), width_(std::max(width, 1)), height_(std::max(height, 1)) {
    // Both sizes were raised to at least 1 in the initialiser list, so a zero or negative request
    // still gives a one-pixel surface.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        log_.error(std::string("offscreen target: no surface: ") + SDL_GetError());
        return;
    }
    // This renderer draws directly into surface_ and does not own it, which is why the destructor
    // destroys the renderer first and the surface second.
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) log_.error(std::string("offscreen target: no renderer: ") + SDL_GetError());
}

OffscreenTarget::~OffscreenTarget() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenTarget::present() {
    // The software renderer batches commands; flushing puts them into the surface.
    if (renderer_) SDL_RenderFlush(renderer_);
}

Capture OffscreenTarget::readPixels() const {
    if (!surface_) return {};
    if (renderer_) SDL_RenderFlush(renderer_);
    // A duplicate, so the capture keeps this frame while later drawing changes surface_. If SDL
    // cannot duplicate it, the null result makes an empty Capture.
    return Capture(SDL_DuplicateSurface(surface_));
}

// Does not flush, so commands still queued in the renderer are not seen; present() or another
// flushing method has to run first.
Color OffscreenTarget::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    // Rows are pitch bytes apart and pixels 4 bytes wide: with a pitch of 40, pixel (3, 2) starts
    // at byte 2 * 40 + 3 * 4 = 92.
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    std::uint32_t v;
    SDL_memcpy(&v, row + x * 4, 4);
    Color c;
    SDL_GetRGBA(v, surface_->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

Picture OffscreenTarget::snapshot() const {
    // One flush up front serves all the pixel() calls below, which do not flush themselves.
    // Without a surface those calls give transparent black, and the picture still has the target's
    // size.
    if (renderer_) SDL_RenderFlush(renderer_);
    Picture p;
    p.width = width_;
    p.height = height_;
    p.rgba.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            p.set(x, y, pixel(x, y));
    return p;
}

bool OffscreenTarget::savePng(const std::filesystem::path& path) const {
    if (renderer_) SDL_RenderFlush(renderer_);
    // The ludo:: is needed because the member of the same name hides the free function inside this
    // class.
    return ludo::savePng(surface_, path, log_);
}

// --- window ------------------------------------------------------------------------------------

WindowTarget::WindowTarget(const WindowOptions& options, Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log.error(std::string("window: no video: ") + SDL_GetError());
        return;
    }
    // Recorded so that the destructor quits the video subsystem only if this object started it.
    // SDL counts these starts, so other users of video keep theirs.
    videoStarted_ = true;
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!window_) {
        log.error(std::string("window: cannot open: ") + SDL_GetError());
        return;
    }
    Uint32 rflags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, rflags);
    // Falls back to software drawing when no accelerated renderer can be made, so an error is
    // logged only if both attempts fail.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) log.error(std::string("window: no renderer: ") + SDL_GetError());
}

WindowTarget::~WindowTarget() {
    // Reverse order of creation: the renderer belongs to the window, and both need the video
    // subsystem.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Asked of SDL on every call rather than stored, so a resize shows up at once. The result is 0
// when there is no renderer.
int WindowTarget::width() const {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int WindowTarget::height() const {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

Vec2 WindowTarget::windowPointToPixel(Vec2 point) const {
    int ww = 0, wh = 0;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    // Avoids dividing by zero when there is no window or it reports no size; the point then comes
    // back unchanged.
    if (ww <= 0 || wh <= 0) return point;
    // Scales by output pixels per window point: in a window 540 points wide with 1080 pixels of
    // output, x = 100 becomes 200.
    return {point.x * static_cast<float>(width()) / static_cast<float>(ww),
            point.y * static_cast<float>(height()) / static_cast<float>(wh)};
}

void WindowTarget::present() {
    if (renderer_) SDL_RenderPresent(renderer_);
}

}  // namespace ludo
