#pragma once
// Small 2D helpers for the UI: an axis-aligned rectangle in y-up coordinates and a 2D affine map.
#include <cmath>

#include "platform/core/MathTypes.h"

namespace pileup {

// An axis-aligned rectangle by its corners. Used with y up (canvas units, screen pixels from the
// bottom-left), unlike Draw2D's Rect, which is top-left based.
struct UIRect {
    Vec2 min{0.f};
    Vec2 max{0.f};

    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine2D {
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    Vec2 Apply(Vec2 p) const { return Vec2(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty); }
    // (this * o)(p) = this(o(p)).
    Affine2D operator*(const Affine2D& o) const {
        return Affine2D{a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                        b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    float Determinant() const { return a * d - b * c; }
    // False when the map collapses (a zero scale): nothing can be hit through it.
    bool Invert(Affine2D& out) const {
        float det = Determinant();
        if (!(std::fabs(det) > 1e-12f)) return false;
        float inv = 1.f / det;
        out.a = d * inv;
        out.b = -b * inv;
        out.c = -c * inv;
        out.d = a * inv;
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return true;
    }
    bool IsIdentity() const { return a == 1.f && b == 0.f && c == 0.f && d == 1.f && tx == 0.f && ty == 0.f; }

    static Affine2D Translation(Vec2 t) { return Affine2D{1.f, 0.f, 0.f, 1.f, t.x, t.y}; }
    // Scale, then turn (degrees; clockwise on a y-down frame), both about `pivot`.
    static Affine2D About(Vec2 pivot, Vec2 scale, float rotationDeg) {
        float r = rotationDeg * math::kDeg2Rad;
        float cs = std::cos(r), sn = std::sin(r);
        Affine2D m{cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, 0.f, 0.f};
        Vec2 p = m.Apply(pivot);
        m.tx = pivot.x - p.x;
        m.ty = pivot.y - p.y;
        return m;
    }
};

}  // namespace pileup
