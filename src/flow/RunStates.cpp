#include "flow/RunStates.h"

#include "car/CarActions.h"
#include "flow/GameController.h"
#include "ui/MainCanvasController.h"

namespace pileup {

// ---- Start ----
void StartState::EnterState() {}
void StartState::UpdateState() {
    if (CarActions::isTouchingScreen) stateManager->NextState();
}
void StartState::ExitState() { MainCanvasController::OnStartUIClose.Raise(); }

// ---- Car ----
void CarState::EnterState() {}
void CarState::UpdateState() {}
void CarState::ExitState() {}

// ---- First crash ----
void FirstCrashState::EnterState() {}
void FirstCrashState::UpdateState() {}
void FirstCrashState::ExitState() {}

// ---- Explode ----
void ExplodeState::EnterState() {}
void ExplodeState::UpdateState() {}
void ExplodeState::ExitState() {}
void ExplodeState::ExplodeAfterTimeout() {}

// ---- Cooling ----
void CoolingState::EnterState() {}
void CoolingState::UpdateState() {}
void CoolingState::ExitState() {}
void CoolingState::FocusDamagedCar() {}

// ---- Earn feedback ----
void EarnFeedbackState::EnterState() {}
void EarnFeedbackState::UpdateState() {}
void EarnFeedbackState::ExitState() {}

// ---- Finish / Lose ----
void FinishState::EnterState() {}
void LoseState::EnterState() {}

}  // namespace pileup
