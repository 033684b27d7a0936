/*
 * Turns the scene graph into SDL triangles in one walk per frame. drawScene composes each object's
 * transform from its parent's entry in placed_, sets the clip and hands each element to a draw
 * method; these lay out geometry in the object's own space, fetch a cached texture and meet in
 * drawTriangles. pass_ goes up at the start of each walk and stamps the cache entries it uses,
 * which is how evictUnused finds stale ones at the end. fields_ keeps the text layouts of the last
 * walk, from which locateCaret answers between frames. sceneDigest makes the same walk without
 * drawing.
 */
#include "platform/render/scene_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/render/mesh.h"

namespace ludo {

namespace {

// Index in the high half, generation in the low half: index 3 with generation 2 gives
// 0x0000000300000002. A slot used again with a new generation therefore gets a different key, and
// entries of the former object are not found by mistake.
std::uint64_t slotKey(SlotId id) {
    return (std::uint64_t{id.index} << 32) | id.generation;
}

// The exact comparison with 0 relies on snapQuarterTurns having removed rounding first. A half
// turn passes, with a and d negative; a quarter turn does not, as its scale sits in b and c.
bool axisAligned(const Affine& m) {
    return m.b == 0 && m.c == 0;
}

// A quarter or half turn reaches the renderer with rounding left in it (sin 180° in floats is
// about 1e-7, not 0): drop it, so a turned picture lands on whole pixels like an unturned one.
void snapQuarterTurns(Affine& m) {
    // The threshold grows with the matrix, so the test works alike at any scale. For a half turn
    // at scale 1, a and d are -1 and eps is about 2e-5, well above the 1e-7 left in b and c. An
    // all-zero matrix gives eps 0 and stays as it is.
    const float eps = 1e-5f * (std::fabs(m.a) + std::fabs(m.b) + std::fabs(m.c) + std::fabs(m.d));
    if (std::fabs(m.b) < eps && std::fabs(m.c) < eps) m.b = m.c = 0;
    if (std::fabs(m.a) < eps && std::fabs(m.d) < eps) m.a = m.d = 0;
}

constexpr int kMaxFontPixels = 512;

// Exact equality is enough, because a corner shared by two triangles goes through the same
// arithmetic both times. Colour is left out: drawTrianglesNow gives one colour to the whole batch.
bool sameVertex(const SDL_Vertex& p, const SDL_Vertex& q) {
    return p.position.x == q.position.x && p.position.y == q.position.y &&
           p.tex_coord.x == q.tex_coord.x && p.tex_coord.y == q.tex_coord.y;
}

// Whether triangles t and u (three vertices each) make one upright rectangle cut along its
// top-left to bottom-right diagonal, with the picture laid on it unturned: the one case SDL's
// software renderer may draw as a rectangle copy and still draw right.
bool uprightQuad(const SDL_Vertex* t, const SDL_Vertex* u) {
    const SDL_Vertex* shared[2] = {};
    const SDL_Vertex* alone[2] = {};  // the corner only t has, then the one only u has
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        bool inU = false;
        for (int j = 0; j < 3; ++j) inU = inU || sameVertex(t[i], u[j]);
        // Sorts the corners of t into those u also has and the one it lacks. A third shared corner
        // means both triangles cover the same three points, which is no rectangle.
        if (!inU) alone[0] = &t[i];
        else if (count < 2) shared[count++] = &t[i];
        else return false;
    }
    for (int j = 0; j < 3; ++j) {
        bool inT = false;
        for (int i = 0; i < 3; ++i) inT = inT || sameVertex(u[j], t[i]);
        if (!inT) alone[1] = &u[j];
    }
    // A rectangle cut in two shares exactly the two ends of its diagonal and leaves one free
    // corner on each side.
    if (count != 2 || !alone[0] || !alone[1]) return false;
    const SDL_Vertex* tl = shared[0];
    const SDL_Vertex* br = shared[1];
    // Ordering by x alone is enough to name the ends: if the diagonal runs the other way, the left
    // end has the larger y and the next test rejects it. That test also rejects mirrored pictures,
    // whose texture coordinates fall where the positions rise.
    if (tl->position.x > br->position.x) std::swap(tl, br);
    const SDL_FPoint a = tl->position, b = br->position, ta = tl->tex_coord, tb = br->tex_coord;
    if (!(a.x < b.x && a.y < b.y && ta.x < tb.x && ta.y < tb.y)) return false;
    auto isCorner = [&](const SDL_Vertex& v, bool topRight) {
        return v.position.x == (topRight ? b.x : a.x) && v.position.y == (topRight ? a.y : b.y) &&
               v.tex_coord.x == (topRight ? tb.x : ta.x) &&
               v.tex_coord.y == (topRight ? ta.y : tb.y);
    };
    // The free corners must be the top-right and the bottom-left one, in either order, since the
    // triangles may come in either order.
    return (isCorner(*alone[0], true) && isCorner(*alone[1], false)) ||
           (isCorner(*alone[0], false) && isCorner(*alone[1], true));
}

// SDL's software renderer takes two triangles in a row that share two corners for a rectangle
// copy whenever the corners look like one, even when the triangles are something else (a fan, a
// split triangle, a turned picture): one of them is then lost or drawn mirrored. Indices keep
// every triangle to itself except real upright rectangles, which still get the fast copy.
std::vector<int> softwareIndices(const std::vector<SDL_Vertex>& vertices) {
    std::vector<int> indices(vertices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i);
    // t moves by one triangle after a mismatch, so a rectangle may start at any triangle, and by
    // two after a match, so no triangle is paired twice. The bound leaves six vertices from t on.
    for (std::size_t t = 0; t + 5 < vertices.size();) {
        if (!uprightQuad(&vertices[t], &vertices[t + 3])) {
            t += 3;
            continue;
        }
        // Points the second triangle's shared corners at the first one's vertices. Corners A B C,
        // A C D stored as vertices 0 to 5 become indices 0 1 2 0 2 5; without a match they stay 0
        // 1 2 3 4 5.
        for (std::size_t j = t + 3; j < t + 6; ++j)
            for (std::size_t i = t; i < t + 3; ++i)
                if (sameVertex(vertices[j], vertices[i])) indices[j] = static_cast<int>(i);
        t += 6;
    }
    return indices;
}

// FNV-1a over the bytes of plain values.
class Digest {
public:
    template <class T>
    void add(const T& value) {
        // Hashing raw bytes makes sense only for types without indirection. A pointer counts by
        // its address, and floats by their bits, so 0.0 and -0.0 differ, which costs at most a
        // needless redraw.
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ull;
    }
    void add(const std::string& text) {
        // The length goes first so that neighbouring strings cannot run together: "ab" then "c"
        // hashes different bytes than "a" then "bc".
        add(text.size());
        for (char ch : text) add(ch);
    }
    // Copying the fields into a plain array keeps the digest to the named values, whatever the
    // layout of the struct.
    void add(const Color& c) { add(std::array<std::uint8_t, 4>{c.r, c.g, c.b, c.a}); }
    void add(const Vec2& v) { add(std::array<float, 2>{v.x, v.y}); }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// The caret blinks on the engine clock (so captures repeat), steady for half a second after each
// edit or move so it is seen where it went.
bool caretShown(const InputField& field, double now) {
    // With the last move at 10.0 the caret shows at 10.3, is hidden at 10.7 and shows again at
    // 11.2 (remainder 0.2). A move time later than now counts as no time passed.
    return field.focused() && !field.readOnly &&
           std::fmod(std::max(0.0, now - field.caretMovedAt()), 1.0) < 0.5;
}

// Byte offset just after the first codePoints characters, or the string's size if it has fewer.
// Continuation bytes (10xxxxxx) are skipped with their lead byte, so for the bytes C3 A9 31 one
// character ends at offset 2 and a prefix is never cut inside a character.
std::size_t utf8Offset(const std::string& s, std::size_t codePoints) {
    std::size_t i = 0;
    for (; i < s.size() && codePoints > 0; --codePoints) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that do not meet give zero width or height, never a negative one: spans 0 to 10
    // and 20 to 30 give x0 = 20, x1 = 10 and width 0. applyClip depends on this to hide
    // everything.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The whole target pixels an object's rectangle covers.
PixelRect boundingPixels(const Affine& m, Vec2 size) {
    const Vec2 corners[4] = {m.apply({0, 0}), m.apply({size.x, 0}), m.apply({0, size.y}),
                             m.apply({size.x, size.y})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    // The edges are rounded, not the size, so two rectangles that touch still touch in pixels. A
    // span from 10.4 to 20.6 becomes 10 to 21, width 11.
    const int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    return {ix0, iy0, static_cast<int>(std::lround(x1)) - ix0, static_cast<int>(std::lround(y1)) - iy0};
}

}  // namespace

// fonts_ reads options_.fontDir, so options_ has to stay declared before fonts_ in the class;
// members are initialised in declaration order.
SceneRenderer::SceneRenderer(Engine& engine, RenderTarget& target, RendererOptions options)
    : engine_(engine),
      target_(target),
      options_(std::move(options)),
      fonts_(engine.log(), options_.fontDir) {
    SDL_RendererInfo info;
    // Stays false without a renderer. The flag is read once here and switches on the workarounds
    // in drawTriangles, drawTrianglesNow and pictureTexture.
    if (target_.renderer() && SDL_GetRendererInfo(target_.renderer(), &info) == 0)
        softwareRenderer_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    engine_.input().setCaretLocator(
        [this](const InputField& field, Vec2 point) { return locateCaret(field, point); });
}

SceneRenderer::~SceneRenderer() {
    // Both callbacks given to the engine hold this, so they are withdrawn before anything is torn
    // down. The textures belong to the target's renderer and must be destroyed while it still
    // exists.
    engine_.input().setCaretLocator({});
    detach();
    for (auto& [key, e] : pictures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    for (auto& [key, e] : texts_)
        if (e.texture) SDL_DestroyTexture(e.texture);
}

void SceneRenderer::attachToEngine() {
    engine_.setRenderHook([this] { render(); });
    attached_ = true;
}

void SceneRenderer::detach() {
    // Clears the hook only if this renderer set it, so destroying a renderer that was never
    // attached leaves another's hook in place.
    if (attached_) engine_.setRenderHook({});
    attached_ = false;
}

CanvasMapping SceneRenderer::mapping() const {
    return CanvasMapping(engine_.canvasSize(), target_.width(), target_.height());
}

void SceneRenderer::logOnce(const std::string& line) {
    // The whole text is the key: the same problem is reported once however many frames it lasts,
    // while a message with other numbers or names is logged anew.
    if (logged_.insert(line).second) engine_.log().error(line);
}

void SceneRenderer::render() {
    if (!target_.valid()) {
        logOnce("render: the target has no renderer; nothing is drawn");
        return;
    }
    drawScene(mapping());
    target_.present();
}

bool SceneRenderer::captureToPng(const std::filesystem::path& path) {
    if (!target_.valid()) {
        // Capture failures go straight to the log rather than through logOnce, since each call is
        // a separate request whose failure the caller should find there.
        engine_.log().error("capture: the target has no renderer; nothing saved to " +
                            path.string());
        return false;
    }
    // A window's back buffer is undefined after it was shown: draw again and read before showing.
    if (!target_.keepsFrame()) drawScene(mapping());
    Capture frame = target_.readPixels();
    if (!frame) {
        engine_.log().error(std::string("capture: cannot read the target: ") + SDL_GetError());
        return false;
    }
    return savePng(frame.surface(), path, engine_.log());
}

// Has to keep step with drawScene: a property that changes the picture but is not added here lets
// a window skip a frame that changed. The visit order and the skipped objects and components are
// the same as there.
std::uint64_t SceneRenderer::sceneDigest() const {
    Digest d;
    d.add(target_.width());
    d.add(target_.height());
    d.add(engine_.canvasSize());
    d.add(options_.clearColor);
    d.add(options_.canvasColor);
    // Each object in drawing order with what decides where it goes; the visit order and the
    // parents' entries fix the hierarchy.
    engine_.forEachInDrawOrder([&](SceneObject& o) {
        if (o.isDestroyed()) return false;
        d.add(slotKey(o.id()));
        const RectTransform& r = o.rect();
        d.add(r.anchorMin);
        d.add(r.anchorMax);
        d.add(r.pivot);
        d.add(r.anchoredPosition);
        d.add(r.sizeDelta);
        d.add(r.scale);
        d.add(r.rotationZ);
        for (const auto& c : o.components()) {
            if (c->isDestroyed() || !c->enabled()) continue;
            if (auto* image = dynamic_cast<const Image*>(c.get())) {
                // The letter tells the kinds of element apart, so that values of one kind cannot
                // pass for those of another.
                d.add('I');
                d.add(image->picture.get());
                if (image->picture) d.add(image->picture->version);
                d.add(image->color);
                d.add(image->shape);
                d.add(image->cornerRadius);
                d.add(image->fillAmount);
                d.add(image->fillMethod);
                d.add(image->fillClockwise);
                d.add(image->preserveAspect);
            } else if (auto* label = dynamic_cast<const Label*>(c.get())) {
                d.add('L');
                d.add(label->text);
                d.add(label->fontSize);
                d.add(label->color);
                d.add(label->align);
                d.add(label->bold);
            } else if (auto* field = dynamic_cast<const InputField*>(c.get())) {
                d.add('F');
                d.add(field->displayText());
                d.add(field->placeholder);
                d.add(field->readOnly);
                d.add(field->focused());
                d.add(field->caretPosition());
                d.add(field->selectionAnchor());
                // The blink enters as shown or hidden, not as the time, so the digest changes only
                // when the caret flips.
                d.add(caretShown(*field, engine_.time()));
            } else if (dynamic_cast<const ScrollRect*>(c.get())) {
                d.add('S');  // clips its descendants
            }
        }
        return true;
    });
    return d.value();
}

void SceneRenderer::drawScene(const CanvasMapping& map) {
    SDL_Renderer* r = target_.renderer();
    // Goes up before any drawing, because textures used from here on are stamped with the new
    // number and evictUnused compares against it.
    ++pass_;

    SDL_RenderSetClipRect(r, nullptr);
    // Blending is off for the two background fills, so their colours replace what was there, alpha
    // included, and is turned on again for the scene.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    const Color clear = options_.clearColor, canvas = options_.canvasColor;
    SDL_SetRenderDrawColor(r, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(r);
    const PixelRect vp = map.viewport();
    const SDL_Rect viewport{vp.x, vp.y, vp.w, vp.h};
    SDL_SetRenderDrawColor(r, canvas.r, canvas.g, canvas.b, canvas.a);
    SDL_RenderFillRect(r, &viewport);
    // Objects reaching past the canvas must not paint the bars.
    SDL_RenderSetClipRect(r, &viewport);
    // clipNow_ must match the clip SDL really has, as applyClip skips the call when the two look
    // equal.
    clipNow_ = vp;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);

    // Parents are visited first, so each object's transform is its parent's and one more step.
    placed_.clear();
    // A field that is not drawn in this pass thus has no layout, and locateCaret gives no answer
    // for it rather than one from an older frame.
    fields_.clear();
    const Placed rootParent{map.canvasToTarget(), engine_.canvasSize(), vp};
    engine_.forEachInDrawOrder([&](SceneObject& o) {
        if (o.isDestroyed()) return false;
        const Placed* parent = &rootParent;
        Placed fallback;
        if (SceneObject* p = o.parent().get()) {
            auto it = placed_.find(slotKey(p->id()));
            if (it != placed_.end()) {
                parent = &it->second;
            } else {
                // A parent without an entry in this pass gets its transform from its own canvas
                // position; its descendants are then clipped by the viewport alone.
                fallback = {p->toCanvas().then(map.canvasToTarget()), p->size(), vp};
                parent = &fallback;
            }
        }
        // The object's step into its parent comes first and the parent's way to the target second;
        // swapping them would scale and turn the offset wrongly. Size and clip come from the
        // parent too.
        Placed self{o.rect().toParent(parent->size).then(parent->toTarget),
                    o.rect().size(parent->size), parent->clip};
        // Snapped before it is stored, so the children build on the cleaned matrix and not on the
        // rounding.
        snapQuarterTurns(self.toTarget);
        // A reference into the map, which stays valid when later insertions rehash an
        // unordered_map.
        const Placed& placed = placed_[slotKey(o.id())] = self;
        applyClip(placed.clip);
        // The clip is narrowed after applyClip has run, so the scroll view's own elements are
        // drawn under its parent's clip, and only children, which read this entry later, are held
        // inside the view.
        if (const auto* view = o.GetComponent<ScrollRect>(); view && view->enabled())
            placed_[slotKey(o.id())].clip = intersect(placed.clip, boundingPixels(placed.toTarget, placed.size));

        const Label* fieldStyle = o.GetComponent<Label>();
        const bool hasField = o.GetComponent<InputField>() != nullptr;
        for (const auto& c : o.components()) {
            if (c->isDestroyed() || !c->enabled()) continue;
            if (auto* image = dynamic_cast<const Image*>(c.get())) {
                drawImage(*image, placed);
            } else if (auto* label = dynamic_cast<const Label*>(c.get())) {
                // On an input field the label only styles the field's text, drawn with the field.
                if (hasField) continue;
                drawText(label->text, {label->fontSize, label->color, label->align, label->bold},
                         {0, 0, placed.size.x, placed.size.y}, placed);
            } else if (auto* field = dynamic_cast<const InputField*>(c.get())) {
                drawInputField(*field, fieldStyle, placed);
            }
        }
        return true;
    });

    SDL_RenderSetClipRect(r, nullptr);
    clipNow_ = {};
    // Eviction waits for the end of the walk, when each texture in use carries this pass's number.
    // Earlier it would destroy text that simply had not been reached yet.
    evictUnused();
    fonts_.trim();
}

void SceneRenderer::applyClip(const PixelRect& clip) {
    if (clip == clipNow_) return;
    clipNow_ = clip;
    const SDL_Rect rect{clip.x, clip.y, clip.w, clip.h};
    // An empty rectangle would mean "no clip" to SDL; a one-pixel one off the target hides all.
    const SDL_Rect nothing{-2, -2, 1, 1};
    SDL_RenderSetClipRect(target_.renderer(), clip.w > 0 && clip.h > 0 ? &rect : &nothing);
}

void SceneRenderer::fillRect(const LocalRect& rect, const LocalRect& clip, const Placed& placed,
                             Color color) {
    auto tris = clippedToRect({{rect.x, rect.y},
                               {rect.x + rect.w, rect.y},
                               {rect.x + rect.w, rect.y + rect.h},
                               {rect.x, rect.y + rect.h}},
                              clip);
    // rect doubles as the texture rectangle. With no texture it picks no pixels, but its fractions
    // rise to the right and downwards, which lets uprightQuad recognise the plain rectangle.
    drawTriangles(tris, placed.toTarget, color, nullptr, rect);
}

int SceneRenderer::prefixWidth(const std::string& text, std::size_t codePoints,
                               const TextStyle& style, int pixelSize) {
    // Measures the prefix as one string rather than adding up characters, so kerning counts as it
    // does in the drawn text. Without a font, or if measuring fails, the width is 0.
    if (codePoints == 0) return 0;
    TTF_Font* font = fonts_.font(style.bold, pixelSize);
    if (!font) return 0;
    const std::string prefix = text.substr(0, utf8Offset(text, codePoints));
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, prefix.c_str(), &w, &h) != 0) return 0;
    return w;
}

void SceneRenderer::drawInputField(const InputField& field, const Label* style,
                                   const Placed& placed) {
    TextStyle ts =
        style ? TextStyle{style->fontSize, style->color, style->align, style->bold}
              : TextStyle{options_.inputFontSize, options_.inputTextColor, TextAlign::Left, false};
    const float pad = options_.inputPadding;
    const LocalRect area{pad, 0, std::max(0.0f, placed.size.x - 2 * pad), placed.size.y};
    // The caret is clipped to this rather than to area: it is centred on its position, so at
    // either end of the text half of it lies in the padding and would be cut off.
    const LocalRect whole{0, 0, placed.size.x, placed.size.y};
    const std::string shown = field.displayText();
    // A read-only field can have the focus, but gets no caret, no selection and no sliding.
    const bool focused = field.focused() && !field.readOnly;
    float caretX;
    if (shown.empty()) {
        if (!field.placeholder.empty()) {
            TextStyle hint = ts;
            hint.color = options_.hintColor;
            drawText(field.placeholder, hint, area, placed, true);
        }
        // With no text to measure, the caret goes where the first character would appear for the
        // alignment. No entry is made in fields_, so locateCaret has no answer for an empty field.
        caretX = ts.align == TextAlign::Left    ? area.x
                 : ts.align == TextAlign::Right ? area.x + area.w
                                                : area.x + area.w * 0.5f;
    } else {
        TextLayout lay = layoutText(shown, ts, area, placed, true);
        if (!lay.entry) return;
        // Reads lay.quad.x at each call, so after the slide below the same lambda gives the moved
        // positions. Selection and caret must therefore be worked out after the shift.
        auto xAt = [&](std::size_t at) {
            return lay.quad.x + prefixWidth(shown, at, ts, lay.pixelSize) * lay.unitsPerPixel;
        };
        if (focused) {
            // Text wider than the field slides so that the caret stays inside it.
            const float at = xAt(field.caretPosition());
            // Say area runs from 16 to 216 and the text is 300 wide: layoutText puts it at -84 so
            // its end shows. A caret at the start is then at -84, shift is 100 and the text moves
            // to 16; a caret at the end is at 216 and nothing moves.
            float shift = 0;
            if (at < area.x) shift = area.x - at;
            if (at > area.x + area.w) shift = area.x + area.w - at;
            if (shift != 0 && axisAligned(placed.toTarget)) {
                const float px = shift * placed.toTarget.a;
                shift = std::round(px) / placed.toTarget.a;  // whole pixels keep glyphs crisp
            }
            lay.quad.x += shift;
        }
        // Drawn before the text, so the highlight lies behind the glyphs.
        if (focused && field.hasSelection()) {
            const float x0 = xAt(field.selectionStart()), x1 = xAt(field.selectionEnd());
            fillRect({x0, lay.quad.y, x1 - x0, lay.quad.h}, area, placed, options_.selectionColor);
        }
        const LocalRect& q = lay.quad;
        auto triangles =
            clippedToRect({{q.x, q.y}, {q.x + q.w, q.y}, {q.x + q.w, q.y + q.h}, {q.x, q.y + q.h}}, area);
        drawTriangles(triangles, placed.toTarget, ts.color, lay.entry->texture, q);
        caretX = xAt(field.caretPosition());
        // Stored after the slide, so a tap is matched with the text where it was really seen.
        fields_[slotKey(field.id())] = {placed.toTarget, q.x, ts, lay.pixelSize, lay.unitsPerPixel, shown};
    }
    if (!focused || !caretShown(field, engine_.time())) return;
    const float lineHeight = ts.fontSize * 1.2f;
    // At least 2 layout units wide, so that it does not vanish with small fonts: size 20 would
    // give 1.6 and gets 2, size 36 gives 2.88.
    const float caretWidth = std::max(2.0f, ts.fontSize * 0.08f);
    fillRect({caretX - caretWidth * 0.5f, area.y + (area.h - lineHeight) * 0.5f, caretWidth, lineHeight},
             whole, placed, ts.color);
}

std::optional<std::size_t> SceneRenderer::locateCaret(const InputField& field, Vec2 canvasPoint) {
    auto it = fields_.find(slotKey(field.id()));
    // If the text changed since it was drawn, the stored positions belong to other characters, so
    // there is no answer until the next frame.
    if (it == fields_.end() || it->second.shown != field.displayText()) return std::nullopt;
    const FieldLayout& f = it->second;
    // Goes from canvas to target pixels and back through the object's stored transform, so turned
    // and scaled fields work too. Only x counts below; the height of the tap does not matter.
    const Vec2 local = f.toTarget.inverse().apply(mapping().toTarget(canvasPoint));
    std::size_t best = 0;
    float bestDistance = std::fabs(local.x - f.textX);
    for (std::size_t i = 1, n = field.length(); i <= n; ++i) {
        const float d =
            std::fabs(local.x - (f.textX + prefixWidth(f.shown, i, f.style, f.pixelSize) * f.unitsPerPixel));
        // Compares the tap with the edge after each character. With edges at 0, 20 and 44, a tap
        // at 30 is 30, 10 and 14 away and picks position 1; a tap halfway between two edges keeps
        // the earlier one.
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

void SceneRenderer::drawImage(const Image& image, const Placed& placed) {
    if (image.color.a == 0 || placed.size.x <= 0 || placed.size.y <= 0) return;
    LocalRect r{0, 0, placed.size.x, placed.size.y};
    SDL_Texture* texture = nullptr;
    const Affine& m = placed.toTarget;
    // The root of the determinant is the average scale, whatever the rotation: 2 by 8 gives 4, and
    // a quarter turn at scale 2 (a and d 0, b and c of size 2) gives 2.
    const float pixelsPerUnit = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    if (image.picture) {
        const auto pw = static_cast<float>(image.picture->width),
                   ph = static_cast<float>(image.picture->height);
        if (image.preserveAspect) r = fitAspect(r, pw, ph);
        // Target pixels per picture pixel on the more stretched axis. A 64 x 64 picture on 128 x
        // 96 units at 1.5 pixels per unit gives max(2, 1.5) * 1.5 = 3.
        const float magnification =
            pw > 0 && ph > 0 ? std::max(r.w / pw, r.h / ph) * pixelsPerUnit : 1.0f;
        texture = pictureTexture(image.picture, magnification);
        // An unusable picture draws nothing; going on without a texture would paint a solid shape
        // in the tint colour.
        if (!texture) return;
    }
    auto outline = shapeOutline(image.shape, r, image.cornerRadius, pixelsPerUnit);
    auto triangles =
        filledTriangles(outline, r, image.fillMethod, image.fillAmount, image.fillClockwise);
    // The texture is laid over the full rectangle r, so a partial fill or a rounded outline cuts
    // the picture instead of squeezing it.
    drawTriangles(triangles, m, image.color, texture, r);
}

SceneRenderer::TextLayout SceneRenderer::layoutText(const std::string& text,
                                                     const TextStyle& style, const LocalRect& area,
                                                     const Placed& placed, bool singleLine) {
    if (text.empty() || style.color.a == 0 || area.w <= 0 || area.h <= 0) return {};
    const Affine& m = placed.toTarget;
    // Rasterise at the size the text has on the target, so it is sharp at any canvas scale.
    const float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx <= 0 || sy <= 0) return {};
    // The height scale decides the font size: size 36 at scale 1.5 is rasterised at 54 pixels.
    // Text that would be less than one pixel high is left out.
    const long wanted = std::lround(style.fontSize * sy);
    if (wanted < 1) return {};
    // Past the largest font size the text is drawn enlarged rather than at the wrong size.
    const int pixelSize = static_cast<int>(std::min<long>(wanted, kMaxFontPixels));
    // If 1024 pixels are wanted, pixelSize is 512 and enlarge is 2. The wrap width is divided by
    // it as well, so lines break where they would at the full size.
    const float enlarge = static_cast<float>(wanted) / static_cast<float>(pixelSize);
    const int wrapPx = singleLine ? 0 : static_cast<int>(std::floor(area.w * sx / enlarge));
    TextEntry* entry = textTexture(text, style, pixelSize, wrapPx);
    if (!entry) return {};

    // From texture pixels to layout units: 200 pixels at scale 2 without enlarging take 100 units.
    const float w = entry->width * enlarge / sx, h = entry->height * enlarge / sy;
    float x = area.x;
    if (style.align == TextAlign::Center) x = area.x + (area.w - w) * 0.5f;
    // For a single line that is too wide this overrides the chosen alignment.
    if (style.align == TextAlign::Right || (singleLine && w > area.w)) x = area.x + area.w - w;
    float y = area.y + (area.h - h) * 0.5f;
    if (axisAligned(m)) {
        // Whole target pixels keep unscaled glyphs crisp.
        Vec2 at = m.apply({x, y});
        // The correction is made in target pixels and divided back into layout units: a left edge
        // at 10.3 with scale 2 moves by -0.15. Neither divisor can be 0, since sx and sy are
        // positive and b and c are 0 here.
        x += (std::round(at.x) - at.x) / m.a;
        y += (std::round(at.y) - at.y) / m.d;
    }
    return {entry, {x, y, w, h}, pixelSize, enlarge / sx};
}

LocalRect SceneRenderer::drawText(const std::string& text, const TextStyle& style,
                                  const LocalRect& area, const Placed& placed, bool singleLine) {
    TextLayout lay = layoutText(text, style, area, placed, singleLine);
    if (!lay.entry) return {};
    const LocalRect& q = lay.quad;
    // Text taller than its area is centred, so it loses lines at the top and at the bottom alike.
    auto triangles =
        clippedToRect({{q.x, q.y}, {q.x + q.w, q.y}, {q.x + q.w, q.y + q.h}, {q.x, q.y + q.h}}, area);
    drawTriangles(triangles, placed.toTarget, style.color, lay.entry->texture, q);
    return q;
}

void SceneRenderer::drawTriangles(const std::vector<Vec2>& triangles, const Affine& toTarget,
                                  Color color, SDL_Texture* texture, const LocalRect& uvRect) {
    if (triangles.empty()) return;
    // SDL's software renderer garbles a textured triangle that spans several hundred pixels once
    // it is turned or mirrored (the turned board at 1080 x 1920): split big ones first.
    // The mapping is affine, so splitting in the object's own space changes no pixel otherwise.
    if (softwareRenderer_ && texture && (!axisAligned(toTarget) || toTarget.a < 0 || toTarget.d < 0)) {
        constexpr float kMaxSide = 192.0f;
        std::vector<Vec2> split;
        std::function<void(Vec2, Vec2, Vec2, int)> add = [&](Vec2 a, Vec2 b, Vec2 c, int depth) {
            Vec2 ta = toTarget.apply(a), tb = toTarget.apply(b), tc = toTarget.apply(c);
            const float w = std::max({ta.x, tb.x, tc.x}) - std::min({ta.x, tb.x, tc.x});
            const float h = std::max({ta.y, tb.y, tc.y}) - std::min({ta.y, tb.y, tc.y});
            // Size is measured on the target, where the trouble arises. The depth limit keeps one
            // triangle to at most 4^6 = 4096 pieces, however large it is.
            if (depth >= 6 || (w <= kMaxSide && h <= kMaxSide)) {
                split.insert(split.end(), {a, b, c});
                return;
            }
            // Cuts the triangle at the middles of its sides into three corner pieces and a central
            // one, each half as wide and high. One of 500 x 300 pixels is cut twice, to 125 x 75,
            // giving 16 pieces.
            const Vec2 ab = lerp(a, b, 0.5f), bc = lerp(b, c, 0.5f), ca = lerp(c, a, 0.5f);
            add(a, ab, ca, depth + 1);
            add(ab, b, bc, depth + 1);
            add(ca, bc, c, depth + 1);
            add(ab, bc, ca, depth + 1);
        };
        for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) add(triangles[i], triangles[i + 1], triangles[i + 2], 0);
        // Each triangle yields at least one piece, so equal sizes mean nothing was split and the
        // original list is drawn below.
        if (split.size() != triangles.size()) {
            std::vector<Vec2> copy = std::move(split);
            drawTrianglesNow(copy, toTarget, color, texture, uvRect);
            return;
        }
    }
    drawTrianglesNow(triangles, toTarget, color, texture, uvRect);
}

void SceneRenderer::drawTrianglesNow(const std::vector<Vec2>& triangles, const Affine& toTarget,
                                     Color color, SDL_Texture* texture, const LocalRect& uvRect) {
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(triangles.size());
    const SDL_Color c{color.r, color.g, color.b, color.a};
    for (Vec2 p : triangles) {
        Vec2 t = toTarget.apply(p);
        // Clipped text can land a rounding error outside the texture, which SDL refuses.
        Vec2 uv = uvRect.fraction(p);
        uv = {std::clamp(uv.x, 0.0f, 1.0f), std::clamp(uv.y, 0.0f, 1.0f)};
        vertices.push_back({{t.x, t.y}, c, {uv.x, uv.y}});
    }
    // Left empty on other renderers; the null index pointer then makes SDL take the vertices three
    // by three in order.
    const std::vector<int> indices =
        softwareRenderer_ ? softwareIndices(vertices) : std::vector<int>{};
    if (SDL_RenderGeometry(target_.renderer(), texture, vertices.data(),
                           static_cast<int>(vertices.size()),
                           indices.empty() ? nullptr : indices.data(),
                           static_cast<int>(indices.size())) != 0)
        logOnce(std::string("render: drawing failed: ") + SDL_GetError());
}

SDL_Texture* SceneRenderer::pictureTexture(const PicturePtr& picture, float magnification) {
    const Picture& p = *picture;
    // Checked before anything reads the pixels: the uploads below count on exactly four bytes per
    // pixel, so 100 x 50 needs 20000. The product is formed in size_t, where large dimensions do
    // not overflow an int.
    if (p.width <= 0 || p.height <= 0 ||
        p.rgba.size() !=
            static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4) {
        logOnce("render: picture \"" + p.name + "\" has no usable pixels (" +
                std::to_string(p.width) + "x" + std::to_string(p.height) + ", " +
                std::to_string(p.rgba.size()) + " bytes)");
        return nullptr;
    }
    // SDL's software renderer rounds each vertex's texture coordinate to a whole texel, which
    // tears a small picture drawn large through many triangles (a circle, a fill). Enlarging the
    // texture by whole pixels looks the same when sampled and makes the rounding sub-pixel.
    int factor = 1;
    if (softwareRenderer_ && magnification > 1) {
        const int largest = std::max(p.width, p.height);
        // Rounded up, then held to a longest side of about 2048 and to 32 times. Magnification 2.3
        // gives 3; a picture 300 wide may grow at most 6 times, and one already wider than 2048
        // keeps factor 1.
        factor =
            std::clamp(static_cast<int>(std::ceil(magnification)), 1, std::max(1, 2048 / largest));
        factor = std::min(factor, 32);
    }
    PictureEntry& e = pictures_[&p];
    // The address may belong to a new picture once the old one is gone.
    const bool samePicture = e.picture.lock() == picture;
    if (samePicture) factor = std::max(factor, e.factor);  // only grow, so sizes do not thrash
    // A texture's size is fixed when it is created, so other dimensions or another factor need a
    // new one. If only the version changed, the texture stays and just its pixels are replaced.
    if (e.texture &&
        (!samePicture || e.width != p.width || e.height != p.height || e.factor != factor)) {
        SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
    }
    bool upload = !samePicture || e.version != p.version;
    if (!e.texture) {
        e.texture =
            SDL_CreateTexture(target_.renderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              p.width * factor, p.height * factor);
        if (!e.texture) {
            logOnce("render: no texture for picture \"" + p.name + "\": " + SDL_GetError());
            // Removes the entry so that none without a texture is left behind and the next draw
            // tries afresh. e dangles from here on, hence the immediate return.
            pictures_.erase(&p);
            return nullptr;
        }
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(
            e.texture, options_.smoothPictures ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        e.width = p.width;
        e.height = p.height;
        e.factor = factor;
        upload = true;
    }
    if (upload) {
        if (e.factor == 1) {
            SDL_UpdateTexture(e.texture, nullptr, p.rgba.data(), p.width * 4);
        } else {
            const int f = e.factor, w = p.width * f, h = p.height * f;
            std::vector<std::uint8_t> big(static_cast<std::size_t>(w) *
                                          static_cast<std::size_t>(h) * 4);
            // Repeats each picture pixel f times along both axes. With f = 3, rows 0 to 2 are read
            // from source row 0 and rows 3 to 5 from row 1, and likewise for columns.
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* src =
                    p.rgba.data() + static_cast<std::size_t>(y / f) * p.width * 4;
                std::uint8_t* dst = big.data() + static_cast<std::size_t>(y) * w * 4;
                for (int x = 0; x < w; ++x)
                    std::memcpy(dst + x * 4, src + (x / f) * 4, 4);
            }
            SDL_UpdateTexture(e.texture, nullptr, big.data(), w * 4);
        }
        // Held weakly, so the cache does not keep a picture alive that the scene has dropped;
        // evictUnused then finds it expired.
        e.picture = picture;
        e.version = p.version;
    }
    e.lastPass = pass_;
    return e.texture;
}

SceneRenderer::TextEntry* SceneRenderer::textTexture(const std::string& text,
                                                     const TextStyle& style, int pixelSize,
                                                     int wrapPx) {
    // Holds what changes the rasterised pixels, with the text last so that its content cannot be
    // mistaken for another part. Unwrapped bold text at 54 pixels starts with "54b0a". Colour is
    // absent, so a label that only changes colour keeps its texture.
    std::string key = std::to_string(pixelSize) + (style.bold ? "b" : "r") +
                      std::to_string(wrapPx) + "a" + std::to_string(static_cast<int>(style.align)) +
                      ":" + text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastPass = pass_;
        // Points into the map; it holds until the entry is erased, which evictUnused does no
        // sooner than the end of the pass.
        return &it->second;
    }
    TTF_Font* font = fonts_.font(style.bold, pixelSize);
    if (!font) return nullptr;
    // Alignment is a setting of the font object and stays until changed, so it is set before each
    // rendering. It places the lines of wrapped text relative to each other; layoutText places the
    // block as a whole.
    TTF_SetFontWrappedAlign(font, style.align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : style.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                    : TTF_WRAPPED_ALIGN_CENTER);
    // Rendered white; the vertex colour tints it.
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                       static_cast<Uint32>(std::max(wrapPx, 0)));
    if (!surface) {
        logOnce(std::string("render: cannot draw text: ") + TTF_GetError());
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(target_.renderer(), surface);
    // The size is copied before the surface is freed, since layoutText needs it on each later
    // cache hit.
    TextEntry entry{texture, surface->w, surface->h, pass_};
    SDL_FreeSurface(surface);
    if (!texture) {
        logOnce(std::string("render: no texture for text: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);  // rotated text on a GPU renderer
    return &(texts_[key] = entry);
}

void SceneRenderer::evictUnused() {
    // Text not drawn this frame is gone or changed; pictures may come back, so keep them a while.
    constexpr std::uint64_t kPictureFrames = 600;
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (it->second.lastPass != pass_) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        // A picture last drawn in pass 10 stays up to pass 610 and goes in pass 611, or at once if
        // nobody holds it any more. Captures that draw count as passes too.
        if (it->second.picture.expired() || it->second.lastPass + kPictureFrames < pass_) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ludo
