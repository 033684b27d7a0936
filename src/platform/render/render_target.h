// Where the renderer draws: an SDL renderer of some size. The scene renderer only sees this
// interface, so a window is just another target. The target owns its SDL renderer and must
// outlive every SceneRenderer drawing on it (their textures belong to that renderer).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/geometry.h"
#include "platform/engine/picture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace ludo {

class Log;

// A frame read back from a target, in ARGB8888; frees its surface on destruction.
class Capture {
public:
    Capture() = default;
    explicit Capture(SDL_Surface* surface) : surface_(surface) {}
    ~Capture();
    Capture(Capture&& other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }
    Capture& operator=(Capture&& other) noexcept;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    explicit operator bool() const { return surface_ != nullptr; }
    SDL_Surface* surface() const { return surface_; }

private:
    SDL_Surface* surface_ = nullptr;
};

// Writes a surface as PNG. False, with the reason in the log, when it cannot.
bool savePng(SDL_Surface* surface, const std::filesystem::path& path, Log& log);

class RenderTarget {
public:
    virtual ~RenderTarget() = default;

    // Null when the target could not be made (the reason was logged).
    virtual SDL_Renderer* renderer() const = 0;
    bool valid() const { return renderer() != nullptr; }
    // Output size in pixels (a window reports its current drawable size).
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Ends a frame: a window shows it; an offscreen target makes its pixels readable.
    virtual void present() = 0;
    // True when the last frame's pixels stay readable after present() (offscreen); a window's
    // back buffer is undefined then, so capturing it draws the scene again first.
    virtual bool keepsFrame() const = 0;
    // The pixels drawn so far in the current frame (or the last frame when keepsFrame()).
    virtual Capture readPixels() const;
};

// A surface with SDL's software renderer: no display needed and the same bytes every run.
class OffscreenTarget : public RenderTarget {
public:
    OffscreenTarget(int width, int height, Log& log);
    ~OffscreenTarget() override;
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    SDL_Renderer* renderer() const override { return renderer_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void present() override;
    bool keepsFrame() const override { return true; }
    Capture readPixels() const override;

    // The pixel at (x, y) of the last presented frame; transparent black outside the target.
    Color pixel(int x, int y) const;
    // The whole last frame as a picture (RGBA), e.g. to compare two renders byte for byte.
    Picture snapshot() const;
    SDL_Surface* surface() const { return surface_; }
    bool savePng(const std::filesystem::path& path) const;

private:
    Log& log_;
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

struct WindowOptions {
    std::string title = "ORU Ludo";
    int width = 540;
    int height = 960;
    bool resizable = true;
    bool vsync = true;
};

// A desktop window with its own renderer (accelerated when there is one, software otherwise).
// Starts SDL's video subsystem for its lifetime.
class WindowTarget : public RenderTarget {
public:
    WindowTarget(const WindowOptions& options, Log& log);
    ~WindowTarget() override;
    WindowTarget(const WindowTarget&) = delete;
    WindowTarget& operator=(const WindowTarget&) = delete;

    SDL_Renderer* renderer() const override { return renderer_; }
    int width() const override;
    int height() const override;
    void present() override;
    bool keepsFrame() const override { return false; }
    SDL_Window* window() const { return window_; }
    // Mouse events come in window points; on a high-density display a point is several pixels.
    Vec2 windowPointToPixel(Vec2 point) const;

private:
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace ludo
