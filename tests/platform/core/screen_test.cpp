// The screen's safe area: the insets' text form, how far insets may reach, and the change event
// layouts redo their pixel values on.
#include "platform/core/Screen.h"
#include "TestSupport.h"
#include "platform/core/Input.h"

namespace pileup {
namespace {

struct InsetsGuard {
    ~InsetsGuard() {
        Screen::SetSafeAreaInsets({});
        Input::SetScreenSize(Vec2(540.f, 960.f));
    }
};

TEST(Screen, InsetsTextInCssOrder) {
    struct Case {
        const char* text;
        bool ok;
        ScreenInsets insets;  // left, bottom, right, top
    };
    const Case cases[] = {
        {"132 0 102 0", true, {0, 102, 0, 132}},
        {"10,20,30,40", true, {40, 30, 20, 10}},
        {"44", true, {44, 44, 44, 44}},
        {"60 44", true, {44, 60, 44, 60}},
        {"88 10 34", true, {10, 34, 10, 88}},
        {"  12.5 ,0 ", true, {0, 12.5f, 0, 12.5f}},
        {"", false, {}},
        {"1 2 3 4 5", false, {}},
        {"-5 0 0 0", false, {}},
        {"12px", false, {}},
        {"top 10", false, {}},
        {"nan", false, {}},
    };
    for (const Case& c : cases) {
        ScreenInsets out{7, 7, 7, 7};
        EXPECT_EQ(Screen::ParseInsets(c.text, out), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(out, c.insets) << c.text;
        else
            EXPECT_EQ(out, (ScreenInsets{7, 7, 7, 7})) << c.text << ": left as it was";
    }
}

TEST(Screen, TheSafeAreaKeepsAtLeastAQuarterOfTheScreenEachWay) {
    InsetsGuard guard;
    struct Case {
        ScreenInsets insets;
        Vec2 size;
        ScreenArea expected;
    };
    const Case cases[] = {
        {{0, 34, 0, 132}, {1080, 2340}, {{0, 34}, {1080, 2208}}},
        {{44, 21, 44, 0}, {1280, 720}, {{44, 21}, {1236, 720}}},
        {{0, 0, 0, 0}, {540, 960}, {{0, 0}, {540, 960}}},
        // Far too much: shrunk in proportion to three quarters of the screen.
        {{0, 500, 0, 1500}, {540, 960}, {{0, 180}, {540, 420}}},
        {{-10, 0, 0, 0}, {540, 960}, {{0, 0}, {540, 960}}},  // negative counts as none
    };
    for (const Case& c : cases) {
        Screen::SetSafeAreaInsets(c.insets);
        const ScreenArea a = Screen::SafeAreaFor(c.size);
        EXPECT_NEAR(a.min.x, c.expected.min.x, 1e-3f);
        EXPECT_NEAR(a.min.y, c.expected.min.y, 1e-3f);
        EXPECT_NEAR(a.max.x, c.expected.max.x, 1e-3f);
        EXPECT_NEAR(a.max.y, c.expected.max.y, 1e-3f);
    }
}

TEST(Screen, ANewSizeOrNewInsetsRaiseTheChangeOnceEach) {
    InsetsGuard guard;
    int changes = 0;
    Subscription sub(Screen::OnChanged(), [&] { ++changes; });
    Input::SetScreenSize(Vec2(540.f, 960.f));
    Input::SetScreenSize(Vec2(1280.f, 720.f));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Screen::size(), Vec2(1280.f, 720.f));
    Input::SetScreenSize(Vec2(1280.f, 720.f));  // the same size again is no change
    EXPECT_EQ(changes, 1);
    // The web page's hook, in CSS order.
    pileup_set_safe_area(40.f, 10.f, 20.f, 30.f);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Screen::safeAreaInsets(), (ScreenInsets{30.f, 20.f, 10.f, 40.f}));
    EXPECT_EQ(Screen::safeArea().min, Vec2(30.f, 20.f));
    EXPECT_EQ(Screen::safeArea().max, Vec2(1270.f, 680.f));
    pileup_set_safe_area(40.f, 10.f, 20.f, 30.f);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace pileup
