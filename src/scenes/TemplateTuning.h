#pragma once
// The designer's tables behind the templates: how each car model and world looks, the road's
// geometry and where the pick-ups lie. Numbers only; CarTemplates.cpp turns them into objects.
#include <span>
#include <string>

#include "platform/core/MathTypes.h"

namespace pileup {

// The look of a car model, in world units: a body box, a cabin box on it, four wheels.
struct CarModelStyle {
    std::string name;
    Vec3 bodySize{2.f, 0.8f, 4.2f};
    Vec3 cabinSize{1.8f, 0.7f, 2.2f};
    float cabinOffsetZ = -0.3f;  // cabin centre behind the body centre
    float wheelRadius = 0.4f;
    Vec4 bodyColor{0.8f, 0.2f, 0.2f, 1.f};
    Vec4 cabinColor{0.25f, 0.3f, 0.4f, 1.f};
};

struct WorldStyle {
    std::string name;
    Vec4 roadColor{0.22f, 0.22f, 0.24f, 1.f};
    Vec4 groundColor{0.35f, 0.6f, 0.3f, 1.f};
    Vec4 sceneryColor{0.45f, 0.5f, 0.45f, 1.f};
    int snowmen = 0;  // "Fail" obstacles on the road
    bool buildings = false;
};

enum class PickUpKind { Speed, Money, Explode };

// A pick-up on a world's road: which kind, on which lane, how far along.
struct PickUpPlacement {
    PickUpKind kind;
    int lane;
    float z;
};

// Road and traffic geometry shared by the builders.
namespace road {
constexpr float kHalfWidth = 10.f;    // the road spans x in [-10, 10]
constexpr float kVergeWidth = 400.f;  // the ground drawn beside the road, each side
constexpr float kLength = 1600.f;     // from z = -100
constexpr float kLanes[] = {-6.f, -2.f, 2.f, 6.f};
constexpr float kSpawnAhead = 150.f;     // spawn points ahead of the traffic manager
constexpr float kDespawnBehind = -40.f;  // where a follower-borne despawner sits
}  // namespace road

// The player's car models, named by the level list.
std::span<const CarModelStyle> PlayerCarModels();
// The civilian bodies, named by the civilian list.
std::span<const CarModelStyle> CivilianBodies();
std::span<const WorldStyle> WorldStyles();
// The same pick-ups on every world's road.
std::span<const PickUpPlacement> WorldPickUps();

}  // namespace pileup
