#include "scenes/Moments.h"

#include <algorithm>
#include <cmath>

#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/CrashEffectsActions.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "flow/RunStates.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "settings/PlayerSettings.h"
#include "ui/FinalUIController.h"

namespace pileup {

namespace {

constexpr int kSnowLevel = 2;  // the level list's snow world, the one with snowmen
// Runs a moment may wait through (a missed target before a win, a crash into traffic before a
// snowman) before it gives up.
constexpr int kRunsToWait = 4;
// Seconds after the blast with no wave yet: waves come a second apart, so none is coming.
constexpr double kNoWave = 1.2;
// Long enough for a panel's elements to pop in, short of the headless player's tap on it.
constexpr double kPanelSettle = 0.9;

constexpr int kBlast = -1;   // the player's blast
constexpr int kWave = -3;    // the first wave of the chain: a civilian's blast a while after it
constexpr int kLabels = -2;  // the money labels over the wrecks, as the counter opens

struct Moment {
    const char* name;
    int flow;      // the run state it waits for, or one of the events above
    double after;  // real seconds after that
};

// start comes from a frame count in scripts/screenshots; these wait on the run.
const Moment kMoments[] = {
    {"settings", run_state::kStart, 0.7},
    {"driving", run_state::kCar, 2.f},
    {"crash", run_state::kFirstCrash, 0.3},
    {"explode-button", run_state::kExplode, 0.8},
    {"blast", kBlast, 0.12},
    {"chain", kWave, 0.15},
    // The counter is open and running, the labels have popped in.
    {"sweep", kLabels, 1.5},
    {"win", run_state::kFinish, kPanelSettle},
    {"lose", run_state::kLose, kPanelSettle},
};

const Moment* Find(const std::string& name) {
    for (const Moment& m : kMoments)
        if (name == m.name) return &m;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& MomentWatcher::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Moment& m : kMoments) n.emplace_back(m.name);
        return n;
    }();
    return names;
}

bool MomentWatcher::IsKnown(const std::string& name) { return Find(name) != nullptr; }

MomentWatcher::MomentWatcher(std::string name) : name_(std::move(name)) {
    blast_ = CrashEffectsActions::OnBlast.Subscribe([this](Vec3, float, bool player, GameObject*) {
        const double now = Time::unscaledTimeAsDouble();
        if (player && blastAt_ < 0.0) blastAt_ = now;
        // The cars in the player's reach go up with it; the next wave comes a second later.
        if (!player && blastAt_ >= 0.0 && waveAt_ < 0.0 && now - blastAt_ > 0.5) waveAt_ = now;
    });
    labels_ = EarnFeedbackState::OnShowEarnedMoneyLabel.Subscribe([this] {
        if (labelsAt_ < 0.0) labelsAt_ = Time::unscaledTimeAsDouble();
    });
}

MomentWatcher::~MomentWatcher() {
    CrashEffectsActions::OnBlast.Unsubscribe(blast_);
    EarnFeedbackState::OnShowEarnedMoneyLabel.Unsubscribe(labels_);
}

void MomentWatcher::Prepare() {
    if (name_ == "lose") PlayerPrefs::SetInt("CurrentLevel", kSnowLevel);
}

bool MomentWatcher::GaveUp() const { return runsEnded_ >= kRunsToWait; }

bool MomentWatcher::Step() {
    const Moment* m = Find(name_);
    if (!m) return false;
    const double now = Time::unscaledTimeAsDouble();
    GameController* gc = FindObjectOfType<GameController>();
    if (!gc) {
        lastFlow_ = -1;
        return false;
    }
    if (lastRun_.get() != gc) {  // a new run's scene
        if (runsSeen_++ > 0) ++runsEnded_;
        lastRun_ = gc;
        blastAt_ = waveAt_ = labelsAt_ = -1.0;
    }
    if (gc->flowIndex != lastFlow_) {
        lastFlow_ = gc->flowIndex;
        since_ = now;
    }
    if (name_ == "lose" && gc->flowIndex == run_state::kCar && now - since_ > 0.3) {
        // A snowman a few metres ahead of the car that keeps to its lane: the headless player
        // steers round snowmen and the traffic would take the first crash long before the
        // world's own snowmen come.
        PlayerCarController* car = FindObjectOfType<PlayerCarController>();
        if (car && !snowman_) {
            const std::vector<GameObject*> all = GameObject::FindGameObjectsWithTag(tags::kFail);
            if (!all.empty()) {
                snowman_ = all.front();
                snowmanZ_ = car->transform().position().z + 7.f;
            }
        }
        if (car && snowman_) {
            const Vec3 at = car->transform().position();
            snowman_->transform().SetPosition(Vec3(at.x, 0.f, snowmanZ_));
        }
    }
    if (name_ == "settings" && gc->flowIndex == run_state::kStart && !settingsOpened_ && now - since_ > 0.1) {
        settingsOpened_ = true;
        if (SettingsUIController* s = FindObjectOfType<SettingsUIController>(true)) s->AppearAnimation();
    }
    if (m->flow == kBlast) return blastAt_ >= 0.0 && now - blastAt_ >= m->after;
    if (m->flow == kWave) {
        // A blast that reached no second wave: the smoke over the first one's wrecks.
        if (waveAt_ < 0.0) return blastAt_ >= 0.0 && now - blastAt_ >= kNoWave;
        return now - waveAt_ >= m->after;
    }
    if (m->flow == kLabels) return labelsAt_ >= 0.0 && now - labelsAt_ >= m->after;
    if (gc->flowIndex != m->flow) return false;
    if (name_ == "win") {
        // The earnings panel of a missed target is not a win: wait for a run that passes.
        FinalUIController* f = FinalUIController::instance.get();
        if (!f || f->passedOnly.empty() || !f->passedOnly.front() || !f->passedOnly.front()->activeSelf()) return false;
    }
    return now - since_ >= m->after;
}

}  // namespace pileup
