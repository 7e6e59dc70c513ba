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
//   "traffic_despawner"          a trigger across the road behind its target that takes civilians back
//   "traffic_despawner_ahead"    the same beyond the farthest spawn point: once the player's car
//                                stops, the traffic still driving leaves play within seconds
//   "pickup_speed" "pickup_money" "pickup_explode"
// Register them before the level and civilian lists are loaded (they look the names up).
#include <functional>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/gfx/Image.h"
#include "scenes/TemplateTuning.h"

namespace pileup {

void RegisterCarTemplates();
// The car models' meshes are made once a process, by the first scene that shows each model
// (they are the bulk of the first gameplay scene's build). Each maker makes one model's now:
// work for the start-up's fixed waits.
std::vector<std::function<void()>> CarMeshMakers();

// With a follower, the car's camera target trails it (the scene wires it otherwise).
GameObject* BuildPlayerCar(Transform* follower = nullptr);
GameObject* BuildCarModel(const CarModelStyle& style, bool forPlayer);
// Where a car model's parts sit in its frame (origin on the ground under its centre).
struct CarLayout {
    Vec3 chassis{0.f};
    Vec3 cabin{0.f};
    Vec3 wheels[4];  // front right, front left, rear right, rear left
};
CarLayout LayoutOf(const CarModelStyle& style);
// The model's picture for the UI (a 3/4 view of the same meshes), any thread.
Image CarPicture(const CarModelStyle& style, int width = 320, int height = 180);
GameObject* BuildCivilianCar();
GameObject* BuildWorld(const WorldStyle& style);
GameObject* BuildTrafficManager();
// Civilians from the traffic pool standing in clusters ahead of the start (place it at the
// player car's start), driving off at the first touch.
GameObject* BuildOpeningTraffic();
GameObject* BuildTrafficDespawner(float offsetZ = road::kDespawnBehind);
GameObject* BuildPickUp(PickUpKind kind);

}  // namespace pileup
