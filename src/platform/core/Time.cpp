/*
 * Turns readings of a replaceable clock into frame times and a run of fixed steps. BeginFrame
 * comes first and moves game time on; then NextFixedStep is called until it answers false, with
 * EndFixedStep after each step that was granted. The state is static and shared by the whole
 * program.
 */
#include "platform/core/Time.h"

#include <chrono>
#include <cmath>

#include "platform/core/Log.h"

namespace pileup {

namespace {
std::unique_ptr<IClock>& ClockSlot() {
    static std::unique_ptr<IClock> c = std::make_unique<SimulatedClock>();
    return c;
}
int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

WallClock::WallClock() : start_(SteadyNanos()) {}
double WallClock::Now() { return static_cast<double>(SteadyNanos() - start_) * 1e-9; }

IClock& Time::clock() { return *ClockSlot(); }

void Time::SetClock(std::unique_ptr<IClock> c) {
    ClockSlot() = std::move(c);
    // A negative value means no reading yet, so the new clock is not measured against the old
    // one's time.
    lastClock_ = -1.0;
}

void Time::SetTimeScale(float s) {
    if (!std::isfinite(s) || s < 0.f) {
        Log::Error("Time scale must be a finite value of 0 or more");
        return;
    }
    timeScale_ = s;
}

void Time::SetFixedDeltaTime(float s) {
    // A zero step (time scale 0) would spin the fixed loop forever; keep a tiny positive step.
    if (!std::isfinite(s)) return;
    fixedDeltaTime_ = s > 0.0001f ? s : 0.0001f;
}

void Time::BeginFrame() {
    IClock& c = clock();
    // Read before OnFrame, so a simulated clock's first frame already lasts one step (1/60 s by
    // default).
    if (lastClock_ < 0.0) lastClock_ = c.Now();
    c.OnFrame();
    double now = c.Now();
    double real = now - lastClock_;
    if (real < 0.0) real = 0.0;
    lastClock_ = now;
    unscaledDeltaTime_ = static_cast<float>(real);
    // The cap holds for game time alone: a 1 s hitch at scale 0.5 adds 1 s unscaled but about
    // 0.167 s scaled.
    double clamped = real > maximumDeltaTime_ ? maximumDeltaTime_ : real;
    deltaTime_ = static_cast<float>(clamped * timeScale_);
    unscaledTime_ += real;
    time_ += static_cast<double>(deltaTime_);
    ++frameCount_;
    fixedStepsThisFrame_ = 0;
}

bool Time::NextFixedStep() {
    // Fixed time catches up with game time in whole steps; a spike is capped by maximumDeltaTime.
    if (timeScale_ <= 0.f) return false;
    // With 1/60 s frames and 0.02 s steps the first frame runs none and the second (0.033) runs
    // one. The small margin absorbs rounding.
    if (fixedTime_ + fixedDeltaTime_ > time_ + 1e-9) return false;
    double cap = maximumDeltaTime_ * timeScale_;
    if (fixedStepsThisFrame_ > 0 && fixedStepsThisFrame_ * fixedDeltaTime_ >= cap) {
        fixedTime_ = time_;  // drop the backlog instead of spiralling
        return false;
    }
    fixedTime_ += fixedDeltaTime_;
    ++fixedStepCount_;
    ++fixedStepsThisFrame_;
    inFixedStep_ = true;
    return true;
}

void Time::EndFixedStep() { inFixedStep_ = false; }

void Time::Reset() {
    timeScale_ = 1.f;
    fixedDeltaTime_ = 0.02f;
    maximumDeltaTime_ = 1.f / 3.f;
    deltaTime_ = unscaledDeltaTime_ = 0.f;
    time_ = unscaledTime_ = fixedTime_ = 0.0;
    lastClock_ = -1.0;
    frameCount_ = fixedStepCount_ = 0;
    fixedStepsThisFrame_ = 0;
    inFixedStep_ = false;
    ClockSlot() = std::make_unique<SimulatedClock>();
}

}  // namespace pileup
