#pragma once
// The physics layers and tags the game is built on. The templates put objects on them, and the
// car, damage, traffic and camera code tells what it touched by them, so each number and name is
// written here once: change one and every reader follows.
#include <string_view>

namespace pileup {

namespace layers {
constexpr int kDefault = 0;    // obstacles, pick-ups, traffic spawners
constexpr int kGround = 6;     // road and ground tiles: the car's ground check; a landing dents
constexpr int kPlayerCar = 8;  // the player's car, also after it is blown apart
constexpr int kCivilian = 9;   // civilian cars still driving
constexpr int kCrashed = 13;   // civilian cars that crashed or exploded
constexpr int kScenery = 17;   // trees and buildings by the road; the camera hides what blocks its view
}  // namespace layers

namespace tags {
constexpr std::string_view kFail = "Fail";                        // crashing into it first loses the run
constexpr std::string_view kCarVisualParent = "CarVisualParent";  // where a level's car model is mounted
}  // namespace tags

}  // namespace pileup
