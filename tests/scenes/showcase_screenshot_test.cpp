// The UI showcase rendered offscreen: the picture is not blank, and removing one label's text
// changes pixels only where that label was placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "TestSupport.h"
#include "WebSkip.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/gfx/Texture.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UILayout.h"
#include "scenes/UiShowcase.h"
#include "services/ABTestManager.h"
#include "ui/UISprites.h"

namespace pileup {
namespace {

// Each test starts from the showcase scene, loaded afresh and run for kUiShowcaseSettleFrames
// frames, with renderer_ holding the last picture. Tests read pixels through renderer_.Read() and
// must run another frame before a change to the scene can show.
class ShowcaseScreenshotTest : public testing::EngineTest {
protected:
    static constexpr int kW = 540, kH = 960;

    void SetUp() override {
        EngineTest::SetUp();
        PILEUP_SKIP_ON_WEB(web_skip::kNoGl);
        PlayerPrefs::UseInMemory();
        std::string err;
        // GTEST_SKIP returns from SetUp at once, so without graphics no scene is loaded, and the
        // test body does not run.
        if (!renderer_.Open(kW, kH, &err)) GTEST_SKIP() << "no graphics: " << err;
        // Simulated time steps by 1/60 s instead of following the wall clock, so the number of
        // frames run decides how far the scene has got, not the speed of the machine.
        Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
        if (!SceneManager::IsRegistered(kUiShowcaseSceneIndex)) RegisterUiShowcaseScene();
        SceneManager::LoadScene(kUiShowcaseSceneIndex);
        renderer_.Run(kUiShowcaseSettleFrames);
    }

    // Writes a file only when PILEUP_UI_TEST_DUMP names a directory; an ordinary run leaves
    // nothing on disk.
    static void Save(const Image& img, const std::string& name) {
        if (const char* dir = std::getenv("PILEUP_UI_TEST_DUMP")) SavePng(std::string(dir) + "/" + name + ".png", img);
    }

    static Text* FindText(const std::string& objectName) {
        for (Text* t : FindObjectsOfType<Text>())
            if (t->gameObject()->name == objectName) return t;
        return nullptr;
    }

    // The label's box on the frame (top-left origin), as the draw pass laid it out.
    static Rect FrameRect(const GameObject* go) {
        UIElement e;
        EXPECT_TRUE(ComputeElement(go, Vec2(kW, kH), e));
        // toFrame may turn an axis round, so the mapped min corner need not be the top-left one.
        // Taking the smaller coordinate and the absolute difference gives a positive size either
        // way.
        Vec2 a = e.toFrame.Apply(e.rectPx.min()), b = e.toFrame.Apply(e.rectPx.max());
        return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }

    OffscreenUiRenderer renderer_;
};

TEST_F(ShowcaseScreenshotTest, PictureIsNotBlank) {
    Image img = renderer_.Read();
    Save(img, "ui-showcase");
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    std::set<uint32_t> colours;
    for (int y = 0; y < kH; y += 3)
        for (int x = 0; x < kW; x += 3) {
            const uint8_t* p = img.at(x, y);
            // Keeps the top five bits of each channel, so shades closer than 8 steps mostly count
            // as one colour: (255, 128, 7) becomes 31, 16, 0 and the key 32256.
            colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
        }
    EXPECT_GT(colours.size(), 200u);  // a rich picture, not one flat clear colour
}

TEST_F(ShowcaseScreenshotTest, TextPixelsAreWhereTheLabelWasPlaced) {
    for (const char* name : {"CoinText", "Target"}) {
        SCOPED_TRACE(name);
        Text* label = FindText(name);
        ASSERT_NE(label, nullptr);
        ASSERT_FALSE(label->text.empty());
        Image with = renderer_.Read();
        const Rect box = FrameRect(label->gameObject());
        // A copy, because the label's own text is emptied on the next line and has to be put back
        // afterwards.
        const std::string text = label->text;
        label->SetText("");
        renderer_.Run(1);
        Image without = renderer_.Read();
        label->SetText(text);
        // Draws the restored label, so the next name's first picture differs from its second by
        // that one label alone.
        renderer_.Run(1);

        int inside = 0, outside = 0;
        const Rect grown = box.Inset(-4.f);  // outline and shadow reach a little past the box
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t *a = with.at(x, y), *b = without.at(x, y);
                int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                // Small differences are ignored: channel changes of 7, 8 and 8 add up to 23 and
                // are skipped, while 8, 8 and 8 reach 24 and count.
                if (d < 24) continue;
                (grown.Contains(Vec2(x + 0.5f, y + 0.5f)) ? inside : outside)++;
            }
        EXPECT_GT(inside, 40) << "the label drew nothing in its box";
        EXPECT_EQ(outside, 0) << "pixels changed outside the label's box";
    }
}

// Pictures painted ahead are the ones Apply uploads; however many names are shown, only the
// latest few pictures stay in memory.
TEST_F(ShowcaseScreenshotTest, PicturesArePaintedAheadAndFewAreKept) {
    UISprites::Prepare({"map_snow", "car_van"});
    EXPECT_LE(UISprites::KeptPictureCount(), UISprites::kKeptPictures);
    GameObject* go = GameObject::Create("Picture");
    auto* img = go->AddComponent<UIImage>();
    // Nine different pictures, the first two asked for again at the end after eight others, so
    // Apply must also cope with a picture that may have been dropped since.
    const char* names[] = {"map_snow",    "car_van",  "icon_explode", "icon_traffic", "car_sedan", "car_truck",
                           "map_highway", "map_city", "map_desert",   "map_snow",     "car_van"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        UISprites::Apply(*img, name);
        ASSERT_NE(img->texture, nullptr);
        EXPECT_EQ(img->shape, ImageShape::Texture);
        // Painted anew from the name as the reference, so the uploaded texture's size is checked
        // whether Apply used a kept picture or not.
        const Image painted = UISprites::Paint(name);
        EXPECT_EQ(img->texture->width(), painted.width);
        EXPECT_EQ(img->texture->height(), painted.height);
        EXPECT_LE(UISprites::KeptPictureCount(), UISprites::kKeptPictures);
    }
    img->texture = nullptr;
    Destroy(go);
}

}  // namespace
}  // namespace pileup
