// Meshes painted on the CPU for the UI.
#include <gtest/gtest.h>

#include <set>

#include "platform/gfx/MeshPicture.h"
#include "platform/gfx/Primitives.h"

namespace pileup {
namespace {

// A cube at a 3/4 view: centred, three faces in three shades, a dark rim round it, a shadow
// under it, and clear corners; an empty scene is a clear picture of the asked size.
TEST(MeshPicture, ACubeShowsThreeShadedFacesInsideARim) {
    std::vector<MeshPicturePart> parts{{primitives::Box(Vec3(1.f), Vec4(0.9f, 0.5f, 0.2f, 1.f)), Mat4(1.f), Vec4(1.f)}};
    MeshPictureLook look;
    const Image img = RenderMeshPicture(parts, 160, 120, look);
    ASSERT_EQ(img.width, 160);
    ASSERT_EQ(img.height, 120);
    EXPECT_EQ(img.at(0, 0)[3], 0);
    EXPECT_EQ(img.at(159, 0)[3], 0);
    EXPECT_EQ(img.at(80, 60)[3], 255) << "the cube at the centre";
    std::set<int> shades;
    int rim = 0, shadow = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            if (p[3] == 255 && p[0] > 60) shades.insert(p[0] / 12);
            if (p[3] > 200 && p[0] < 40 && p[2] < 60) ++rim;
            if (p[3] > 10 && p[3] < 100 && p[0] < 10) ++shadow;
        }
    EXPECT_GE(shades.size(), 3u) << "lit, half lit and shaded faces";
    EXPECT_GT(rim, 200);
    EXPECT_GT(shadow, 50);
    const Image empty = RenderMeshPicture({}, 32, 16, look);
    ASSERT_EQ(empty.width, 32);
    EXPECT_TRUE(std::all_of(empty.pixels.begin(), empty.pixels.end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace pileup
