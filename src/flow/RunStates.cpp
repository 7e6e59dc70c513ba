/*
 * Carries a run from the first touch to its final panel. Each state acts in EnterState or polls in
 * UpdateState and moves on through the controller, often from a delayed callback or a tween's
 * completion. Those callbacks hold a Ref to the controller and test it, since they can outlive the
 * scene objects. Scene singletons are tested for null before use, so a scene lacking one still
 * runs through. Crash facts come from the player's deformer and the lists kept by TrafficManager.
 */
#include "flow/RunStates.h"

#include "camera/CameraFollow.h"
#include "car/CarActions.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionUIHandler.h"
#include "damage/DamageCalculator.h"
#include "damage/MeshDeformerController.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "flow/SlowMotionHandler.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "progression/Levels.h"
#include "traffic/TrafficManager.h"
#include "ui/FinalUIController.h"
#include "ui/MainCanvasController.h"
#include "ui/TargetMoneyCounter.h"

namespace pileup {

using Utility::Delay;

namespace {
constexpr float kSpawnStopDelay = 5.f;  // real seconds from the first crash
}

// ---- Start ----
void StartState::EnterState() {}

void StartState::UpdateState() {
    if (CarActions::isTouchingScreen) stateManager->NextState();
}

void StartState::ExitState() { MainCanvasController::OnStartUIClose.Raise(); }

// ---- Car ----
void CarState::EnterState() {}

void CarState::UpdateState() {
    auto& deformer = stateManager->carStateNeeds.playerMeshDeformerController;
    // Polled rather than signalled: the collision sets the flag, and the next update ends the
    // state.
    if (deformer && deformer->IsDeformed()) stateManager->NextState();
}

void CarState::ExitState() {
    if (auto& car = stateManager->carStateNeeds.carController) car->DisablePlayerController();
}

// ---- First crash ----
void FirstCrashState::EnterState() {
    GameController* gc = stateManager;
    // This delay outlasts the state with the default exitTime of 2 s, so traffic keeps spawning
    // into the explode state and stops there. The callback uses no state data, only the singleton.
    Delay::InvokeDelay(
        gc,
        [] {
            if (TrafficManager::instance != nullptr) TrafficManager::instance->SetCarSpawner(false);
        },
        kSpawnStopDelay);
    if (CameraFollow::instance != nullptr) CameraFollow::instance->SetCameraSettings(1);
    if (SlowMotionHandler::instance != nullptr) SlowMotionHandler::instance->SlowMo(0.5f, gc->firstCrashStateNeeds.slowMoDuration);
    auto& deformer = gc->carStateNeeds.playerMeshDeformerController;
    // Already settled here: SetIsDeformed sets both flags in one call, and CarState saw the first
    // of them from a later poll. The value is copied into the callback.
    bool snowman = deformer && deformer->IsCrashedToSnowman();
    Ref<GameController> ref(gc);
    Delay::InvokeDelay(
        gc,
        [ref, snowman] {
            if (!ref) return;
            if (snowman) {
                // Jumps over the explosion and the earnings straight to the lose panel. NextState
                // would step to kExplode instead.
                ref->flowIndex = run_state::kLose;
                ref->StateFlow();
            } else {
                ref->NextState();
            }
        },
        gc->firstCrashStateNeeds.exitTime);
}

void FirstCrashState::UpdateState() {}

void FirstCrashState::ExitState() {
    // Replaces the slow motion begun on entry, which by default asks for 8 s while the state lasts
    // 2, with normal speed.
    if (SlowMotionHandler::instance != nullptr) SlowMotionHandler::instance->SlowMo(1.f, 1.f);
}

// ---- Explode ----
void ExplodeState::EnterState() {
    auto& needs = stateManager->explodeStateNeeds;
    if (needs.carExplosionUIHandler) needs.carExplosionUIHandler->ActivateButtonObject(true);
    Ref<GameController> ref(stateManager);
    // Nothing cancels this timer when the button is pressed, so it can fire after the run has left
    // this state; ExplodeAfterTimeout has to cope with that.
    Delay::InvokeDelay(
        stateManager,
        [ref] {
            if (ref) ref->explodeState->ExplodeAfterTimeout();
        },
        needs.timeoutTime);
}

void ExplodeState::UpdateState() {
    auto& needs = stateManager->explodeStateNeeds;
    if (needs.carExplosionUIHandler && needs.carExplosionUIHandler->hasExploded && needs.canProceed) {
        // Lets the press through once. Without it, each update during the exitTime wait would
        // queue another NextState and the run would skip states.
        needs.canProceed = false;
        Ref<GameController> ref(stateManager);
        Delay::InvokeDelay(
            stateManager,
            [ref] {
                if (ref) ref->NextState();
            },
            needs.exitTime);
    }
}

void ExplodeState::ExitState() {}

void ExplodeState::ExplodeAfterTimeout() {
    auto& handler = stateManager->explodeStateNeeds.carExplosionUIHandler;
    // With the defaults, a press after 1 s leaves the state at about 2 s and the timer still fires
    // at 5 s; advancing then would cut the cooling short.
    if (handler && handler->hasExploded) return;  // the press already advances the run
    if (handler) handler->OnExplodeButtonPress();
    // Leaves the state within this call, so UpdateState gets no chance to see hasExploded and
    // queue a second advance.
    stateManager->NextState();
}

// ---- Cooling ----
void CoolingState::EnterState() {
    if (CameraFollow::instance != nullptr) CameraFollow::instance->SetCameraSettings(1);
}

// Ends the state by one of two ways: the time limit, or the player, the crashed civilians and the
// traffic count all showing that nothing moves any more. Until then it steers the camera to the
// newest wreck.
void CoolingState::UpdateState() {
    const float dt = Time::deltaTime();
    auto& needs = stateManager->coolingStateNeeds;
    coolingTimer += dt;
    // Tested first, so the run goes on even with no traffic manager, no crashed civilians or a car
    // that does not come to rest.
    if (coolingTimer >= needs.maxCoolingTime) {
        stateManager->NextState();
        return;
    }
    if (TrafficManager::instance == nullptr) return;
    auto& crashed = TrafficManager::instance->crashedCivilians;
    if (crashed.empty()) return;
    if (!isCameraTween) {
        focusTimer += dt;
        // The first focus waits longer than the later ones: by default 2 s, then 0.6 s between the
        // end of one camera move and the start of the next, as focusTimer stands still during a
        // move.
        if ((carToFocus == nullptr && focusTimer >= needs.focusTimeoutFirst) ||
            (carToFocus != nullptr && focusTimer >= needs.focusTimeout)) {
            focusTimer = 0.f;
            // Set before the call, because FocusDamagedCar clears it again when there is nothing
            // to move to.
            isCameraTween = true;
            FocusDamagedCar();
        }
    }
    if (needs.playerCarController && !needs.playerCarController->IsStop()) return;
    // Unequal counts mean some listed civilian is not among the crashed ones: with 6 listed and 4
    // crashed, the state waits.
    if (TrafficManager::civilianList.size() != crashed.size()) return;
    for (auto& car : crashed)
        if (car && !car->IsStop()) return;
    stateManager->NextState();
}

// Relies on UpdateState having checked TrafficManager::instance. The newest wreck is the last in
// the list; if the camera is already on it, no tween starts.
void CoolingState::FocusDamagedCar() {
    auto& crashed = TrafficManager::instance->crashedCivilians;
    CarController* last = crashed.empty() ? nullptr : crashed.back().get();
    if (!last || &last->transform() == carToFocus || CameraFollow::instance == nullptr) {
        // No tween will run to clear the flag, so it is cleared here; otherwise focusing would
        // stop for good.
        isCameraTween = false;
        return;
    }
    carToFocus = &last->transform();
    auto& needs = stateManager->coolingStateNeeds;
    Tween t = CameraFollow::instance->MoveCameraWithTween(carToFocus, needs.focusDuration, needs.focusEase);
    Ref<GameController> ref(stateManager);
    t.OnComplete([ref] {
        if (ref) ref->coolingState->isCameraTween = false;
    });
}

void CoolingState::ExitState() {}

// ---- Earn feedback ----
void EarnFeedbackState::EnterState() {
    GameController* gc = stateManager;
    if (CameraFollow::instance != nullptr) CameraFollow::instance->SetCameraSettings(2);
    Transform* player = gc->startStateNeeds.carController ? &gc->startStateNeeds.carController->transform() : nullptr;
    // Both ends start at the player, so with no civilians he is both. With no player, the first
    // live civilian seeds them.
    firstCar = lastCar = player;
    for (auto& ref : TrafficManager::civilianList) {
        Transform* t = ref.get();
        if (!t) continue;
        // Front and rear are measured along x. With the player at 10 and civilians at 25 and 4,
        // the first car is the one at 25 and the last the one at 4.
        if (!firstCar || t->position().x > firstCar->position().x) firstCar = t;
        if (!lastCar || t->position().x < lastCar->position().x) lastCar = t;
    }
    Log::Info("First Car: " + (firstCar ? firstCar->gameObject()->name : std::string()));
    Log::Info("Last Car: " + (lastCar ? lastCar->gameObject()->name : std::string()));

    auto& needs = gc->earnFeebackStateNeeds;
    Ref<GameController> ref(gc);
    // Runs after EnterState has returned, so it captures the Ref alone and reads the state and
    // settings through it.
    auto afterFirst = [ref] {
        if (!ref) return;
        auto& n = ref->earnFeebackStateNeeds;
        EarnFeedbackState::OnShowEarnedMoneyLabel.Raise();
        if (CameraFollow::instance != nullptr && ref->earnFeedbackState->lastCar)
            CameraFollow::instance->MoveCameraWithTween(ref->earnFeedbackState->lastCar, n.finishAnimationFocusLastCarDuration,
                                                        n.finishCameraEase);
        float earned = static_cast<float>(DamageCalculator::GetTotalEarnedMoney());
        float target = n.levelsSO ? static_cast<float>(n.levelsSO->TargetMoneyToPassLevel()) : 0.f;
        if (TargetMoneyCounter::instance != nullptr) {
            // Given the same duration as the camera move to the last car, so both take equally
            // long.
            Tween count =
                TargetMoneyCounter::instance->StartTargetMoneyCounter(earned, target, n.finishAnimationFocusLastCarDuration);
            if (count.IsActive()) {
                count.OnComplete([ref] {
                    if (ref) ref->NextState();
                });
                // The count's completion advances the run; falling through would advance it twice.
                return;
            }
        }
        ref->NextState();  // no counter in the scene: move on rather than hang
    };
    if (CameraFollow::instance != nullptr && firstCar) {
        Tween move = CameraFollow::instance->MoveCameraWithTween(firstCar, needs.finishAnimationFocusFirstCarDuration,
                                                                 needs.finishCameraEase);
        // An inactive tween would not report completion, so that case falls through to the direct
        // call.
        if (move.IsActive()) {
            move.OnComplete(afterFirst);
            return;
        }
    }
    afterFirst();
}

void EarnFeedbackState::UpdateState() {}
void EarnFeedbackState::ExitState() {}

// ---- Finish / Lose ----
void FinishState::EnterState() {
    if (FinalUIController::instance != nullptr)
        FinalUIController::instance->OpenEarnedMoneyUI(DamageCalculator::GetTotalEarnedMoney());
}

void LoseState::EnterState() {
    if (FinalUIController::instance != nullptr) FinalUIController::instance->OpenLoseUI();
}

}  // namespace pileup
