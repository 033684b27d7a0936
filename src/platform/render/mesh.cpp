#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ludo {

namespace {

constexpr float kPi = 3.14159265358979f;

// Segments for an arc of the given radius (in target pixels) and sweep so that the chord is never
// more than about a quarter pixel inside the true curve.
int arcSegments(float radiusPx, float sweep) {
    if (radiusPx <= 0.5f) return 1;
    float step = 2.0f * std::acos(std::max(-1.0f, 1.0f - 0.25f / radiusPx));
    int n = static_cast<int>(std::ceil(sweep / std::max(step, 1e-3f)));
    return std::clamp(n, 2, 96);
}

using Side = std::function<float(Vec2)>;  // keeps points where the value is >= 0; must be affine

// Sutherland–Hodgman against one half-plane; exact for affine sides.
std::vector<Vec2> clip(const std::vector<Vec2>& poly, const Side& side) {
    std::vector<Vec2> out;
    const std::size_t n = poly.size();
    if (n == 0) return out;
    out.reserve(n + 2);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % n];
        float fa = side(a), fb = side(b);
        if (fa >= 0) out.push_back(a);
        if ((fa >= 0) != (fb >= 0)) out.push_back(lerp(a, b, fa / (fa - fb)));
    }
    return out;
}

void appendFan(const std::vector<Vec2>& convex, std::vector<Vec2>& triangles) {
    for (std::size_t i = 1; i + 1 < convex.size(); ++i) {
        triangles.push_back(convex[0]);
        triangles.push_back(convex[i]);
        triangles.push_back(convex[i + 1]);
    }
}

}  // namespace

std::vector<Vec2> shapeOutline(ImageShape shape, const LocalRect& r, float cornerRadius,
                               float pixelsPerUnit) {
    const Vec2 tl{r.x, r.y}, tr{r.x + r.w, r.y}, br{r.x + r.w, r.y + r.h}, bl{r.x, r.y + r.h};
    if (shape == ImageShape::Ellipse) {
        const Vec2 c = r.center();
        const float hw = r.w * 0.5f, hh = r.h * 0.5f;
        int n = arcSegments(std::max(hw, hh) * pixelsPerUnit, 2 * kPi);
        n = std::max(n, 8);
        std::vector<Vec2> out;
        out.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
            out.push_back({c.x + hw * std::sin(t), c.y - hh * std::cos(t)});
        }
        return out;
    }
    float radius = std::min({cornerRadius, r.w * 0.5f, r.h * 0.5f});
    if (shape == ImageShape::Rectangle || radius <= 0) return {tl, tr, br, bl};

    // Four quarter arcs, clockwise from the top-right corner.
    const int n = arcSegments(radius * pixelsPerUnit, kPi / 2);
    const Vec2 centres[4] = {{tr.x - radius, tr.y + radius},
                             {br.x - radius, br.y - radius},
                             {bl.x + radius, bl.y - radius},
                             {tl.x + radius, tl.y + radius}};
    std::vector<Vec2> out;
    out.reserve(static_cast<std::size_t>(4 * (n + 1)));
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= n; ++i) {
            // Angle clockwise from "up": the top-right arc runs from up (0) to right (pi/2).
            float t = (static_cast<float>(corner) + static_cast<float>(i) / n) * (kPi / 2);
            out.push_back({centres[corner].x + radius * std::sin(t),
                           centres[corner].y - radius * std::cos(t)});
        }
    }
    return out;
}

std::vector<Vec2> filledTriangles(const std::vector<Vec2>& outline, const LocalRect& r,
                                  FillMethod method, float amount, bool clockwise) {
    std::vector<Vec2> triangles;
    if (!(amount > 0) || outline.size() < 3) return triangles;  // also rejects NaN
    if (amount >= 1) {
        appendFan(outline, triangles);
        return triangles;
    }
    switch (method) {
        case FillMethod::Horizontal: {
            const float edge = r.x + r.w * amount;
            appendFan(clip(outline, [edge](Vec2 p) { return edge - p.x; }), triangles);
            break;
        }
        case FillMethod::Vertical: {
            const float edge = r.y + r.h * (1 - amount);
            appendFan(clip(outline, [edge](Vec2 p) { return p.y - edge; }), triangles);
            break;
        }
        case FillMethod::Radial360: {
            if (r.w <= 0 || r.h <= 0) break;
            // Work in the rectangle's own proportions: q = (p - centre) / half size, mirrored for a
            // counter-clockwise fill, so the sweep is the same shape either way.
            const Vec2 c = r.center();
            const float sx = (clockwise ? 1.0f : -1.0f) / (r.w * 0.5f), sy = 1.0f / (r.h * 0.5f);
            auto dir = [](float t) { return Vec2{std::sin(t), -std::cos(t)}; };
            // cross(d, q) >= 0: q lies clockwise of the ray d (within half a turn).
            auto after = [&](Vec2 d) {
                return [=](Vec2 p) { return d.x * (p.y - c.y) * sy - d.y * (p.x - c.x) * sx; };
            };
            auto before = [&](Vec2 d) {
                return [=](Vec2 p) { return -(d.x * (p.y - c.y) * sy - d.y * (p.x - c.x) * sx); };
            };
            // Quarter-turn wedges are convex: clip the outline by both rays of each.
            const float sweep = amount * 2 * kPi;
            for (int q = 0; q < 4; ++q) {
                float from = static_cast<float>(q) * kPi / 2;
                if (from >= sweep) break;
                float to = std::min(sweep, from + kPi / 2);
                auto piece = clip(clip(outline, after(dir(from))), before(dir(to)));
                appendFan(piece, triangles);
            }
            break;
        }
    }
    return triangles;
}

std::vector<Vec2> clippedToRect(const std::vector<Vec2>& convex, const LocalRect& k) {
    auto poly = clip(convex, [&](Vec2 p) { return p.x - k.x; });
    poly = clip(poly, [&](Vec2 p) { return k.x + k.w - p.x; });
    poly = clip(poly, [&](Vec2 p) { return p.y - k.y; });
    poly = clip(poly, [&](Vec2 p) { return k.y + k.h - p.y; });
    std::vector<Vec2> triangles;
    appendFan(poly, triangles);
    return triangles;
}

LocalRect fitAspect(const LocalRect& r, float pw, float ph) {
    if (pw <= 0 || ph <= 0 || r.w <= 0 || r.h <= 0) return r;
    float s = std::min(r.w / pw, r.h / ph);
    float w = pw * s, h = ph * s;
    return {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
}

float triangleArea(const std::vector<Vec2>& t) {
    float area = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        Vec2 a = t[i + 1] - t[i], b = t[i + 2] - t[i];
        area += std::fabs(a.x * b.y - a.y * b.x) * 0.5f;
    }
    return area;
}

}  // namespace ludo
