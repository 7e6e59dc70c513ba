#pragma once
// The values of GameController::flowIndex: the run's states in flow order. The index stays a
// plain int (the flow steps it with ++); these name its values.
namespace pileup::run_state {

constexpr int kStart = 0;         // waiting for the first touch
constexpr int kCar = 1;           // driving until the first crash
constexpr int kFirstCrash = 2;    // slow motion after the first crash
constexpr int kExplode = 3;       // the explode button is up
constexpr int kCooling = 4;       // the blast settles
constexpr int kEarnFeedback = 5;  // the camera tours the wrecks and the money counts up
constexpr int kFinish = 6;        // the earned-money panel
constexpr int kLose = 7;          // the lose panel
constexpr int kCount = 8;

}  // namespace pileup::run_state
