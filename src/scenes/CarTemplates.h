#pragma once
// The designer wiring of cars, worlds, traffic and pick-ups, as templates registered by name:
//   "player_car"                 the player's car: body, controls, deformation, damage, engine sound;
//                                its level model goes under the child tagged "CarVisualParent"
//   "car_sedan" "car_pickup" "car_van" "car_sports" "car_truck"
//                                the player's car models (the level list names them)
//   "civilian_car"               a pooled civilian; its body comes from content/civilian_cars.json
//   "civilian_body_sedan" "civilian_body_hatch" "civilian_body_van" "civilian_body_truck"
//                                civilian bodies
//   "world_highway" "world_desert" "world_snow" "world_city"
//                                a road along +z with its ground, scenery and pick-ups
//   "traffic_manager"            spawners ahead of the manager (parent it to the player's follower)
//   "traffic_despawner"          a trigger across the road that takes civilians back
//   "pickup_speed" "pickup_money" "pickup_explode"
// Register them before the level and civilian lists are loaded (they look the names up).
#include <string>

#include "platform/core/GameObject.h"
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

// Road and traffic geometry shared by the builders.
namespace road {
constexpr float kHalfWidth = 10.f;    // the road spans x in [-10, 10]
constexpr float kLength = 1600.f;     // from z = -100
constexpr float kVergeWidth = 400.f;  // the ground drawn beside the road, each side
constexpr float kLanes[] = {-6.f, -2.f, 2.f, 6.f};
constexpr float kSpawnAhead = 150.f;     // spawn points ahead of the traffic manager
constexpr float kDespawnBehind = -40.f;  // where a follower-borne despawner sits
}  // namespace road

void RegisterCarTemplates();

// With a follower, the car's camera target trails it (the scene wires it otherwise).
GameObject* BuildPlayerCar(Transform* follower = nullptr);
GameObject* BuildCarModel(const CarModelStyle& style, bool forPlayer);
GameObject* BuildCivilianCar();
GameObject* BuildWorld(const WorldStyle& style);
GameObject* BuildTrafficManager();
GameObject* BuildTrafficDespawner();
GameObject* BuildPickUp(PickUpKind kind);

}  // namespace pileup
