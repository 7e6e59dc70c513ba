#pragma once
// Where game code finds the outside services. Each starts as a harmless offline backend
// (analytics discarded, remote config without a URL); the app installs the desktop backends
// with StartDesktop(), tests install memory sinks with the setters.
#include <memory>
#include <string>

#include "platform/services/Analytics.h"
#include "platform/services/RemoteConfig.h"

namespace pileup {

struct DesktopServicesConfig {
    std::string dataDir;
    std::string remoteConfigUrl;  // empty: offline
    double remoteConnectTimeout = 3.0;
    double remoteTotalTimeout = 5.0;
    bool installCrashHandler = true;
};

class Services {
public:
    static IAnalyticsA& AnalyticsA();
    static IAnalyticsB& AnalyticsB();
    static IRemoteConfig& RemoteConfig();

    // Null puts the offline backend back.
    static void SetAnalyticsA(std::shared_ptr<IAnalyticsA> a);
    static void SetAnalyticsB(std::shared_ptr<IAnalyticsB> b);
    static void SetRemoteConfig(std::shared_ptr<IRemoteConfig> rc);

    // JSON-lines analytics and the HTTP remote config over the data dir; crash handler.
    static void StartDesktop(const DesktopServicesConfig& config);
    // Every frame at frame end (unscaled seconds); the first use of a service joins it to the frame.
    static void Tick(double realNow);
    // At pause and exit.
    static void Flush();
    // Flushes and puts every offline backend back.
    static void Shutdown();
};

}  // namespace pileup
