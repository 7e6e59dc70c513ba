// Frame-rate overlays: the averaged reading, the smoothed estimate and the on-screen line.
#include <cmath>

#include "GameUiTest.h"
#include "platform/core/Application.h"
#include "platform/core/FloatText.h"
#include "platform/core/Time.h"
#include "platform/ui/Graphic.h"
#include "ui/FPSDisplay.h"

namespace pileup::gameuitest {
namespace {

// Steps the frame loop at 60 frames a second and compares what two frame-rate displays report with
// numbers worked out by hand. FPSDisplay gathers frames over an interval and then rewrites its
// Text, so its tests look for the frame on which the count is back at zero. FPSDisplayer smooths
// the frame time and composes its line in OnGUI, which the test calls itself.
class FPSTest : public GameUiTest {
protected:
    FPSDisplay* Make(bool showMedian = false) {
        GameObject* go = GameObject::Create("FPS");
        go->AddComponent<Text>();
        auto* f = go->AddComponent<FPSDisplay>();
        f->showMedian = showMedian;
        return f;
    }
};

TEST_F(FPSTest, SteadySixtyWritesOneLineEveryHalfSecond) {
    FPSDisplay* f = Make();
    Text* text = f->GetComponent<Text>();
    std::vector<int> readings;  // frames that ended an interval
    for (int frame = 1; frame <= 180; ++frame) {
        Frames(1);
        if (f->frames == 0) readings.push_back(frame);
    }
    ASSERT_FALSE(readings.empty());
    EXPECT_NEAR(readings[0], 30, 1);
    EXPECT_EQ(text->text, "60.00 FPS (16.7 ms)");
    // 180 frames hold about six intervals of 30, so asking for five leaves room for one that ends
    // late.
    ASSERT_GE(readings.size(), 5u);
    for (size_t i = 1; i < readings.size(); ++i) EXPECT_NEAR(readings[i] - readings[i - 1], 30, 1);
    EXPECT_NEAR(f->CurrentFPS(), 60.f, 1e-3f);
}

TEST_F(FPSTest, MedianClimbsInStepsOfAtMostFivePercentOfTheAverage) {
    FPSDisplay* f = Make(true);
    float previous = 0.f;
    int readings = 0;
    for (int frame = 0; frame < 600; ++frame) {
        Frames(1);
        // Skips frames inside an interval and readings that left the estimate unchanged, so the
        // checks below compare two successive estimates.
        if (f->frames != 0 || f->median == previous) continue;
        ++readings;
        EXPECT_LE(f->median - previous, f->FPSAverage() * f->medianLearnrate + 1e-4f);
        EXPECT_GT(f->median, previous);
        previous = f->median;
    }
    EXPECT_GE(readings, 15);
    EXPECT_LT(f->FPSMedian(), 60.f);
    const std::string expected = FixedText(f->median, 2) + " FPS (";
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test.
    EXPECT_EQ(f->GetComponent<Text>()->text.rfind(expected, 0), 0u) << "the line shows the estimate";
    f->ResetMedianAndAverage();
    EXPECT_EQ(f->FPSMedian(), 0.f);
    EXPECT_EQ(f->FPSAverage(), 0.f);
}

TEST_F(FPSTest, FrozenFramesDoNotPoisonTheAverages) {
    FPSDisplay* f = Make();
    Frames(40);
    Time::SetTimeScale(0.f);
    Frames(20);
    Time::SetTimeScale(1.f);
    Frames(120);
    EXPECT_TRUE(std::isfinite(f->FPSAverage()));
    EXPECT_TRUE(std::isfinite(f->FPSMedian()));
    EXPECT_EQ(f->GetComponent<Text>()->text, "60.00 FPS (16.7 ms)");
}

TEST_F(FPSTest, DisplayerFixesPacingAndSmoothsTheFrameTime) {
    // These settings are static and outlast the test, so they are saved before the component
    // overwrites them and put back at the end.
    const int rate = Application::targetFrameRate, vsync = Application::vSyncCount;
    auto* d = GameObject::Create("FPSDisplayer")->AddComponent<FPSDisplayer>();
    EXPECT_EQ(Application::targetFrameRate, 60);
    EXPECT_EQ(Application::vSyncCount, 0);
    EXPECT_EQ(FPSDisplayer::FontSizeFor(2400), 96);
    EXPECT_EQ(FPSDisplayer::FontSizeFor(1919), 76);  // truncated
    Frames(1);
    EXPECT_NEAR(d->deltaTime, 0.1f / 60.f, 1e-6f);  // a tenth of the way from 0
    // Each frame leaves nine tenths of the error, so after 301 frames 0.9^301 of it remains, far
    // below what the text shows.
    Frames(300);
    d->OnGUI();  // outside the draw pass it only composes the line
    EXPECT_EQ(d->text, "16.7 ms (60 fps)");
    Application::targetFrameRate = rate;
    Application::vSyncCount = vsync;
}

}  // namespace
}  // namespace pileup::gameuitest
