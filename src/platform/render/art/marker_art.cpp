/*
 * Paints the small table markers as signed-distance shapes on a Raster and turns the result into a
 * named picture. Each picture function makes its own empty Raster, fills shapes from back to front
 * and ends with toPicture, so no state is kept between calls and the order of the fills decides
 * what covers what. Rims are made by filling a grown copy of a shape first and the shape itself on
 * top. Coordinates are mostly fractions of the picture's size, so the drawings scale with it. The
 * place badge and the plain number picture share the segment digits built by the helpers at the
 * top.
 */
#include "platform/render/art/marker_art.h"

#include <cmath>
#include <string>

#include "platform/render/art/raster.h"

namespace ludo::art {

namespace {

constexpr float kPi = 3.14159265358979f;

// Segments a..g (top, upper right, lower right, bottom, lower left, upper left, middle).
constexpr unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// One digit in a cell `height` tall and 0.55 * height wide, top-left at `origin`.
Sdf digit(int d, Vec2 origin, float height) {
    // The stroke radius t is also the inset of the segment ends, so the round caps stay inside the
    // cell. With height 100, w is 55 and t is 7.5, the ends lie at x 7.5 and 47.5, and the ink
    // reaches exactly from 0 to 55.
    const float w = height * 0.55f, t = height * 0.075f;
    const float x0 = origin.x + t, x1 = origin.x + w - t;
    const float y0 = origin.y + t, ym = origin.y + height / 2, y1 = origin.y + height - t;
    const Vec2 ends[7][2] = {{{x0, y0}, {x1, y0}}, {{x1, y0}, {x1, ym}}, {{x1, ym}, {x1, y1}},
                             {{x0, y1}, {x1, y1}}, {{x0, ym}, {x0, y1}}, {{x0, y0}, {x0, ym}},
                             {{x0, ym}, {x1, ym}}};
    // A lone 1 on the right of its cell looks off centre in a badge: stand it in the middle.
    if (d == 1) return capsule({origin.x + w / 2, y0}, {origin.x + w / 2, y1}, t);
    // A huge distance means "outside everywhere", so the first unite simply takes over the
    // segment's own distance.
    Sdf shape = [](Vec2) { return 1e9f; };
    // Bit s of the table entry switches on ends[s], so the order of the ends array and the bit
    // order must stay in step.
    for (int s = 0; s < 7; ++s)
        if (kSegments[d] & (1 << s)) shape = unite(shape, capsule(ends[s][0], ends[s][1], t));
    return shape;
}

// The sign is dropped, so only characters 0 to 9 reach digit, which uses them as a table index.
Sdf number(int n, Vec2 centre, float height) {
    std::string text = std::to_string(n < 0 ? -n : n);
    const float advance = height * 0.68f;
    // The last digit adds its cell width and not a full advance, which keeps the gap out of the
    // centring. Two digits at height 100 are 68 + 55 = 123 wide and start 61.5 left of the centre.
    const float total = advance * (text.size() - 1) + height * 0.55f;
    Sdf shape = [](Vec2) { return 1e9f; };
    for (std::size_t i = 0; i < text.size(); ++i)
        shape = unite(shape, digit(text[i] - '0', {centre.x - total / 2 + i * advance, centre.y - height / 2}, height));
    return shape;
}

// Above y0 and below y1 the end colours simply continue, because mix clamps its factor. y0 and y1
// must differ, as their difference is the divisor.
Paint vertical(Color top, Color bottom, float y0, float y1) {
    return [=](Vec2 p) { return mix(top, bottom, (p.y - y0) / (y1 - y0)); };
}

}  // namespace

PicturePtr homeLockPicture(int size) {
    Raster r(size, size);
    const float s = static_cast<float>(size);
    const Color metal = Color::rgb(0xB8C0C8), metalDark = Color::rgb(0x6B737B);
    // With y pointing down, the angles from pi to 2 pi run over the top half. The arc ends at x
    // 0.3 and 0.7 of the size, just where the two legs begin.
    Sdf shackle = arc({s * 0.5f, s * 0.42f}, s * 0.2f, kPi, 2 * kPi, s * 0.055f);
    Sdf legs = unite(capsule({s * 0.3f, s * 0.42f}, {s * 0.3f, s * 0.55f}, s * 0.055f),
                     capsule({s * 0.7f, s * 0.42f}, {s * 0.7f, s * 0.55f}, s * 0.055f));
    Sdf loop = unite(shackle, legs);
    r.fill(grow(loop, s * 0.02f), metalDark);
    r.fill(loop, metal);
    // The body starts at 0.44 of the height and is painted after the loop, so it hides the lower
    // ends of the legs.
    Sdf body = roundRect({s * 0.5f, s * 0.68f}, {s * 0.33f, s * 0.24f}, s * 0.07f);
    r.fill(grow(body, s * 0.025f), Color::rgb(0x9A6A08));
    r.fill(body, vertical(Color::rgb(0xFFD75E), Color::rgb(0xE0A21E), s * 0.44f, s * 0.92f));
    Sdf hole = unite(circle({s * 0.5f, s * 0.64f}, s * 0.065f),
                     polygon({{s * 0.46f, s * 0.66f}, {s * 0.54f, s * 0.66f}, {s * 0.56f, s * 0.8f}, {s * 0.44f, s * 0.8f}}));
    r.fill(hole, Color::rgb(0x3A2A06));
    return r.toPicture("home-lock");
}

PicturePtr crownPicture(int size) {
    Raster r(size, size);
    const float s = static_cast<float>(size);
    Sdf crown = polygon({{s * 0.1f, s * 0.3f}, {s * 0.3f, s * 0.5f}, {s * 0.5f, s * 0.18f},
                         {s * 0.7f, s * 0.5f}, {s * 0.9f, s * 0.3f}, {s * 0.82f, s * 0.72f},
                         {s * 0.18f, s * 0.72f}});
    Sdf band = roundRect({s * 0.5f, s * 0.78f}, {s * 0.34f, s * 0.07f}, s * 0.03f);
    // The band overlaps the foot of the crown slightly; uniting them before growing puts one rim
    // round the whole outline and no line between the two.
    Sdf all = unite(crown, band);
    r.fill(grow(all, s * 0.025f), Color::rgb(0x9A6A08));
    r.fill(all, vertical(Color::rgb(0xFFE066), Color::rgb(0xE8A317), s * 0.18f, s * 0.85f));
    // The middle ball sits higher, on the taller spike. The exact float comparison works because x
    // is a copy of the same literal, 0.5f.
    for (float x : {0.1f, 0.5f, 0.9f}) r.fill(circle({s * x, s * (x == 0.5f ? 0.16f : 0.28f)}, s * 0.055f), Color::rgb(0xFFF3C0));
    r.fill(circle({s * 0.5f, s * 0.6f}, s * 0.07f), Color::rgb(0xD93B3B));
    r.fill(circle({s * 0.3f, s * 0.63f}, s * 0.045f), Color::rgb(0x2F6FD6));
    r.fill(circle({s * 0.7f, s * 0.63f}, s * 0.045f), Color::rgb(0x2FA84F));
    return r.toPicture("crown");
}

PicturePtr placeBadgePicture(int place, int size) {
    static constexpr Color discs[4] = {Color::rgb(0xF2B824), Color::rgb(0xB8C2CC), Color::rgb(0xC97C3A),
                                       Color::rgb(0x4A7BD0)};
    // Places outside 1..4 take the nearest valid one, which keeps the index into discs in range;
    // the picture's name uses the clamped place too.
    const int p = place < 1 ? 1 : place > 4 ? 4 : place;
    const Color disc = discs[p - 1];
    Raster r(size, size);
    const float s = static_cast<float>(size);
    const Vec2 c{s / 2, s / 2};
    r.fill(circle(c, s * 0.47f), shade(disc, 0.6f));
    r.fill(circle(c, s * 0.43f), vertical(shade(disc, 1.25f), disc, s * 0.07f, s * 0.93f));
    r.fill(ring(c, s * 0.36f, s * 0.012f), Color{255, 255, 255, 110});
    Sdf d = number(p, c, s * 0.46f);
    r.fill(grow(d, s * 0.02f), shade(disc, 0.55f));
    r.fill(d, Color::rgb(0xFFFFFF));
    return r.toPicture("place-" + std::to_string(p));
}

PicturePtr playerLeftPicture(int size) {
    Raster r(size, size);
    const float s = static_cast<float>(size);
    const Vec2 c{s / 2, s / 2};
    r.fill(circle(c, s * 0.47f), Color::rgb(0x3C3C3C));
    r.fill(circle(c, s * 0.43f), Color::rgb(0x6E6E6E));
    const Color white = Color::rgb(0xFFFFFF);
    const float t = s * 0.04f;
    // An open door frame on the left and an arrow leaving it to the right.
    Sdf frame = unite(unite(capsule({s * 0.28f, s * 0.25f}, {s * 0.28f, s * 0.75f}, t),
                            capsule({s * 0.28f, s * 0.25f}, {s * 0.5f, s * 0.25f}, t)),
                      capsule({s * 0.28f, s * 0.75f}, {s * 0.5f, s * 0.75f}, t));
    Sdf shaft = capsule({s * 0.42f, s * 0.5f}, {s * 0.66f, s * 0.5f}, t);
    Sdf head = polygon({{s * 0.62f, s * 0.36f}, {s * 0.8f, s * 0.5f}, {s * 0.62f, s * 0.64f}});
    // One fill of the united shape covers the soft edges once; separate fills would blend them
    // twice where the parts meet.
    r.fill(unite(unite(frame, shaft), head), white);
    return r.toPicture("player-left");
}

PicturePtr chatBubblePicture(int width, int height) {
    Raster r(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The rim is at least one pixel wide. The shapes are inset by 1.5 rims, so the grown outline
    // still ends half a rim from the border and its soft edge is not cut off.
    const float bodyH = h * 0.8f, edge = std::max(1.0f, std::min(w, h) * 0.03f);
    const float radius = std::min(w, bodyH) * 0.25f;
    Sdf body = roundRect({w / 2, bodyH / 2}, {w / 2 - edge * 1.5f, bodyH / 2 - edge * 1.5f}, radius);
    // The tail starts half a corner radius above the body's nominal bottom, so that the two
    // overlap and join without a seam.
    Sdf tail = polygon({{w * 0.16f, bodyH - radius * 0.5f}, {w * 0.36f, bodyH - radius * 0.5f},
                        {w * 0.12f, h - edge * 1.5f}});
    Sdf all = unite(body, tail);
    r.fill(grow(all, edge), Color::rgb(0xB0B0B0));
    r.fill(all, Color::rgb(0xFFFFFF));
    return r.toPicture("chat-bubble");
}

PicturePtr ribbonPicture(int width, int height, Color color) {
    Raster r(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Color dark = shade(color, 0.6f), back = shade(color, 0.8f);
    // Tails behind the band, notched, and a fold where they meet the band.
    for (int side = 0; side < 2; ++side) {
        // Mirrors an x position for the right-hand tail. The mirrored points run the other way
        // round, which polygon accepts.
        auto x = [&](float v) { return side == 0 ? v : w - v; };
        r.fill(polygon({{x(0), h * 0.3f}, {x(w * 0.2f), h * 0.3f}, {x(w * 0.2f), h}, {x(0), h},
                        {x(w * 0.07f), h * 0.65f}}), back);
        r.fill(polygon({{x(w * 0.12f), h * 0.78f}, {x(w * 0.2f), h * 0.78f}, {x(w * 0.2f), h}}), dark);
    }
    // The band covers 0.12 to 0.88 of the width and comes after the tails, hiding their inner ends
    // down to 0.78 of the height.
    r.fill(roundRect({w / 2, h * 0.39f}, {w * 0.38f, h * 0.39f}, 0),
           vertical(shade(color, 1.2f), color, 0, h * 0.78f));
    r.fill(roundRect({w / 2, h * 0.12f}, {w * 0.38f, h * 0.025f}, 0), Color{255, 255, 255, 90});
    return r.toPicture("ribbon");
}

PicturePtr digitsPicture(int n, int height, Color color) {
    const std::string text = std::to_string(n < 0 ? -n : n);
    const float h = static_cast<float>(height);
    // This is the width formula of number, rounded up to whole pixels; change both together or
    // digits get clipped. Two digits at height 20 need 13.6 + 11 = 24.6, so 25 pixels.
    const int width = static_cast<int>(std::ceil(h * 0.68f * (text.size() - 1) + h * 0.55f));
    Raster r(width, height);
    r.fill(number(n, {width / 2.0f, h / 2}, h), color);
    return r.toPicture("digits-" + text);
}

}  // namespace ludo::art
