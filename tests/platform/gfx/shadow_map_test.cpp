// The sun's shadow map: where it is fitted, and what it shades.
#include <glm/gtc/matrix_transform.hpp>

#include "GfxTest.h"
#include "platform/gfx/Primitives.h"
#include "platform/gfx/ShadowMap.h"

namespace pileup::test {

namespace {

Mat4 At(Vec3 p) { return glm::translate(Mat4(1.f), p); }

Vec3 Clip(const Mat4& m, Vec3 p) {
    const Vec4 c = m * Vec4(p, 1.f);
    return Vec3(c) / c.w;
}

CameraView DriveCamera(Vec3 at) {
    CameraView cam;
    cam.position = at;
    cam.rotation = math::Euler(22.f, 0.f, 0.f);  // looking down the road, as the drive camera does
    return cam;
}

}  // namespace

// The square is centred where the view meets the ground (or a radius ahead when it never does),
// holds what stands near that point, and moves in whole texels, so a small camera move leaves
// the map where it was.
TEST(ShadowMapFit, CoversTheGroundTheCameraLooksAtAndMovesInWholeTexels) {
    const Vec3 sun = glm::normalize(Vec3(-0.63f, -0.67f, 0.39f));
    const float radius = 30.f;
    const int size = 1024;
    const CameraView cam = DriveCamera(Vec3(0.f, 7.5f, -12.5f));
    const Mat4 m = FitShadowMap(cam, sun, radius, size);
    // 7.5 up at 22 degrees down meets the ground 18.6 ahead of the camera.
    const Vec3 hit(0.f, 0.f, -12.5f + 7.5f / std::tan(22.f * math::kDeg2Rad));
    const Vec3 centre = Clip(m, hit);
    EXPECT_NEAR(centre.x, 0.f, 2.f / size);
    EXPECT_NEAR(centre.y, 0.f, 2.f / size);
    struct Row {
        Vec3 offset;
        bool inside;
    } rows[] = {
        {Vec3(0.f, 2.f, 0.f), true},     // a car's roof there
        {Vec3(25.f, 0.f, 0.f), true},    // the verge
        {Vec3(0.f, 0.f, -20.f), true},   // the player's car below the camera
        {Vec3(0.f, 0.f, 60.f), false},   // far down the road: no shadows, the fog takes it
        {Vec3(-70.f, 0.f, 0.f), false},  // far out in the fields
    };
    for (const Row& r : rows) {
        const Vec3 c = Clip(m, hit + r.offset);
        const bool inside = std::abs(c.x) <= 1.f && std::abs(c.y) <= 1.f && std::abs(c.z) <= 1.f;
        EXPECT_EQ(inside, r.inside) << r.offset.x << "," << r.offset.y << "," << r.offset.z;
    }
    // A camera move of a tenth of a texel: the same map. One of ten texels: moved by ten.
    const float texel = 2.f * radius / size;
    const Vec3 still = Clip(FitShadowMap(DriveCamera(cam.position + Vec3(0.f, 0.f, texel * 0.1f)), sun, radius, size), hit);
    EXPECT_NEAR(still.x, centre.x, 1e-5f);
    EXPECT_NEAR(still.y, centre.y, 1e-5f);
    const Mat4 moved = FitShadowMap(DriveCamera(cam.position + Vec3(texel * 10.f, 0.f, 0.f)), sun, radius, size);
    const Vec2 shift = Vec2(Clip(moved, hit) - centre) * (size / 2.f);  // in texels
    EXPECT_NEAR(shift.x, std::round(shift.x), 1e-2f);
    EXPECT_NEAR(shift.y, std::round(shift.y), 1e-2f);
    EXPECT_GT(glm::length(shift), 5.f);
    // Looking at the sky: the square is a radius ahead, on the ground.
    CameraView up = cam;
    up.rotation = math::Euler(-10.f, 0.f, 0.f);
    const Vec3 ahead = Clip(FitShadowMap(up, sun, radius, size), Vec3(0.f, 0.f, cam.position.z + radius));
    EXPECT_LT(glm::length(Vec2(ahead)), 0.2f);
    // The texture matrix takes the clip square to [0, 1].
    const Vec3 t = Clip(ShadowTextureMatrix(m), hit);
    EXPECT_NEAR(t.x, 0.5f, 1e-2f);
    EXPECT_NEAR(t.y, 0.5f, 1e-2f);
}

// Seen from above with the sun low from +x: a box on the ground throws its shadow toward -x and
// none toward +x; with the map off both sides are the same. Only lit, opaque meshes in the
// square cast.
using ShadowMapTest = GfxTest;

TEST_F(ShadowMapTest, ABoxShadesTheGroundAwayFromTheSunAndOnlyWithTheMap) {
    auto ground = primitives::Box(Vec3(40.f, 0.2f, 40.f), Vec4(0.8f, 0.8f, 0.8f, 1.f));
    auto box = primitives::Box(Vec3(2.f), Vec4(0.9f, 0.3f, 0.2f, 1.f));
    struct Row {
        const char* what;
        bool map;
        Vec3 boxAt;
        bool unlit;
        float tintAlpha;
        bool shaded;  // the ground beside the box, away from the sun, darker than across from it
        int casters;
    } rows[] = {
        {"map on", true, Vec3(0.f, 1.f, 0.f), false, 1.f, true, 2},
        {"map off", false, Vec3(0.f, 1.f, 0.f), false, 1.f, false, 0},
        {"an unlit box casts nothing", true, Vec3(0.f, 1.f, 0.f), true, 1.f, false, 1},
        {"a see-through box casts nothing", true, Vec3(0.f, 1.f, 0.f), false, 0.5f, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        renderer->Begin(*target);
        renderer->Clear(kClear);
        CameraView cam;
        cam.position = Vec3(0.f, 14.f, 0.f);
        cam.rotation = math::Euler(90.f, 0.f, 0.f);  // straight down, +x to the right
        renderer->SetCamera(cam);
        Lighting l;
        l.fogMode = FogMode::Off;
        l.lightDirection = glm::normalize(Vec3(-1.f, -1.f, 0.f));  // from +x, 45 degrees up
        l.shadowMap = r.map;
        l.shadowDistance = 15.f;
        renderer->SetLighting(l);
        renderer->Submit(ground, At(Vec3(0.f, -0.1f, 0.f)));
        renderer->Submit(box, At(r.boxAt), Vec4(1.f, 1.f, 1.f, r.tintAlpha), r.unlit);
        Image img = EndFrame();
        // 14 up with a 60 degree view: 256 pixels cover about 16 units; the box is 2 across and
        // its shadow reaches 2 past it toward -x.
        const float perUnit = kSize / (2.f * 14.f * std::tan(30.f * math::kDeg2Rad));
        const int y = kSize / 2;
        const int away = static_cast<int>(kSize / 2 - 2.f * perUnit), toward = static_cast<int>(kSize / 2 + 2.f * perUnit);
        const int dark = img.at(away, y)[0], light = img.at(toward, y)[0];
        if (r.shaded)
            EXPECT_LT(dark, light * 0.8f) << dark << " vs " << light;
        else
            EXPECT_NEAR(dark, light, 2);
        EXPECT_EQ(renderer->stats().shadowCasters, r.casters);
    }
}

}  // namespace pileup::test
