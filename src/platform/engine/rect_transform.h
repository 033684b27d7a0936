// The layout rectangle of a scene object. Anchors and pivot are fractions of the parent's
// rectangle measured from its top-left; the object's size is the anchored span plus sizeDelta.
// Rotation is in degrees, clockwise on screen, about the pivot.
#pragma once

#include "platform/engine/geometry.h"

namespace ludo {

struct RectTransform {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec2 scale{1, 1};
    float rotationZ = 0;

    Vec2 size(Vec2 parentSize) const {
        return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
                (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
    }
    // From this rectangle's own space into the parent's own space.
    Affine toParent(Vec2 parentSize) const {
        Vec2 sz = size(parentSize);
        Vec2 pivotInParent{
            anchorMin.x * parentSize.x + (anchorMax.x - anchorMin.x) * parentSize.x * pivot.x +
                anchoredPosition.x,
            anchorMin.y * parentSize.y + (anchorMax.y - anchorMin.y) * parentSize.y * pivot.y +
                anchoredPosition.y};
        float rad = rotationZ * 3.14159265358979f / 180.0f;
        float cs = std::cos(rad), sn = std::sin(rad);
        Affine m;
        m.a = cs * scale.x;
        m.b = sn * scale.x;
        m.c = -sn * scale.y;
        m.d = cs * scale.y;
        Vec2 local{pivot.x * sz.x, pivot.y * sz.y};
        m.tx = pivotInParent.x - (m.a * local.x + m.c * local.y);
        m.ty = pivotInParent.y - (m.b * local.x + m.d * local.y);
        return m;
    }

    // Helpers for building layouts.
    static RectTransform centered(Vec2 position, Vec2 size) {
        RectTransform r;
        r.anchoredPosition = position;
        r.sizeDelta = size;
        return r;
    }
    static RectTransform stretch(float inset = 0) {
        RectTransform r;
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {-2 * inset, -2 * inset};
        return r;
    }
    static RectTransform topLeft(Vec2 position, Vec2 size) {
        RectTransform r;
        r.anchorMin = r.anchorMax = r.pivot = {0, 0};
        r.anchoredPosition = position;
        r.sizeDelta = size;
        return r;
    }
};

}  // namespace ludo
