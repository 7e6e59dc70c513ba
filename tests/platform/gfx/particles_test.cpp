// Particle effects: emission, lifetimes, determinism, and drawing as billboards.
#include "platform/gfx/Particles.h"
#include "GfxTest.h"

namespace pileup::test {

namespace {
// Equal minimum and maximum take the chance out of lifetime and speed, so the tests can work out
// ages and counts; each test changes what it needs on top.
ParticleSettings Basic() {
    ParticleSettings s;
    s.lifetimeMin = s.lifetimeMax = 1.f;
    s.speedMin = s.speedMax = 1.f;
    return s;
}
}  // namespace

TEST(Particles, BurstPlayStopAndLifetimes) {
    ParticleSettings s = Basic();
    s.burstCount = 10;
    ParticleEffect fx(s);
    EXPECT_FALSE(fx.isPlaying());
    // Play emits the burst at once, before any Simulate.
    fx.Play();
    EXPECT_EQ(fx.aliveCount(), 10);
    EXPECT_TRUE(fx.isPlaying());
    fx.Burst(5);
    EXPECT_EQ(fx.aliveCount(), 15);
    fx.Simulate(0.5f);
    EXPECT_EQ(fx.aliveCount(), 15);
    // The age is now 0.5 + 0.6 = 1.1 s, past the lifetime of 1 s.
    fx.Simulate(0.6f);
    EXPECT_EQ(fx.aliveCount(), 0);
    EXPECT_FALSE(fx.isPlaying());

    fx.Play();
    // With true the live particles are dropped at once instead of playing out.
    fx.Stop(true);
    EXPECT_EQ(fx.aliveCount(), 0);
    EXPECT_FALSE(fx.isPlaying());
}

TEST(Particles, RateEmitsWhilePlayingAndStopLetsParticlesFinish) {
    ParticleSettings s = Basic();
    s.rate = 20.f;
    s.duration = 10.f;
    s.lifetimeMin = s.lifetimeMax = 5.f;
    ParticleEffect fx(s);
    fx.Play();
    // One second at 20 per second is a third of a particle each step, so the fraction has to carry
    // over between calls. Nothing dies yet, as lifetimes are 5 s.
    for (int i = 0; i < 60; ++i) fx.Simulate(1.f / 60.f);
    EXPECT_NEAR(fx.aliveCount(), 20, 1);
    fx.Stop();
    EXPECT_FALSE(fx.isEmitting());
    EXPECT_TRUE(fx.isPlaying());  // the live ones play out
    fx.Simulate(1.f);
    EXPECT_NEAR(fx.aliveCount(), 20, 1);
    // Even the youngest is now about 6 s old, past its 5 s.
    fx.Simulate(5.f);
    EXPECT_FALSE(fx.isPlaying());
}

TEST(Particles, CapacityGravityAndDeterminism) {
    ParticleSettings s = Basic();
    s.maxParticles = 8;
    s.gravity = Vec3(0, -10, 0);
    s.spreadAngle = 0.f;  // straight up
    ParticleEffect fx(s);
    // A burst beyond maxParticles is cut to the capacity.
    fx.Burst(100);
    EXPECT_EQ(fx.aliveCount(), 8);
    fx.Simulate(0.5f);
    // Up at 1 unit/s against gravity: the velocity has turned downward.
    EXPECT_LT(fx.particles()[0].velocity.y, 0.f);

    ParticleSettings r = Basic();
    r.speedMin = 0.5f;
    r.speedMax = 4.f;
    r.seed = 42;
    ParticleEffect a(r), b(r);
    a.Burst(20);
    b.Burst(20);
    // The same seed and the same calls must repeat exactly, hence no tolerance.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(a.particles()[i].velocity, b.particles()[i].velocity);
    r.seed = 43;
    ParticleEffect c(r);
    c.Burst(20);
    EXPECT_NE(a.particles()[0].velocity, c.particles()[0].velocity);
}

TEST(Particles, ColourAndSizeFollowAge) {
    ParticleSettings s = Basic();
    s.startColor = Vec4(1, 0, 0, 1);
    s.endColor = Vec4(0, 0, 1, 0);
    s.sizeMin = s.sizeMax = 2.f;
    s.endSize = 0.5f;
    ParticleEffect fx(s);
    fx.Burst(1);
    fx.Simulate(0.5f);
    const Particle& p = fx.particles()[0];
    EXPECT_NEAR(fx.ColorOf(p).r, 0.5f, 1e-5f);
    EXPECT_NEAR(fx.ColorOf(p).a, 0.5f, 1e-5f);
    // endSize is a factor on the starting size, not a size: halfway the factor is 0.75, and 2 *
    // 0.75 = 1.5.
    EXPECT_NEAR(fx.SizeOf(p), 1.5f, 1e-5f);
}

using ParticleDrawTest = GfxTest;

TEST_F(ParticleDrawTest, ParticlesShowAsDiscsInFrontOfTheCamera) {
    for (ParticleBlend blend : {ParticleBlend::Alpha, ParticleBlend::Additive}) {
        ParticleSettings s = Basic();
        // Without speed the particle stays at the effect's position, so its place on screen can be
        // computed.
        s.speedMin = s.speedMax = 0.f;
        s.sizeMin = s.sizeMax = 1.f;
        s.startColor = s.endColor = Vec4(1, 1, 0, 1);
        s.blend = blend;
        ParticleEffect fx(s);
        fx.position = Vec3(0, 0, 4);
        fx.Burst(1);
        ParticleEffect behind(s);
        behind.position = Vec3(0, 0, -4);
        behind.Burst(1);
        BeginFrame();
        renderer->SubmitParticles(fx);
        renderer->SubmitParticles(behind);
        Image img = EndFrame();
        EXPECT_FALSE(IsColor(img, kSize / 2, kSize / 2, kClear));
        EXPECT_TRUE(IsColor(img, 0, 0, kClear));
        // Round, not square: the quad's corner stays clear.
        int quarter = static_cast<int>(kSize / 2 - 0.5f / 4.f / std::tan(30.f * math::kDeg2Rad) * kSize / 2 * 0.95f);
        // Half a unit at distance 4 reaches about 0.217 of the way from the centre to the edge.
        // Taking 0.95 of that on both axes lands inside the quad but about 1.34 radii from the
        // centre, outside the disc.
        EXPECT_TRUE(IsColor(img, quarter, quarter, kClear));
        // Two were submitted; the one behind the camera is not counted.
        EXPECT_EQ(renderer->stats().particles, 1);
    }
}

}  // namespace pileup::test
