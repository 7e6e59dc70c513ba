/*
 * Assembles the start-up scene inside one batch on the world, giving each service an object of its
 * own, except that the cheat handler shares the analytics object.
 */
#include "services/StartupScene.h"

#include "platform/core/GameObject.h"
#include "services/ABTestManager.h"
#include "services/AdsManager.h"
#include "services/AnalyticsEventsManager.h"
#include "services/CheatDetectionHandler.h"
#include "services/RichEventsManager.h"
#include "services/SDKInit.h"

namespace pileup {

void BuildStartupScene(const StartupSceneOptions& options) {
    World& w = World::Get();
    w.BeginBatch();  // every service is created before any of them wakes
    GameObject::Create("SDKInit")->AddComponent<SDKInit>();
    GameObject::Create("ABTestManager")->AddComponent<ABTestManager>();
    GameObject::Create("AdsManager")->AddComponent<AdsManager>();
    GameObject* analytics = GameObject::Create("AnalyticsEventsManager");
    analytics->AddComponent<AnalyticsEventsManager>();
    // The option is copied while the batch is still open, so it is in place before the handler's
    // first Update reads it.
    analytics->AddComponent<CheatDetectionHandler>()->detectSpeedHack = options.detectSpeedHack;
    GameObject::Create("RichEventsManager")->AddComponent<RichEventsManager>();
    w.EndBatch();
}

}  // namespace pileup
