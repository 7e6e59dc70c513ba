/*
 * Paints the game's pictures on the CPU from signed distance shapes and puts them on UI images by
 * name. The shape functions return a distance and a bounding box, and Painter turns the distance
 * into soft edge coverage and blends colours in call order, so later fills cover earlier ones.
 * Table() maps a name to a drawn icon or a paint function. Apply looks the name up, takes the
 * finished picture from Picture(), and uploads it as a texture shared by the images that show it.
 * The mutex guards the kept pictures, not the table, so set painters before anything is prepared.
 */
#include "ui/UISprites.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/Ahead.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/gfx/Texture.h"
#include "platform/ui/Graphic.h"

namespace pileup::UISprites {

namespace {

// Signed distance in pixels (negative inside) and the box outside which it is surely positive.
struct Sdf {
    // An empty function means no shape; operator bool tests for that, which is how Painter knows
    // whether a clip is set.
    std::function<float(Vec2)> d;
    // With the default box Fill visits the whole image, so a shape that sets tight bounds is
    // cheaper to paint.
    Vec2 lo{-1e9f}, hi{1e9f};
    float operator()(Vec2 p) const { return d(p); }
    explicit operator bool() const { return static_cast<bool>(d); }
};

// The half extents shrink by r and the distance to that smaller box is reduced by r again, which
// rounds the corners. For a 20 by 10 box at the origin with r 2, half is (8, 3); at (20, 5) q is
// (2, -3), so the result is 2 - 2 = 0, on the edge. Keep r within half the shorter side, or half
// turns negative.
Sdf RoundBox(float x, float y, float w, float h, float r) {
    const Vec2 c(x + w * 0.5f, y + h * 0.5f), half(w * 0.5f - r, h * 0.5f - r);
    return {[=](Vec2 p) {
                Vec2 q = glm::abs(p - c) - half;
                // The first term counts outside the inner box, the second is the negative depth
                // inside it; at least one of them is zero at any point.
                return glm::length(glm::max(q, Vec2(0.f))) + std::min(std::max(q.x, q.y), 0.f) - r;
            },
            Vec2(x, y), Vec2(x + w, y + h)};
}
Sdf Disc(Vec2 c, float r) {
    return {[=](Vec2 p) { return glm::length(p - c) - r; }, c - Vec2(r), c + Vec2(r)};
}
// An approximation: zero exactly on the outline, but too small along the longer axis, which
// softens the edge there. With radii (70, 12), a point 7 pixels past the long tip gives 0.1 * 12 =
// 1.2 instead of 7.
Sdf Ellipse(Vec2 c, Vec2 r) {
    return {[=](Vec2 p) {
                Vec2 q = (p - c) / r;
                return (glm::length(q) - 1.f) * std::min(r.x, r.y);
            },
            c - r, c + r};
}
Sdf Segment(Vec2 a, Vec2 b, float thickness) {
    return {[=](Vec2 p) {
                Vec2 pa = p - a, ba = b - a;
                // h is the nearest point's place along a..b, and clamping it gives the line round
                // ends. The two points must differ, since equal ones divide by zero.
                float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
                return glm::length(pa - ba * h) - thickness * 0.5f;
            },
            glm::min(a, b) - Vec2(thickness), glm::max(a, b) + Vec2(thickness)};
}
// Convex polygon, either winding.
Sdf Convex(std::vector<Vec2> pts) {
    // The cross products add up to twice the signed area, whose sign tells the winding. That sign
    // later flips the edge normals so that they point outward for either point order.
    float area = 0.f;
    Vec2 lo(1e9f), hi(-1e9f);
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
        lo = glm::min(lo, a);
        hi = glm::max(hi, a);
    }
    const float sign = area > 0.f ? 1.f : -1.f;
    // The points are captured by value because the function outlives this call. The largest
    // distance to an edge line wins, so corners stay pointed when the shape is grown. Neighbouring
    // points must differ, as a zero-length edge has no direction.
    return {[pts, sign](Vec2 p) {
                float d = -1e9f;
                for (size_t i = 0; i < pts.size(); ++i) {
                    const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
                    Vec2 e = glm::normalize(b - a);
                    Vec2 n = Vec2(e.y, -e.x) * sign;  // outward
                    d = std::max(d, glm::dot(p - a, n));
                }
                return d;
            },
            lo, hi};
}
// Subtracting a constant moves the outline outward by that many pixels, and the box moves along. A
// negative value shrinks the shape, as the window highlights do.
Sdf Grow(Sdf s, float by) {
    Vec2 lo = s.lo - Vec2(by), hi = s.hi + Vec2(by);
    return {[s, by](Vec2 p) { return s(p) - by; }, lo, hi};
}
// Inside both.
Sdf Intersect(Sdf a, Sdf b) {
    // A point is inside both only when the larger distance is negative, and the overlap of the two
    // boxes is enough to bound it.
    Vec2 lo = glm::max(a.lo, b.lo), hi = glm::min(a.hi, b.hi);
    return {[a, b](Vec2 p) { return std::max(a(p), b(p)); }, lo, hi};
}

// The colour is packed as 0xRRGGBB: 0xff8c14 splits into 255, 140 and 20, giving about (1, 0.55,
// 0.08).
Vec4 Rgb(int hex, float a = 1.f) { return Vec4(((hex >> 16) & 255) / 255.f, ((hex >> 8) & 255) / 255.f, (hex & 255) / 255.f, a); }

// Coordinates are pixels with y growing downward, so ground shadows sit at large y values.
class Painter {
public:
    Painter(int w, int h) : img(w, h) {}
    Image img;
    Sdf clip;  // optional: everything is cut to it

    // Holding the colour by reference is fine here, because the other overload finishes with the
    // function before it returns.
    void Fill(const Sdf& sdf, const Vec4& color) {
        Fill(sdf, [&](Vec2) { return color; });
    }
    void Fill(const Sdf& sdf, const std::function<Vec4(Vec2)>& colorAt) {
        // The box is widened by a pixel for the soft edge and cut to the image, so shapes may hang
        // over the border. x1 and y1 are exclusive.
        const int x0 = std::max(0, static_cast<int>(std::floor(sdf.lo.x - 1.f)));
        const int y0 = std::max(0, static_cast<int>(std::floor(sdf.lo.y - 1.f)));
        const int x1 = std::min(img.width, static_cast<int>(std::ceil(sdf.hi.x + 1.f)));
        const int y1 = std::min(img.height, static_cast<int>(std::ceil(sdf.hi.y + 1.f)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Distance is sampled at the pixel's centre, hence the half.
                const Vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                // Coverage runs from 1 half a pixel inside the outline to 0 half a pixel outside;
                // a distance of -0.25 gives 0.75.
                float cov = std::clamp(0.5f - sdf(p), 0.f, 1.f);
                // Taking the smaller coverage gives the clip's own border a soft edge too.
                if (clip) cov = std::min(cov, std::clamp(0.5f - clip(p), 0.f, 1.f));
                if (cov <= 0.f) continue;
                Blend(x, y, colorAt(p), cov);
            }
    }
    // Dark rim first, then the colour: a cartoon outline around one shape.
    void Outlined(const Sdf& sdf, const Vec4& color, float rim, const Vec4& rimColor) {
        Fill(Grow(sdf, rim), rimColor);
        Fill(sdf, color);
    }

private:
    // Source-over blending with colour stored unmultiplied by alpha: each colour is weighted by
    // its alpha and the sum divided by the resulting alpha. Black at 0.25 over an empty pixel
    // stays black with alpha byte 64; white at 0.5 over opaque black gives 128.
    void Blend(int x, int y, const Vec4& c, float cov) {
        uint8_t* d = img.at(x, y);
        const float a = c.a * cov;
        const float da = d[3] / 255.f;
        const float oa = a + da * (1.f - a);
        // Both layers are fully transparent here, and going on would divide by zero.
        if (oa <= 0.f) return;
        for (int i = 0; i < 3; ++i) {
            const float dc = d[i] / 255.f;
            const float oc = (c[i] * a + dc * da * (1.f - a)) / oa;
            d[i] = static_cast<uint8_t>(std::lround(std::clamp(oc, 0.f, 1.f) * 255.f));
        }
        d[3] = static_cast<uint8_t>(std::lround(std::clamp(oa, 0.f, 1.f) * 255.f));
    }
};

// The same ink as UIStyle::kInk, so painted pictures and UI panels share their outline colour;
// change both together.
const Vec4 kInk = Rgb(0x1d2033);

// --- stat icons (256 x 256) ---

Image PaintBomb() {
    // Painted back to front: the neck hides the lower end of the fuse, and the round body hides
    // the lower part of the neck.
    Painter p(256, 256);
    p.Fill(Ellipse(Vec2(118, 236), Vec2(70, 12)), Vec4(0, 0, 0, 0.25f));
    p.Outlined(Segment(Vec2(160, 70), Vec2(196, 36), 10), Rgb(0xc9a46b), 6, kInk);
    p.Outlined(RoundBox(136, 58, 48, 40, 10), Rgb(0x8a93a8), 7, kInk);
    p.Outlined(Disc(Vec2(118, 148), 80), Rgb(0x3a3f5c), 8, kInk);
    p.Fill(Ellipse(Vec2(88, 114), Vec2(22, 14)), Vec4(1, 1, 1, 0.55f));
    p.Fill(Disc(Vec2(72, 140), 7), Vec4(1, 1, 1, 0.35f));
    // The spark: a burst of spikes around a hot core.
    const Vec2 s(204, 30);
    // Spikes stand 45 degrees apart, the even ones 32 pixels long on the axes and the odd ones 22
    // on the diagonals. The core disc painted afterwards hides their bases.
    for (int i = 0; i < 8; ++i) {
        float a = static_cast<float>(i) * 0.785398f, r = i % 2 ? 22.f : 32.f;
        Vec2 dir(std::cos(a), std::sin(a)), side(-dir.y, dir.x);
        p.Fill(Convex({s + side * 7.f, s + dir * r, s - side * 7.f}), Rgb(0xff8a1f));
    }
    p.Fill(Disc(s, 13), Rgb(0xffd23c));
    p.Fill(Disc(s, 6), Rgb(0xfff6c8));
    return p.img;
}

Image PaintTrafficLight() {
    Painter p(256, 256);
    p.Fill(Ellipse(Vec2(128, 240), Vec2(60, 10)), Vec4(0, 0, 0, 0.25f));
    p.Outlined(RoundBox(112, 214, 32, 28, 6), Rgb(0x5b6378), 6, kInk);
    // The housing ends at y 220 and the post starts at 214, so painting the housing second covers
    // the joint.
    p.Outlined(RoundBox(76, 14, 104, 206, 30), Rgb(0x3a3f5c), 8, kInk);
    const int lights[3] = {0xff4b4b, 0xffc93c, 0x45d36b};
    for (int i = 0; i < 3; ++i) {
        // Lamp centres fall at y 52, 116 and 180. The ink disc is 4 pixels larger than the lamp
        // and shows as its socket.
        Vec2 c(128, 52 + 64 * i);
        p.Fill(Disc(c, 27), kInk);
        p.Fill(Disc(c, 23), Rgb(lights[i]));
        p.Fill(Ellipse(c + Vec2(-8, -9), Vec2(9, 6)), Vec4(1, 1, 1, 0.6f));
    }
    return p.img;
}

// --- cars, side view (320 x 180) ---

struct CarLook {
    // Both colours are 0xRRGGBB. The trim shows on the pickup's bed and the truck's cargo box; the
    // other bodies don't draw it.
    int paint;
    int trim;
    enum Body { Sedan, Pickup, Van, Sports, Truck } body;
};

// The switch picks body parts, windows and wheel places; the painting after it is shared. Cars
// face right, with the pale lamp at the right end and the red one at the left.
Image PaintCar(const CarLook& look) {
    Painter p(320, 180);
    const Vec4 paint = Rgb(look.paint), trim = Rgb(look.trim), glass = Rgb(0xa8e4ff), rim = kInk;
    std::vector<Sdf> body, windows;
    float wheelY = 138.f, wheelR = 26.f, frontX = 240.f, backX = 82.f;
    switch (look.body) {
        case CarLook::Sedan:
            body = {RoundBox(18, 86, 284, 56, 22), Convex({{92, 92}, {122, 46}, {214, 46}, {246, 92}})};
            windows = {Convex({{108, 88}, {128, 56}, {164, 56}, {164, 88}}), Convex({{174, 88}, {174, 56}, {208, 56}, {230, 88}})};
            break;
        case CarLook::Pickup:
            body = {RoundBox(18, 84, 284, 58, 16), Convex({{170, 90}, {184, 40}, {250, 40}, {270, 90}})};
            windows = {Convex({{190, 86}, {198, 52}, {242, 52}, {256, 86}})};
            break;
        case CarLook::Van:
            body = {Convex({{20, 36}, {236, 36}, {296, 94}, {296, 140}, {20, 140}})};
            // The rounded box is slightly larger than the wedge, so the cut takes off its sharp
            // corners and leaves the long sides alone.
            body[0] = Intersect(body[0], RoundBox(18, 34, 280, 108, 22));
            windows = {RoundBox(40, 50, 54, 36, 8), RoundBox(104, 50, 54, 36, 8), RoundBox(168, 50, 54, 36, 8),
                       Convex({{232, 50}, {250, 50}, {282, 88}, {232, 88}})};
            break;
        case CarLook::Sports:
            wheelR = 24.f;
            wheelY = 140.f;
            body = {RoundBox(12, 98, 296, 44, 20), Convex({{98, 102}, {138, 64}, {212, 64}, {262, 104}}),
                    RoundBox(14, 80, 40, 12, 5)};
            windows = {Convex({{124, 100}, {146, 72}, {206, 72}, {240, 100}})};
            break;
        case CarLook::Truck:
            frontX = 252.f;
            backX = 70.f;
            body = {RoundBox(206, 40, 98, 102, 18), RoundBox(16, 112, 220, 26, 8)};
            windows = {Convex({{230, 54}, {284, 54}, {294, 92}, {230, 92}})};
            break;
    }
    p.Fill(Ellipse(Vec2(160, 164), Vec2(150, 12)), Vec4(0, 0, 0, 0.22f));
    // This comes before the body loops so that the chassis bar, starting at y 112, covers the
    // lower edge of the box at 124.
    if (look.body == CarLook::Truck) {
        // The cargo box, in the trim colour, behind the cab.
        p.Outlined(RoundBox(14, 24, 186, 100, 12), trim, 6, rim);
        p.Fill(RoundBox(26, 36, 162, 8, 4), Vec4(1, 1, 1, 0.35f));
    }
    // Rims of all parts go down before any paint. Calling Outlined part by part would draw the
    // cabin's rim across the hull instead of merging them into one silhouette.
    for (auto& s : body) p.Fill(Grow(s, 6), rim);
    for (auto& s : body) p.Fill(s, paint);
    // The bed goes over the finished body. Its trim is inset 6 pixels at the top and sides, so the
    // dark box shows as a rim.
    if (look.body == CarLook::Pickup) {
        p.Fill(RoundBox(30, 70, 134, 22, 6), rim);
        p.Fill(RoundBox(36, 76, 122, 14, 4), trim);
    }
    for (auto& s : windows) p.Outlined(s, glass, 4, rim);
    // Shrinking by 9 keeps the highlight off the frame: a 54 by 36 van pane gets a 36 by 18 one.
    for (auto& s : windows) p.Fill(Grow(s, -9), Vec4(1, 1, 1, 0.25f));
    // Shine along the flank, lights front and back.
    p.Fill(RoundBox(34, look.body == CarLook::Sports ? 108.f : 98.f, 230, 7, 3.5f), Vec4(1, 1, 1, 0.35f));
    // The sports body starts at y 98, lower than the others, so its lamps and shine drop to 108.
    p.Fill(RoundBox(290, look.body == CarLook::Sports ? 108.f : 100.f, 14, 14, 5), Rgb(0xfff2a8));
    p.Fill(RoundBox(12, look.body == CarLook::Sports ? 108.f : 100.f, 12, 14, 5), Rgb(0xff4b4b));
    // Wheels come last to cover the body's lower edge. Hub sizes follow the wheel: radius 26 gives
    // 11.7 and 3.9.
    for (float wx : {backX, frontX}) {
        p.Outlined(Disc(Vec2(wx, wheelY), wheelR), Rgb(0x2b2e3a), 5, rim);
        p.Fill(Disc(Vec2(wx, wheelY), wheelR * 0.45f), Rgb(0xc9d1de));
        p.Fill(Disc(Vec2(wx, wheelY), wheelR * 0.15f), Rgb(0x5b6378));
    }
    return p.img;
}

// --- maps (320 x 200) ---

struct MapLook {
    // The far colours tint the scenery at the horizon, which is what the kind selects; sky, ground
    // and road are drawn the same way for each map.
    int skyTop, skyBottom, ground, far1, far2;
    enum Kind { Highway, Desert, Snow, City } kind;
};

Image PaintMap(const MapLook& look) {
    Painter p(320, 200);
    const float horizon = 108.f;
    p.Fill(RoundBox(0, 0, 320, 200, 26), Rgb(0x1d2033));
    // The clip is set after the dark card is filled, so the card stays visible as a 5 pixel frame
    // around the scene.
    p.clip = RoundBox(5, 5, 310, 190, 22);
    const Vec4 top = Rgb(look.skyTop), bottom = Rgb(look.skyBottom);
    // The sky blends from top to bottom colour down to the horizon, halfway at y 54; the clamp
    // holds the bottom colour below it.
    p.Fill(RoundBox(0, 0, 320, 200, 0), [&](Vec2 q) { return glm::mix(top, bottom, std::clamp(q.y / horizon, 0.f, 1.f)); });
    p.Fill(Disc(Vec2(252, 44), 22), Vec4(1.f, 0.95f, 0.7f, 0.9f));
    p.Fill(Disc(Vec2(252, 44), 30), Vec4(1.f, 0.95f, 0.7f, 0.25f));
    p.Fill(Ellipse(Vec2(70, 40), Vec2(34, 12)), Vec4(1, 1, 1, 0.85f));
    p.Fill(Ellipse(Vec2(96, 34), Vec2(22, 12)), Vec4(1, 1, 1, 0.85f));
    const Vec4 far1 = Rgb(look.far1), far2 = Rgb(look.far2);
    switch (look.kind) {
        case MapLook::Highway:
            // The hills are discs centred below the horizon, and the ground painted later hides
            // their lower parts. This one tops out at 108 + 60 - 90 = 78, 30 pixels above the
            // horizon.
            p.Fill(Disc(Vec2(40, horizon + 60), 90), far2);
            p.Fill(Disc(Vec2(250, horizon + 70), 100), far1);
            p.Fill(Disc(Vec2(140, horizon + 80), 96), far2);
            break;
        case MapLook::Desert:
            p.Fill(Ellipse(Vec2(60, horizon + 4), Vec2(110, 26)), far1);
            p.Fill(Ellipse(Vec2(250, horizon + 6), Vec2(120, 30)), far2);
            p.Fill(RoundBox(262, 58, 14, 56, 7), Rgb(0x3f9e55));
            p.Fill(RoundBox(248, 70, 10, 26, 5), Rgb(0x3f9e55));
            p.Fill(RoundBox(248, 88, 20, 10, 5), Rgb(0x3f9e55));
            break;
        case MapLook::Snow:
            p.Fill(Convex({{-20, horizon + 2}, {70, 30}, {160, horizon + 2}}), far1);
            p.Fill(Convex({{44, 50}, {70, 30}, {96, 50}, {70, 58}}), Rgb(0xffffff));
            p.Fill(Convex({{120, horizon + 2}, {230, 22}, {340, horizon + 2}}), far2);
            p.Fill(Convex({{196, 46}, {230, 22}, {264, 46}, {230, 56}}), Rgb(0xffffff));
            break;
        case MapLook::City:
            for (int i = 0; i < 8; ++i) {
                // The remainder gives a skyline that looks irregular but is the same each time:
                // heights run 36, 60, 84, 48, 72, 36, 60, 84.
                float x = 6.f + 40.f * static_cast<float>(i), h = 36.f + static_cast<float>((i * 37) % 5) * 12.f;
                p.Fill(RoundBox(x, horizon - h, 34, h + 4, 3), i % 2 ? far1 : far2);
                // Two window columns fit each tower, and rows repeat every 12 pixels: the 36 pixel
                // tower gets rows at y 80 and 92.
                for (float wy = horizon - h + 8; wy < horizon - 8; wy += 12)
                    for (float wx = x + 6; wx < x + 28; wx += 12) p.Fill(RoundBox(wx, wy, 7, 6, 1), Rgb(0xffe9a0, 0.9f));
            }
            break;
    }
    // This must follow the scenery, since it hides whatever reaches below the horizon.
    p.Fill(RoundBox(-10, horizon, 340, 110, 0), Rgb(look.ground));
    // The road running into the distance.
    p.Fill(Convex({{148, horizon}, {172, horizon}, {286, 210}, {34, 210}}), Rgb(0x4a4e5c));
    // The edge lines share the road's outer corners and widen from 3 pixels at the horizon to 10
    // at y 210, just past the picture's bottom.
    p.Fill(Convex({{148, horizon}, {151, horizon}, {44, 210}, {34, 210}}), Rgb(0xffffff, 0.9f));
    p.Fill(Convex({{169, horizon}, {172, horizon}, {286, 210}, {276, 210}}), Rgb(0xffffff, 0.9f));
    for (int i = 0; i < 5; ++i) {
        // t goes from 0 at the horizon to 1 at y 210, and squaring it makes dashes longer and
        // wider as they come nearer: the first spans about y 108 to 110, the last 180 to 198.
        float t0 = static_cast<float>(i) * 0.2f + 0.04f, t1 = t0 + 0.1f;
        auto y = [&](float t) { return horizon + (210.f - horizon) * t * t; };
        auto w = [&](float t) { return 1.f + 5.f * t * t; };
        p.Fill(Convex({{160 - w(t0), y(t0)}, {160 + w(t0), y(t0)}, {160 + w(t1), y(t1)}, {160 - w(t1), y(t1)}}), Rgb(0xffd23c));
    }
    p.clip = Sdf{};
    return p.img;
}

// For a painted entry the icon is the fallback when there is no texture; a drawn icon has no paint
// function, so check the kind before calling it.
struct Entry {
    enum Kind { DrawnIcon, Painted } kind;
    Icon icon;
    std::function<Image()> paint;
};

// Built on first use, and returned by mutable reference because SetPainter edits it.
std::unordered_map<std::string, Entry>& Table() {
    static std::unordered_map<std::string, Entry> table = {
        {"icon_money", {Entry::DrawnIcon, Icon::Coin, nullptr}},
        {"icon_explode", {Entry::Painted, Icon::Gear, PaintBomb}},
        {"icon_traffic", {Entry::Painted, Icon::Arrow, PaintTrafficLight}},
        {"car_sedan",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintCar({0xff8c14, 0xffffff, CarLook::Sedan});
          }}},
        {"car_pickup",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintCar({0x40bf4d, 0x7a4a2a, CarLook::Pickup});
          }}},
        {"car_van",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintCar({0x9959e6, 0xffffff, CarLook::Van});
          }}},
        {"car_sports",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintCar({0xf21f26, 0x1d2033, CarLook::Sports});
          }}},
        {"car_truck",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintCar({0x2666e6, 0xe8ecf4, CarLook::Truck});
          }}},
        {"map_highway",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintMap({0x58b8ff, 0xc8ecff, 0x6cc24a, 0x4fa83a, 0x82d45c, MapLook::Highway});
          }}},
        {"map_desert",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintMap({0x6ec6ff, 0xffe3b0, 0xf2c27a, 0xe6a85c, 0xf7cf8a, MapLook::Desert});
          }}},
        {"map_snow",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintMap({0x7fb6ff, 0xe6f2ff, 0xf4f8ff, 0x8fa6c8, 0xaabbd8, MapLook::Snow});
          }}},
        {"map_city",
         {Entry::Painted, Icon::Play,
          [] {
              return PaintMap({0xff9a6b, 0xffd9a0, 0x8c93a6, 0x5b6378, 0x717a92, MapLook::City});
          }}},
    };
    return table;
}

// Painted pictures by name, the latest used last; a picture may still be painting.
struct Kept {
    std::mutex mutex;
    // Shared futures let several callers wait for one painting.
    std::list<std::pair<std::string, std::shared_future<Image>>> pictures;
};
Kept& KeptPictures() {
    static Kept k;
    return k;
}

// The picture for a painted entry: kept, or painted now (here, or off the thread when ahead).
std::shared_future<Image> Picture(const std::string& name, const Entry& e, bool ahead) {
    // The lock is held for the whole call, even while painting here, so two callers asking for one
    // name don't paint it twice. A painter run this way must not call back into functions that
    // take this mutex, or it would deadlock.
    Kept& k = KeptPictures();
    std::lock_guard lock(k.mutex);
    for (auto it = k.pictures.begin(); it != k.pictures.end(); ++it)
        if (it->first == name) {
            // Splicing marks the picture as latest used without copying it, and the iterator stays
            // valid for the return.
            k.pictures.splice(k.pictures.end(), k.pictures, it);
            return it->second;
        }
    std::shared_future<Image> pic;
    if (ahead) {
        pic = LaunchAhead(e.paint).share();
    } else {
        // A promise already fulfilled gives this path the same future type as the one painted
        // ahead. If the painter throws, nothing is kept.
        std::promise<Image> now;
        now.set_value(e.paint());
        pic = now.get_future().share();
    }
    // Added at the back, dropped from the front: a seventh picture pushes out the one unused the
    // longest. Futures already handed out keep their picture.
    k.pictures.emplace_back(name, pic);
    while (k.pictures.size() > kKeptPictures) k.pictures.pop_front();
    return pic;
}

}  // namespace

bool Known(const std::string& name) { return Table().count(name) > 0; }

void SetPainter(const std::string& name, std::function<Image()> paint) {
    // Must be asked before operator[] below, which inserts a missing name. A known name keeps its
    // icon as the fallback.
    const bool fresh = Table().count(name) == 0;
    Entry& e = Table()[name];
    e.kind = Entry::Painted;
    if (fresh) e.icon = Icon::Play;  // what shows where nothing can be uploaded
    e.paint = std::move(paint);
    Kept& k = KeptPictures();
    std::lock_guard lock(k.mutex);
    // Without this, the next Picture call would return the result of the former painter.
    k.pictures.remove_if([&](const auto& p) { return p.first == name; });
}

// Pictures still being painted count too, since they are listed as soon as they are launched.
size_t KeptPictureCount() {
    Kept& k = KeptPictures();
    std::lock_guard lock(k.mutex);
    return k.pictures.size();
}

void Prepare(const std::vector<std::string>& names) {
    // Apply falls back to icons in this case, so painting would be wasted work.
    if (!Texture::CanUpload()) return;
    for (const std::string& name : names) {
        auto it = Table().find(name);
        // The future can be dropped because the kept list holds a copy. Preparing more than
        // kKeptPictures names pushes out the earliest: of eight new ones, the first two are gone.
        if (it != Table().end() && it->second.kind == Entry::Painted) Picture(name, it->second, true);
    }
}

Image Paint(const std::string& name) {
    auto it = Table().find(name);
    if (it == Table().end() || it->second.kind != Entry::Painted) return Image();
    // Paints afresh on the calling thread, bypassing the kept pictures, and needs no GPU context.
    return it->second.paint();
}

std::string NameOf(const UIImage& image) {
    const UISpriteName* n = image.GetComponent<UISpriteName>();
    return n ? n->name : std::string();
}

void Apply(UIImage& image, const std::string& name) {
    // The name is recorded before the lookup, so NameOf reports unknown names as well.
    if (GameObject* go = image.gameObject()) {
        UISpriteName* n = go->GetComponent<UISpriteName>();
        if (!n) n = go->AddComponent<UISpriteName>();
        n->name = name;
    }
    auto it = Table().find(name);
    if (it == Table().end()) {
        Log::Warning("UISprites: no picture named '" + name + "'");
        image.shape = ImageShape::Circle;
        image.texture = nullptr;
        return;
    }
    const Entry& e = it->second;
    image.icon = e.icon;
    if (e.kind == Entry::DrawnIcon) {
        image.shape = ImageShape::Icon;
        image.texture = nullptr;
        return;
    }
    // One upload per name while any image shows it.
    static std::unordered_map<std::string, std::weak_ptr<Texture>> uploaded;
    // The map holds weak pointers, so a texture goes away with its last user and lock() then gives
    // null.
    std::shared_ptr<Texture> tex = uploaded[name].lock();
    // Fetching the picture waits if painting ahead hasn't finished.
    if (!tex && Texture::CanUpload()) {
        // Painting takes milliseconds: pictures are kept (and painted ahead where asked), so a
        // scene reload only uploads.
        tex = Texture::FromImage(Picture(name, e, false).get());
        // A failed upload isn't remembered, so a later Apply tries again.
        if (tex) uploaded[name] = tex;
    }
    if (tex) {
        image.shape = ImageShape::Texture;
        image.texture = tex;
        // Pictures differ in shape, 256 by 256 for stat icons and 320 by 180 for cars, and would
        // stretch in a rect of other proportions.
        image.preserveAspect = true;
    } else {
        image.shape = ImageShape::Icon;
        image.texture = nullptr;
    }
}

}  // namespace pileup::UISprites
