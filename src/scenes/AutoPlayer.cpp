/*
 * Plays the game by itself through pointer events on Input and records how each run went. Step
 * first finishes a pending tap, then deals with a full-screen ad, then finds the GameController
 * and acts on its flow state. OnFlowChanged gathers times and results in current_, and the record
 * is reported when NewScene meets the next controller, after the payout. Skill sets the press
 * delay, reaction time and aiming error, and the random parts draw on the seeded generator.
 * Pointer 0 serves both steering and taps, so a held finger is lifted before a tap.
 */
#include "scenes/AutoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "car/CustomStick.h"
#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionController.h"
#include "damage/CarExplosionUIHandler.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/services/Ads.h"
#include "platform/ui/UI.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "progression/Resource.h"
#include "scenes/TemplateTuning.h"
#include "traffic/Collectables.h"
#include "traffic/TrafficManager.h"
#include "ui/FinalUIController.h"
#include "ui/PlayerStatCardController.h"

namespace pileup {

namespace {

constexpr double kTapGap = 0.6;  // real seconds between taps, so panels can animate

// Read once, at first use; any value of the variable, even an empty one, turns it on.
bool Debug() {
    static const bool on = std::getenv("PILEUP_AUTOPLAY_DEBUG") != nullptr;
    return on;
}

float Coins() {
    if (auto rm = ResourceSystem::ResourceManager::instance; rm != nullptr && rm->coin) return rm->coin->GetResource();
    return 0.f;
}

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The controller is looked for two levels down, on the first child of the car's first child. Null
// when the car has no such object or the component isn't on it.
CarExplosionController* ExplosionOf(Transform* car) {
    if (!car || car->childCount() == 0 || car->GetChild(0)->childCount() == 0) return nullptr;
    return car->GetChild(0)->GetChild(0)->gameObject()->GetComponent<CarExplosionController>();
}

}  // namespace

std::string RunLine(int number, const RunRecord& r) {
    // Indexed by the enum's value, so the words must stay in the order of RunRecord::Outcome.
    static const char* outcomes[] = {"passed", "missed", "lost"};
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "run %d: %s, earned %s of %s, paid %d, coins %s, level %d, upgrades bought %d, blown up %d, drive %.1f s, "
                  "cooling %.1f s, run %.1f s",
                  number, outcomes[static_cast<int>(r.outcome)], MoneyText(r.earned).c_str(), MoneyText(r.target).c_str(), r.paid,
                  FloatToText(r.coins).c_str(), r.level, r.upgradesBought, r.blownUp, r.drive, r.cooling, r.run);
    return buf;
}

std::string SummaryLine(const std::vector<RunRecord>& runs) {
    std::vector<double> times, coolings;
    int passed = 0, hit = 0;
    for (const RunRecord& r : runs) {
        times.push_back(r.run);
        // Runs that never finished cooling are left out, as their zeros would pull the median
        // down.
        if (r.cooled) coolings.push_back(r.cooling);
        passed += r.outcome == RunRecord::Outcome::Passed;
        hit += r.blownUp > 0;
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "pileup: %d runs, %d passed, median run %.1f s, median cooling %.1f s, blast hit %d of %d",
                  static_cast<int>(runs.size()), passed, Median(times), Median(coolings), hit, static_cast<int>(runs.size()));
    return buf;
}

// Skill is clamped because the timing formulas rely on 0 to 1. The seed is mixed in unsigned
// arithmetic, which may wrap; the multiplier is odd, so different seeds still give different start
// values.
AutoPlayer::AutoPlayer(int runLimit, float skill, uint32_t seed)
    : EngineSystem(SystemSlot::AutoPlay),
      runLimit_(runLimit),
      skill_(std::clamp(skill, 0.f, 1.f)),
      rng_(seed * 2654435761u + 12345u) {
    Engine::Get().AddSystem(this);
}

AutoPlayer::~AutoPlayer() { Engine::Get().RemoveSystem(this); }

// For skill 0.6 and u 0.5, slow is 0.4 and the delay is 0.25 + 1.0 + 0.3 = 1.55 s. At skill 1 it
// is 0.25 s whatever u is.
double AutoPlayer::PressDelay(float skill, double u) {
    const double slow = 1.0 - skill;
    return 0.25 + slow * 2.5 + u * slow * 1.5;  // at most 4.25 s: always before the 5 s timeout
}

// From 0.9 s at skill 0 down to 0.1 s at skill 1.
double AutoPlayer::ReactionTime(float skill) { return 0.1 + (1.0 - skill) * 0.8; }

// The standard deviation of the aim in world units: 1.0 at skill 0.6, 0 at skill 1.
float AutoPlayer::AimSpread(float skill) { return (1.f - skill) * 2.5f; }

// The first call presses and fixes anchor_, from which Drive measures the stick's deflection.
// Later calls move the finger, and send nothing if it is already there.
void AutoPlayer::Hold(Vec2 pos) {
    if (!fingerDown_) {
        Input::PointerDown(0, pos);
        anchor_ = pos;
    } else if (pos != finger_) {
        Input::PointerMove(0, pos);
    }
    fingerDown_ = true;
    finger_ = pos;
}

void AutoPlayer::Release() {
    if (fingerDown_) Input::PointerUp(0, finger_);
    fingerDown_ = false;
}

// Does just the press; the next Step lifts the finger at finger_. tapping_ marks this state, while
// fingerDown_ stays false so that Hold and Release don't take the tap for steering. False means
// the button can't be pressed now and nothing was sent.
bool AutoPlayer::Tap(Button* button) {
    if (!button || !button->isActiveAndEnabled() || !button->IsInteractable()) return false;
    auto* rt = button->GetComponent<RectTransform>();
    if (!rt) return false;
    Release();
    Input::PointerDown(0, rt->ScreenCenter());
    finger_ = rt->ScreenCenter();
    tapping_ = true;
    lastTap_ = Time::unscaledTimeAsDouble();
    return true;
}

bool AutoPlayer::BuyUpgrade() {
    // The cheapest card the coins pay for: a tap on an unaffordable card would ask for an ad.
    PlayerStatCardController* best = nullptr;
    float bestCost = 0.f;
    for (const Ref<PlayerStatCardController>& ref : cards_) {
        PlayerStatCardController* card = ref.get();
        if (!card) continue;
        PlayerStatsDatabase* db = card->playerStatsDatabase ? card->playerStatsDatabase : &PlayerStatsDatabase::Asset();
        const PlayerStats& stat = (*db)[card->playerStatType];
        // UpgradeCost is 0 at the top level and would look affordable, so IsLevelMax is tested
        // first.
        if (stat.IsLevelMax() || !ResourceAffordableAndPurchase::CanAfford(stat.UpgradeCost())) continue;
        const float cost = stat.UpgradeCost().CostAtt();
        // At equal prices the card found first is kept.
        if (!best || cost < bestCost) best = card, bestCost = cost;
    }
    if (best && Tap(best->button.get())) {
        ++upgradesBought_;
        if (Debug()) std::printf("autoplay: tap card %s\n", best->gameObject()->name.c_str());
        return true;
    }
    return false;
}

// Taps the first visible panel whose button accepts it, one per call, so a series of panels is
// worked off over several calls.
bool AutoPlayer::TapPanelButton() {
    auto f = FinalUIController::instance;
    if (f == nullptr) return false;
    for (auto* panel :
         {f->earnedMoneyUI.get(), f->newCarUI.get(), f->newMapUI.get(), f->nextLevelFeedbackUI.get(), f->loseUI.get()}) {
        if (panel && panel->gameObject()->activeInHierarchy() && Tap(panel->ProceedButton())) return true;
    }
    return false;
}

// A full-screen ad is closed as a player closes it: a tap on its close button once that is live,
// and for a rewarded video once the reward is in (with ads_auto_close off nothing else would).
bool AutoPlayer::CloseAd() {
    AdsNetwork& net = AdsNetwork::Get();
    if (!net.IsShowingFullScreen()) return false;
    const AdScreenState s = net.Screen();
    const double now = Time::unscaledTimeAsDouble();
    // Returns true while merely waiting as well: an ad is up, so Step must not go on to the game
    // below it.
    if (!s.canClose || (s.kind == AdKind::Rewarded && !s.rewardEarned) || now - lastTap_ <= kTapGap) return true;
    const Vec2 screen = Input::screenSize();
    const AdRect close = AdsNetwork::Layout(screen.x, screen.y, net.BannerPlace()).closeButton;
    // Layout counts y from the top, Input from the bottom.
    const Vec2 at(close.x + close.w * 0.5f, screen.y - (close.y + close.h * 0.5f));
    Release();
    Input::PointerDown(0, at);
    finger_ = at;
    tapping_ = true;
    lastTap_ = now;
    return true;
}

void AutoPlayer::ReportRun() {
    RunRecord r = current_;
    r.coins = Coins();
    // The payout is what the wallet gained since the finish: 100 coins then and 350 now make 250.
    // It can't be read at the finish itself, as the panels pay later.
    if (r.outcome != RunRecord::Outcome::Lost) r.paid = static_cast<int>(std::lround(r.coins - coinsAtFinish_));
    r.level = LevelsSO::Asset().CurrentLevelCount() + 1;
    // A running total: NewScene does not reset the counter between runs.
    r.upgradesBought = upgradesBought_;
    r.blownUp = static_cast<int>(exploded_.size());
    records_.push_back(r);
    std::printf("%s\n", RunLine(RunsFinished(), r).c_str());
    std::fflush(stdout);
}

// Reports first, since the lines below clear what the report reads, and before this scene's
// upgrades can spend coins.
void AutoPlayer::NewScene(GameController* gc) {
    // A fresh gameplay scene: the previous run, if it reached its end, is over.
    if (controllerId_ != 0 && reachedEnd_) ReportRun();
    controller_ = gc;
    controllerId_ = gc->InstanceId();
    // With -1 the next Step sees a change in any state, and OnFlowChanged starts from state 0.
    lastFlow_ = -1;
    reachedEnd_ = false;
    current_ = RunRecord{};
    exploded_.clear();
    blastOf_.clear();
    camera_ = Camera::main();
    stick_ = FindObjectOfType<CustomStick>();
    pickUps_.clear();
    snowmen_.clear();
    cards_.clear();
    for (auto* card : FindObjectsOfType<PlayerStatCardController>()) cards_.emplace_back(card);
}

void AutoPlayer::OnFlowChanged(GameController* gc, int from) {
    const int to = gc->flowIndex;
    const double now = Time::timeAsDouble();
    stateSince_ = Time::unscaledTimeAsDouble();
    if (Debug()) std::printf("autoplay: state %d at %.2f s\n", to, stateSince_);
    // Every state passed through since the last look, in order (a lost run skips to its end).
    for (int s = std::max(from + 1, 0); s <= to; ++s) {
        // A lost run jumps over the states between the first crash and the end; handling them
        // would record cooling times that never happened.
        if (to == run_state::kLose && s > run_state::kFirstCrash && s < run_state::kLose) continue;
        switch (s) {
            case run_state::kCar:
                touchAt_ = now;
                current_.target = LevelsSO::Asset().TargetMoneyToPassLevel();
                // The level's world is in by now: its pick-ups and snowmen, once.
                for (auto* c : FindObjectsOfType<Collectables>()) pickUps_.emplace_back(c);
                for (GameObject* g : GameObject::FindGameObjectsWithTag(tags::kFail)) snowmen_.emplace_back(g);
                nextLook_ = now;
                break;
            case run_state::kFirstCrash: crashAt_ = now; break;
            // Drawn anew for each run; Step compares it with the time spent in this state.
            case run_state::kExplode: pressAfter_ = PressDelay(skill_, Uniform()); break;
            case run_state::kCooling: coolingAt_ = now; break;
            case run_state::kEarnFeedback:
                current_.cooling = now - coolingAt_;
                current_.cooled = true;
                break;
            case run_state::kFinish: {
                reachedEnd_ = true;
                auto f = FinalUIController::instance;
                current_.earned = f != nullptr ? f->earnedMoney : 0;
                current_.outcome = current_.earned >= current_.target ? RunRecord::Outcome::Passed : RunRecord::Outcome::Missed;
                coinsAtFinish_ = Coins();
                break;
            }
            case run_state::kLose:
                reachedEnd_ = true;
                current_.outcome = RunRecord::Outcome::Lost;
                current_.earned = 0;
                break;
            default: break;
        }
    }
    // Set after the loop, so that crashAt_ is valid even when the crash and a later state were
    // reached in the same look.
    if (to >= run_state::kFirstCrash) current_.drive = crashAt_ - touchAt_;
    if (to == run_state::kFinish || to == run_state::kLose) current_.run = now - touchAt_;
}

// Returns the x to steer for. Three passes override one another: the best traffic car, then a
// pick-up before it, then a detour around a snowman. With nothing in view the car keeps its
// present x.
float AutoPlayer::ChooseLane(GameController* gc) {
    Transform& car = gc->startStateNeeds.carController->transform();
    const Vec3 me = car.position();
    Camera* cam = camera_.get();
    const Vec2 screen = Input::screenSize();
    // The z test is needed because a point behind the camera can also project into the screen's
    // area. Without a camera everything counts as visible.
    auto onScreen = [&](const Vec3& p) {
        if (!cam) return true;
        const Vec3 s = cam->WorldToScreenPoint(p);
        return s.z > 0.f && s.x >= 0.f && s.x <= screen.x && s.y >= 0.f && s.y <= screen.y;
    };
    // A car among others is worth more: the blast takes the neighbours too.
    float bestScore = 1e9f, carX = me.x, carDz = 1e9f;
    for (const TransformRef& ref : TrafficManager::civilianList) {
        Transform* t = ref.get();
        if (!t || t->gameObject()->layer() != layers::kCivilian) continue;
        const Vec3 p = t->position();
        const float dz = p.z - me.z;
        if (dz < 3.f || dz > 110.f || !onScreen(p)) continue;
        int neighbours = 0;
        for (const TransformRef& o : TrafficManager::civilianList) {
            Transform* u = o.get();
            if (!u || u == t) continue;
            const Vec3 q = u->position();
            // Neighbours are cars within 8 units, compared as squares: 8 * 8 = 64.
            if ((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z) < 64.f) ++neighbours;
        }
        // The lowest score wins. A car 60 ahead with 2 neighbours and 1.5 to the side scores 60 -
        // 30 + 3 = 33 and beats a lone one straight ahead at 40.
        const float score = dz - 15.f * static_cast<float>(neighbours) + std::abs(p.x - me.x) * 2.f;
        if (score < bestScore) bestScore = score, carX = p.x, carDz = dz;
    }
    float aim = carDz < 1e8f ? carX : me.x;
    // A pick-up on the way to the chosen car comes first.
    float pickDz = 1e9f;
    for (const Ref<Collectables>& ref : pickUps_) {
        Collectables* c = ref.get();
        if (!c || c->IsCollected() || !c->gameObject()->activeInHierarchy()) continue;
        const Vec3 p = c->transform().position();
        const float dz = p.z - me.z;
        // Must lie at least 5 units before the chosen car, so there is room to steer back; the
        // nearest one wins. With no car chosen carDz is still 1e9 and the limit is 70.
        if (dz < 3.f || dz > 70.f || dz > carDz - 5.f || dz > pickDz || !onScreen(p)) continue;
        pickDz = dz;
        aim = p.x;
    }
    // Around a snowman in the way.
    for (const Ref<GameObject>& ref : snowmen_) {
        GameObject* s = ref.get();
        if (!s) continue;
        const Vec3 p = s->transform().position();
        const float dz = p.z - me.z;
        if (dz < 0.f || dz > 60.f || std::abs(aim - p.x) > 3.f) continue;
        // Passes on the side towards x = 0: a snowman at 3 gives -1.5, one at -3 gives 1.5. The
        // next snowman is tested against this new aim.
        aim = p.x + (p.x > 0.f ? -4.5f : 4.5f);
    }
    return std::clamp(aim, road::kLanes[0] - 1.f, road::kLanes[3] + 1.f);
}

void AutoPlayer::Drive(GameController* gc) {
    PlayerCarController* player = gc->startStateNeeds.carController.get();
    const Vec2 screen = Input::screenSize();
    // The finger is normally down since the start state; this covers a drive entered without it.
    if (!fingerDown_) Hold(Vec2(screen.x * 0.5f, screen.y * 0.55f));
    if (!player) return;
    const double now = Time::timeAsDouble();
    if (now >= nextLook_) {
        // The floor keeps the spread positive at skill 1.
        const float spread = std::max(AimSpread(skill_), 1e-3f);
        aimX_ = ChooseLane(gc) + NormalSample(rng_, 0.f, spread);
        // Until the next look the old aim stands, which is the driver's reaction lag. At skill 0.6
        // it lasts 0.42 s times 0.75 to 1.25, about 0.32 to 0.53 s.
        nextLook_ = now + ReactionTime(skill_) * (0.75 + 0.5 * Uniform());
    }
    const float error = aimX_ - player->transform().position().x;
    // Steers in proportion to the error, with full deflection from 1.5 units on: 0.75 units off
    // gives half, or 25 with a range of 50.
    const float value = std::clamp(error / 1.5f, -1.f, 1.f);
    const float range = stick_ ? stick_->movementRange() : 50.f;
    Hold(Vec2(anchor_.x + value * range, anchor_.y));
}

// Collects the ids of exploded cars; the set counts a car once, and the id stays when the car
// itself is gone. The controller found is kept in blastOf_ and is searched for again as long as
// there is none.
void AutoPlayer::WatchBlast() {
    for (const TransformRef& ref : TrafficManager::civilianList) {
        Transform* t = ref.get();
        if (!t) continue;
        const uint64_t id = t->gameObject()->InstanceId();
        if (exploded_.count(id)) continue;
        Ref<CarExplosionController>& known = blastOf_[id];
        if (!known) known = ExplosionOf(t);
        if (known && known->hasExploded) exploded_.insert(id);
    }
}

void AutoPlayer::Step() {
    if (tapping_) {  // the second half of a tap
        Input::PointerUp(0, finger_);
        tapping_ = false;
        // Ends the step here, so the release and a new press never fall into the same one.
        return;
    }
    if (CloseAd()) return;  // nothing under a full-screen ad takes a tap
    GameController* gc = controller_.get();
    if (!gc && --lookupCooldown_ <= 0) {
        lookupCooldown_ = 10;  // between scenes, a look every few frames is plenty
        gc = FindObjectOfType<GameController>();
        // The id check keeps a controller that is already known from starting a second record.
        if (gc && gc->InstanceId() != controllerId_) NewScene(gc);
    }
    if (!gc) {
        Release();
        return;
    }
    if (gc->flowIndex != lastFlow_) {
        const int from = lastFlow_;
        lastFlow_ = gc->flowIndex;
        OnFlowChanged(gc, from);
    }
    // Runs after OnFlowChanged and in every step of these states, because cars explode at
    // different times.
    if (gc->flowIndex >= run_state::kExplode && gc->flowIndex <= run_state::kFinish) WatchBlast();
    const Vec2 screen = Input::screenSize();
    const double now = Time::unscaledTimeAsDouble();
    const double inState = now - stateSince_;
    const bool tapReady = now - lastTap_ > kTapGap;
    switch (gc->flowIndex) {
        case run_state::kStart:  // spend coins first, then put a finger down
            if (inState < 1.0) break;
            // One upgrade per tap until no card is affordable; then the finger goes down. The
            // break matters: the tap has just pressed pointer 0, and Hold would press it again.
            if (tapReady && BuyUpgrade()) break;
            if (tapReady) Hold(Vec2(screen.x * 0.5f, screen.y * 0.55f));  // the stick covers the screen; keep clear of the cards
            break;
        case run_state::kCar: Drive(gc); break;
        case run_state::kExplode:  // press the explode button when it has sunk in
            Release();
            // pressAfter_ was set on entering this state. Both times are unscaled, so slow motion
            // does not stretch the delay.
            if (inState > pressAfter_ && tapReady) {
                auto& h = gc->explodeStateNeeds.carExplosionUIHandler;
                if (h && h->buttonObject) Tap(h->buttonObject->GetComponent<Button>());
            }
            break;
        case run_state::kFinish:
        case run_state::kLose:
            Release();
            // The second of waiting gives the first panel time to appear; tapReady spaces the taps
            // after it.
            if (tapReady && inState > 1.0) TapPanelButton();
            break;
        default: Release(); break;
    }
}

}  // namespace pileup
