#pragma once
// The headless player: buys what it can afford, touches the screen, steers toward the traffic and
// pick-ups it can see on screen (and around snowmen), presses the explode button, taps through the
// end-of-run panels, and prints one line per run and a summary after the last.
//
// Its skill (0..1) makes it late, imprecise and slow to press explode as it drops: how long it
// takes to see where to go, how far off it aims, how long it waits before the press. Its own
// random numbers (seeded) leave the game's sequence alone.
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"

namespace pileup {

class Button;
class Camera;
class CarExplosionController;
class Collectables;
class CustomStick;
class GameController;
class GameObject;
class PlayerStatCardController;

// What one finished run did; seconds are game time from the first touch.
struct RunRecord {
    enum class Outcome { Passed, Missed, Lost } outcome = Outcome::Missed;
    int earned = 0;  // what the earnings panel showed
    int target = 0;
    int paid = 0;  // what reached the wallet
    float coins = 0.f;
    int level = 1;
    int upgradesBought = 0;
    int blownUp = 0;  // civilians the blast set off
    double drive = 0.0, cooling = 0.0, run = 0.0;
    bool cooled = false;  // the run went through cooling (not lost)
};

// "run 3: passed, earned $708 of $900, paid 708, ..."
std::string RunLine(int number, const RunRecord& r);
// "pileup: 50 runs, 36 passed, median run 24.0 s, median cooling 3.1 s, blast hit 47 of 50"
std::string SummaryLine(const std::vector<RunRecord>& runs);

// Feeds input the way a window does: from creation to destruction it steps at the start of
// every engine frame.
class AutoPlayer final : public EngineSystem {
public:
    static constexpr float kDefaultSkill = 0.6f;

    explicit AutoPlayer(int runLimit, float skill = kDefaultSkill, uint32_t seed = 1);
    ~AutoPlayer() override;
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;
    void SetRunLimit(int n) { runLimit_ = n; }
    bool Done() const { return runLimit_ > 0 && RunsFinished() >= runLimit_; }
    int RunsFinished() const { return static_cast<int>(records_.size()); }
    const std::vector<RunRecord>& Runs() const { return records_; }
    std::string Summary() const { return SummaryLine(records_); }
    float Skill() const { return skill_; }

    void OnFrameStart() override { Step(); }

    // Seconds from the explode button's appearance to the press, for this skill and a draw u in 0..1.
    static double PressDelay(float skill, double u);
    // Seconds between looks at the road: how late a new target is seen.
    static double ReactionTime(float skill);
    // Spread of the aim, world units.
    static float AimSpread(float skill);

private:
    void Step();
    void Hold(Vec2 pos);
    void Release();
    // Presses and lets go on the next frame, as a quick tap does.
    bool Tap(Button* button);
    bool BuyUpgrade();
    bool TapPanelButton();
    bool CloseAd();
    void NewScene(GameController* gc);
    void OnFlowChanged(GameController* gc, int from);
    void Drive(GameController* gc);
    float ChooseLane(GameController* gc);
    void WatchBlast();
    void ReportRun();
    double Uniform() { return UniformUnit(rng_); }

    int runLimit_ = 0;
    float skill_ = kDefaultSkill;
    std::mt19937 rng_;
    bool fingerDown_ = false;
    bool tapping_ = false;
    Vec2 finger_{0.f};
    Vec2 anchor_{0.f};  // where the finger landed: the stick's value is the drag from here

    // Looked up once per gameplay scene.
    Ref<GameController> controller_;
    uint64_t controllerId_ = 0;
    int lookupCooldown_ = 0;
    Ref<Camera> camera_;
    Ref<CustomStick> stick_;
    std::vector<Ref<Collectables>> pickUps_;
    std::vector<Ref<PlayerStatCardController>> cards_;
    std::vector<Ref<GameObject>> snowmen_;

    int lastFlow_ = -1;
    double stateSince_ = 0.0;  // real time
    double lastTap_ = -10.0;
    double nextLook_ = 0.0;  // game time of the next look at the road
    float aimX_ = 0.f;
    double pressAfter_ = 1.0;

    // The run under way.
    bool reachedEnd_ = false;
    RunRecord current_;
    double touchAt_ = 0.0, crashAt_ = 0.0, coolingAt_ = 0.0;
    float coinsAtFinish_ = 0.f;
    std::set<uint64_t> exploded_;
    std::unordered_map<uint64_t, Ref<CarExplosionController>> blastOf_;  // each civilian's, looked up once a scene
    int upgradesBought_ = 0;
    std::vector<RunRecord> records_;
};

}  // namespace pileup
