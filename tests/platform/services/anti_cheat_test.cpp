/*
 * Tests values that are stored encoded, in two copies with checks, and a detector that compares
 * the game's clock with a monotonic one. Both report to CheatDetector, whose counts are shared by
 * the process, so the fixture resets it around each test. The tests damage objects byte by byte or
 * move the clocks by hand, then read the value or state and the counts.
 */
#include "platform/services/AntiCheat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/core/Log.h"

namespace pileup {
namespace {

class AntiCheatTest : public ::testing::Test {
protected:
    void SetUp() override {
        CheatDetector::Reset();
        Log::SetEcho(false);
    }
    void TearDown() override {
        CheatDetector::Reset();
        Log::SetEcho(true);
    }
};

template <class T>
void FlipByte(T& object, size_t offset) {
    // XOR with a non-zero mask changes the byte whatever it held, so each call is a real change.
    // Any object may be accessed through unsigned char.
    reinterpret_cast<unsigned char*>(&object)[offset] ^= 0x5a;
}

TEST_F(AntiCheatTest, ObscuredValuesReadLikePlainOnes) {
    ObscuredFloat cost = 1.17f;
    EXPECT_EQ(static_cast<float>(cost), 1.17f);
    EXPECT_FLOAT_EQ(cost * 100.f, 117.f);
    cost = 1.3f;
    ObscuredFloat copy = cost;
    // Changing the source after the copy shows that the copy holds a value of its own.
    cost = 2.f;
    EXPECT_EQ(static_cast<float>(copy), 1.3f);
    EXPECT_EQ(static_cast<float>(cost), 2.f);

    ObscuredBool latest = true;
    EXPECT_TRUE(latest);
    latest = false;
    EXPECT_FALSE(latest);
    ObscuredInt n = -7;
    EXPECT_EQ(n + 1, -6);
    EXPECT_EQ(CheatDetector::Count(CheatKind::ObscuredTamper), 0);

    // The plain bits of the value are nowhere in memory.
    ObscuredFloat hidden = 1.17f;
    float plain = 1.17f;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&hidden);
    // Tries each offset at which a whole float still fits, unaligned ones too, which memcmp
    // allows.
    for (size_t i = 0; i + sizeof plain <= sizeof hidden; ++i)
        EXPECT_NE(std::memcmp(bytes + i, &plain, sizeof plain), 0) << "at offset " << i;
}

TEST_F(AntiCheatTest, AnyChangedByteIsDetectedAndTheLastGoodValueRead) {
    std::vector<CheatKind> heard;
    CheatDetector::AddListener([&](CheatKind k) { heard.push_back(k); });
    for (size_t offset = 0; offset < sizeof(ObscuredFloat); ++offset) {
        SCOPED_TRACE(offset);
        // A fresh object for each offset, so exactly one byte is wrong at a time.
        ObscuredFloat v = 1.17f;
        const int before = CheatDetector::Count(CheatKind::ObscuredTamper);
        FlipByte(v, offset);
        // Reading is what finds the damage, so the count is looked at only after it.
        EXPECT_EQ(static_cast<float>(v), 1.17f);
        EXPECT_EQ(CheatDetector::Count(CheatKind::ObscuredTamper), before + 1);
        // Sealed again: one tamper, one report.
        EXPECT_EQ(static_cast<float>(v), 1.17f);
        EXPECT_EQ(CheatDetector::Count(CheatKind::ObscuredTamper), before + 1);
    }
    for (size_t offset = 0; offset < sizeof(ObscuredBool); ++offset) {
        SCOPED_TRACE(offset);
        ObscuredBool b = true;
        const int before = CheatDetector::Count(CheatKind::ObscuredTamper);
        FlipByte(b, offset);
        EXPECT_TRUE(b);
        EXPECT_EQ(CheatDetector::Count(CheatKind::ObscuredTamper), before + 1);
    }
    // The listener heard one call for each damaged byte, none twice.
    EXPECT_EQ(heard.size(), sizeof(ObscuredFloat) + sizeof(ObscuredBool));
    for (auto k : heard) EXPECT_EQ(k, CheatKind::ObscuredTamper);
}

TEST_F(AntiCheatTest, BothCopiesDamagedIsStillDetected) {
    ObscuredFloat v = 40.f;
    // One byte in each copy's encoded value (the layout is keys, values, checks).
    FlipByte(v, 2 * sizeof(std::uint32_t));
    FlipByte(v, 3 * sizeof(std::uint32_t));
    (void)static_cast<float>(v);
    // With both copies damaged there is no good value to expect, so only the single report is
    // checked.
    EXPECT_EQ(CheatDetector::Count(CheatKind::ObscuredTamper), 1);
}

// Frames of 8..50 ms; the game's clock is read at frame start with a few ms of noise.
struct FakeClocks {
    explicit FakeClocks(double rate, unsigned seed) : rate(rate), rng(seed) {}
    void Frame() {
        mono += std::uniform_real_distribution<double>(0.008, 0.05)(rng);
        // Computed afresh from mono instead of added up, so the noise stays within 4 ms and does
        // not grow into drift.
        game = mono * rate + std::uniform_real_distribution<double>(-0.004, 0.004)(rng);
    }
    double rate;
    std::mt19937 rng;
    double mono = 100.0;
    double game = 100.0;
};

TEST_F(AntiCheatTest, SpeedHackDetectedWithinSecondsAndNotOnHonestClocks) {
    struct Case {
        double rate;
        bool cheat;
    };
    // Clocks 8 % fast or 7 % slow still count as honest; 1.5 and 0.6 are far enough off to be
    // reported.
    const Case cases[] = {{1.5, true}, {0.6, true}, {3.0, true}, {1.0, false}, {1.08, false}, {0.93, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        CheatDetector::Reset();
        FakeClocks clocks(c.rate, 7);
        SpeedHackDetector d([&] { return clocks.game; }, [&] { return clocks.mono; });
        const double start = clocks.mono;
        double detectedAt = -1;
        // Simulated seconds, nothing sleeps. Cheats get 5 s to be caught, honest clocks run 120 s
        // so that a false alarm has time to show.
        while (clocks.mono - start < (c.cheat ? 5.0 : 120.0)) {
            clocks.Frame();
            d.Tick();
            if (d.Detected() && detectedAt < 0) detectedAt = clocks.mono - start;
        }
        EXPECT_EQ(d.Detected(), c.cheat) << "ratio " << d.LastRatio();
        // Ticks go on after the detection, yet it is reported once.
        EXPECT_EQ(CheatDetector::Count(CheatKind::SpeedHack), c.cheat ? 1 : 0);
        if (c.cheat) {
            EXPECT_LE(detectedAt, 5.0);
        }
    }
}

TEST_F(AntiCheatTest, SpeedHackToleratesHitchesAndSuspension) {
    double mono = 0, paused = 0;
    // The game's clock is mono less the paused time, so adding the same amount to both makes it
    // stand still while mono jumps.
    SpeedHackDetector d([&] { return mono - paused; }, [&] { return mono; });
    auto run = [&](double seconds) {
        // The end is fixed before the loop, since the body moves mono.
        for (double end = mono + seconds; mono < end;) {
            mono += 1.0 / 60;
            d.Tick();
        }
    };
    run(10);
    // Suspended for 30 s, then for 3 s; the game's real clock skips both (the app was paused).
    mono += 30;
    // Changed before the next Tick, so the detector meets the whole suspension as one step: 30 s
    // on mono, none on the game's clock.
    paused += 30;
    run(10);
    mono += 3;
    paused += 3;
    run(10);
    // One 1.5 s frame: both clocks see it.
    mono += 1.5;
    run(10);
    EXPECT_FALSE(d.Detected());
    EXPECT_EQ(CheatDetector::Count(CheatKind::SpeedHack), 0);
}

}  // namespace
}  // namespace pileup
