// Draws an engine's scene graph onto a render target, one frame per render() call.
//
// Every active object is visited in drawing order (parents before children, siblings in order)
// and its enabled UI elements are drawn in component order: Image (its shape in its colour, or its
// picture tinted by its colour, cut to the fill amount), Label, and InputField text (its selection,
// its caret while focused, its hint while empty). A ScrollRect's descendants are clipped to the
// bounding box of its rectangle on the target (nested views intersect). Everything
// goes through triangles mapped by the object's full transform, so rotation and scale apply to
// shapes, pictures and text alike. The canvas keeps its aspect on the target: uniformly scaled,
// centred, bars in the clear colour.
//
// The renderer tells the engine's input where a tap falls in a field's text (the caret locator),
// from where the text was drawn in the last frame.
//
// Pictures are uploaded once per Picture and version; text is rasterised at the size it appears on
// the target and kept while it is drawn each frame. Problems (no font, unusable picture, cannot
// save) go to engine.log() once and never stop the frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/canvas_mapping.h"
#include "platform/render/fonts.h"
#include "platform/render/mesh.h"
#include "platform/render/render_target.h"

struct SDL_Texture;

namespace ludo {

struct RendererOptions {
    Color clearColor{0, 0, 0, 255};   // the bars around the canvas
    Color canvasColor{0, 0, 0, 255};  // behind the scene, inside the canvas
    std::filesystem::path fontDir;    // empty: $LUDO_FONT_DIR, or the system folders if unset
    // InputField text when the field's object has no Label to take the style from.
    float inputFontSize = 36;
    Color inputTextColor{0, 0, 0, 255};
    float inputPadding = 16;  // layout units between the field's edge and its text
    Color hintColor{125, 135, 148, 255};      // an empty field's hint
    Color selectionColor{47, 111, 214, 96};   // behind selected text
    // Pictures sampled smoothly on a GPU renderer. Off by default: the software renderer always
    // samples the nearest pixel, and a window should show what an offscreen capture shows.
    bool smoothPictures = false;
};

class SceneRenderer {
public:
    // The engine and the target must outlive the renderer.
    SceneRenderer(Engine& engine, RenderTarget& target, RendererOptions options = {});
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws the scene and presents it.
    void render();
    // Makes the engine call render() at its render step; undone by detach() or destruction.
    void attachToEngine();
    void detach();

    // Writes the current target's picture as PNG: the last frame of an offscreen target, a fresh
    // draw of the scene for a window. False (and a log line) on failure.
    bool captureToPng(const std::filesystem::path& path);

    // A digest of what render() would draw now: every object drawn with its layout and UI
    // elements, the pictures' versions, the caret's blink, the target's size and the colours.
    // Equal digests draw equal frames, so a window can skip drawing a frame that would look like
    // the last one. Far cheaper than drawing.
    std::uint64_t sceneDigest() const;

    // The canvas on the target as it is now (a window may have been resized).
    CanvasMapping mapping() const;
    Vec2 targetToCanvas(Vec2 targetPoint) const { return mapping().toCanvas(targetPoint); }
    Vec2 canvasToTarget(Vec2 canvasPoint) const { return mapping().toTarget(canvasPoint); }

    RenderTarget& target() const { return target_; }
    FontLibrary& fonts() { return fonts_; }
    const RendererOptions& options() const { return options_; }
    void setClearColor(Color c) { options_.clearColor = c; }
    void setCanvasColor(Color c) { options_.canvasColor = c; }

    // Frames drawn so far (render() calls and captures that drew).
    std::uint64_t framesDrawn() const { return pass_; }
    // Textures held right now (pictures, text); for tests of the caches.
    std::size_t cachedPictureCount() const { return pictures_.size(); }
    std::size_t cachedTextCount() const { return texts_.size(); }

private:
    struct PictureEntry {
        std::weak_ptr<const Picture> picture;
        std::uint64_t version = 0;
        int width = 0, height = 0;
        int factor = 1;  // texels per picture pixel along each axis
        SDL_Texture* texture = nullptr;
        std::uint64_t lastPass = 0;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t lastPass = 0;
    };
    struct TextStyle {
        float fontSize;
        Color color;
        TextAlign align;
        bool bold;
    };
    struct Placed {  // an object's transform to target pixels, its size and its clip
        Affine toTarget;
        Vec2 size;
        PixelRect clip;
    };
    struct TextLayout {  // where a text's texture goes in an object's space
        TextEntry* entry = nullptr;
        LocalRect quad;
        int pixelSize = 0;
        float unitsPerPixel = 0;  // layout units per texture pixel along x
    };

    struct FieldLayout {  // where a field's text went in the last frame
        Affine toTarget;
        float textX;
        TextStyle style;
        int pixelSize;
        float unitsPerPixel;
        std::string shown;
    };

    void drawScene(const CanvasMapping& map);
    // The caret position nearest a canvas point in the field's text as last drawn.
    std::optional<std::size_t> locateCaret(const InputField& field, Vec2 canvasPoint);
    void drawImage(const Image& image, const Placed& placed);
    // Returns where the text went in the object's space (empty when nothing was drawn). Single
    // line text is not wrapped; when too wide it shows its end, where typing happens.
    LocalRect drawText(const std::string& text, const TextStyle& style, const LocalRect& area,
                       const Placed& placed, bool singleLine = false);
    TextLayout layoutText(const std::string& text, const TextStyle& style, const LocalRect& area,
                          const Placed& placed, bool singleLine);
    // Width in texture pixels of the first `codePoints` characters of text at the layout's size.
    int prefixWidth(const std::string& text, std::size_t codePoints, const TextStyle& style,
                    int pixelSize);
    void fillRect(const LocalRect& rect, const LocalRect& clip, const Placed& placed, Color color);
    void applyClip(const PixelRect& clip);
    void drawInputField(const InputField& field, const Label* style, const Placed& placed);
    void drawTriangles(const std::vector<Vec2>& triangles, const Affine& toTarget, Color color,
                       SDL_Texture* texture, const LocalRect& uvRect);
    void drawTrianglesNow(const std::vector<Vec2>& triangles, const Affine& toTarget, Color color,
                          SDL_Texture* texture, const LocalRect& uvRect);
    SDL_Texture* pictureTexture(const PicturePtr& picture, float magnification);
    TextEntry* textTexture(const std::string& text, const TextStyle& style, int pixelSize,
                           int wrapPx);
    void evictUnused();
    void logOnce(const std::string& line);

    Engine& engine_;
    RenderTarget& target_;
    RendererOptions options_;
    FontLibrary fonts_;
    bool attached_ = false;
    bool softwareRenderer_ = false;
    std::uint64_t pass_ = 0;
    std::unordered_map<const Picture*, PictureEntry> pictures_;
    std::unordered_map<std::string, TextEntry> texts_;
    std::unordered_map<std::uint64_t, Placed> placed_;  // per pass, by object slot
    PixelRect clipNow_;  // the clip rectangle set on the target
    std::unordered_map<std::uint64_t, FieldLayout> fields_;  // the last frame's, by field slot
    std::unordered_set<std::string> logged_;
};

}  // namespace ludo
