#pragma once
#include "platform/core/Singleton.h"

namespace pileup {

// The scene's one owner of the global time scale during a run.
class SlowMotionHandler : public Utility::Singleton<SlowMotionHandler> {
public:
    RoutineHandle enterSlowMoRoutine;

    // Replaces any slow motion in progress.
    void SlowMo(float scaleFactor = 0.5f, float seconds = 3.f);
    Routine EnterSlowMotion(float scaleFactor, float seconds);

    void Update() override;
};

}  // namespace pileup
