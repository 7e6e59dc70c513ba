#include "scenes/Moments.h"

#include <algorithm>
#include <cmath>

#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/CrashEffectsActions.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "settings/PlayerSettings.h"

namespace pileup {

namespace {

constexpr int kSnowLevel = 2;  // the level list's snow world, the one with snowmen
// Long enough for a panel's elements to pop in, short of the headless player's tap on it.
constexpr double kPanelSettle = 0.9;

struct Moment {
    const char* name;
    int flow;      // the run state it waits for; -1: the player's blast
    double after;  // real seconds after that
};

// start comes from a frame count in scripts/screenshots; these wait on the run.
const Moment kMoments[] = {
    {"settings", run_state::kStart, 0.7},
    {"driving", run_state::kCar, 2.f},
    {"crash", run_state::kFirstCrash, 0.3},
    {"explode-button", run_state::kExplode, 0.8},
    {"blast", -1, 0.12},
    {"chain", -1, 1.2},
    {"sweep", run_state::kEarnFeedback, 0.9},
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
        if (player && blastAt_ < 0.0) blastAt_ = Time::unscaledTimeAsDouble();
    });
}

MomentWatcher::~MomentWatcher() { CrashEffectsActions::OnBlast.Unsubscribe(blast_); }

void MomentWatcher::Prepare() {
    if (name_ == "lose") PlayerPrefs::SetInt("CurrentLevel", kSnowLevel);
}

bool MomentWatcher::Step() {
    const Moment* m = Find(name_);
    if (!m) return false;
    const double now = Time::unscaledTimeAsDouble();
    GameController* gc = FindObjectOfType<GameController>();
    if (!gc) {
        lastFlow_ = -1;
        return false;
    }
    if (gc->flowIndex != lastFlow_) {
        lastFlow_ = gc->flowIndex;
        since_ = now;
    }
    if (name_ == "lose" && gc->flowIndex == run_state::kCar) {
        // Steer into the nearest snowman ahead: the follower the car chases takes its lane.
        PlayerCarController* car = FindObjectOfType<PlayerCarController>();
        GameObject* best = nullptr;
        if (car) {
            const Vec3 at = car->transform().position();
            float bestDz = 1e9f;
            for (GameObject* s : GameObject::FindGameObjectsWithTag(tags::kFail)) {
                const float dz = s->transform().position().z - at.z;
                if (dz > 2.f && dz < bestDz) bestDz = dz, best = s;
            }
            if (best && car->playerFollower) {
                Vec3 f = car->playerFollower->position();
                f.x = best->transform().position().x;
                car->playerFollower->SetPosition(f);
            }
        }
    }
    if (name_ == "settings" && gc->flowIndex == run_state::kStart && !settingsOpened_ && now - since_ > 0.1) {
        settingsOpened_ = true;
        if (SettingsUIController* s = FindObjectOfType<SettingsUIController>(true)) s->AppearAnimation();
    }
    if (m->flow < 0) return blastAt_ >= 0.0 && now - blastAt_ >= m->after;
    if (gc->flowIndex != m->flow) return false;
    return now - since_ >= m->after;
}

}  // namespace pileup
