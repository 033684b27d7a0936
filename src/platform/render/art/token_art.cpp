/*
 * Draws pawns, dice and the highlight rings from distance shapes, each picture on a Raster of its
 * own. Both pawn pictures go through drawPin, which layers shadow, rim, shaded body and gloss in
 * that order. The still die and the rolling frames share drawDie, which turns the shapes by
 * turning the sample points back; the rolling frames average several such drawings into a blur.
 */
#include "platform/render/art/token_art.h"

#include <cmath>
#include <string>

#include "platform/render/art/raster.h"

namespace ludo::art {

namespace {

// Pin of height about 0.9 * scale standing with its foot at `foot`.
void drawPin(Raster& r, Vec2 foot, float scale, Color color) {
    // The head's centre is 0.62 above the foot and its radius 0.2, so the pin reaches 0.82 * scale
    // up while the base dips 0.1 below the foot.
    const Vec2 head{foot.x, foot.y - 0.62f * scale};
    const float headR = 0.2f * scale;
    Sdf body = polygon({{head.x - 0.09f * scale, head.y + 0.1f * scale},
                        {head.x + 0.09f * scale, head.y + 0.1f * scale},
                        {foot.x + 0.3f * scale, foot.y},
                        {foot.x - 0.3f * scale, foot.y}});
    Sdf base = ellipse(foot, 0.32f * scale, 0.1f * scale);
    Sdf pin = unite(unite(circle(head, headR), body), base);
    // The box must hold the shadow as well as the pin: the shadow reaches 0.40 to the right and
    // 0.15 below the foot, within the 0.45 and 0.2 allowed here. Enlarging a part means checking
    // these limits, or it is cut off.
    const Box box{foot.x - 0.45f * scale, head.y - headR - 0.1f * scale, foot.x + 0.45f * scale,
                  foot.y + 0.2f * scale};
    const float rim = std::max(1.0f, 0.035f * scale);

    // A shadow on the ground first, then the rim, then the shaded body.
    r.fill(ellipse({foot.x + 0.04f * scale, foot.y + 0.04f * scale}, 0.36f * scale, 0.11f * scale),
           Color{0, 0, 0, 70}, box);
    r.fill(grow(pin, rim), shade(color, 0.45f), box.grown(rim));
    // The light sits up and left of the head's centre. Brightness falls from 1.35 there to 1.0 at
    // d = 0.35 and on to 0.75 at d = 1; both branches meet at 1.0, so no step shows.
    const Vec2 light{head.x - 0.12f * scale, head.y - 0.1f * scale};
    r.fill(pin,
           [=](Vec2 p) {
               float d = length(p - light) / (0.9f * scale);
               return d < 0.35f ? shade(color, 1.0f + 0.35f * (0.35f - d) / 0.35f)
                                : shade(color, 1.0f - 0.25f * std::min(1.0f, (d - 0.35f) / 0.65f));
           },
           box);
    // A gloss spot on the head reads as a round, hard token.
    r.fill(ellipse({head.x - 0.07f * scale, head.y - 0.07f * scale}, 0.06f * scale, 0.045f * scale),
           Color{255, 255, 255, 190}, box);
}

// With y pointing down, a positive angle turns clockwise on screen: a point to the right of c
// moves below it after a quarter turn.
Vec2 rotateAbout(Vec2 p, Vec2 c, float angle) {
    float s = std::sin(angle), co = std::cos(angle);
    Vec2 q = p - c;
    return {c.x + q.x * co - q.y * s, c.y + q.x * s + q.y * co};
}

// Pip centres of a face in units of the face, (0,0) the centre, +-0.26 the outer pips.
std::vector<Vec2> pipLayout(int face) {
    // The offset is a share of the whole side, which is why drawDie multiplies by 2 * half. Any
    // face other than 1 to 5 gets six pips.
    const float o = 0.26f;
    switch (face) {
        case 1: return {{0, 0}};
        case 2: return {{-o, -o}, {o, o}};
        case 3: return {{-o, -o}, {0, 0}, {o, o}};
        case 4: return {{-o, -o}, {o, -o}, {-o, o}, {o, o}};
        case 5: return {{-o, -o}, {o, -o}, {0, 0}, {-o, o}, {o, o}};
        default: return {{-o, -o}, {o, -o}, {-o, 0}, {o, 0}, {-o, o}, {o, o}};
    }
}

// The die drawn turned by `angle` (radians) about the picture centre.
void drawDie(Raster& r, int face, float angle) {
    const float s = static_cast<float>(r.width());
    const Vec2 c{s / 2, s / 2};
    // Sampling the upright shape at a point turned by -angle shows the shape turned by +angle.
    auto turned = [=](Sdf shape) { return [=](Vec2 p) { return shape(rotateAbout(p, c, -angle)); }; };
    // A turned die is drawn smaller so that its corners fit. At 45 degrees the rounded body
    // reaches about 0.49 of the picture from the centre, where the full size would reach 0.53 and
    // be clipped.
    const float half = s * 0.42f * (std::fabs(angle) > 0 ? 0.92f : 1.0f);
    Sdf body = turned(roundRect(c, {half, half}, half * 0.35f));
    const float rim = std::max(1.0f, s * 0.02f);
    r.fill(grow(body, rim), Color::rgb(0xA8A8A8));
    r.fill(body, [=](Vec2 p) {
        // The gradient is looked up in the die's own frame, so the shading turns with the body.
        Vec2 q = rotateAbout(p, c, -angle);
        return mix(Color::rgb(0xFFFFFF), Color::rgb(0xDCDCDC), (q.y - (c.y - half)) / (2 * half));
    });
    for (Vec2 pip : pipLayout(face)) {
        Vec2 at{c.x + pip.x * 2 * half, c.y + pip.y * 2 * half};
        r.fill(turned(circle(at, half * 0.19f)), kDicePip);
    }
}

}  // namespace

Color pawnColor(int i) {
    static constexpr Color colors[4] = {Color::rgb(0x2F6FD6), Color::rgb(0xD93B3B),
                                        Color::rgb(0x2FA84F), Color::rgb(0xF2C230)};
    // The second modulo brings negative indices into range: -1 gives -1 + 4 = 3, the last colour.
    return colors[((i % 4) + 4) % 4];
}

PicturePtr pawnPicture(Color color, int size) {
    Raster r(size, size);
    const float s = static_cast<float>(size);
    drawPin(r, {s * 0.5f, s * 0.86f}, s * 0.98f, color);
    return r.toPicture("pawn");
}

PicturePtr jointPawnPicture(Color color, int size) {
    Raster r(size, size);
    const float s = static_cast<float>(size);
    // The ring lies flat on the ground round both feet, so it is an ellipse outline.
    Sdf ground = ellipse({s * 0.5f, s * 0.82f}, s * 0.45f, s * 0.12f);
    // Taking the absolute distance to the ellipse's edge keeps a band of w on either side of it,
    // as ring does for circles.
    r.fill([ground, w = s * 0.03f](Vec2 p) { return std::fabs(ground(p)) - w; }, shade(color, 0.6f));
    // The rear pawn stands higher and is darker; it is painted first so that the front one
    // overlaps it.
    drawPin(r, {s * 0.37f, s * 0.74f}, s * 0.72f, shade(color, 0.85f));
    drawPin(r, {s * 0.62f, s * 0.86f}, s * 0.72f, color);
    return r.toPicture("pawn-joint");
}

PicturePtr tapHighlightPicture(int size, Color glow) {
    Raster r(size, size);
    const float s = static_cast<float>(size);
    const Vec2 c{s / 2, s / 2};
    const float radius = s * 0.36f, spread = s * 0.08f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Here d is the distance from the ring line in units of spread, so the glow is full on
            // the line and about 0.37 one spread away. Alpha below 0.004, roughly one step in 255,
            // is skipped.
            float d = (length(Vec2{x + 0.5f, y + 0.5f} - c) - radius) / spread;
            float a = std::exp(-d * d);
            if (a > 0.004f) r.blend(x, y, glow, a);
        }
    r.fill(ring(c, radius, s * 0.02f), glow);
    return r.toPicture("tap-highlight");
}

PicturePtr diceFacePicture(int face, int size) {
    Raster r(size, size);
    // Faces outside 1..6 are drawn as the nearest valid one. Angle 0 keeps the die at full size.
    drawDie(r, face < 1 ? 1 : face > 6 ? 6 : face, 0);
    return r.toPicture("dice-" + std::to_string(face));
}

std::vector<PicturePtr> diceRollFrames(int size, int frameCount) {
    std::vector<PicturePtr> frames;
    const int samples = 5;
    const float spread = 0.35f;  // radians swept during one frame: the motion blur
    for (int f = 0; f < frameCount; ++f) {
        // The sequence runs 1, 5, 3 and then repeats.
        const int face = (f * 4) % 6 + 1;  // jumps between faces like a tumbling die
        const float angle = 0.6f + f * 1.1f;
        Raster sum(size, size), one(size, size);
        for (int k = 0; k < samples; ++k) {
            // Each sample needs an empty raster, otherwise the earlier positions would show
            // through at full strength.
            one.clear();
            // The five samples lie evenly from -0.175 to +0.175 radians round the frame's angle.
            // The divisor requires at least two samples.
            drawDie(one, face, angle + spread * (k / float(samples - 1) - 0.5f));
            sum.accumulate(one, 1.0f / samples);
        }
        frames.push_back(sum.toPicture("dice-roll-" + std::to_string(f)));
    }
    return frames;
}

PicturePtr turnRingPicture(int size, float thickness) {
    Raster r(size, size);
    const float s = static_cast<float>(size);
    const float half = s * thickness / 2;
    // The ring's outer edge lies one pixel inside the border, leaving room for its soft edge. With
    // size 100 and thickness 0.1, half is 5 and the ring covers radii 39 to 49.
    r.fill(ring({s / 2, s / 2}, s / 2 - half - 1, half), Color::rgb(0xFFFFFF));
    return r.toPicture("turn-ring");
}

}  // namespace ludo::art
