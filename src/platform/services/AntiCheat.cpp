/*
 * Counts detections per kind, passes them to listeners, makes the keys Obscured seals its values
 * with, and compares two clocks to catch a changed game speed. Detections end in
 * CheatDetector::Report, which works on one shared state created on first use. SpeedHackDetector
 * keeps its own baseline and strike count between Tick calls.
 */
#include "platform/services/AntiCheat.h"

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/StaticReset.h"

namespace pileup {

const char* CheatKindName(CheatKind kind) {
    switch (kind) {
        case CheatKind::SpeedHack: return "speed hack";
        case CheatKind::ObscuredTamper: return "obscured value tamper";
        case CheatKind::PrefsTamper: return "preferences tamper";
    }
    return "?";
}

namespace {
// counts is indexed by the CheatKind value, so a new kind needs a larger array. Reset restarts
// nextId at 1, so an id from before it must not be used afterwards.
struct DetectorState {
    std::map<int, CheatDetector::Listener> listeners;
    int nextId = 1;
    int counts[3] = {0, 0, 0};
};
DetectorState& Detectors() {
    static DetectorState s;
    static const StaticReset reset{[] { CheatDetector::Reset(); }};  // a detection in one test is not the next one's
    return s;
}
}  // namespace

int CheatDetector::AddListener(Listener listener) {
    auto& s = Detectors();
    int id = s.nextId++;
    s.listeners[id] = std::move(listener);
    return id;
}

void CheatDetector::RemoveListener(int id) { Detectors().listeners.erase(id); }

void CheatDetector::Report(CheatKind kind) {
    auto& s = Detectors();
    ++s.counts[static_cast<int>(kind)];
    Log::Warning(std::string("Anti-cheat: detected ") + CheatKindName(kind));
    // A listener may remove itself while we call it.
    std::vector<Listener> call;
    // The list is fixed before the first call: a listener removed during this round still hears
    // it, and one added waits for the next report.
    for (auto& [id, l] : s.listeners) call.push_back(l);
    for (auto& l : call)
        if (l) l(kind);
}

int CheatDetector::Count(CheatKind kind) { return Detectors().counts[static_cast<int>(kind)]; }

void CheatDetector::Reset() { Detectors() = DetectorState{}; }

namespace anticheat_detail {
std::uint32_t NewKey() {
    // Keys only hide values; they never change what a read answers, so runs stay deterministic.
    thread_local std::uint64_t state = [] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }();
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    auto key = static_cast<std::uint32_t>(z);
    // With a zero key the stored word, bits ^ key, would be the plain value, so zero is swapped
    // for a fixed nonzero key.
    return key ? key : 0x2545f491u;
}
}  // namespace anticheat_detail

double SpeedHackDetector::MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SpeedHackDetector::SpeedHackDetector(Clock gameRealTime, Clock monotonic)
    : SpeedHackDetector(std::move(gameRealTime), std::move(monotonic), Options{}) {}

SpeedHackDetector::SpeedHackDetector(Clock gameRealTime, Clock monotonic, Options options)
    : game_(std::move(gameRealTime)), mono_(monotonic ? std::move(monotonic) : Clock(MonotonicSeconds)), opt_(options) {}

void SpeedHackDetector::Reset() {
    started_ = false;
    strikes_ = 0;
    detected_ = false;
    lastRatio_ = 1.0;
}

void SpeedHackDetector::Tick() {
    if (!game_) return;
    const double g = game_();
    const double m = mono_();
    if (!started_) {
        started_ = true;
        lastGame_ = g;
        lastMono_ = m;
        return;
    }
    const double dm = m - lastMono_;
    if (dm < opt_.interval) return;
    const double dg = g - lastGame_;
    // The baseline moves before the gap test, so the check after a suspension measures from here
    // and not across it.
    lastGame_ = g;
    lastMono_ = m;
    if (dm > opt_.maxGap) {
        strikes_ = 0;  // suspended or stopped in a debugger: start over, judge nothing
        return;
    }
    lastRatio_ = dg / dm;
    // With the default options, 1.5 game seconds over 1.0 real second is off by 0.5 and earns a
    // strike; 1.1 passes and clears the strikes.
    if (std::fabs(lastRatio_ - 1.0) <= opt_.tolerance) {
        strikes_ = 0;
        return;
    }
    if (++strikes_ >= opt_.strikes && !detected_) {
        detected_ = true;
        CheatDetector::Report(CheatKind::SpeedHack);
    }
}

}  // namespace pileup
