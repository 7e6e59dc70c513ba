// The looks: car models a dent shows on, a shake that moves only the view, the crash effects
// on the damage channels, and the named screenshot moments and the script that takes them.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "CarTrafficFixtures.h"
#include "MeshVolume.h"
#include "camera/CameraShake.h"
#include "damage/CarExplosionController.h"
#include "damage/CrashEffectsActions.h"
#include "damage/MeshDeformer.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "scenes/AppOptions.h"
#include "scenes/CarTemplates.h"
#include "scenes/Moments.h"
#include "scenes/TemplateMeshes.h"
#include "scenes/WorldLook.h"

namespace pileup::cartraffic {
namespace {

class LookTest : public CarTrafficTest {};

using test::SignedVolume;

float BoxVolume(const Mesh& m) {
    const Vec3 s = m.bounds().Size();
    return s.x * s.y * s.z;
}

TEST_F(LookTest, EveryCarModelIsAClosedShellDenseEnoughToDent) {
    std::vector<CarModelStyle> styles(PlayerCarModels().begin(), PlayerCarModels().end());
    styles.insert(styles.end(), CivilianBodies().begin(), CivilianBodies().end());
    for (const CarModelStyle& s : styles) {
        SCOPED_TRACE(s.name);
        auto body = template_meshes::CarBody(s);
        auto cabin = template_meshes::CarCabin(s);
        const int dentable = body->vertexCount() + cabin->vertexCount();
        EXPECT_GE(dentable, 1500);
        EXPECT_LE(dentable, 3500);
        for (const Mesh* m : {body.get(), cabin.get()}) {
            EXPECT_GT(SignedVolume(*m), 0.35f * BoxVolume(*m));
            EXPECT_LT(SignedVolume(*m), 1.05f * BoxVolume(*m));
        }
        // Painted, with lights front and back: some vertex carries the paint, a red one the tail.
        const auto& col = body->colors();
        ASSERT_EQ(col.size(), body->vertices().size());
        EXPECT_TRUE(std::any_of(col.begin(), col.end(), [](const Vec4& c) { return c.r > 0.9f && c.g < 0.15f && c.b < 0.15f; }));
        // The body fills the box the collider and the wheels are laid out for.
        const Vec3 size = body->bounds().Size();
        EXPECT_NEAR(size.x, s.bodySize.x * 0.9f, s.bodySize.x * 0.15f);
        EXPECT_NEAR(size.z, s.bodySize.z, 0.3f);
    }
}

TEST_F(LookTest, AHardImpactLeavesADentDeeperThanATenthOfAUnitOnThatCarAlone) {
    MakeGround();
    GameObject* a = BuildCarModel(CivilianBodies()[0], false);
    GameObject* b = BuildCarModel(CivilianBodies()[0], false);
    b->transform().SetPosition(Vec3(6.f, 0.f, 0.f));
    auto* body = a->AddComponent<Rigidbody>();
    (void)body;
    Frames(2);
    auto* deformer = a->GetComponent<MeshDeformer>();
    ASSERT_NE(deformer, nullptr);
    MeshFilter* chassis = deformer->meshFilters[0].get();
    const std::vector<Vec3> before = chassis->mesh->vertices();
    const std::vector<Vec3> otherBefore = b->GetComponent<MeshDeformer>()->meshFilters[0]->sharedMesh()->vertices();
    // A hit on the front corner at 20 units a second.
    const Vec3 contact = chassis->transform().TransformPoint(Vec3(0.7f, 0.1f, 2.f));
    deformer->Deform(Vec3(0.f, 0.f, -20.f), &contact, false);
    Frames(5);
    const auto& after = chassis->mesh->vertices();
    float deepest = 0.f;
    for (size_t i = 0; i < after.size(); ++i) deepest = std::max(deepest, glm::length(after[i] - before[i]));
    EXPECT_GT(deepest, 0.1f);
    EXPECT_LE(deepest, deformer->maxDeformation + 1e-4f);
    EXPECT_EQ(b->GetComponent<MeshDeformer>()->meshFilters[0]->sharedMesh()->vertices(), otherBefore);
}

TEST_F(LookTest, AShakeMovesTheViewNotTheCameraAndDiesAwayTheSameWayEveryTime) {
    auto run = [] {
        Engine::Get().ResetForTests();
        GameObject* go = GameObject::Create("Cam");
        go->tag = "MainCamera";
        auto* cam = go->AddComponent<Camera>();
        auto* shake = go->AddComponent<CameraShake>();
        go->transform().SetPosition(Vec3(1.f, 5.f, -3.f));
        Frames(1);
        shake->Shake(0.8f);
        std::vector<Vec3> views;
        for (int i = 0; i < 60; ++i) {
            Frames(1);
            EXPECT_EQ(go->transform().position(), Vec3(1.f, 5.f, -3.f));
            views.push_back(cam->View().position);
        }
        EXPECT_GT(glm::length(views[2] - Vec3(1.f, 5.f, -3.f)), 0.05f);
        EXPECT_EQ(views.back(), Vec3(1.f, 5.f, -3.f));  // 0.8 trauma is gone within a second
        EXPECT_EQ(shake->trauma(), 0.f);
        return views;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(LookTest, ABlastFlashesScorchesTheWreckAndItsLoosePartsAndShakesTheCamera) {
    MakeGround();
    GameObject* camObj = GameObject::Create("Cam");
    camObj->tag = "MainCamera";
    camObj->AddComponent<Camera>();
    auto* juice = GameObject::Create("Juice")->AddComponent<CrashJuice>();
    GameObject* car = BuildCarModel(CivilianBodies()[1], false);
    Frames(1);
    auto* explosion = car->GetComponent<CarExplosionController>();
    ASSERT_NE(explosion, nullptr);
    GameObject* cabin = explosion->addBodyObjects.front().get();
    cabin->transform().SetParent(nullptr, true);  // already flying loose, as the blast leaves it
    CrashEffectsActions::OnBlast.Raise(Vec3(0.f), 5.f, true, car);
    EXPECT_GT(juice->flashAlpha(), 0.9f);
    EXPECT_GT(camObj->GetComponent<CameraShake>()->trauma(), 0.5f);
    for (GameObject* go : {car, cabin})
        for (MeshRenderer* mr : go->GetComponentsInChildren<MeshRenderer>(true))
            if (!mr->unlit) {
                EXPECT_LT(mr->color.r, 0.5f) << mr->gameObject()->name;
            }
    RealSeconds(1.0);
    EXPECT_EQ(juice->flashAlpha(), 0.f);
}

// The slow-motion tint eases in and back out, and once the slow motion is over it lands on clear:
// not an ease that only nears it, which would keep a whole screen blended for nothing.
TEST_F(LookTest, TheSlowMotionTintComesAndThenGoesAllTheWay) {
    auto* juice = GameObject::Create("Juice")->AddComponent<CrashJuice>();
    Frames(1);
    Time::SetTimeScale(0.3f);
    RealSeconds(1.0);
    EXPECT_GT(juice->slowMotionTint(), 0.99f);
    Time::SetTimeScale(1.f);
    RealSeconds(0.5);
    EXPECT_GT(juice->slowMotionTint(), 0.f) << "eases out";
    RealSeconds(2.0);
    EXPECT_EQ(juice->slowMotionTint(), 0.f);
}

TEST_F(LookTest, MomentsAreNamedAndABadNameIsRefusedWithTheKnownOnes) {
    for (const char* name : {"settings", "driving", "crash", "explode-button", "blast", "chain", "sweep", "win", "lose"})
        EXPECT_TRUE(MomentWatcher::IsKnown(name)) << name;
    AppOptions o;
    std::string msg;
    const char* good[] = {"pileup", "--moment", "blast", "--screenshot", "b.png"};
    EXPECT_EQ(ParseOptions(5, good, o, msg), ParseResult::Ok);
    EXPECT_EQ(o.moment, "blast");
    const char* bad[] = {"pileup", "--moment", "boom"};
    EXPECT_EQ(ParseOptions(3, bad, o, msg), ParseResult::Error);
    EXPECT_NE(msg.find("'boom'"), std::string::npos);
    EXPECT_NE(msg.find("explode-button"), std::string::npos);
}

// scripts/screenshots renders every moment of the run under its own name, each one pileup knows.
TEST_F(LookTest, TheScreenshotScriptTakesEveryMomentUnderItsName) {
    std::ifstream in(std::string(PILEUP_SOURCE_DIR) + "/scripts/screenshots");
    ASSERT_TRUE(in) << "scripts/screenshots";
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> listed;
    const std::regex entry(R"re(\n  "([a-z-]+)\|([^"]*)")re");
    for (std::sregex_iterator it(script.begin(), script.end(), entry), end; it != end; ++it) {
        const std::string name = (*it)[1], flags = (*it)[2];
        listed.push_back(name);
        std::smatch m;
        if (std::regex_search(flags, m, std::regex(R"(--moment ([a-z-]+))"))) {
            EXPECT_EQ(m[1].str(), name) << "a moment's picture is named after it";
            EXPECT_TRUE(MomentWatcher::IsKnown(name)) << name;
        }
    }
    for (const char* name : {"start", "driving", "crash", "explode-button", "blast", "chain", "sweep", "win", "lose", "settings"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " is not taken";
    for (const std::string& name : MomentWatcher::Names())
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " is known but not taken";
}

// The grid the game draws the tint with is the painted picture: blended across its cells it
// comes within a few levels of the picture's own pixels (their dither averaged out) everywhere,
// the ramp and the rounded corners too.
TEST(SlowMotionTint, TheDrawnGridMatchesThePicture) {
    const Image img = PaintVignette(270, 480);
    const VignetteGrid grid = MakeVignetteGrid();
    ASSERT_EQ(grid.colors.size(), grid.xs.size() * grid.ys.size());
    ASSERT_TRUE(std::is_sorted(grid.xs.begin(), grid.xs.end()) && std::is_sorted(grid.ys.begin(), grid.ys.end()));
    EXPECT_EQ(grid.xs.front(), 0.f);
    EXPECT_EQ(grid.ys.back(), 1.f);
    auto at = [&](size_t x, size_t y) { return grid.colors[y * grid.xs.size() + x]; };
    // Where a share falls among the lines: the cell and how far across it.
    auto cell = [](const std::vector<float>& lines, float share, size_t* i, float* f) {
        *i = 0;
        while (*i + 2 < lines.size() && share >= lines[*i + 1]) ++*i;
        *f = (share - lines[*i]) / (lines[*i + 1] - lines[*i]);
    };
    float worst = 0.f;
    for (int y = 2; y < img.height - 2; y += 5)
        for (int x = 2; x < img.width - 2; x += 5) {
            // The picture's 5x5 mean around (x, y).
            Vec4 mean(0.f);
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    for (int k = 0; k < 4; ++k) mean[k] += img.at(x + dx, y + dy)[k] / (255.f * 25.f);
            // The grid blended at the same place (the pixel's centre), cell by cell.
            size_t cx = 0, cy = 0;
            float fx = 0.f, fy = 0.f;
            cell(grid.xs, (static_cast<float>(x) + 0.5f) / 270.f, &cx, &fx);
            cell(grid.ys, (static_cast<float>(y) + 0.5f) / 480.f, &cy, &fy);
            const Vec4 top = glm::mix(at(cx, cy), at(cx + 1, cy), fx), bottom = glm::mix(at(cx, cy + 1), at(cx + 1, cy + 1), fx);
            const Vec4 drawn = glm::mix(top, bottom, fy);
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(drawn[k] - mean[k]));
        }
    EXPECT_LT(worst * 255.f, 12.f) << "levels apart at worst";
    EXPECT_NEAR(at(grid.xs.size() / 2, grid.ys.size() / 2).a, 0.08f, 0.01f) << "clear in the middle";
    EXPECT_GT(at(0, grid.ys.size() / 2).a, 0.6f) << "tinted at the border";
}

// The slow-motion tint rises smoothly from the centre to the edges, red at the border and clear
// enough in the middle to play through; dithered, so no run of one alpha level is long enough to
// read as a band.
TEST(SlowMotionTint, RampsFromTheCentreToTheEdgesWithoutBands) {
    const Image img = PaintVignette(270, 480);
    ASSERT_EQ(img.width, 270);
    const int mid = img.height / 2;
    EXPECT_LT(img.at(img.width / 2, mid)[3], 30) << "the middle stays clear";
    EXPECT_GT(img.at(0, mid)[3], 130) << "the border is tinted";
    EXPECT_GT(img.at(0, mid)[0], 2 * img.at(0, mid)[1]) << "red at the border";
    // Across the ramp (from the left edge to the middle), the mean over 8 pixels falls steadily
    // and the longest run of one level stays short.
    int longest = 0, run = 0;
    double before = 1e9;
    for (int x = 0; x < 64; ++x) {  // the ramp: it flattens out about 97 in
        run = x > 0 && img.at(x, mid)[3] == img.at(x - 1, mid)[3] ? run + 1 : 1;
        longest = std::max(longest, run);
        if (x % 8 == 7) {
            double mean = 0;
            for (int k = x - 7; k <= x; ++k) mean += img.at(k, mid)[3];
            EXPECT_LT(mean / 8, before + 1.0) << x;
            before = mean / 8;
        }
    }
    EXPECT_LE(longest, 6) << "a flat run of alpha across the ramp would read as a band";
}

}  // namespace
}  // namespace pileup::cartraffic
