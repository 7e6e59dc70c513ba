// The 2D layer: coordinates, text placement, clipping, batching, images and icons.
#include "GfxTest.h"
#include "platform/gfx/Font.h"

namespace pileup::test {

class Draw2DTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        if (IsSkipped()) return;
        font = Font::Default(true);
        ASSERT_TRUE(font) << "DejaVu Sans Bold missing";
    }
    Image Draw(const std::function<void(Draw2D&)>& f) {
        renderer->Begin(*target);
        renderer->Clear(kClear);
        f(renderer->ui());
        return EndFrame();
    }
    // Centre of mass of the non-clear pixels.
    Vec2 Centroid(const Image& img) const {
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (!IsColor(img, x, y, kClear)) sx += x, sy += y, n += 1;
        return n > 0 ? Vec2(static_cast<float>(sx / n), static_cast<float>(sy / n)) : Vec2(-1.f);
    }
    std::shared_ptr<Font> font;
};

TEST_F(Draw2DTest, OriginIsTopLeft) {
    Image img = Draw([](Draw2D& ui) { ui.FillRect(Rect{0, 0, 20, 10}, Vec4(1, 0, 0, 1)); });
    EXPECT_TRUE(IsColor(img, 5, 3, Vec4(1, 0, 0, 1)));
    EXPECT_TRUE(IsColor(img, 5, kSize - 3, kClear));
    EXPECT_TRUE(IsColor(img, 40, 3, kClear));
}

TEST_F(Draw2DTest, TextLandsInsideItsRectAndNowhereElse) {
    const Rect box{40, 100, 176, 56};
    for (HAlign h : {HAlign::Left, HAlign::Center, HAlign::Right})
        for (VAlign v : {VAlign::Top, VAlign::Middle, VAlign::Bottom}) {
            TextStyle st;
            st.size = 28;
            st.align = h;
            st.valign = v;
            st.color = Vec4(1.f);
            Image img = Draw([&](Draw2D& ui) { ui.DrawText(*font, "Level 12", box, st); });
            int inside = CountNotClear(img, static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.x + box.w),
                                       static_cast<int>(box.y + box.h));
            int all = CountNotClear(img, 0, 0, kSize, kSize);
            EXPECT_GT(inside, 200);
            // Anti-aliased edges may spill a pixel; nothing lands further out.
            int nearBox = CountNotClear(img, static_cast<int>(box.x) - 2, static_cast<int>(box.y) - 2,
                                        static_cast<int>(box.x + box.w) + 2, static_cast<int>(box.y + box.h) + 2);
            EXPECT_EQ(all, nearBox) << "align " << static_cast<int>(h) << "," << static_cast<int>(v);
            Vec2 c = Centroid(img);
            if (h == HAlign::Left) {
                EXPECT_LT(c.x, box.center().x - 10);
            }
            if (h == HAlign::Center) {
                EXPECT_NEAR(c.x, box.center().x, 6);
            }
            if (h == HAlign::Right) {
                EXPECT_GT(c.x, box.center().x + 10);
            }
            if (v == VAlign::Top) {
                EXPECT_LT(c.y, box.center().y - 4);
            }
            if (v == VAlign::Middle) {
                EXPECT_NEAR(c.y, box.center().y, 5);
            }
            if (v == VAlign::Bottom) {
                EXPECT_GT(c.y, box.center().y + 4);
            }
        }
}

TEST_F(Draw2DTest, OutlineAndShadowWidenText) {
    const Rect box{0, 0, kSize, kSize};
    TextStyle plain;
    plain.size = 40;
    Image a = Draw([&](Draw2D& ui) { ui.DrawText(*font, "$117", box, plain); });
    TextStyle outlined = plain;
    outlined.outline = 3;
    Image b = Draw([&](Draw2D& ui) { ui.DrawText(*font, "$117", box, outlined); });
    TextStyle shadowed = plain;
    shadowed.shadowOffset = Vec2(0, 6);
    Image c = Draw([&](Draw2D& ui) { ui.DrawText(*font, "$117", box, shadowed); });
    int na = CountNotClear(a, 0, 0, kSize, kSize);
    EXPECT_GT(CountNotClear(b, 0, 0, kSize, kSize), na * 3 / 2);
    EXPECT_GT(CountNotClear(c, 0, 0, kSize, kSize), na);
    EXPECT_GT(Centroid(c).y, Centroid(a).y);
}

TEST_F(Draw2DTest, WrappedTextStaysInsideANarrowRect) {
    const Rect box{60, 20, 120, 200};
    TextStyle st;
    st.size = 24;
    st.wrap = true;
    st.valign = VAlign::Top;
    Image img = Draw([&](Draw2D& ui) { ui.DrawText(*font, "Watch a video to upgrade for free", box, st); });
    int all = CountNotClear(img, 0, 0, kSize, kSize);
    EXPECT_GT(all, 300);
    EXPECT_EQ(all, CountNotClear(img, 58, 18, 182, 222));
    // Several lines: ink reaches well below one line's height.
    EXPECT_GT(CountNotClear(img, 0, 20 + 60, kSize, kSize), 0);
}

TEST_F(Draw2DTest, ClipRectsConfineDrawing) {
    Image img = Draw([](Draw2D& ui) {
        ui.PushClip(Rect{50, 50, 100, 100});
        ui.PushClip(Rect{100, 0, 200, 120});  // nested: the overlap 100..150 x 50..120
        ui.FillRect(Rect{0, 0, kSize, kSize}, Vec4(1.f));
        ui.PopClip();
        ui.PopClip();
        ui.FillRect(Rect{0, 240, 10, 10}, Vec4(1.f));  // after the pops: unclipped
    });
    EXPECT_EQ(CountNotClear(img, 0, 0, kSize, kSize), 50 * 70 + 100);
    EXPECT_EQ(CountNotClear(img, 100, 50, 150, 120), 50 * 70);
}

TEST_F(Draw2DTest, OpacityAndTransformsApply) {
    Image img = Draw([](Draw2D& ui) {
        ui.PushOpacity(0.5f);
        ui.FillRect(Rect{0, 0, 40, 40}, Vec4(1, 1, 1, 1));
        ui.PopOpacity();
        ui.PushTransform(Vec2(200, 200), 2.f);  // a 10x10 square about its centre becomes 20x20
        ui.FillRect(Rect{195, 195, 10, 10}, Vec4(1, 0, 0, 1));
        ui.PopTransform();
    });
    const uint8_t* p = img.at(20, 20);
    EXPECT_NEAR(p[0], (255 + 26) / 2, 3);
    EXPECT_EQ(CountNotClear(img, 180, 180, 220, 220), CountNotClear(img, 189, 189, 211, 211));
    EXPECT_GE(CountNotClear(img, 190, 190, 210, 210), 20 * 20 - 4);
}

TEST_F(Draw2DTest, ShapesAndTextBatchIntoOneDrawCall) {
    auto tex = Texture::FromImage(Image(2, 2));
    ASSERT_TRUE(tex);
    Draw([&](Draw2D& ui) {
        for (int i = 0; i < 40; ++i) ui.FillRoundedRect(Rect{i * 5.f, 10, 30, 20}, 6, Vec4(1, 0, 0, 1), 2, Vec4(0, 0, 0, 1));
        ui.FillCircle(Vec2(100, 100), 30, Vec4(0, 1, 0, 1));
        ui.DrawIcon(Icon::Coin, Rect{0, 150, 60, 60}, Vec4(1.f));
        TextStyle st;
        ui.DrawText(*font, "Level Max", Rect{0, 200, kSize, 50}, st);
        EXPECT_EQ(ui.queuedDrawCalls(), 1);
        ui.DrawImage(tex, Rect{0, 0, 10, 10});
        ui.FillRect(Rect{0, 0, 5, 5}, Vec4(1.f));
        EXPECT_EQ(ui.queuedDrawCalls(), 3);
    });
    EXPECT_EQ(renderer->stats().uiDrawCalls, 3);
}

// Panels and the crash flash take the plain-colour program, small shapes the text's: the two
// draw the same pixels, edge ramp included, and only a large shape breaks the text's batch.
TEST_F(Draw2DTest, LargeShapesDrawTheSamePixelsOnTheirOwnProgram) {
    const Vec4 fill(0.9f, 0.5f, 0.1f, 0.6f);
    const Rect small{20, 20, 40, 30}, large{20, 80, 220, 160};  // below and above 128 x 128 pixels
    Image img = Draw([&](Draw2D& ui) {
        ui.FillRoundedRect(small, 8, fill);
        ui.FillRoundedRect(large, 8, fill);
    });
    // Across the left edge and into the middle, at a row clear of the corners; the same for both.
    for (int dx = -3; dx < 16; ++dx) {
        const uint8_t* a = img.at(static_cast<int>(small.x) + dx, static_cast<int>(small.y + small.h / 2));
        const uint8_t* b = img.at(static_cast<int>(large.x) + dx, static_cast<int>(large.y + large.h / 2));
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(a[ch], b[ch]) << "dx " << dx << " channel " << ch;
    }
    EXPECT_FALSE(IsColor(img, static_cast<int>(large.x) + 30, 150, kClear));
    Draw([&](Draw2D& ui) {
        TextStyle st;
        ui.DrawText(*font, "x2", Rect{0, 0, 80, 40}, st);
        ui.FillRoundedRect(small, 8, fill);
        ui.DrawText(*font, "x3", Rect{0, 40, 80, 40}, st);
        EXPECT_EQ(ui.queuedDrawCalls(), 1);
        ui.FillRoundedRect(large, 8, fill);
        ui.DrawText(*font, "x4", Rect{0, 80, 80, 40}, st);
        EXPECT_EQ(ui.queuedDrawCalls(), 3);
    });
}

TEST_F(Draw2DTest, ImagesKeepTheirOrientation) {
    Image src(2, 2);
    const uint8_t colors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int i = 0; i < 4; ++i) std::copy(colors[i], colors[i] + 4, src.at(i % 2, i / 2));
    auto tex = Texture::FromImage(src, false);
    ASSERT_TRUE(tex);
    // A picture rendered into a target (stored bottom row first) shows upright as well.
    std::string err;
    auto offscreen = RenderTarget::Create(64, 64, 0, &err);
    ASSERT_TRUE(offscreen) << err;
    renderer->Begin(*offscreen);
    renderer->Clear(Vec4(0, 0, 0, 1));
    renderer->ui().FillRect(Rect{0, 0, 64, 32}, Vec4(1, 1, 0, 1));  // top half yellow
    renderer->End();

    Image img = Draw([&](Draw2D& ui) {
        ui.DrawImage(tex, Rect{0, 0, 100, 100});
        ui.DrawImage(offscreen->color(), Rect{150, 0, 100, 100});
    });
    EXPECT_TRUE(IsColor(img, 25, 25, Vec4(1, 0, 0, 1)));
    EXPECT_TRUE(IsColor(img, 75, 25, Vec4(0, 1, 0, 1)));
    EXPECT_TRUE(IsColor(img, 25, 75, Vec4(0, 0, 1, 1)));
    EXPECT_TRUE(IsColor(img, 75, 75, Vec4(1, 1, 1, 1)));
    EXPECT_TRUE(IsColor(img, 200, 20, Vec4(1, 1, 0, 1)));
    EXPECT_TRUE(IsColor(img, 200, 80, Vec4(0, 0, 0, 1)));
}

// A colour grid blends its corner colours across each cell, times the tint, inside its rect
// only; a grid whose colours do not fit its size draws nothing.
TEST_F(Draw2DTest, ColorGridsBlendTheirCornersInsideTheirRect) {
    const Rect box{20, 40, 200, 100};
    const Vec4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);
    // Two cells across, one down: the middle column is white at the top and green at the bottom.
    const std::vector<Vec4> corners{red, white, red, blue, green, blue};
    Image img = Draw([&](Draw2D& ui) {
        ui.FillColorGrid(box, {0.f, 0.5f, 1.f}, {0.f, 1.f}, corners);
        ui.FillColorGrid(Rect{0, 200, 50, 50}, {0.f, 0.5f, 1.f}, {0.f, 1.f}, {red, red});  // too few colours
        ui.FillColorGrid(Rect{100, 200, 50, 50}, {0.f}, {0.f, 1.f}, {red, red});           // no cell across
    });
    EXPECT_TRUE(IsColor(img, 22, 42, red, 8));
    EXPECT_TRUE(IsColor(img, 217, 137, blue, 8));
    EXPECT_TRUE(IsColor(img, 120, 42, white, 8));
    EXPECT_TRUE(IsColor(img, 120, 137, green, 8));
    EXPECT_TRUE(IsColor(img, 70, 42, Vec4(1, 0.5f, 0.5f, 1), 8)) << "halfway from red to white";
    EXPECT_EQ(CountNotClear(img, 0, 0, kSize, kSize), CountNotClear(img, 20, 40, 220, 140));
    EXPECT_EQ(CountNotClear(img, 0, 0, kSize, kSize), 200 * 100);
    // Tinted and translucent: half of a grey grid over the clear colour.
    img = Draw([&](Draw2D& ui) {
        ui.FillColorGrid(box, {0.f, 1.f}, {0.f, 1.f}, std::vector<Vec4>(4, white), Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    });
    EXPECT_TRUE(IsColor(img, 120, 90, kClear * 0.5f + Vec4(0.25f, 0.25f, 0.25f, 0.5f), 3));
}

TEST_F(Draw2DTest, EveryIconDrawsInsideItsBox) {
    const Icon all[] = {Icon::Coin, Icon::Arrow, Icon::Gear,  Icon::Check, Icon::Cross,
                        Icon::Lock, Icon::Play,  Icon::Video, Icon::Note,  Icon::Vibrate};
    const Rect box{78, 78, 100, 100};
    for (Icon icon : all) {
        Image img = Draw([&](Draw2D& ui) { ui.DrawIcon(icon, box, Vec4(1.f)); });
        int inside = CountNotClear(img, 78, 78, 178, 178);
        EXPECT_GT(inside, 600) << static_cast<int>(icon);
        EXPECT_EQ(CountNotClear(img, 0, 0, kSize, kSize), CountNotClear(img, 77, 77, 179, 179)) << static_cast<int>(icon);
    }
}

}  // namespace pileup::test

namespace pileup::test {

TEST_F(Draw2DTest, GlyphsQueuedBeforeTheAtlasGrowsStillDraw) {
    TextStyle st;
    st.size = 40;
    const Rect box{0, 0, kSize, 80};
    Image alone = Draw([&](Draw2D& ui) { ui.DrawText(*font, "AB", box, st); });
    ASSERT_GT(CountNotClear(alone, 0, 0, kSize, 80), 100);
    // A fresh font has an empty share of the atlas; thousands of characters force it to grow
    // while "AB" is already queued.
    auto other = Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(other);
    auto fresh = Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    ASSERT_TRUE(fresh);
    Image crowded = Draw([&](Draw2D& ui) {
        ui.DrawText(*fresh, "AB", box, st);
        std::string many;
        for (int cp = 0x4E00; cp < 0x4E00 + 1500; ++cp) {  // not in the font: each gets the missing glyph
            many += static_cast<char>(0xE0 | (cp >> 12));
            many += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            many += static_cast<char>(0x80 | (cp & 0x3F));
        }
        ui.PushClip(Rect{0, 200, 1, 1});
        ui.DrawText(*other, many, Rect{0, 200, 1, 1}, st);
        ui.PopClip();
    });
    EXPECT_EQ(crowded.pixels, alone.pixels);
}

}  // namespace pileup::test
