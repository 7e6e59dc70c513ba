// The gameplay scene on every screen the game is checked on: every button of every panel inside
// the screen and its safe area, a tall phone seeing the road a 9:16 one sees, the ground under
// every camera view, and world labels following a resize.
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "camera/CameraFollow.h"
#include "car/CarActions.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionUIHandler.h"
#include "flow/GameController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Screen.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Ads.h"
#include "platform/ui/UI.h"
#include "scenes/CarTemplates.h"
#include "scenes/GameScenes.h"
#include "services/ABTestManager.h"
#include "settings/PlayerSettings.h"
#include "traffic/TrafficManager.h"
#include "ui/FinalUIController.h"
#include "ui/TargetMoneyCounter.h"

namespace pileup {
namespace {

// Phones of every shape, a small phone, a tablet and a landscape window.
const Vec2 kScreens[] = {{540.f, 960.f}, {1080.f, 1920.f}, {1080.f, 2340.f}, {720.f, 1560.f},
                         {480.f, 800.f}, {1536.f, 2048.f}, {1280.f, 720.f}};

// A notch or camera hole at the top and a home bar at the bottom; a landscape phone has its
// notch at the side.
ScreenInsets NotchFor(Vec2 s) {
    if (s.x > s.y) return ScreenInsets{std::round(s.x * 0.06f), std::round(s.y * 0.03f), std::round(s.x * 0.06f), 0.f};
    return ScreenInsets{0.f, std::round(s.y * 0.025f), 0.f, std::round(s.y * 0.06f)};
}

class ScreensTest : public testing::EngineTest {
protected:
    GameController* gc = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        Input::SetScreenSize(Vec2(540.f, 960.f));
        InstallUI();
        RegisterAllScenes({});
        SceneManager::LoadScene(SceneManager::IndexOf("drive-test"));
        Frames(30);
        gc = FindObjectOfType<GameController>();
        ASSERT_NE(gc, nullptr);
    }
    void TearDown() override {
        Screen::SetSafeAreaInsets({});
        Input::SetScreenSize(Vec2(540.f, 960.f));
        EngineTest::TearDown();
    }
    static bool Inside(const UIRect& r, const ScreenArea& a, float margin = 0.f) {
        const float tol = 0.5f;  // rounding of the layout
        return r.min.x >= a.min.x + margin - tol && r.min.y >= a.min.y + margin - tol && r.max.x <= a.max.x - margin + tol &&
               r.max.y <= a.max.y - margin + tol;
    }
    static std::string Describe(const UIRect& r) {
        return "(" + std::to_string(r.min.x) + "," + std::to_string(r.min.y) + ")-(" + std::to_string(r.max.x) + "," +
               std::to_string(r.max.y) + ")";
    }
};

TEST_F(ScreensTest, EveryButtonOfEveryPanelIsInsideTheScreenAndTheSafeArea) {
    // Everything up at once: the end-of-run panels, the settings panel and the explode button.
    FinalUIController* f = FinalUIController::instance.get();
    ASSERT_NE(f, nullptr);
    for (auto* p : {f->earnedMoneyUI.get(), f->newCarUI.get(), f->newMapUI.get(), f->nextLevelFeedbackUI.get(), f->loseUI.get()}) {
        ASSERT_NE(p, nullptr);
        p->OpenAnimation(0.2f, 0.2f, Ease::OutBack);
    }
    auto* settings = FindObjectOfType<SettingsUIController>(true);
    ASSERT_NE(settings, nullptr);
    settings->AppearAnimation();
    gc->explodeStateNeeds.carExplosionUIHandler->buttonObject->SetActive(true);
    Frames(90);  // every pop-in done
    GameObject* mainCanvas = GameObject::Find("MainCanvas");
    ASSERT_NE(mainCanvas, nullptr);

    for (Vec2 size : kScreens) {
        for (bool notch : {false, true}) {
            SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y << (notch ? " with a notch" : ""));
            Input::SetScreenSize(size);
            Screen::SetSafeAreaInsets(notch ? NotchFor(size) : ScreenInsets{});
            const ScreenArea safe = Screen::safeArea();
            const ScreenArea screen{Vec2(0.f), size};
            // The ad network draws its banner and a full-screen ad's close button over the game.
            const AdLayout ads = AdsNetwork::Layout(size.x, size.y);
            auto fromTop = [&](const AdRect& a) { return UIRect{Vec2(a.x, size.y - a.y - a.h), Vec2(a.x + a.w, size.y - a.y)}; };
            const UIRect banner = fromTop(ads.banner), close = fromTop(ads.closeButton);
            EXPECT_TRUE(Inside(banner, safe)) << "banner " << Describe(banner);
            EXPECT_TRUE(Inside(close, safe)) << "the ad's close " << Describe(close);
            int buttons = 0;
            for (Button* b : FindObjectsOfType<Button>()) {
                if (!b->gameObject()->activeInHierarchy()) continue;
                ++buttons;
                const UIRect r = b->GetComponent<RectTransform>()->ScreenRect();
                EXPECT_TRUE(Inside(r, screen)) << b->gameObject()->name << " " << Describe(r);
                EXPECT_TRUE(Inside(r, safe)) << b->gameObject()->name << " " << Describe(r);
                EXPECT_TRUE(b->GetComponent<RectTransform>()->ContainsScreenPoint(r.center())) << b->gameObject()->name;
                EXPECT_TRUE(r.min.y >= banner.max.y || r.max.y <= banner.min.y || r.max.x <= banner.min.x ||
                            r.min.x >= banner.max.x)
                    << "the banner covers " << b->gameObject()->name << " " << Describe(r);
            }
            // The gear, three cards, five panel buttons, the close badge, three switches, explode.
            EXPECT_EQ(buttons, 14);
            // Nothing on the main canvas (the cards' badges included) comes near the edge: 16
            // canvas units (8 px on a 540-wide phone) at least.
            const float s = mainCanvas->GetComponent<RectTransform>()->rootCanvas()->scaleFactor();
            for (Graphic* g : mainCanvas->GetComponentsInChildren<Graphic>()) {
                const UIRect r = g->GetComponent<RectTransform>()->ScreenRect();
                EXPECT_TRUE(Inside(r, safe, 16.f * s)) << g->gameObject()->name << " " << Describe(r);
            }
        }
    }
}

TEST_F(ScreensTest, TallPhonesSeeAllOfTheRoadThatA916PhoneSees) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    const float carZ = gc->startStateNeeds.carController->transform().position().z;
    // Road edges, and the sides of a car in an edge lane, from just ahead of the car to far off.
    std::vector<Vec3> points;
    for (float d = 10.f; d <= 120.f; d += 5.f)
        for (float x : {-road::kHalfWidth, road::kHalfWidth, road::kLanes[0] - 1.f, road::kLanes[3] + 1.f})
            points.push_back(Vec3(x, 0.f, carZ + d));
    auto visible = [&](Vec2 size, const Vec3& p) {
        Input::SetScreenSize(size);
        const Vec3 s = cam->WorldToScreenPoint(p);
        return s.z > 0.f && s.x >= -0.5f && s.x <= size.x + 0.5f && s.y >= -0.5f && s.y <= size.y + 0.5f;
    };
    int seen = 0;
    for (const Vec3& p : points) {
        if (!visible(Vec2(540.f, 960.f), p)) continue;
        ++seen;
        for (Vec2 size : kScreens) EXPECT_TRUE(visible(size, p)) << size.x << "x" << size.y << " misses " << p.x << "," << p.z;
    }
    EXPECT_GT(seen, 20);
}

TEST_F(ScreensTest, TheGroundReachesEveryViewOfEveryCameraPreset) {
    auto* follow = FindObjectOfType<CameraFollow>();
    Camera* cam = Camera::main();
    ASSERT_TRUE(follow && cam);
    // What is drawn as ground: the road and its verges.
    float minX = 0.f, maxX = 0.f, minZ = 0.f, maxZ = 0.f;
    for (MeshFilter* mf : FindObjectsOfType<MeshFilter>()) {
        GameObject* go = mf->gameObject();
        if (go->name != "Road" && go->name != "Verge") continue;
        {
            const Bounds& b = mf->sharedMesh()->bounds();
            const Vec3 c = go->transform().position() + b.center;
            minX = std::min(minX, c.x - b.extents.x);
            maxX = std::max(maxX, c.x + b.extents.x);
            minZ = std::min(minZ, c.z - b.extents.z);
            maxZ = std::max(maxZ, c.z + b.extents.z);
        }
    }
    ASSERT_GT(maxX, road::kHalfWidth);
    // Past the fog's end everything is drawn in the sky's colour: the ground may stop there.
    const float hidden = std::min(RenderSettings::fogEnd, cam->farClipPlane);
    for (size_t preset = 0; preset < follow->cameraSettings.size(); ++preset) {
        const CameraSettings& cs = follow->cameraSettings[preset];
        // Over the car, and over wrecks thrown beside the road (the cooling visits go there).
        for (float x : {-40.f, 0.f, 40.f})
            for (float z : {0.f, 600.f}) {
                cam->transform().SetPosition(Vec3(x, 0.f, z) + cs.offset);
                cam->transform().SetEulerAngles(cs.defaultEulerAngles);
                for (Vec2 size : {Vec2(1280.f, 720.f), Vec2(1536.f, 2048.f), Vec2(1080.f, 2340.f), Vec2(540.f, 960.f)}) {
                    Input::SetScreenSize(size);
                    for (float fx : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
                        for (float fy : {0.f, 0.5f, 1.f}) {
                            SCOPED_TRACE(::testing::Message() << "preset " << preset << " at " << x << "," << z << " on " << size.x
                                                              << "x" << size.y << " pixel " << fx << "," << fy);
                            const Vec3 from = cam->transform().position();
                            const Vec3 dir = cam->ScreenPointToDirection(Vec2(fx * size.x, fy * size.y));
                            if (dir.y >= -1e-6f) continue;  // the horizon: fog-coloured like the far ground
                            const Vec3 hit = from + dir * (-from.y / dir.y);
                            if (glm::length(hit - from) >= hidden) continue;
                            EXPECT_TRUE(hit.x >= minX && hit.x <= maxX && hit.z >= minZ && hit.z <= maxZ)
                                << "past the ground at " << hit.x << "," << hit.z;
                        }
                }
            }
    }
}

TEST_F(ScreensTest, MoneyLabelsOverCarsFollowTheScreenAfterAResize) {
    auto* label = gc->startStateNeeds.carController->GetComponent<EarnedMoneyLabelController>();
    ASSERT_NE(label, nullptr);
    Canvas* canvas = label->earnedMoneyCanvas.get();
    ASSERT_NE(canvas, nullptr);
    canvas->gameObject()->SetActive(true);
    canvas->SetEnabled(true);
    Camera* cam = Camera::main();
    for (Vec2 size : {Vec2(1536.f, 2048.f), Vec2(1280.f, 720.f), Vec2(480.f, 800.f)}) {
        SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
        Input::SetScreenSize(size);
        Frames(1);
        auto* rt = canvas->GetComponent<RectTransform>();
        const Vec3 p = cam->WorldToScreenPoint(canvas->transform().position());
        const UIRect r = rt->ScreenRect();
        EXPECT_NEAR(r.center().x, p.x, 0.5f);
        EXPECT_NEAR(r.center().y, p.y, 0.5f);
        EXPECT_NEAR(r.width(), 260.f * canvas->scaleFactor(), 0.5f);
    }
}

}  // namespace
}  // namespace pileup
