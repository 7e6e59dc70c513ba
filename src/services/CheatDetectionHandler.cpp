/*
 * Turns detector callbacks into at most one log event per kind for the life of the component: the
 * listener registered on enable leads to OnCheatDetected, which uses the kind as an index into
 * sent_. Update builds the speed check on first use.
 */
#include "services/CheatDetectionHandler.h"

#include "platform/core/Time.h"
#include "services/AnalyticsEventsManager.h"

namespace pileup {

void CheatDetectionHandler::OnEnable() {
    if (listener_ == 0) listener_ = CheatDetector::AddListener([this](CheatKind kind) { OnCheatDetected(kind); });
}

void CheatDetectionHandler::OnDisable() {
    if (listener_ != 0) CheatDetector::RemoveListener(listener_);
    listener_ = 0;
}

CheatDetectionHandler::~CheatDetectionHandler() {
    if (listener_ != 0) CheatDetector::RemoveListener(listener_);
}

void CheatDetectionHandler::Update() {
    if (!detectSpeedHack) return;
    if (!speedHack_) speedHack_ = std::make_unique<SpeedHackDetector>([] { return Time::unscaledTimeAsDouble(); });
    speedHack_->Tick();
}

void CheatDetectionHandler::OnCheatDetected(CheatKind kind) {
    const auto i = static_cast<size_t>(kind);
    if (i >= sent_.size() || sent_[i]) return;
    // The kind is marked only once the manager is there, so a detection that came too early can
    // still be reported later.
    auto a = AnalyticsEventsManager::instance;
    if (a == nullptr) return;
    sent_[i] = true;
    a->SendLogEvent("Cheat Detected", "Cheat Type", CheatKindName(kind));
}

}  // namespace pileup
