#pragma once
// The 2D layer for the UI, drawn after the 3D scene. Coordinates are pixels of the frame with
// the origin at the TOP-LEFT corner and y growing downward (window pixel coordinates; the
// engine's Input counts y from the bottom, so flip with height - y when mixing the two).
// Shapes are tessellated with a soft one-pixel edge; text uses distance-field glyphs. Everything
// with the same texture and clip lands in one draw call.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/MathTypes.h"

namespace pileup {

class Font;
class Texture;

struct Rect {
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;  // top-left corner and size

    Vec2 min() const { return Vec2(x, y); }
    Vec2 max() const { return Vec2(x + w, y + h); }
    Vec2 center() const { return Vec2(x + w * 0.5f, y + h * 0.5f); }
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
    Rect Inset(float d) const { return Rect{x + d, y + d, w - 2.f * d, h - 2.f * d}; }
    Rect Intersect(const Rect& o) const;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    float size = 32.f;  // pixels per em
    Vec4 color{1.f};
    HAlign align = HAlign::Center;
    VAlign valign = VAlign::Middle;
    float outline = 0.f;  // pixels around each glyph
    Vec4 outlineColor{0.f, 0.f, 0.f, 1.f};
    Vec2 shadowOffset{0.f};  // pixels; zero for no shadow
    Vec4 shadowColor{0.f, 0.f, 0.f, 0.45f};
    float shadowSoftness = 1.5f;  // pixels of blur
    bool wrap = false;            // break lines at spaces to fit the width
    float lineSpacing = 1.f;
};

enum class Icon { Coin, Arrow, Gear, Check, Cross, Lock, Play, Video, Note, Vibrate };

class Draw2D {
public:
    Draw2D();
    ~Draw2D();
    Draw2D(const Draw2D&) = delete;
    Draw2D& operator=(const Draw2D&) = delete;

    Vec2 size() const;  // frame size in pixels

    void FillRect(const Rect& r, const Vec4& color);
    void FillRectGradient(const Rect& r, const Vec4& top, const Vec4& bottom);
    // Filled with rounded corners, then an optional outline drawn inside the edge.
    void FillRoundedRect(const Rect& r, float radius, const Vec4& fill, float outline = 0.f,
                         const Vec4& outlineColor = Vec4(0.f, 0.f, 0.f, 1.f));
    void StrokeRoundedRect(const Rect& r, float radius, float thickness, const Vec4& color);
    void FillCircle(Vec2 center, float radius, const Vec4& color);
    void FillEllipse(Vec2 center, Vec2 radii, float rotationDeg, const Vec4& color);
    // A ring (or an arc of one); angles in degrees, 0 pointing right, growing clockwise on screen.
    void StrokeRing(Vec2 center, float radius, float thickness, const Vec4& color, float startDeg = 0.f, float sweepDeg = 360.f);
    void FillPie(Vec2 center, float radius, const Vec4& color, float startDeg, float sweepDeg);
    void DrawLine(Vec2 a, Vec2 b, float thickness, const Vec4& color);
    void DrawPolyline(const std::vector<Vec2>& points, float thickness, const Vec4& color, bool closed = false);
    void FillConvex(const std::vector<Vec2>& points, const Vec4& color);
    void FillConvex(const std::vector<Vec2>& points, const std::vector<Vec4>& colors);  // per-vertex colours
    void DrawIcon(Icon icon, const Rect& box, const Vec4& color);
    // A texture stretched over `dst`; uv picks a part of it (0..1, top-left origin).
    void DrawImage(const std::shared_ptr<Texture>& texture, const Rect& dst, const Vec4& tint = Vec4(1.f),
                   const Rect& uv = Rect{0.f, 0.f, 1.f, 1.f});
    // A smooth picture as a grid of colours over `r`: its lines at `xs` across and `ys` down
    // (shares of the rect, rising), a colour where each pair crosses (row-major from the top,
    // each times `tint`), blended across each cell. No texture to sample, so it costs a software
    // renderer less per pixel than the same picture as an image; few cells keep it so, as each
    // triangle has a set-up cost of its own.
    void FillColorGrid(const Rect& r, const std::vector<float>& xs, const std::vector<float>& ys, const std::vector<Vec4>& colors,
                       const Vec4& tint = Vec4(1.f));
    // Text aligned inside `box`; '\n' breaks lines.
    void DrawText(const Font& font, std::string_view utf8, const Rect& box, const TextStyle& style);
    Vec2 MeasureText(const Font& font, std::string_view utf8, float size) const;

    // Clip rects are in frame pixels (not transformed); nested clips intersect.
    void PushClip(const Rect& r);
    void PopClip();
    // Multiplies the alpha of everything drawn until the matching pop (a canvas group's fade).
    void PushOpacity(float alpha);
    void PopOpacity();
    // Scales and turns what follows about `pivot` (a pulse, a spinning icon), then moves it.
    void PushTransform(Vec2 pivot, float scale, float rotationDeg = 0.f, Vec2 translate = Vec2(0.f));
    void PushTransform(Vec2 pivot, Vec2 scale, float rotationDeg = 0.f, Vec2 translate = Vec2(0.f));
    void PopTransform();

    int queuedDrawCalls() const;  // batches waiting for Flush
    int lastDrawCalls() const;    // batches of the last Flush

    // Renderer use: start a frame of this size; draw and clear what was queued.
    void Begin(Vec2 frameSize);
    void Flush();
    bool ready() const;  // GL resources made

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pileup
