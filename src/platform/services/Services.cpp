/*
 * Keeps the process-wide analytics and remote config backends in one registry, built on first use.
 * The accessors return the installed backend and build an offline one when its slot is empty, so
 * callers need no null check. Building the registry also adds a frame system to the engine, whose
 * frame-end callback ticks both analytics backends. StartDesktop() fills all three slots;
 * Shutdown() flushes, then empties them.
 */
#include "platform/services/Services.h"

#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/services/CrashReporter.h"

namespace pileup {

namespace {
// Ticks the services at the end of every frame.
class ServicesSystem final : public EngineSystem {
public:
    ServicesSystem() : EngineSystem(SystemSlot::Services) { Engine::Get().AddSystem(this); }
    ~ServicesSystem() override { Engine::Get().RemoveSystem(this); }
    void OnFrameEnd() override { Services::Tick(Time::unscaledTimeAsDouble()); }
};

struct Registry {
    std::shared_ptr<IAnalyticsA> a;
    std::shared_ptr<IAnalyticsB> b;
    std::shared_ptr<IRemoteConfig> rc;
    // Declared last, so destroyed first: the system leaves the engine before the backends above it
    // are released.
    ServicesSystem system;  // joins the frame with the first use of a service
};
Registry& Reg() {
    static Registry r;
    return r;
}
}  // namespace

// The reference is good only while the backend lives: a setter or Shutdown() may release it, so
// ask again rather than keep it.
IAnalyticsA& Services::AnalyticsA() {
    auto& r = Reg();
    if (!r.a) r.a = std::make_shared<NullAnalyticsA>();
    return *r.a;
}

IAnalyticsB& Services::AnalyticsB() {
    auto& r = Reg();
    if (!r.b) r.b = std::make_shared<NullAnalyticsB>();
    return *r.b;
}

IRemoteConfig& Services::RemoteConfig() {
    auto& r = Reg();
    if (!r.rc) r.rc = std::make_shared<RemoteConfigService>(RemoteConfigOptions{});
    return *r.rc;
}

void Services::SetAnalyticsA(std::shared_ptr<IAnalyticsA> a) { Reg().a = std::move(a); }
void Services::SetAnalyticsB(std::shared_ptr<IAnalyticsB> b) { Reg().b = std::move(b); }
void Services::SetRemoteConfig(std::shared_ptr<IRemoteConfig> rc) { Reg().rc = std::move(rc); }

void Services::StartDesktop(const DesktopServicesConfig& config) {
    JsonlAnalyticsOptions ao;
    ao.dataDir = config.dataDir;
    SetAnalyticsA(std::make_shared<JsonlAnalyticsA>(ao));
    SetAnalyticsB(std::make_shared<JsonlAnalyticsB>(ao));
    RemoteConfigOptions ro;
    ro.url = config.remoteConfigUrl;
    ro.dataDir = config.dataDir;
    ro.connectTimeout = config.remoteConnectTimeout;
    ro.totalTimeout = config.remoteTotalTimeout;
    SetRemoteConfig(std::make_shared<RemoteConfigService>(ro));
    if (config.installCrashHandler) CrashReporter::Install(config.dataDir);
}

// Remote config needs no tick, as its completions arrive through MainThread.
void Services::Tick(double realNow) {
    AnalyticsA().Tick(realNow);
    AnalyticsB().Tick(realNow);
}

void Services::Flush() {
    AnalyticsA().Flush();
    AnalyticsB().Flush();
}

// The frame system stays registered, so a later frame end builds offline analytics again.
void Services::Shutdown() {
    Flush();
    auto& r = Reg();
    r.a.reset();
    r.b.reset();
    r.rc.reset();
}

}  // namespace pileup
