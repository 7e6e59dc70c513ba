// The cars' pictures in the UI are shots of their own models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "platform/core/Ahead.h"
#include "scenes/CarTemplates.h"
#include "ui/UISprites.h"

namespace pileup {
namespace {

const CarModelStyle& Model(const std::string& name) {
    for (const CarModelStyle& s : PlayerCarModels())
        if (s.name == name) return s;
    ADD_FAILURE() << "no model " << name;
    return PlayerCarModels()[0];
}

int Opaque(const Image& img) {
    int n = 0;
    for (size_t i = 3; i < img.pixels.size(); i += 4) n += img.pixels[i] > 200 ? 1 : 0;
    return n;
}

// The mean colour of the picture's most saturated opaque pixels: the paint.
Vec3 Paint(const Image& img) {
    Vec3 sum(0.f);
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (p[3] < 250 || hi - lo < 90) continue;
            sum += Vec3(p[0], p[1], p[2]) / 255.f;
            ++n;
        }
    return n ? sum / static_cast<float>(n) : Vec3(0.f);
}

// Every player model gives a full picture on a clear ground, in its own paint; two models'
// pictures differ; the same model's picture is the same each time, and off the game thread.
TEST(CarPicture, EachModelIsPaintedFromItsOwnMeshes) {
    const Image sedan = CarPicture(Model("car_sedan"));
    const Image truck = CarPicture(Model("car_truck"));
    for (const CarModelStyle& s : PlayerCarModels()) {
        SCOPED_TRACE(s.name);
        const Image img = CarPicture(s);
        ASSERT_EQ(img.width, 320);
        ASSERT_EQ(img.height, 180);
        const int opaque = Opaque(img);
        EXPECT_GT(opaque, img.width * img.height / 5) << "the car fills the picture";
        for (auto [x, y] : {std::pair{0, 0}, {img.width - 1, 0}}) EXPECT_EQ(img.at(x, y)[3], 0) << "clear above the car at " << x;
        // Its paint shows: the saturated pixels lean the way the body colour does.
        const Vec3 paint = Paint(img);
        const Vec3 body(s.bodyColor);
        const int want = static_cast<int>(std::max_element(&body[0], &body[0] + 3) - &body[0]);
        const int got = static_cast<int>(std::max_element(&paint[0], &paint[0] + 3) - &paint[0]);
        EXPECT_EQ(got, want) << paint.r << " " << paint.g << " " << paint.b;
    }
    int differ = 0;
    for (size_t i = 0; i < sedan.pixels.size(); i += 4)
        differ += std::abs(sedan.pixels[i] - truck.pixels[i]) + std::abs(sedan.pixels[i + 3] - truck.pixels[i + 3]) > 60;
    EXPECT_GT(differ, static_cast<int>(sedan.pixels.size() / 4 / 10));
    // Where there are threads, painted on one of its own, as the loader does.
    auto later = std::async(kLaunchAhead, [] { return CarPicture(Model("car_sedan")); });
    EXPECT_EQ(later.get().pixels, sedan.pixels);
}

// Once the templates are registered, the UI's car pictures are these shots.
TEST(CarPicture, TheUiPaintsCarsFromTheModels) {
    RegisterCarTemplates();
    EXPECT_EQ(UISprites::Paint("car_van").pixels, CarPicture(Model("car_van")).pixels);
    EXPECT_FALSE(UISprites::Paint("map_snow").empty()) << "other pictures are painted as before";
}

}  // namespace
}  // namespace pileup
