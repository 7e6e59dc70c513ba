#pragma once
// Shared by the service component tests: a fresh engine, an in-memory preference store,
// in-memory analytics, an offline remote config unless a test serves one, and a quick,
// always-filling ad network that ends its ads by timer.
#include <functional>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "platform/core/MainThread.h"
#include "platform/core/SceneManager.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Ads.h"
#include "platform/services/Analytics.h"
#include "platform/services/AntiCheat.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/Services.h"
#include "platform/services/Settings.h"
#include "services/ABTestManager.h"
#include "services/AnalyticsEventsManager.h"

namespace pileup::testing {

class GameServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        Settings::Clear();
        a = std::make_shared<MemoryAnalyticsA>();
        b = std::make_shared<MemoryAnalyticsB>();
        Services::SetAnalyticsA(a);
        Services::SetAnalyticsB(b);
        UseRemoteConfig("");
        AdsNetwork::Get().Configure(QuickAds());
        loaderLoads = 0;
        SceneManager::Register(1, "Loader", [] { ++loaderLoads; });
    }
    void TearDown() override {
        EngineTest::TearDown();
        if (rc) rc->WaitIdle();
        MainThread::Drain();
        Services::Shutdown();
        Settings::Clear();
    }

    static AdsOptions QuickAds() {
        AdsOptions o;
        o.loadLatency = 1.0;
        o.fillRate = 1.0;
        o.interstitialSeconds = 5.0;
        o.rewardedSeconds = 15.0;
        o.autoClose = true;
        return o;
    }

    // A fresh remote config service over the URL (empty: offline), cache in memory only.
    void UseRemoteConfig(const std::string& url) {
        RemoteConfigOptions o;
        o.url = url;
        o.connectTimeout = 2.0;
        o.totalTimeout = 4.0;
        rc = std::make_shared<RemoteConfigService>(o);
        Services::SetRemoteConfig(rc);
    }

    // Frames until the predicate holds; a running fetch is waited for after each frame, so the
    // loopback server's answer arrives on the next frame whatever the machine's speed.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frames(1);
            if (rc) rc->WaitIdle();
        }
        return done();
    }

    // Game-clock seconds of frames (the default 1/60 s step).
    static void GameSeconds(double seconds) {
        const double end = Time::timeAsDouble() + seconds - 1e-9;
        while (Time::timeAsDouble() < end) Frames(1);
    }

    int CountA(const std::string& name) const { return a->Count(name); }
    int CountInfo(const std::string& message) const { return b->Count(AnalyticsBEvent::Kind::Error, message); }
    // The text value of a parameter of the i-th service A event of that name ("" if absent).
    std::string ParamText(const std::string& event, const std::string& param, int nth = 0) const {
        int seen = 0;
        for (auto& e : a->Events()) {
            if (e.name != event) continue;
            if (auto* p = e.Param(param); p && p->IsText()) {
                if (seen++ == nth) return std::get<std::string>(p->value);
            }
        }
        return {};
    }

    std::shared_ptr<MemoryAnalyticsA> a;
    std::shared_ptr<MemoryAnalyticsB> b;
    std::shared_ptr<RemoteConfigService> rc;
    static inline int loaderLoads = 0;
};

}  // namespace pileup::testing
