/*
 * Sets the time scale for a span of real seconds, then restores 1; a new request stops the one
 * running.
 */
#include "flow/SlowMotionHandler.h"

#include "platform/core/Input.h"
#include "platform/core/Time.h"

namespace pileup {

namespace {
constexpr float kBaseFixedStep = 0.02f;
}

void SlowMotionHandler::SlowMo(float scaleFactor, float seconds) {
    // Otherwise the older routine would wake later and reset the scale in the middle of the new
    // one.
    if (enterSlowMoRoutine) StopCoroutine(enterSlowMoRoutine);
    enterSlowMoRoutine = StartCoroutine(EnterSlowMotion(scaleFactor, seconds));
}

Routine SlowMotionHandler::EnterSlowMotion(float scaleFactor, float seconds) {
    Time::SetTimeScale(scaleFactor);
    // Scaled alike to keep physics steps per real second constant: 0.5 gives 0.01.
    Time::SetFixedDeltaTime(Time::timeScale() * kBaseFixedStep);
    co_await WaitForSecondsRealtime(seconds);
    Time::SetTimeScale(1.f);
    Time::SetFixedDeltaTime(Time::timeScale() * kBaseFixedStep);
}

void SlowMotionHandler::Update() {
    // Development keys.
    if (Input::GetKeyDown(Key::S)) SlowMo(0.1f, 3.f);
    if (Input::GetKeyDown(Key::D)) SlowMo(0.5f, 3.f);
}

}  // namespace pileup
