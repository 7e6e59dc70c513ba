// The small set of icons the UI draws by code, each laid out in a square around the box centre.
#include <algorithm>
#include <cmath>

#include "platform/gfx/Draw2D.h"

namespace pileup {

namespace {
Vec4 Mul(const Vec4& a, const Vec4& b) { return a * b; }
// Scales brightness only; alpha stays, so a darkened detail is as opaque as the icon around it.
Vec4 Shade(const Vec4& c, float k) { return Vec4(c.r * k, c.g * k, c.b * k, c.a); }
}  // namespace

// Each case builds its icon from simple filled and stroked shapes, painted back to front, with
// sizes as fractions of the box's shorter side. In a 40 by 24 box s is 24, so P(0.5, 0) lies 12
// pixels right of the centre. An empty or negative box draws nothing.
void Draw2D::DrawIcon(Icon icon, const Rect& box, const Vec4& color) {
    const float s = std::min(box.w, box.h);
    if (s <= 0.f) return;
    const Vec2 c = box.center();
    // Unit square coordinates (-0.5 .. 0.5) to pixels.
    auto P = [&](float x, float y) { return c + Vec2(x, y) * s; };
    switch (icon) {
        case Icon::Coin: {
            const Vec4 rim = Mul(Vec4(0.86f, 0.55f, 0.08f, 1.f), color);
            const Vec4 face = Mul(Vec4(1.f, 0.80f, 0.18f, 1.f), color);
            const Vec4 mark = Mul(Vec4(0.93f, 0.64f, 0.10f, 1.f), color);
            FillCircle(c, s * 0.5f, rim);
            FillCircle(c + Vec2(0.f, -s * 0.03f), s * 0.44f, face);
            StrokeRing(c + Vec2(0.f, -s * 0.03f), s * 0.33f, s * 0.05f, mark);
            // A star stamped in the middle: five tips around a pentagon.
            const Vec2 o = c + Vec2(0.f, -s * 0.03f);
            // Angles are in degrees with y pointing down, so -90 is straight up and growing angles
            // turn clockwise.
            auto at = [&](float deg, float r) {
                float a = deg * 3.14159265f / 180.f;
                return o + Vec2(std::cos(a), std::sin(a)) * r;
            };
            std::vector<Vec2> inner;
            for (int i = 0; i < 5; ++i) {
                float a = -90.f + 72.f * static_cast<float>(i);
                // A star is concave, so it is painted as convex pieces: one triangle per tip here
                // and the pentagon between them afterwards. The first tip is at -90 with its base
                // at -126 and -54; keeping only the +36 corner collects each shared corner once.
                FillConvex({at(a - 36.f, s * 0.09f), at(a, s * 0.22f), at(a + 36.f, s * 0.09f)}, mark);
                inner.push_back(at(a + 36.f, s * 0.09f));
            }
            FillConvex(inner, mark);
            // The highlight stays white whatever the tint and takes only its opacity from color.
            StrokeRing(c + Vec2(0.f, -s * 0.03f), s * 0.40f, s * 0.035f, Vec4(1.f, 1.f, 1.f, 0.35f * color.a), 200.f, 70.f);
            break;
        }
        case Icon::Arrow: {  // pointing right; turn it with PushTransform
            // The shaft ends at 0.08 while the head starts at 0.02, an overlap that leaves no
            // seam.
            FillRoundedRect(Rect{c.x - s * 0.42f, c.y - s * 0.09f, s * 0.5f, s * 0.18f}, s * 0.05f, color);
            FillConvex({P(0.02f, -0.32f), P(0.45f, 0.f), P(0.02f, 0.32f)}, color);
            break;
        }
        case Icon::Gear: {
            const int teeth = 8;
            for (int i = 0; i < teeth; ++i) {
                float a = static_cast<float>(i) * 360.f / teeth;
                // Eight teeth stand 45 degrees apart. The pop in each round keeps the rotations
                // from adding up.
                PushTransform(c, 1.f, a);
                FillRoundedRect(Rect{c.x + s * 0.22f, c.y - s * 0.08f, s * 0.26f, s * 0.16f}, s * 0.03f, color);
                PopTransform();
            }
            StrokeRing(c, s * 0.24f, s * 0.2f, color);
            break;
        }
        case Icon::Check:
            DrawPolyline({P(-0.34f, 0.02f), P(-0.1f, 0.26f), P(0.36f, -0.26f)}, s * 0.14f, color);
            // Discs of half the stroke width round off the two open ends.
            FillCircle(P(-0.34f, 0.02f), s * 0.07f, color);
            FillCircle(P(0.36f, -0.26f), s * 0.07f, color);
            break;
        case Icon::Cross:
            DrawLine(P(-0.3f, -0.3f), P(0.3f, 0.3f), s * 0.14f, color);
            DrawLine(P(0.3f, -0.3f), P(-0.3f, 0.3f), s * 0.14f, color);
            for (Vec2 e : {P(-0.3f, -0.3f), P(0.3f, 0.3f), P(0.3f, -0.3f), P(-0.3f, 0.3f)}) FillCircle(e, s * 0.07f, color);
            break;
        case Icon::Lock: {
            // The half ring ends at x -0.2 and 0.2, where the two legs take over. They run down to
            // 0.02, just past the body's top edge at -0.02, so the body covers their ends.
            StrokeRing(P(0.f, -0.12f), s * 0.2f, s * 0.1f, color, 180.f, 180.f);
            DrawLine(P(-0.2f, -0.12f), P(-0.2f, 0.02f), s * 0.1f, color);
            DrawLine(P(0.2f, -0.12f), P(0.2f, 0.02f), s * 0.1f, color);
            FillRoundedRect(Rect{c.x - s * 0.34f, c.y - s * 0.02f, s * 0.68f, s * 0.5f}, s * 0.08f, color);
            const Vec4 hole = Shade(color, 0.45f);
            FillCircle(P(0.f, 0.18f), s * 0.07f, hole);
            FillConvex({P(-0.035f, 0.2f), P(0.035f, 0.2f), P(0.05f, 0.34f), P(-0.05f, 0.34f)}, hole);
            break;
        }
        case Icon::Play: FillConvex({P(-0.25f, -0.38f), P(0.4f, 0.f), P(-0.25f, 0.38f)}, color); break;
        case Icon::Video: {  // a film camera
            FillRoundedRect(Rect{c.x - s * 0.46f, c.y - s * 0.24f, s * 0.6f, s * 0.48f}, s * 0.09f, color);
            FillConvex({P(0.18f, -0.05f), P(0.46f, -0.22f), P(0.46f, 0.22f), P(0.18f, 0.05f)}, color);
            FillConvex({P(-0.24f, -0.12f), P(-0.02f, 0.f), P(-0.24f, 0.12f)}, Shade(color, 0.45f));
            break;
        }
        case Icon::Note: {  // two beamed quavers
            FillEllipse(P(-0.24f, 0.28f), Vec2(s * 0.13f, s * 0.095f), -20.f, color);
            FillEllipse(P(0.22f, 0.18f), Vec2(s * 0.13f, s * 0.095f), -20.f, color);
            DrawLine(P(-0.13f, 0.26f), P(-0.13f, -0.3f), s * 0.06f, color);
            DrawLine(P(0.33f, 0.16f), P(0.33f, -0.4f), s * 0.06f, color);
            // The beam rises by 0.14 from left to right and reaches 0.03 past each stem's centre
            // line, half the stem width, so the outer edges line up.
            FillConvex({P(-0.16f, -0.3f), P(0.36f, -0.44f), P(0.36f, -0.3f), P(-0.16f, -0.16f)}, color);
            break;
        }
        case Icon::Vibrate: {  // a phone with shake marks
            StrokeRoundedRect(Rect{c.x - s * 0.17f, c.y - s * 0.34f, s * 0.34f, s * 0.68f}, s * 0.07f, s * 0.07f, color);
            FillCircle(P(0.f, 0.25f), s * 0.03f, color);
            // The side factor mirrors both zigzags, so the marks left and right stay symmetric.
            for (float side : {-1.f, 1.f}) {
                DrawPolyline({P(side * 0.27f, -0.2f), P(side * 0.33f, -0.1f), P(side * 0.27f, 0.f), P(side * 0.33f, 0.1f),
                              P(side * 0.27f, 0.2f)},
                             s * 0.045f, color);
                DrawPolyline({P(side * 0.4f, -0.12f), P(side * 0.46f, -0.04f), P(side * 0.4f, 0.04f), P(side * 0.46f, 0.12f)},
                             s * 0.045f, color);
            }
            break;
        }
    }
}

}  // namespace pileup
