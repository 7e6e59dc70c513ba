#pragma once
// The designer's tables behind the templates: how each car model and world looks, the road's
// geometry and where the pick-ups lie. Numbers only; CarTemplates.cpp turns them into objects.
#include <span>
#include <string>

#include "platform/core/MathTypes.h"

namespace pileup {

// The look of a car model, in world units: a rounded body with a bonnet and a boot, a glass
// cabin on it, an optional cargo box behind the cabin, four wheels.
struct CarModelStyle {
    std::string name;
    Vec3 bodySize{2.f, 0.8f, 4.2f};
    Vec3 cabinSize{1.8f, 0.7f, 2.2f};
    float cabinOffsetZ = -0.3f;  // cabin centre behind the body centre
    float wheelRadius = 0.4f;
    Vec4 bodyColor{0.8f, 0.2f, 0.2f, 1.f};
    Vec4 cabinColor{0.25f, 0.3f, 0.4f, 1.f};  // the glass
    float noseDrop = 0.35f;                   // share of the body's height the bonnet falls toward the nose
    float tailDrop = 0.2f;                    // ... and the boot toward the tail
    float frontRake = 0.45f;                  // share of the cabin's half length the windscreen leans over
    float rearRake = 0.3f;                    // ... and the rear window
    float bluntness = 5.f;                    // plan-view roundness of the ends: higher is squarer
    Vec3 cargoSize{0.f};                      // a box on the back (trucks); zero for none
    Vec4 trimColor{0.16f, 0.17f, 0.2f, 1.f};  // bumpers, skirts, grille
};

// What stands beside a world's road.
enum class SceneryKind { Forest, Desert, Snow, City };

struct WorldStyle {
    std::string name;
    Vec4 roadColor{0.22f, 0.22f, 0.24f, 1.f};
    Vec4 groundColor{0.35f, 0.6f, 0.3f, 1.f};
    Vec4 sceneryColor{0.45f, 0.5f, 0.45f, 1.f};
    int snowmen = 0;  // "Fail" obstacles on the road
    bool buildings = false;
    SceneryKind scenery = SceneryKind::Forest;
    Vec4 accentColor{0.55f, 0.55f, 0.5f, 1.f};  // rocks, drifts, windows
    // Light and air: sky from the zenith to the horizon (the fog's colour), the sun, the
    // ambient light from above and below.
    Vec3 skyTop{0.25f, 0.55f, 0.95f};
    Vec3 fogColor{0.72f, 0.85f, 0.97f};
    Vec3 sunColor{1.f, 0.96f, 0.86f};
    Vec3 ambientSky{0.55f, 0.62f, 0.75f};
    Vec3 ambientGround{0.38f, 0.36f, 0.3f};
    float fogStart = 70.f;
    float fogEnd = 320.f;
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
// Spawn points ahead of the traffic manager, one spawner a lane: so far ahead that the fog
// (from 70 to 320 units off the camera, 11 behind the car) has all but swallowed a car that
// appears there.
constexpr float kSpawnAhead[] = {246.f, 252.f};
constexpr float kDespawnBehind = -40.f;  // where the despawner behind the player's car sits
// Two despawners ahead, both just beyond the spawn points while the car drives: the traffic,
// slower than the car, never reaches them. Once the car stops, the cars spawned since drive
// into the far one at once, and the other closes in on the wreck to just past the crash
// camera's view, so the cars still driving there leave play within a second or two too.
constexpr float kDespawnAheadFar = 260.f;
constexpr float kDespawnAhead = 62.f;
constexpr float kEndBarrierInset = 5.f;  // the barrier stands this far before the road's last tile ends
}  // namespace road

// The player's car models, named by the level list.
std::span<const CarModelStyle> PlayerCarModels();
// The civilian bodies, named by the civilian list.
std::span<const CarModelStyle> CivilianBodies();
std::span<const WorldStyle> WorldStyles();
// Where the opening traffic stands, relative to the player's start: lane x, distance ahead z.
// Clusters of four to seven cars, closer together than a blast's reach, with gaps wider than
// it between them: one good hit sets off a whole cluster and no more.
std::span<const Vec3> OpeningTrafficPlacements();
// The same pick-ups on every world's road.
std::span<const PickUpPlacement> WorldPickUps();

}  // namespace pileup
