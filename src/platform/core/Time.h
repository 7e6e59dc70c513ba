#pragma once
// Game and real clocks. Game time is scaled by timeScale; real time is not. The clock source is
// pluggable: the wall clock in a window, a simulated clock in tests and headless runs.
#include <cstdint>
#include <memory>

namespace pileup {

class IClock {
public:
    virtual ~IClock() = default;
    // Called once at the start of every frame; a simulated clock advances here.
    virtual void OnFrame() {}
    virtual double Now() = 0;  // seconds
};

class WallClock : public IClock {
public:
    WallClock();
    double Now() override;

private:
    int64_t start_;
};

class SimulatedClock : public IClock {
public:
    explicit SimulatedClock(double frameStep = 1.0 / 60.0) : step_(frameStep) {}
    void OnFrame() override { now_ += step_; }
    double Now() override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void SetFrameStep(double s) { step_ = s; }
    double frameStep() const { return step_; }

private:
    double step_;
    double now_ = 0.0;
};

class Time {
public:
    static float timeScale() { return timeScale_; }
    static void SetTimeScale(float s);
    static float fixedDeltaTime() { return fixedDeltaTime_; }
    static void SetFixedDeltaTime(float s);
    static float maximumDeltaTime() { return maximumDeltaTime_; }
    static void SetMaximumDeltaTime(float s) { maximumDeltaTime_ = s; }

    // Inside a fixed step deltaTime answers the fixed step, as the engines the game was made for.
    static float deltaTime() { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static float time() { return static_cast<float>(time_); }
    static float unscaledTime() { return static_cast<float>(unscaledTime_); }
    static float fixedTime() { return static_cast<float>(fixedTime_); }
    static double timeAsDouble() { return time_; }
    static double unscaledTimeAsDouble() { return unscaledTime_; }
    static double fixedTimeAsDouble() { return fixedTime_; }
    static float realtimeSinceStartup() { return static_cast<float>(unscaledTime_); }
    static int64_t frameCount() { return frameCount_; }
    static int64_t fixedStepCount() { return fixedStepCount_; }
    static bool inFixedTimeStep() { return inFixedStep_; }

    // The clock source (the engine owns it).
    static IClock& clock();
    static void SetClock(std::unique_ptr<IClock> clock);

    // Engine loop only.
    static void BeginFrame();
    static bool NextFixedStep();  // true while another fixed step is due this frame
    static void EndFixedStep();
    static void Reset();  // tests: back to time 0, scale 1, fixed step 0.02

private:
    static inline float timeScale_ = 1.f;
    static inline float fixedDeltaTime_ = 0.02f;
    static inline float maximumDeltaTime_ = 1.f / 3.f;
    static inline float deltaTime_ = 0.f;
    static inline float unscaledDeltaTime_ = 0.f;
    static inline double time_ = 0.0;
    static inline double unscaledTime_ = 0.0;
    static inline double fixedTime_ = 0.0;
    static inline double lastClock_ = -1.0;
    static inline int64_t frameCount_ = 0;
    static inline int64_t fixedStepCount_ = 0;
    static inline int fixedStepsThisFrame_ = 0;
    static inline bool inFixedStep_ = false;
};

}  // namespace pileup
