/*
 * Paints emoji and avatar pictures from simple shapes, layer by layer, so the order of the fills
 * decides what covers what. An emoji is a table row holding a name and a painter, and its position
 * in the table is its public index; the painters share small helpers for faces, eyes, mouths and
 * tears. Avatars instead run one fixed sequence of layers, varied by a row of colours and a hair
 * style. Both place their shapes through a Frame, so a drawing scales with the picture size.
 */
#include "platform/render/art/face_art.h"

#include <array>
#include <cmath>
#include <vector>

#include "platform/render/art/raster.h"

namespace ludo::art {

namespace {

constexpr float kPi = 3.14159265358979f;

// Face coordinates: u, v in units of the face radius, measured from the centre.
struct Frame {
    Vec2 c;
    float R;
    // Maps face units to pixels, with v growing downwards. In a 100 pixel emoji the centre is (50,
    // 50) and R is 44, so at(0.33, -0.2) is (64.52, 41.2).
    Vec2 at(float u, float v) const { return {c.x + u * R, c.y + v * R}; }
    float len(float k) const { return k * R; }
};

const Color kFaceYellow = Color::rgb(0xFFCC33);
const Color kFaceRim = Color::rgb(0xC98A12);
const Color kFeature = Color::rgb(0x4A2C12);
const Color kMouthRed = Color::rgb(0x8E1B1B);
const Color kTongue = Color::rgb(0xF06B7E);
const Color kTear = Color::rgb(0x4FA9F0);
const Color kHeartRed = Color::rgb(0xE0283C);

// The rim is a slightly larger disc painted first, of which only the outer 4% of the radius stays
// visible. The gradient factor runs from 0 at the top of the face to 1 at its bottom.
void face(Raster& r, const Frame& f, Color top = kFaceYellow, Color bottom = Color::rgb(0xF5A623)) {
    Box b = Box::around(f.c, f.R * 1.1f);
    r.fill(circle(f.c, f.R * 1.04f), kFaceRim, b);
    r.fill(circle(f.c, f.R), [=](Vec2 p) { return mix(top, bottom, (p.y - (f.c.y - f.R)) / (2 * f.R)); }, b);
}

void dot(Raster& r, const Frame& f, float u, float v, float radius, Color c = kFeature) {
    r.fill(circle(f.at(u, v), f.len(radius)), c, Box::around(f.at(u, v), f.len(radius) + 1));
}

// Eyes are 1.35 times as tall as wide; radius is the horizontal one, in face units.
void eyes(Raster& r, const Frame& f, float radius = 0.11f) {
    for (float u : {-0.33f, 0.33f}) r.fill(ellipse(f.at(u, -0.2f), f.len(radius), f.len(radius * 1.35f)), kFeature);
}

// A closed, happy eye: an upward bow.
void closedEye(Raster& r, const Frame& f, float u, bool happy = true) {
    // With y pointing down, angles between pi and 2 pi lie above the arc's centre and those
    // between 0 and pi below it. The centre moves with the choice (-0.12 or -0.3) so that either
    // bow stays near the open eyes' height of -0.2.
    float a0 = happy ? kPi * 1.15f : kPi * 0.15f, a1 = happy ? kPi * 1.85f : kPi * 0.85f;
    r.fill(arc(f.at(u, happy ? -0.12f : -0.3f), f.len(0.16f), a0, a1, f.len(0.045f)), kFeature);
}

void smile(Raster& r, const Frame& f, float width = 0.5f) {
    r.fill(arc(f.at(0, 0.02f), f.len(width), kPi * 0.2f, kPi * 0.8f, f.len(0.05f)), kFeature);
}

void frown(Raster& r, const Frame& f) {
    // The centre lies below the mouth and only the top of the circle is drawn, so the curve peaks
    // at v 0.35 and its ends hang down to about 0.47.
    r.fill(arc(f.at(0, 0.75f), f.len(0.4f), kPi * 1.25f, kPi * 1.75f, f.len(0.05f)), kFeature);
}

// A wide open laughing mouth: the lower half of a disc.
void openMouth(Raster& r, const Frame& f) {
    // A shape is a distance function that is negative inside, so a half-plane can be written as a
    // plain difference: this one is negative below v 0.18 and cuts away the upper half of the
    // disc.
    Sdf half = intersect(circle(f.at(0, 0.18f), f.len(0.48f)),
                         [=](Vec2 p) { return f.at(0, 0.18f).y - p.y; });
    r.fill(half, kMouthRed);
    // The tongue and the teeth are intersected with the mouth so that neither spills onto the
    // face. The teeth are the strip from v 0.18 to 0.28.
    r.fill(intersect(half, circle(f.at(0, 0.68f), f.len(0.28f))), kTongue);
    r.fill(intersect(half, [=](Vec2 p) { return p.y - (f.at(0, 0.18f).y + f.len(0.1f)); }),
           Color::rgb(0xFFFFFF));
}

// (u, v) is the centre of the round part, not the tip, which lies 2.1 radii higher. A tear of size
// 0.13 at v 0.05 therefore starts at about v -0.22.
void tear(Raster& r, const Frame& f, float u, float v, float size) {
    Vec2 c = f.at(u, v);
    float rr = f.len(size);
    r.fill(unite(circle(c, rr), polygon({{c.x - rr * 0.95f, c.y - rr * 0.3f}, {c.x, c.y - rr * 2.1f},
                                         {c.x + rr * 0.95f, c.y - rr * 0.3f}})),
           kTear);
}

void brows(Raster& r, const Frame& f, float innerDrop) {
    r.fill(capsule(f.at(-0.5f, -0.5f), f.at(-0.15f, -0.5f + innerDrop), f.len(0.05f)), kFeature);
    r.fill(capsule(f.at(0.5f, -0.5f), f.at(0.15f, -0.5f + innerDrop), f.len(0.05f)), kFeature);
}

// Unlike the other helpers this takes pixels, so callers convert with at() and len() first. The
// darker rim is grown by at least one pixel to stay visible on small hearts.
void heartShape(Raster& r, Vec2 c, float size, Color color) {
    Sdf h = heart(c, size);
    r.fill(grow(h, std::max(1.0f, size * 0.04f)), shade(color, 0.6f), Box::around(c, size));
    r.fill(h, [=](Vec2 p) { return mix(shade(color, 1.2f), color, (p.y - (c.y - 0.5f * size)) / size); },
           Box::around(c, size));
}

void thumb(Raster& r, const Frame& f, bool up) {
    // Drawn pointing up; a thumbs-down is the same hand mirrored top to bottom.
    auto flip = [=](Sdf s) -> Sdf {
        if (up) return s;
        // Mirrors the sampled point instead of the shape: a pixel at v 0.25 asks the upright hand
        // about v -0.25. Each part must go through flip, or it would stay upright in the
        // thumbs-down.
        return [=](Vec2 p) { return s({p.x, 2 * f.c.y - p.y}); };
    };
    const Color skin = Color::rgb(0xFFC94D), rim = Color::rgb(0xB97F10);
    Sdf fist = roundRect(f.at(0.08f, 0.25f), {f.len(0.45f), f.len(0.42f)}, f.len(0.16f));
    Sdf thumbUp = capsule(f.at(-0.18f, -0.05f), f.at(-0.05f, -0.78f), f.len(0.17f));
    // Fist and thumb are joined before the rim is grown, so the outline runs round the whole hand
    // with no line where they meet.
    Sdf hand = flip(unite(fist, thumbUp));
    Sdf cuff = flip(roundRect(f.at(-0.55f, 0.25f), {f.len(0.14f), f.len(0.48f)}, f.len(0.05f)));
    r.fill(grow(hand, f.len(0.05f)), rim);
    r.fill(hand, skin);
    for (float v : {0.05f, 0.25f, 0.45f})
        r.fill(flip(capsule(f.at(0.1f, v), f.at(0.45f, v), f.len(0.025f))), rim);
    // The cuff comes last to cover the hand's rim on the wrist side: the grown cuff reaches u
    // -0.37, just where the fist begins.
    r.fill(grow(cuff, f.len(0.04f)), Color::rgb(0x1F4E8C));
    r.fill(cuff, Color::rgb(0x3D7BD6));
}

using Painter = void (*)(Raster&, const Frame&);

// paint is a plain function pointer, so the lambdas in the table cannot capture anything.
struct EmojiDef {
    std::string name;
    Painter paint;
};

const std::vector<EmojiDef>& emojiList() {
    // Built on the first call and kept until the program ends, which lets emojiName() return a
    // reference into it. Inserting or moving a row changes the index of the rows after it.
    static const std::vector<EmojiDef> list = {
        {"smile", [](Raster& r, const Frame& f) { face(r, f); eyes(r, f); smile(r, f); }},
        {"grin", [](Raster& r, const Frame& f) {
             face(r, f); eyes(r, f); openMouth(r, f); }},
        {"wink", [](Raster& r, const Frame& f) {
             face(r, f);
             r.fill(ellipse(f.at(-0.33f, -0.2f), f.len(0.11f), f.len(0.15f)), kFeature);
             closedEye(r, f, 0.33f); smile(r, f); }},
        {"laugh", [](Raster& r, const Frame& f) {
             face(r, f); closedEye(r, f, -0.33f); closedEye(r, f, 0.33f); openMouth(r, f); }},
        {"tears-of-joy", [](Raster& r, const Frame& f) {
             face(r, f); closedEye(r, f, -0.33f); closedEye(r, f, 0.33f); openMouth(r, f);
             tear(r, f, -0.72f, 0.05f, 0.13f); tear(r, f, 0.72f, 0.05f, 0.13f); }},
        {"sad", [](Raster& r, const Frame& f) { face(r, f); eyes(r, f); frown(r, f); }},
        {"cry", [](Raster& r, const Frame& f) {
             face(r, f); eyes(r, f); frown(r, f); tear(r, f, -0.35f, 0.22f, 0.11f);
             tear(r, f, 0.35f, 0.3f, 0.11f); }},
        {"angry", [](Raster& r, const Frame& f) {
             // The smaller eyes leave room under the lowered brows: above the middle of an eye the
             // brow has come down to about v -0.4, while the eye's top is at -0.32.
             face(r, f, Color::rgb(0xFF8A3D), Color::rgb(0xE0402A)); brows(r, f, 0.2f);
             eyes(r, f, 0.09f); frown(r, f); }},
        {"surprised", [](Raster& r, const Frame& f) {
             face(r, f); brows(r, f, -0.1f); eyes(r, f, 0.12f);
             r.fill(ellipse(f.at(0, 0.42f), f.len(0.17f), f.len(0.22f)), kMouthRed); }},
        {"neutral", [](Raster& r, const Frame& f) {
             face(r, f); eyes(r, f);
             r.fill(capsule(f.at(-0.3f, 0.4f), f.at(0.3f, 0.4f), f.len(0.05f)), kFeature); }},
        {"cool", [](Raster& r, const Frame& f) {
             face(r, f);
             for (float u : {-0.32f, 0.32f})
                 r.fill(roundRect(f.at(u, -0.18f), {f.len(0.26f), f.len(0.17f)}, f.len(0.1f)), Color::rgb(0x1A1A1A));
             // The bridge runs from u -0.1 to 0.1 and the lenses begin at 0.06 on either side, so
             // the overlap joins them without a gap.
             r.fill(capsule(f.at(-0.1f, -0.25f), f.at(0.1f, -0.25f), f.len(0.04f)), Color::rgb(0x1A1A1A));
             r.fill(capsule(f.at(-0.6f, -0.25f), f.at(-0.9f, -0.32f), f.len(0.035f)), Color::rgb(0x1A1A1A));
             r.fill(capsule(f.at(0.6f, -0.25f), f.at(0.9f, -0.32f), f.len(0.035f)), Color::rgb(0x1A1A1A));
             r.fill(capsule(f.at(-0.4f, -0.25f), f.at(-0.28f, -0.25f), f.len(0.03f)), Color{255, 255, 255, 150});
             smile(r, f, 0.42f); }},
        {"love", [](Raster& r, const Frame& f) {
             face(r, f);
             heartShape(r, f.at(-0.33f, -0.2f), f.len(0.36f), kHeartRed);
             heartShape(r, f.at(0.33f, -0.2f), f.len(0.36f), kHeartRed);
             smile(r, f); }},
        {"kiss", [](Raster& r, const Frame& f) {
             face(r, f); closedEye(r, f, -0.33f, false); closedEye(r, f, 0.33f, false);
             // Two arcs open to the left, stacked 0.2 apart with a radius of 0.1, meet at v 0.42
             // and form the puckered lips.
             r.fill(arc(f.at(0, 0.32f), f.len(0.1f), -kPi * 0.6f, kPi * 0.6f, f.len(0.045f)), kFeature);
             r.fill(arc(f.at(0, 0.52f), f.len(0.1f), -kPi * 0.6f, kPi * 0.6f, f.len(0.045f)), kFeature);
             heartShape(r, f.at(0.62f, 0.45f), f.len(0.36f), kHeartRed); }},
        {"tongue", [](Raster& r, const Frame& f) {
             face(r, f); eyes(r, f);
             // The tongue's top edge is at v 0.35, exactly where the mouth line runs, so the line
             // must be painted afterwards to cover it.
             r.fill(roundRect(f.at(0, 0.55f), {f.len(0.15f), f.len(0.2f)}, f.len(0.14f)), kTongue);
             r.fill(capsule(f.at(-0.35f, 0.35f), f.at(0.35f, 0.35f), f.len(0.05f)), kFeature); }},
        {"sleepy", [](Raster& r, const Frame& f) {
             face(r, f);
             for (float u : {-0.33f, 0.33f})
                 r.fill(capsule(f.at(u - 0.14f, -0.18f), f.at(u + 0.14f, -0.18f), f.len(0.045f)), kFeature);
             r.fill(ellipse(f.at(0, 0.42f), f.len(0.1f), f.len(0.12f)), kMouthRed);
             Color z = Color::rgb(0x3D6FD6);
             // Three strokes form a Z that starts inside the face and ends beyond its rim. Its
             // outer corner is about 1.13 radii from the centre, which the margin left by
             // emojiPicture() still holds.
             r.fill(capsule(f.at(0.45f, -0.85f), f.at(0.75f, -0.85f), f.len(0.04f)), z);
             r.fill(capsule(f.at(0.75f, -0.85f), f.at(0.45f, -0.55f), f.len(0.04f)), z);
             r.fill(capsule(f.at(0.45f, -0.55f), f.at(0.75f, -0.55f), f.len(0.04f)), z); }},
        {"dizzy", [](Raster& r, const Frame& f) {
             face(r, f);
             for (float u : {-0.33f, 0.33f}) {
                 r.fill(capsule(f.at(u - 0.12f, -0.32f), f.at(u + 0.12f, -0.08f), f.len(0.045f)), kFeature);
                 r.fill(capsule(f.at(u - 0.12f, -0.08f), f.at(u + 0.12f, -0.32f), f.len(0.045f)), kFeature);
             }
             r.fill(ring(f.at(0, 0.42f), f.len(0.13f), f.len(0.05f)), kFeature); }},
        {"worried", [](Raster& r, const Frame& f) {
             face(r, f); brows(r, f, -0.15f); eyes(r, f, 0.1f);
             r.fill(arc(f.at(0, 0.68f), f.len(0.25f), kPi * 1.2f, kPi * 1.8f, f.len(0.05f)), kFeature); }},
        {"heart", [](Raster& r, const Frame& f) {
             heartShape(r, f.at(0, -0.02f), f.len(1.75f), kHeartRed);
             r.fill(ellipse(f.at(-0.45f, -0.42f), f.len(0.16f), f.len(0.1f)), Color{255, 255, 255, 170}); }},
        {"broken-heart", [](Raster& r, const Frame& f) {
             Sdf h = heart(f.at(0, -0.02f), f.len(1.75f));
             // The outline goes down the right edge of the zigzag and back up the left one.
             Sdf crack = polygon({f.at(-0.05f, -0.6f), f.at(0.08f, -0.6f), f.at(-0.1f, -0.2f),
                                  f.at(0.12f, 0.15f), f.at(-0.02f, 0.8f), f.at(-0.06f, 0.8f),
                                  f.at(-0.04f, 0.15f), f.at(-0.22f, -0.2f)});
             // The dark layer is the whole heart, not just a rim, so it shows through wherever the
             // crack is cut out of the red one.
             r.fill(grow(h, f.len(0.06f)), shade(kHeartRed, 0.6f));
             r.fill(subtract(h, crack), kHeartRed); }},
        {"thumbs-up", [](Raster& r, const Frame& f) { thumb(r, f, true); }},
        {"thumbs-down", [](Raster& r, const Frame& f) { thumb(r, f, false); }},
        {"star", [](Raster& r, const Frame& f) {
             Sdf s = star(f.at(0, 0.06f), f.len(1.0f), f.len(0.45f), 5);
             r.fill(grow(s, f.len(0.05f)), Color::rgb(0xC98A12));
             r.fill(s, [=](Vec2 p) { return mix(Color::rgb(0xFFE45C), Color::rgb(0xF5A623), (p.y - f.at(0, -1).y) / f.len(2)); });
             dot(r, f, -0.2f, 0.0f, 0.08f); dot(r, f, 0.2f, 0.0f, 0.08f); }},
        {"fire", [](Raster& r, const Frame& f) {
             // Scale shrinks the flame towards one shared base centre, so the calls must go from
             // large to small. The tip is at about v -0.98 for scale 1 and -0.12 for 0.4.
             auto flame = [&](float scale, Color c) {
                 Vec2 base = f.at(0, 0.45f);
                 float rr = f.len(0.55f * scale);
                 r.fill(unite(circle(base, rr), polygon({{base.x - rr * 0.98f, base.y - rr * 0.2f},
                                                         {base.x + f.len(0.12f * scale), base.y - rr * 2.6f},
                                                         {base.x + rr * 0.98f, base.y - rr * 0.2f}})), c);
             };
             flame(1.0f, Color::rgb(0xE8431C)); flame(0.7f, Color::rgb(0xFF9A1F)); flame(0.4f, Color::rgb(0xFFE45C)); }},
        {"trophy", [](Raster& r, const Frame& f) {
             const Color gold = Color::rgb(0xF5B82E), dark = Color::rgb(0xB57F0E);
             // The handles are full rings; the cup painted over them hides their inner parts.
             r.fill(ring(f.at(-0.55f, -0.35f), f.len(0.25f), f.len(0.07f)), dark);
             r.fill(ring(f.at(0.55f, -0.35f), f.len(0.25f), f.len(0.07f)), dark);
             Sdf cup = intersect(circle(f.at(0, -0.45f), f.len(0.62f)), [=](Vec2 p) { return f.at(0, -0.75f).y - p.y; });
             r.fill(grow(cup, f.len(0.04f)), dark); r.fill(cup, gold);
             r.fill(roundRect(f.at(0, 0.38f), {f.len(0.1f), f.len(0.25f)}, 0), dark);
             r.fill(roundRect(f.at(0, 0.72f), {f.len(0.45f), f.len(0.12f)}, f.len(0.05f)), dark);
             r.fill(star(f.at(0, -0.4f), f.len(0.22f), f.len(0.1f), 5), Color::rgb(0xFFF1B8)); }},
    };
    return list;
}

// hairStyle selects branches in both switches of avatarPicture(); a value without a case gets just
// the plain cap of hair.
struct Look {
    Color shirt, skin, hair;
    int hairStyle;
};

// Every avatar stands on the same neutral disc: the seat's colour rings it at the table, so a
// picture must never look like another seat's colour.
const Color kAvatarDisc = Color::rgb(0xE6DFD3);

const std::array<Look, kAvatarCount> kLooks = {{
    {Color::rgb(0x22407A), Color::rgb(0xF2C9A0), Color::rgb(0x3B2414), 0},
    {Color::rgb(0x7A1F2B), Color::rgb(0xE0A878), Color::rgb(0x1E1E1E), 1},
    {Color::rgb(0x1F5E35), Color::rgb(0xC68B59), Color::rgb(0x2A1A0E), 2},
    {Color::rgb(0x8A5A00), Color::rgb(0xF7D7B5), Color::rgb(0xB5651D), 3},
    {Color::rgb(0x4A2A7A), Color::rgb(0x8D5B3A), Color::rgb(0x111111), 4},
    {Color::rgb(0x135E5E), Color::rgb(0xF0C090), Color::rgb(0xD94F2B), 5},
    {Color::rgb(0x7A2257), Color::rgb(0xE8B890), Color::rgb(0x5A3A1A), 6},
    {Color::rgb(0x2F3A46), Color::rgb(0xD9A070), Color::rgb(0xE8E8E8), 7},
}};

}  // namespace

int emojiCount() { return static_cast<int>(emojiList().size()); }

// An index outside the table is clamped, not rejected: -1 gives the first name and a too large one
// the last. emojiPicture() clamps the same way, so name and drawing agree.
const std::string& emojiName(int index) {
    const auto& list = emojiList();
    return list[index < 0 ? 0 : index >= emojiCount() ? emojiCount() - 1 : index].name;
}

PicturePtr emojiPicture(int index, int size) {
    const auto& list = emojiList();
    const int i = index < 0 ? 0 : index >= emojiCount() ? emojiCount() - 1 : index;
    Raster r(size, size);
    const float s = static_cast<float>(size);
    // The radius of 0.44 leaves a margin of 6% of the size on each side for rims and for details
    // that reach past the face.
    Frame f{{s / 2, s / 2}, s * 0.44f};
    list[i].paint(r, f);
    return r.toPicture("emoji-" + list[i].name);
}

PicturePtr avatarPicture(int index, int size) {
    // Wraps round instead of clamping. The remainder of a negative number is negative or zero in
    // C++, hence the added count: with 8 looks, -1 becomes -1, then 7, and picks the last one.
    const Look& look = kLooks[((index % kAvatarCount) + kAvatarCount) % kAvatarCount];
    Raster r(size, size);
    const float s = static_cast<float>(size);
    Frame f{{s / 2, s / 2}, s * 0.47f};
    Sdf disc = circle(f.c, f.R);
    // The rim ends at 0.49 of the size, just inside the picture's edge at 0.5.
    r.fill(grow(disc, s * 0.02f), shade(kAvatarDisc, 0.7f));
    r.fill(disc, [&](Vec2 p) { return mix(shade(kAvatarDisc, 1.1f), shade(kAvatarDisc, 0.9f), (p.y - (f.c.y - f.R)) / (2 * f.R)); });

    // Needed for the shoulders above all: their ellipse reaches down to v 1.47, far past the disc.
    auto inDisc = [&](Sdf shape) { return intersect(shape, disc); };
    // Long hair sits behind the head and shoulders.
    if (look.hairStyle == 1 || look.hairStyle == 6)
        r.fill(inDisc(roundRect(f.at(0, 0.0f), {f.len(0.44f), f.len(0.5f)}, f.len(0.3f))), look.hair);
    r.fill(inDisc(ellipse(f.at(0, 0.95f), f.len(0.72f), f.len(0.52f))), look.shirt);
    // Painted over the shirt but before the head, which hides its upper end. The darker skin sets
    // it off from the chin.
    r.fill(inDisc(roundRect(f.at(0, 0.35f), {f.len(0.12f), f.len(0.16f)}, f.len(0.05f))), shade(look.skin, 0.85f));
    const Vec2 head = f.at(0, -0.12f);
    const float headR = f.len(0.36f);
    // Hair that covers the crown is drawn as a cap clipped to just above the brow.
    Sdf cap = intersect(circle(head, headR * 1.08f), [=](Vec2 p) { return p.y - (head.y - headR * 0.3f); });
    // Hair in this switch goes behind the head: the skin disc painted next covers the inner part
    // of the bun and curls. Both styles then also get the cap from the second switch.
    switch (look.hairStyle) {
        case 2: r.fill(circle({head.x, head.y - headR * 0.95f}, headR * 0.45f), look.hair); break;  // bun
        case 4:  // curls round the crown
            for (int k = 0; k < 7; ++k) {
                // Seven curls, 0.15 pi apart, run from 1.05 pi to 1.95 pi, which with y pointing
                // down is the upper half of the head from left to right.
                float a = kPi * (1.05f + k * 0.15f);
                r.fill(circle({head.x + std::cos(a) * headR, head.y + std::sin(a) * headR}, headR * 0.32f), look.hair);
            }
            break;
        default: break;
    }
    r.fill(circle(head, headR), look.skin);
    switch (look.hairStyle) {
        case 3:  // spikes
            // Cutting the star with the cap trims the spikes to the hair area and leaves skin
            // visible between them.
            r.fill(intersect(star({head.x, head.y - headR * 0.55f}, headR * 0.95f, headR * 0.55f, 7), cap), look.hair);
            break;
        case 5:  // a cap with a brim
            r.fill(intersect(circle(head, headR * 1.06f), [=](Vec2 p) { return p.y - (head.y - headR * 0.35f); }), look.hair);
            // The brim is centred on the height where the cap is cut off, and shifted right so
            // that it sticks out past the head on one side.
            r.fill(roundRect({head.x + headR * 0.45f, head.y - headR * 0.35f}, {headR * 0.6f, headR * 0.1f}, headR * 0.08f), shade(look.hair, 0.7f));
            break;
        case 7:  // a beard
            // Slightly larger than the head, so no edge of skin shows round the beard. It begins a
            // quarter of the head's radius below the head's centre.
            r.fill(intersect(circle(head, headR * 1.02f), [=](Vec2 p) { return (head.y + headR * 0.25f) - p.y; }), look.hair);
            r.fill(cap, look.hair);
            break;
        default:
            r.fill(cap, look.hair);
            break;
    }
    const Color eye = Color::rgb(0x222222);
    for (float u : {-0.13f, 0.13f}) r.fill(circle(f.at(u, -0.1f), f.len(0.04f)), eye);
    // The mouth comes after the beard and lies wholly on it for style 7, which is why that style
    // gets its own colour.
    r.fill(arc(f.at(0, 0.0f), f.len(0.14f), kPi * 0.2f, kPi * 0.8f, f.len(0.022f)),
           look.hairStyle == 7 ? Color::rgb(0x333333) : Color::rgb(0x8E3B2B));
    return r.toPicture("avatar-" + std::to_string(index));
}

}  // namespace ludo::art
