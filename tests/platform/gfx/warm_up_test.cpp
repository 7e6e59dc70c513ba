// The drawing warm-up: every part draws through the renderer's passes, leaves no GPU copies
// behind and changes nothing in the frames after it.
#include <glm/gtc/matrix_transform.hpp>

#include <vector>

#include "GfxTest.h"
#include "platform/gfx/Primitives.h"
#include "platform/gfx/WarmUp.h"

namespace pileup::test {

using WarmUpTest = GfxTest;

TEST_F(WarmUpTest, EveryPartDrawsAndLeavesTheNextFrameAsItWas) {
    // The frame mixes a turned, lit box with a half-transparent rectangle, so state left behind in
    // either the mesh or the UI drawing would change its pixels.
    auto frame = [&] {
        BeginFrame();
        renderer->Submit(primitives::Box(Vec3(1.f), Vec4(0.9f, 0.6f, 0.3f, 1.f)),
                         glm::translate(Mat4(1.f), Vec3(0.f, 0.f, 3.f)) * glm::mat4_cast(math::Euler(25.f, 35.f, 0.f)));
        renderer->ui().FillRect(Rect{10.f, 10.f, 40.f, 20.f}, Vec4(1.f, 1.f, 0.f, 0.5f));
        return EndFrame();
    };
    const Image before = frame();
    // Counted after an ordinary frame, this is the level each warm-up part has to return to.
    const int meshes = renderer->gpuMeshCount();
    for (bool shadowMap : {false, true})
        for (const WarmUpPart& part : WarmUpParts()) {
            WarmUpRenderer(*renderer, Vec2(kSize), part, shadowMap);
            const RenderStats& s = renderer->stats();
            SCOPED_TRACE(testing::Message() << "part " << part.kind << " [" << part.from << ", " << part.to << ")");
            // Mesh and particle parts count as draw calls, while flat and text parts count as UI
            // draw calls.
            if (part.kind == WarmUpPart::Meshes || part.kind == WarmUpPart::Particles) {
                EXPECT_GT(s.drawCalls, 0);
            } else {
                EXPECT_GT(s.uiDrawCalls, 0);
            }
            if (part.kind == WarmUpPart::Meshes) {
                EXPECT_GE(s.instances, 4);  // plain, mirrored, unlit, blended
            }
            if (part.kind == WarmUpPart::Particles) {
                EXPECT_GT(s.particles, 0);
            }
            // Checking inside the loop lets the trace name the part that left a mesh behind.
            EXPECT_EQ(renderer->gpuMeshCount(), meshes);
        }
    const Image after = frame();
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    // The match has to be exact, with no tolerance. Comparing inside EXPECT_TRUE keeps a failure
    // from printing whole pixel arrays.
    EXPECT_TRUE(after.pixels == before.pixels);
}

TEST(WarmUpParts, PassesFirstThenEveryPrintableCharacterOfBothFacesOnce) {
    const std::vector<WarmUpPart> parts = WarmUpParts();
    // Three passes and at least one part for each face make five; the assert also guards the
    // indexing below.
    ASSERT_GE(parts.size(), 5u);
    EXPECT_EQ(parts[0].kind, WarmUpPart::Meshes);
    EXPECT_EQ(parts[1].kind, WarmUpPart::Particles);
    EXPECT_EQ(parts[2].kind, WarmUpPart::Flat);
    for (WarmUpPart::Kind face : {WarmUpPart::Text, WarmUpPart::BoldText}) {
        std::vector<int> seen(128, 0);
        for (const WarmUpPart& p : parts)
            if (p.kind == face) {
                EXPECT_LT(p.from, p.to);
                // The range is half open. There are 95 characters from space to tilde, so 16 at a
                // time means at least six parts for each face.
                EXPECT_LE(p.to - p.from, 16) << "a part bakes few enough glyphs for one frame";
                for (int c = p.from; c < p.to; ++c) ++seen[static_cast<size_t>(c)];
            }
        // A gap would count 0 and an overlap 2, so both fail, as does any control character or
        // 127.
        for (int c = 0; c < 128; ++c) EXPECT_EQ(seen[static_cast<size_t>(c)], c >= ' ' && c <= '~' ? 1 : 0) << "character " << c;
    }
}

}  // namespace pileup::test
