// The camera's fit to the screen's shape: screens narrower than the narrowest aspect widen the
// vertical view so the sideways view stays; wider ones keep the designer's field of view.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/MathTypes.h"
#include "platform/gfx/Renderer.h"

namespace pileup {
namespace {

float HalfTan(float degrees) { return std::tan(degrees * math::kDeg2Rad * 0.5f); }

TEST(CameraFit, NarrowScreensKeepTheSidewaysViewOfTheNarrowestAspect) {
    CameraView v;
    v.fieldOfView = 60.f;
    v.narrowestAspect = 9.f / 16.f;
    const float wide = HalfTan(60.f) * 9.f / 16.f;  // the sideways half-view of 9:16
    struct Case {
        Vec2 size;
        float fov;  // expected vertical field of view
    };
    const Case cases[] = {
        {{540, 960}, 60.f},  {{1080, 1920}, 60.f},   {{480, 800}, 60.f},    {{1536, 2048}, 60.f},
        {{1280, 720}, 60.f}, {{1080, 2340}, 70.26f}, {{720, 1560}, 70.26f}, {{600, 1600}, 81.79f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.x << "x" << c.size.y);
        const float aspect = c.size.x / c.size.y;
        const float fov = v.VerticalFieldOfView(aspect);
        EXPECT_NEAR(fov, c.fov, 0.05f);
        // Never less to the sides than 9:16 sees, never less up and down than designed.
        EXPECT_GE(HalfTan(fov) * aspect, wide - 1e-5f);
        EXPECT_GE(fov, 60.f - 1e-4f);
        // A point at the 9:16 edge of the view projects inside the screen (or on its edge).
        const Vec3 edge(wide * 10.f, 0.f, 10.f);
        const Vec3 s = v.WorldToScreenPoint(edge, c.size);
        EXPECT_LE(s.x, c.size.x + 0.01f);
        EXPECT_GE(s.x, c.size.x * 0.5f);
        // The ray through the screen's right edge goes at least as wide.
        const Vec3 d = v.ScreenPointToDirection(Vec2(c.size.x, c.size.y * 0.5f), c.size);
        EXPECT_GE(d.x / d.z, wide - 1e-4f);
    }
    v.narrowestAspect = 0.f;  // off: the field of view as designed on every screen
    EXPECT_FLOAT_EQ(v.VerticalFieldOfView(1080.f / 2340.f), 60.f);
}

}  // namespace
}  // namespace pileup
