#pragma once
// The ad mediation network. On this platform it is simulated: loads take a set latency and fill
// at a set rate, full-screen ads are shown over the game (the renderer draws Screen() through
// the game's ad view) and end when the player closes them, or by a timer in headless runs.
// Every event reaches subscribers on the game thread, through the MainThread queue, a frame
// after its cause, as a real SDK's callbacks would.
//
// The network is an EngineSystem: it reads taps on its screens before Update and runs its
// timers at the end of each frame, on the engine's unscaled clock (simulated in tests).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/services/AdImpression.h"

namespace pileup {

// What the network says about one ad (unit, network, instance; revenue on impressions).
using AdInfo = AdImpression;

struct AdError {
    int code = 0;
    std::string message;
};

struct AdPlacement {
    std::string name;
    std::string rewardName = "Virtual Item";
    int rewardAmount = 1;
};

enum class AdKind { None, Interstitial, Rewarded };
enum class BannerSize { AdaptiveSmart };
enum class BannerPosition { Bottom, Top };

// Pixels with the origin at the top-left corner (as the 2D layer counts).
struct AdRect {
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
    bool Contains(float px, float py) const { return px >= x && py >= y && px <= x + w && py <= y + h; }
};

struct AdLayout {
    AdRect card;         // the full-screen ad's card
    AdRect closeButton;  // top-right corner of the screen
    AdRect banner;       // full width at the banner's edge
};

// The full-screen ad as the player sees it now.
struct AdScreenState {
    AdKind kind = AdKind::None;
    std::string placement;
    std::string instanceName;
    double elapsed = 0.0;   // real seconds since it opened
    double duration = 0.0;  // how long it runs
    int countdown = 0;      // whole seconds left, rounded up
    bool canClose = false;  // the close button is live
    bool rewardEarned = false;
};

struct AdsOptions {
    double loadLatency = 1.0;          // real seconds from a load request to its outcome
    double fillRate = 1.0;             // chance that a load fills, 0..1
    double interstitialSeconds = 5.0;  // until an interstitial may be closed
    double rewardedSeconds = 15.0;     // watching a rewarded video to the end
    bool autoClose = true;             // headless: a full-screen ad closes itself at its end
    bool closeEarly = false;           // headless: rewarded videos are closed before the end
    double closeEarlyAfter = 3.0;      // ... this many seconds in
    std::uint32_t seed = 1;
    std::string dataDir;  // keeps the lifetime revenue; empty: memory only

    // ads_load_latency, ads_fill_rate, ads_interstitial_seconds, ads_rewarded_seconds,
    // ads_auto_close (default: headless), ads_rewarded_outcome ("watch" or "close"),
    // ads_close_early_after, ads_seed; out-of-range values are reported and the defaults kept.
    static AdsOptions FromSettings();
};

class AdsNetwork final : public EngineSystem {
public:
    // The mediation platform's name, as impressions report it.
    static constexpr const char* kPlatformName = "LocalMediation";
    static constexpr const char* kDemandNetwork = "house";
    static constexpr const char* kAppKeySetting = "ads_app_key";
    static constexpr const char* kDefaultAppKey = "5e0c2a97b";

    static AdsNetwork& Get();

    // Until Configure is called, the first Init takes the options from the settings.
    void Configure(const AdsOptions& options);
    const AdsOptions& Options() const { return options_; }

    // A key is 9 lowercase hexadecimal characters. A bad key is reported (never shown) and every
    // load then fails. Initialising again with the same key changes nothing.
    void Init(std::string_view appKey);
    bool IsInitialized() const { return initialized_; }
    int InitCalls() const { return initCalls_; }

    // Consent and the consent view.
    void SetConsent(bool consent);
    std::optional<bool> Consent() const { return consent_; }
    void LoadConsentView(std::string_view type);
    void ShowConsentView(std::string_view type);
    Event<const std::string&> OnConsentViewAccepted;
    Event<const std::string&, const AdError&> OnConsentViewFailedToLoad;
    Event<const std::string&> OnConsentViewLoaded;
    Event<const std::string&, const AdError&> OnConsentViewFailedToShow;
    Event<const std::string&> OnConsentViewShown;

    // The application's pause state, as the game tells it.
    void OnApplicationPause(bool paused);
    int PauseNotifications() const { return pauseNotifications_; }
    bool IsApplicationPaused() const { return appPaused_; }
    // With the option on, the game's time scale is 0 while a full-screen ad shows, and
    // OnGamePause tells when that starts and ends.
    void SetPauseGame(bool pause) { pauseGame_ = pause; }
    bool PauseGame() const { return pauseGame_; }
    Event<bool> OnGamePause;

    // Rewarded video.
    bool IsRewardedVideoAvailable() const { return rewarded_.state == LoadState::Ready; }
    void LoadRewardedVideo();
    void ShowRewardedVideo(std::string_view placement = "DefaultRewardedVideo");
    Event<const AdInfo&> OnRewardedAvailable;
    Event<> OnRewardedUnavailable;
    Event<const AdInfo&> OnRewardedOpened;
    Event<const AdInfo&> OnRewardedClosed;
    Event<const AdPlacement&, const AdInfo&> OnRewardedRewarded;
    Event<const AdError&, const AdInfo&> OnRewardedShowFailed;

    // Interstitial.
    bool IsInterstitialReady() const { return interstitial_.state == LoadState::Ready; }
    void LoadInterstitial();
    void ShowInterstitial(std::string_view placement = "DefaultInterstitial");
    Event<const AdInfo&> OnInterstitialReady;
    Event<const AdError&> OnInterstitialLoadFailed;
    Event<const AdInfo&> OnInterstitialOpened;
    Event<const AdInfo&> OnInterstitialClicked;
    Event<const AdError&, const AdInfo&> OnInterstitialShowFailed;
    Event<const AdInfo&> OnInterstitialClosed;

    // Banner: a load shows it once it arrives, unless it was hidden since.
    void LoadBanner(BannerSize size, BannerPosition position);
    void DisplayBanner();
    void HideBanner();
    bool IsBannerShown() const { return bannerHasAd_ && bannerVisible_; }
    BannerPosition BannerPlace() const { return bannerPosition_; }
    int BannerLoadRequests() const { return bannerRequests_; }
    Event<const AdInfo&> OnBannerLoaded;
    Event<const AdError&> OnBannerLoadFailed;
    Event<const AdInfo&> OnBannerClicked;
    Event<const AdInfo&> OnBannerScreenPresented;
    Event<const AdInfo&> OnBannerScreenDismissed;
    Event<const AdInfo&> OnBannerLeftApplication;

    // Impression-level data, one per shown ad (null never comes from here, but subscribers
    // must accept it).
    Event<const AdImpression*> OnImpressionDataReady;
    double LifetimeRevenue() const { return lifetimeRevenue_; }

    // The full-screen ad, for drawing and for taps.
    bool IsShowingFullScreen() const { return showing_.kind != AdKind::None; }
    AdScreenState Screen() const;
    static AdLayout Layout(float width, float height, BannerPosition banner = BannerPosition::Bottom);
    // The close button. Closing a rewarded video before its end forfeits the reward.
    void CloseFullScreen();
    // A tap in top-left pixel coordinates of a width x height screen; true when an ad took it.
    bool Tap(float x, float y, float width, float height);

    // Runs the timers at `realNow` (unscaled seconds); the engine calls it every frame.
    void Update(double realNow);

    void OnInput() override;
    void OnFrameEnd() override;
    void OnReset() override;

    ~AdsNetwork() override;

private:
    AdsNetwork();
    enum class LoadState { Empty, Loading, Ready };
    struct Unit {
        LoadState state = LoadState::Empty;
        double readyAt = 0.0;
        AdInfo info;
    };
    struct Showing {
        AdKind kind = AdKind::None;
        std::string placement;
        AdInfo info;
        double startedAt = 0.0;
        double duration = 0.0;
        bool rewarded = false;
    };

    double Now() const;
    bool Fills();
    AdInfo NewInfo(const char* unit);
    AdError LoadError() const;
    // Posts a call to the game thread that is dropped if the network was reset meanwhile.
    template <class F>
    void Deliver(F&& f);
    void StartFullScreen(AdKind kind, std::string_view placement, const AdInfo& info);
    void EndFullScreen();
    void Impression(const AdInfo& info);
    void LoadLifetimeRevenue();
    void SaveLifetimeRevenue();
    void ResetState();

    AdsOptions options_;
    bool configured_ = false;
    std::uint64_t rng_ = 1;
    std::uint64_t generation_ = 1;
    bool initialized_ = false;
    bool badKey_ = false;
    int initCalls_ = 0;
    std::size_t keyHash_ = 0;
    std::optional<bool> consent_;
    bool consentViewLoaded_ = false;
    int pauseNotifications_ = 0;
    bool appPaused_ = false;
    bool pauseGame_ = false;
    float savedTimeScale_ = 1.f;
    bool timeScaleHeld_ = false;

    Unit rewarded_, interstitial_, banner_;
    bool bannerVisible_ = false;
    bool bannerHasAd_ = false;
    BannerPosition bannerPosition_ = BannerPosition::Bottom;
    int bannerRequests_ = 0;
    Showing showing_;
    double lastNow_ = 0.0;
    int instanceCounter_ = 0;
    double lifetimeRevenue_ = 0.0;
    bool saveFailing_ = false;  // the last save failed and was reported
};

}  // namespace pileup
