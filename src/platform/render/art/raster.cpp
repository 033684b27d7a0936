/*
 * Evaluates shapes as distance functions, pixel by pixel, and blends them into a float buffer. The
 * shape builders return closures that own copies of their inputs, so they can be nested freely and
 * outlive the call that made them. Raster::fill asks such a closure for the distance at a pixel
 * centre, turns it into coverage, asks the paint for a colour and hands both to blend. The buffer
 * stays premultiplied throughout, and only toPicture converts it to bytes with straight alpha.
 */
#include "platform/render/art/raster.h"

#include <algorithm>
#include <cmath>

namespace ludo::art {

namespace {

constexpr float kPi = 3.14159265358979f;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Sdf circle(Vec2 c, float r) {
    return [=](Vec2 p) { return length(p - c) - r; };
}

// Divides the scaled radius error by the steepness of that scaling to estimate pixels. For radii
// 10 and 5 and a point 12 to the right, k0 is 1.2 and k1 is 0.12, giving 1.2 * 0.2 / 0.12 = 2.
Sdf ellipse(Vec2 c, float rx, float ry) {
    return [=](Vec2 p) {
        Vec2 q = p - c;
        float k0 = length({q.x / rx, q.y / ry});
        float k1 = length({q.x / (rx * rx), q.y / (ry * ry)});
        // At the centre k1 is zero, so the division is replaced by the distance to the nearest
        // edge.
        if (k1 < 1e-6f) return -std::min(rx, ry);
        return k0 * (k0 - 1.0f) / k1;
    };
}

// Measures to a core rectangle smaller by r, then takes r off again, so half already includes the
// rounding. With half 10, r 2 and a point 13 to the right, qx is 5 and the result is 5 - 2 = 3.
Sdf roundRect(Vec2 c, Vec2 half, float r) {
    return [=](Vec2 p) {
        float qx = std::fabs(p.x - c.x) - half.x + r;
        float qy = std::fabs(p.y - c.y) - half.y + r;
        float outside = length({std::max(qx, 0.0f), std::max(qy, 0.0f)});
        return outside + std::min(std::max(qx, qy), 0.0f) - r;
    };
}

Sdf capsule(Vec2 a, Vec2 b, float r) {
    return [=](Vec2 p) {
        Vec2 pa = p - a, ba = b - a;
        float denom = dot(ba, ba);
        // Clamping h to the segment makes the round ends. When a and b coincide the guard avoids a
        // division by zero and leaves a circle.
        float h = denom > 0 ? clamp01(dot(pa, ba) / denom) : 0.0f;
        return length(pa - ba * h) - r;
    };
}

// Keeps the smallest squared distance to an edge and flips the sign at each edge crossed by a
// horizontal line through p. Either winding works, but the list must not be empty because v[0] is
// read.
Sdf polygon(std::vector<Vec2> v) {
    return [v = std::move(v)](Vec2 p) {
        const std::size_t n = v.size();
        float d = dot(p - v[0], p - v[0]);
        float s = 1.0f;
        for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
            Vec2 e = v[j] - v[i];
            Vec2 w = p - v[i];
            float ee = dot(e, e);
            Vec2 b = w - e * (ee > 0 ? clamp01(dot(w, e) / ee) : 0.0f);
            d = std::min(d, dot(b, b));
            // One end of the height test is inclusive and the other is not, so a vertex level with
            // p is not counted for both of its edges.
            bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

Sdf ring(Vec2 c, float r, float halfWidth) {
    return [=](Vec2 p) { return std::fabs(length(p - c) - r) - halfWidth; };
}

Sdf arc(Vec2 c, float r, float a0, float a1, float halfWidth) {
    const float span = a1 - a0;
    const Vec2 e0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    const Vec2 e1{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
    return [=](Vec2 p) {
        Vec2 q = p - c;
        float t = std::atan2(q.y, q.x) - a0;
        // fmod keeps the sign, so negative angles get a full turn added and t counts from a0. For
        // an arc from pi to 2 pi, straight up is -pi/2, which becomes pi/2 and lies within the
        // span.
        t = std::fmod(t, 2 * kPi);
        if (t < 0) t += 2 * kPi;
        if (t <= span) return std::fabs(length(q) - r) - halfWidth;
        return std::min(length(p - e0), length(p - e1)) - halfWidth;
    };
}

Sdf star(Vec2 c, float outer, float inner, int points, float rotation) {
    std::vector<Vec2> v;
    for (int i = 0; i < points * 2; ++i) {
        // Starts at the top, as y points down, and steps half a point at a time: five points give
        // ten corners 36 degrees apart. At least one point is needed.
        float a = rotation - kPi / 2 + i * kPi / points;
        float r = (i % 2 == 0) ? outer : inner;
        v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return polygon(std::move(v));
}

Sdf heart(Vec2 c, float size) {
    // Two round lobes meeting in a point; built in a unit frame with y up and the tip at 0.
    const float bottom = c.y + 0.55f * size;
    return [=](Vec2 p) {
        Vec2 q{std::fabs(p.x - c.x) / size, (bottom - p.y) / size};
        auto dot2 = [](Vec2 v) { return v.x * v.x + v.y * v.y; };
        // Beyond this diagonal the nearest outline is the round lobe; the mirrored x lets one lobe
        // serve for both.
        if (q.y + q.x > 1.0f) return (std::sqrt(dot2(q - Vec2{0.25f, 0.75f})) - 0.35355f) * size;
        float m = 0.5f * std::max(q.x + q.y, 0.0f);
        // Otherwise the nearest outline is the notch at (0, 1) or the straight side x = y, where m
        // is the projection onto that side.
        float d = std::sqrt(std::min(dot2(q - Vec2{0.0f, 1.0f}), dot2(q - Vec2{m, m})));
        return d * (q.x - q.y > 0 ? 1.0f : -1.0f) * size;
    };
}

Sdf unite(Sdf a, Sdf b) {
    return [=](Vec2 p) { return std::min(a(p), b(p)); };
}
Sdf subtract(Sdf a, Sdf cut) {
    return [=](Vec2 p) { return std::max(a(p), -cut(p)); };
}
Sdf intersect(Sdf a, Sdf b) {
    return [=](Vec2 p) { return std::max(a(p), b(p)); };
}
Sdf grow(Sdf a, float by) {
    return [=](Vec2 p) { return a(p) - by; };
}

Color mix(Color a, Color b, float t) {
    t = clamp01(t);
    auto m = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Up to 1 the channels are scaled; above 1 the excess is the share of white, so 1.2 turns 100 into
// 131. Alpha is kept.
Color shade(Color c, float f) {
    if (f <= 1) {
        auto m = [f](std::uint8_t x) { return static_cast<std::uint8_t>(std::lround(x * f)); };
        return {m(c.r), m(c.g), m(c.b), c.a};
    }
    return mix(c, Color{255, 255, 255, c.a}, f - 1);
}

Raster::Raster(int width, int height)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 4, 0.0f) {}

void Raster::clear() { std::fill(px_.begin(), px_.end(), 0.0f); }

void Raster::blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
    // Half-covered opaque white on an empty pixel stores 0.5 in all four channels; toPicture later
    // divides by alpha and gets full white back at half alpha.
    float a = clamp01(coverage) * c.a / 255.0f;
    float* d = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    float keep = 1 - a;
    d[0] = c.r / 255.0f * a + d[0] * keep;
    d[1] = c.g / 255.0f * a + d[1] * keep;
    d[2] = c.b / 255.0f * a + d[2] * keep;
    d[3] = a + d[3] * keep;
}

void Raster::fill(const Sdf& shape, const Paint& paint, Box box) {
    // The extra pixel on each side leaves room for the soft edge, and clipping keeps the loops
    // inside the buffer.
    int x0 = std::max(0, static_cast<int>(std::floor(box.x0)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor(box.y0)) - 1);
    int x1 = std::min(w_, static_cast<int>(std::ceil(box.x1)) + 1);
    int y1 = std::min(h_, static_cast<int>(std::ceil(box.y1)) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Vec2 p{x + 0.5f, y + 0.5f};
            float coverage = clamp01(0.5f - shape(p));
            if (coverage > 0) blend(x, y, paint(p), coverage);
        }
}

void Raster::fill(const Sdf& shape, Color color, Box box) {
    fill(shape, [color](Vec2) { return color; }, box);
}

void Raster::fillOutlined(const Sdf& shape, Color color, Color outline, float width, Box box) {
    // The rim goes first and over a wider box; the shape then covers all but the outer width.
    fill(grow(shape, width), outline, box.grown(width));
    fill(shape, color, box);
}

// Sums premultiplied values, so transparent pixels add no colour. Both rasters need the same
// dimensions for the pixels to line up, and the weights should add up to 1.
void Raster::accumulate(const Raster& other, float weight) {
    for (std::size_t i = 0; i < px_.size() && i < other.px_.size(); ++i)
        px_[i] += other.px_[i] * weight;
}

PicturePtr Raster::toPicture(std::string name) const {
    auto pic = Picture::make(w_, h_, Color{0, 0, 0, 0}, std::move(name));
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        float a = clamp01(px_[i + 3]);
        auto out = [](float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255)); };
        // Fully transparent pixels skip the division by zero alpha.
        if (a > 0) {
            pic->rgba[i] = out(px_[i] / a);
            pic->rgba[i + 1] = out(px_[i + 1] / a);
            pic->rgba[i + 2] = out(px_[i + 2] / a);
        }
        pic->rgba[i + 3] = out(a);
    }
    return pic;
}

}  // namespace ludo::art
