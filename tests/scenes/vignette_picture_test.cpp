// The slow-motion vignette is painted once into a picture; on screen it matches the stack of
// rounded frames it stands for, drawn one by one, to within a few levels per channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/gfx/Texture.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UI.h"
#include "scenes/UiShowcase.h"
#include "scenes/WorldLook.h"
#include "ui/GameUI.h"
#include "ui/UIStyle.h"

namespace pileup {
namespace {

class VignettePictureTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    }
};

// A busy background, so blending errors would show: stripes of colour under the overlay.
void Background() {
    Canvas* canvas = CreateOverlayCanvas("Back", 0);
    const Vec4 colours[] = {{0.2f, 0.6f, 0.3f, 1.f}, {0.5f, 0.5f, 0.55f, 1.f}, {0.9f, 0.9f, 0.9f, 1.f}, {0.1f, 0.1f, 0.1f, 1.f}};
    for (int i = 0; i < 4; ++i) {
        GameObject* go = UIStyle::Fill(&canvas->transform(), "Stripe");
        auto* rt = go->GetComponent<RectTransform>();
        rt->anchorMin = Vec2(0.25f * static_cast<float>(i), 0.f);
        rt->anchorMax = Vec2(0.25f * static_cast<float>(i + 1), 1.f);
        go->AddComponent<UIImage>()->color = colours[i];
    }
}

// The frames as they were drawn before the picture: seven rounded panels with rims.
void StackedFrames() {
    Canvas* canvas = CreateOverlayCanvas("Frames", 8);
    for (float w : {24.f, 50.f, 80.f, 115.f, 155.f, 200.f, 250.f}) {
        GameObject* frame = UIStyle::Fill(&canvas->transform(), "Edge", -20.f);
        auto* img = frame->AddComponent<UIImage>();
        img->shape = ImageShape::RoundedPanel;
        img->cornerRadius = w * 1.6f;
        img->color = Vec4(1.f, 0.45f, 0.15f, 0.018f);
        img->outlineWidth = w;
        img->outlineColor = Vec4(0.5f, 0.06f, 0.04f, 0.11f);
        img->raycastTarget = false;
    }
}

TEST_F(VignettePictureTest, MatchesTheStackedFramesOnScreen) {
    for (Vec2 size : {Vec2(540.f, 960.f), Vec2(480.f, 1040.f)}) {
        SCOPED_TRACE(size.x);
        Image pictures[2];
        for (int way = 0; way < 2; ++way) {
            Engine::Get().ResetForTests();
            PlayerPrefs::UseInMemory();
            Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
            OffscreenUiRenderer r;
            std::string err;
            if (!r.Open(static_cast<int>(size.x), static_cast<int>(size.y), &err, 0)) GTEST_SKIP() << "no graphics: " << err;
            InstallUI();
            Background();
            if (way == 0) {
                StackedFrames();
            } else {
                auto* juice = GameObject::Create("Juice")->AddComponent<CrashJuice>();
                juice->HoldLook(1.f, 0.f);
            }
            r.Run(3);
            pictures[way] = r.Read();
            if (const char* dir = std::getenv("PILEUP_UI_TEST_DUMP"))
                SavePng(std::string(dir) + "/vignette-" + std::to_string(way) + ".png", pictures[way]);
        }
        ASSERT_EQ(pictures[0].pixels.size(), pictures[1].pixels.size());
        double sum = 0.0;
        int worst = 0, far = 0;
        for (size_t i = 0; i < pictures[0].pixels.size(); ++i) {
            if (i % 4 == 3) continue;
            const int d = std::abs(static_cast<int>(pictures[0].pixels[i]) - static_cast<int>(pictures[1].pixels[i]));
            sum += d;
            worst = std::max(worst, d);
            far += d > 6;
        }
        const double channels = static_cast<double>(pictures[0].pixels.size()) * 0.75;
        // Levels of 255 on average: drawn one by one, each of the fourteen blends rounds to 8 bits.
        EXPECT_LT(sum / channels, 2.5);
        EXPECT_LT(far / channels, 0.01);  // only along the frames' edges, a pixel wide
        EXPECT_LT(worst, 40);
    }
}

}  // namespace
}  // namespace pileup
