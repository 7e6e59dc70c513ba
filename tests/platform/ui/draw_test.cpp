// The draw pass into an offscreen target: a panel with a label, a faded group, a pressed
// button drawn smaller, and an immediate-mode overlay label.
#include <cstdlib>
#include <memory>

#include "UiTest.h"
#include "WebSkip.h"
#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/Window.h"

namespace pileup::uitest {
namespace {

class OverlayLabel : public Component, public IGuiDrawer {
public:
    void OnGUI() override {
        GuiStyle s;
        s.fontSize = 24.f;
        s.bold = true;
        GuiLabel(Rect{10.f, 0.f, 200.f, 24.f}, "88 ms", s);
    }
};

class DrawTest : public UiTest {
protected:
    static constexpr int kW = 270, kH = 480;  // a quarter of the reference: 0.25 px per unit
    const Vec4 kClear{0.1f, 0.2f, 0.3f, 1.f};

    void SetUp() override {
        UiTest::SetUp();
        PILEUP_SKIP_ON_WEB(web_skip::kNoGl);
        std::string err;
        WindowOptions o;
        o.headless = true;
        o.width = kW;
        o.height = kH;
        window_ = Window::Create(o, &err);
        if (!window_) GTEST_SKIP() << "no GL context: " << err;
        renderer_ = Renderer::Create(&err);
        ASSERT_TRUE(renderer_) << err;
        target_ = RenderTarget::Create(kW, kH, 0, &err);
        ASSERT_TRUE(target_) << err;
    }
    void TearDown() override {
        target_.reset();
        renderer_.reset();
        window_.reset();
        UiTest::TearDown();
    }
    Image Render() {
        renderer_->Begin(*target_);
        renderer_->Clear(kClear);
        UISystem::Get().Draw(renderer_->ui());
        renderer_->End();
        Image img = target_->ReadPixels();
        if (const char* dir = std::getenv("PILEUP_UI_TEST_DUMP"))  // look at what the test saw
            SavePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png", img);
        return img;
    }
    static Vec4 At(const Image& img, int x, int y) {
        const uint8_t* p = img.at(x, y);
        return Vec4(p[0], p[1], p[2], p[3]) / 255.f;
    }
    static bool Near(const Vec4& a, const Vec4& b, float tol = 0.03f) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    }
    // Pixels in [x0,x1) x [y0,y1) (top-left origin) close to `c`.
    static int Count(const Image& img, int x0, int y0, int x1, int y1, const Vec4& c, float tol = 0.1f) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Near(At(img, x, y), c, tol) ? 1 : 0;
        return n;
    }

    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<RenderTarget> target_;
};

TEST_F(DrawTest, PanelWithTextLandsWhereItWasPlaced) {
    const Vec4 red(0.9f, 0.1f, 0.1f, 1.f), white(1.f), black(0.f, 0.f, 0.f, 1.f);
    Canvas* canvas = MakeCanvas();
    // 600x400 units above the centre -> 150x100 px centred at (135, 190) from the top-left.
    GameObject* panel = Box(canvas->transform(), "panel", Vec2(0, 200), Vec2(600, 400));
    auto* img = panel->GetComponent<UIImage>();
    img->shape = ImageShape::RoundedPanel;
    img->cornerRadius = 40.f;
    img->color = red;
    GameObject* label = CreateUIObject("label", &panel->transform());
    label->GetComponent<RectTransform>()->Stretch();
    auto* text = label->AddComponent<Text>();
    text->text = "88";
    text->fontSize = 240.f;  // 60 px
    text->bold = true;
    text->color = white;
    // A faded group in the lower half: white at half opacity over the clear colour.
    GameObject* faded = Box(canvas->transform(), "faded", Vec2(0, -400), Vec2(400, 200));
    faded->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    // A collapsed element draws nothing.
    GameObject* hidden = Box(canvas->transform(), "hidden", Vec2(0, -700), Vec2(400, 100));
    hidden->transform().SetLocalScale(Vec3(0.f));
    GameObject::Create("overlay")->AddComponent<OverlayLabel>();

    Image pic = Render();
    ASSERT_EQ(pic.width, kW);
    EXPECT_TRUE(Near(At(pic, 135 - 70, 190 - 42), red));  // inside the panel, off the text
    EXPECT_TRUE(Near(At(pic, 135 - 80, 190), kClear));    // just left of it
    EXPECT_TRUE(Near(At(pic, 61, 141), kClear, 0.06f));   // the rounded corner is cut
    int textPixels = Count(pic, 135 - 40, 190 - 30, 135 + 40, 190 + 30, white, 0.15f);
    EXPECT_GT(textPixels, 300);
    EXPECT_EQ(Count(pic, 60, 145, 90, 235, white, 0.15f), 0);  // the text stays centred
    EXPECT_TRUE(Near(At(pic, 135, 340), (kClear + white) * 0.5f, 0.05f));
    EXPECT_EQ(Count(pic, 85, 405, 185, 430, kClear, 0.02f), 100 * 25);  // the collapsed one
    EXPECT_GT(Count(pic, 10, 0, 90, 24, black, 0.15f), 40);             // the overlay label, top-left
    EXPECT_GT(UISystem::Get().lastElementCount(), 3);
}

TEST_F(DrawTest, PressedButtonDrawsSmaller) {
    Canvas* canvas = MakeCanvas();
    GameObject* go = Box(canvas->transform(), "button", Vec2(0), Vec2(400, 400));  // 100 px square
    go->GetComponent<UIImage>()->color = Vec4(1.f);
    auto* button = go->AddComponent<Button>();
    button->colors.pressedColor = Vec4(1.f);
    auto width = [&](const Image& img) { return Count(img, 0, 240, kW, 241, Vec4(1.f), 0.05f); };
    EXPECT_EQ(width(Render()), 100);
    Input::SetScreenSize(Vec2(kW, kH));  // presses are hit-tested on the screen the target shows
    Down(Vec2(135, 240));
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        Render();
    }
    EXPECT_NEAR(width(Render()), 94, 1);
    Up(Vec2(135, 240));
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        Render();
    }
    EXPECT_EQ(width(Render()), 100);
}

TEST_F(DrawTest, FillAmountDrawsPartOfTheShape) {
    const Vec4 green(0.1f, 0.9f, 0.2f, 1.f);
    Canvas* canvas = MakeCanvas();
    // A bar 400 units (100 px) wide, half filled from the left, above the centre.
    GameObject* bar = Box(canvas->transform(), "bar", Vec2(0, 400), Vec2(400, 80));
    auto* b = bar->GetComponent<UIImage>();
    b->color = green;
    b->fillMethod = FillMethod::Horizontal;
    b->fillAmount = 0.5f;
    // A timer ring 400 units across below the centre, a quarter swept clockwise from the top.
    GameObject* ring = Box(canvas->transform(), "ring", Vec2(0, -400), Vec2(400, 400));
    auto* r = ring->GetComponent<UIImage>();
    r->shape = ImageShape::Ring;
    r->ringThickness = 80.f;  // 20 px
    r->color = green;
    r->fillMethod = FillMethod::Radial360;
    r->fillAmount = 0.25f;

    Image pic = Render();
    const int barY = 240 - 100;
    EXPECT_EQ(Count(pic, 85, barY, 185, barY + 1, green), 50);
    EXPECT_TRUE(Near(At(pic, 90, barY), green));
    EXPECT_TRUE(Near(At(pic, 180, barY), kClear));
    // Ring centre (135, 340), radius 50, band 30..50 px: only the top-right quarter is drawn.
    const int cx = 135, cy = 340;
    EXPECT_TRUE(Near(At(pic, cx + 28, cy - 28), green, 0.1f));  // top-right, on the band
    for (Vec2 d : {Vec2(-28, -28), Vec2(28, 28), Vec2(-28, 28)})
        EXPECT_TRUE(Near(At(pic, cx + static_cast<int>(d.x), cy + static_cast<int>(d.y)), kClear, 0.05f)) << d.x << "," << d.y;
}

}  // namespace
}  // namespace pileup::uitest
