/*
 * Simulates an ad network on this platform: loads finish after a set latency, fill or fail by a
 * seeded draw, and shown ads run on timers. A load call only marks its unit as loading; Update,
 * reached each frame through OnFrameEnd, turns it ready or drops it. Showing a ready full-screen
 * ad moves its data into showing_, where it stays until Update, a tap or CloseFullScreen ends it.
 * State changes at once, while listeners hear of it through callbacks that Deliver queues on the
 * main thread. Init must have accepted a key by the time a load finishes, or that load cannot
 * fill.
 */
#include "platform/services/Ads.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Application.h"
#include "platform/core/DataFile.h"
#include "platform/core/FloatText.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/services/Services.h"
#include "platform/services/Settings.h"

namespace pileup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateFile = "ads-network.json";
constexpr std::size_t kMaxStateFileBytes = 64 * 1024;  // it holds one number

// Checks the form alone. Uppercase digits fail, so "a" passes where "A" does not, and an empty key
// fails on its length.
bool ValidAppKey(std::string_view key) {
    if (key.size() != 9) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Typical revenue of one impression, USD.
double BaseRevenue(std::string_view unit) {
    if (unit == "rewarded_video") return 0.012;
    if (unit == "interstitial") return 0.006;
    return 0.0004;
}

double ReadSetting(const char* key, double def, double lo, double hi, const char* range) {
    const double v = Settings::GetNumber(key, def);
    // The bounds themselves are accepted. NaN needs the isfinite test, because both comparisons
    // are false for it and it would pass as in range. A fill rate of 1.5 is logged and replaced by
    // the default; the range text is used only in that message.
    if (!std::isfinite(v) || v < lo || v > hi) {
        Log::Error(fmt::format("Ads: setting \"{}\" is {} but must be {}; using {}", key, FloatToText(static_cast<float>(v)), range,
                               FloatToText(static_cast<float>(def))));
        return def;
    }
    return v;
}

}  // namespace

AdsOptions AdsOptions::FromSettings() {
    AdsOptions o;
    // Each number passes its own current value as the default, so the fallbacks live in the member
    // initialisers of AdsOptions and not here.
    o.loadLatency = ReadSetting("ads_load_latency", o.loadLatency, 0.0, 600.0, "0 to 600 seconds");
    o.fillRate = ReadSetting("ads_fill_rate", o.fillRate, 0.0, 1.0, "between 0 and 1");
    o.interstitialSeconds = ReadSetting("ads_interstitial_seconds", o.interstitialSeconds, 0.1, 600.0, "0.1 to 600 seconds");
    o.rewardedSeconds = ReadSetting("ads_rewarded_seconds", o.rewardedSeconds, 0.1, 600.0, "0.1 to 600 seconds");
    o.closeEarlyAfter = ReadSetting("ads_close_early_after", o.closeEarlyAfter, 0.0, 600.0, "0 to 600 seconds");
    o.seed = static_cast<std::uint32_t>(ReadSetting("ads_seed", o.seed, 0.0, 4294967295.0, "a whole number"));
    // Without auto close a full-screen ad stays up until a tap or a call closes it, so headless
    // runs turn it on unless the setting says otherwise.
    o.autoClose = Settings::GetBool("ads_auto_close", Application::isHeadless);
    const std::string outcome = Settings::GetString("ads_rewarded_outcome", "watch");
    if (outcome == "close") {
        o.closeEarly = true;
    } else if (outcome != "watch") {
        Log::Error("Ads: setting \"ads_rewarded_outcome\" is \"" + outcome + "\" but must be \"watch\" or \"close\"; using watch");
    }
    o.dataDir = Application::dataPath;
    return o;
}

AdsNetwork& AdsNetwork::Get() {
    // Built on the first call, and the constructor registers it with the engine, so no frame
    // callback arrives before someone has called Get.
    static AdsNetwork network;
    return network;
}

AdsNetwork::AdsNetwork() : EngineSystem(SystemSlot::Ads) { Engine::Get().AddSystem(this); }

// For the instance in Get this runs at program exit, so the engine must still be usable then.
AdsNetwork::~AdsNetwork() { Engine::Get().RemoveSystem(this); }

// Restarts the random sequence and reads the saved revenue again, so equal options replay the same
// fills. The options must be stored first, because LoadLifetimeRevenue takes its folder from them.
// Loads under way and a showing ad are left as they are.
void AdsNetwork::Configure(const AdsOptions& options) {
    options_ = options;
    configured_ = true;
    rng_ = 0x9e3779b97f4a7c15ull ^ options.seed;
    LoadLifetimeRevenue();
}

// Unscaled time is required: StartFullScreen can set the time scale to 0, and on a scaled clock
// the ad would then never reach its end.
double AdsNetwork::Now() const { return Time::unscaledTimeAsDouble(); }

bool AdsNetwork::Fills() {
    // Rates of 0 and 1 answer without a draw, so they leave rng_ where it was.
    if (options_.fillRate >= 1.0) return true;
    if (options_.fillRate <= 0.0) return false;
    // splitmix64: deterministic for a seed.
    std::uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 53 bits divided by 2^53 give a number from 0 up to but not including 1. At a fill
    // rate of 0.25 the load fills when those bits are below 2^51.
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0) < options_.fillRate;
}

// The placement is unknown at load time and is filled in by the show calls. The counter is shared
// by all units, so the third ad made gets a name ending in -3 whatever its kind.
AdInfo AdsNetwork::NewInfo(const char* unit) {
    AdInfo info;
    info.adUnit = unit;
    info.adNetwork = kDemandNetwork;
    info.instanceName = fmt::format("{}-{}-{}", kDemandNetwork, unit, ++instanceCounter_);
    return info;
}

AdError AdsNetwork::LoadError() const {
    // A bad key also leaves initialized_ false, so it has to be tested first or the vaguer "not
    // initialised" would hide it.
    if (badKey_) return {508, "the application key is not valid"};
    if (!initialized_) return {508, "the ad network is not initialised"};
    return {509, "no fill"};
}

template <class F>
void AdsNetwork::Deliver(F&& f) {
    // The generation is noted when the call is queued and compared when it runs; ResetState raises
    // it in between to cancel the call. Callbacks run after the caller has returned, so they must
    // capture copies and never references to locals or string views.
    const std::uint64_t gen = generation_;
    MainThread::Post([this, gen, f = std::forward<F>(f)]() mutable {
        if (gen == generation_) f();
    });
}

void AdsNetwork::Init(std::string_view appKey) {
    ++initCalls_;
    // Options given through Configure beforehand win; the settings are read only when nobody has
    // done so.
    if (!configured_) Configure(AdsOptions::FromSettings());
    if (!ValidAppKey(appKey)) {
        // The key is never written out, not even a bad one.
        if (!badKey_) Log::Error("Ads: the application key is not 9 lowercase hexadecimal characters; no ad will load");
        // A bad key also switches off a network that was running. A later good key takes the full
        // path again, even if it is the same as before, because initialized_ is now false.
        badKey_ = true;
        initialized_ = false;
        return;
    }
    // Only a hash of the key is kept, enough to make a repeated Init with the same key do nothing.
    const std::size_t h = std::hash<std::string_view>{}(appKey);
    if (initialized_ && h == keyHash_) return;
    keyHash_ = h;
    badKey_ = false;
    initialized_ = true;
    Log::Info("Ads: mediation initialised");
}

// ---------------------------------------------------------------------------------------------
// Consent and lifecycle

void AdsNetwork::SetConsent(bool consent) { consent_ = consent; }

void AdsNetwork::LoadConsentView(std::string_view type) {
    // The view may point at text that is gone when the queued callback runs, so the callback gets
    // its own string.
    std::string t(type);
    if (!initialized_) {
        Deliver([this, t, e = LoadError()] { OnConsentViewFailedToLoad.Raise(t, e); });
        return;
    }
    consentViewLoaded_ = true;
    Deliver([this, t] { OnConsentViewLoaded.Raise(t); });
}

void AdsNetwork::ShowConsentView(std::string_view type) {
    std::string t(type);
    if (!consentViewLoaded_) {
        Deliver([this, t] { OnConsentViewFailedToShow.Raise(t, AdError{510, "the consent view is not loaded"}); });
        return;
    }
    // Each load pays for one show; showing again needs another LoadConsentView.
    consentViewLoaded_ = false;
    // No one is asked on this platform: the view is shown and accepted at once.
    consent_ = true;
    // Both events go out in one queued call, so "accepted" directly follows "shown". The consent
    // value is already set by then.
    Deliver([this, t] {
        OnConsentViewShown.Raise(t);
        OnConsentViewAccepted.Raise(t);
    });
}

// Only keeps a record. Loads and showing ads go on being timed by Now.
void AdsNetwork::OnApplicationPause(bool paused) {
    ++pauseNotifications_;
    appPaused_ = paused;
}

// ---------------------------------------------------------------------------------------------
// Loads

void AdsNetwork::LoadRewardedVideo() {
    // A request during a load does not push its ready time back, and one with an ad ready does not
    // throw that ad away. The unit becomes empty again when its ad is shown or its load fails.
    if (rewarded_.state != LoadState::Empty) return;
    rewarded_.state = LoadState::Loading;
    rewarded_.readyAt = Now() + options_.loadLatency;
}

void AdsNetwork::LoadInterstitial() {
    if (interstitial_.state != LoadState::Empty) return;
    interstitial_.state = LoadState::Loading;
    interstitial_.readyAt = Now() + options_.loadLatency;
}

// Unlike the full-screen loads, each call starts over, even with a load running or a banner
// present. The size is ignored. bannerHasAd_ keeps its old value until Update settles the new
// load.
void AdsNetwork::LoadBanner(BannerSize, BannerPosition position) {
    ++bannerRequests_;
    bannerPosition_ = position;
    bannerVisible_ = true;
    banner_.state = LoadState::Loading;
    banner_.readyAt = Now() + options_.loadLatency;
}

void AdsNetwork::DisplayBanner() { bannerVisible_ = true; }

void AdsNetwork::HideBanner() { bannerVisible_ = false; }

// ---------------------------------------------------------------------------------------------
// Full-screen ads

void AdsNetwork::ShowRewardedVideo(std::string_view placement) {
    // A refused show changes nothing: an ad that is ready behind a showing one stays ready. The
    // reported info is that ad's, or empty when none was loaded.
    if (IsShowingFullScreen() || rewarded_.state != LoadState::Ready) {
        AdError e = IsShowingFullScreen() ? AdError{520, "another ad is showing"} : AdError{509, "no ads to show"};
        Deliver([this, e, info = rewarded_.info] { OnRewardedShowFailed.Raise(e, info); });
        return;
    }
    // Copied before the unit is emptied, which would wipe it. Emptying it ahead of the callbacks
    // lets a listener ask for the next ad straight away.
    AdInfo info = rewarded_.info;
    info.placement = std::string(placement);
    rewarded_ = Unit{};
    Deliver([this] { OnRewardedUnavailable.Raise(); });
    StartFullScreen(AdKind::Rewarded, placement, info);
    Deliver([this, info] { OnRewardedOpened.Raise(info); });
    Impression(info);
}

void AdsNetwork::ShowInterstitial(std::string_view placement) {
    if (IsShowingFullScreen() || interstitial_.state != LoadState::Ready) {
        AdError e = IsShowingFullScreen() ? AdError{520, "another ad is showing"} : AdError{509, "no ads to show"};
        Deliver([this, e, info = interstitial_.info] { OnInterstitialShowFailed.Raise(e, info); });
        return;
    }
    AdInfo info = interstitial_.info;
    info.placement = std::string(placement);
    interstitial_ = Unit{};
    StartFullScreen(AdKind::Interstitial, placement, info);
    Deliver([this, info] { OnInterstitialOpened.Raise(info); });
    Impression(info);
}

void AdsNetwork::StartFullScreen(AdKind kind, std::string_view placement, const AdInfo& info) {
    showing_.kind = kind;
    showing_.placement = std::string(placement);
    showing_.info = info;
    showing_.startedAt = Now();
    showing_.duration = kind == AdKind::Rewarded ? options_.rewardedSeconds : options_.interstitialSeconds;
    showing_.rewarded = false;
    // Whether this ad holds the game is decided here and remembered in timeScaleHeld_, so
    // EndFullScreen undoes exactly what was done even if pauseGame_ changes meanwhile. The old
    // scale must be read before it is set to 0.
    if (pauseGame_) {
        savedTimeScale_ = Time::timeScale();
        timeScaleHeld_ = true;
        Time::SetTimeScale(0.f);
        Deliver([this] { OnGamePause.Raise(true); });
    }
}

void AdsNetwork::EndFullScreen() {
    // The copy feeds the closed event, since showing_ is cleared at once and another ad may
    // already occupy it when the listener runs.
    const Showing ended = showing_;
    showing_ = Showing{};
    if (ended.kind == AdKind::Rewarded)
        Deliver([this, info = ended.info] { OnRewardedClosed.Raise(info); });
    else if (ended.kind == AdKind::Interstitial)
        Deliver([this, info = ended.info] { OnInterstitialClosed.Raise(info); });
    if (timeScaleHeld_) {
        timeScaleHeld_ = false;
        // Someone who set the time scale meanwhile (slow motion ending) keeps their value.
        if (Time::timeScale() == 0.f) Time::SetTimeScale(savedTimeScale_);
        Deliver([this] { OnGamePause.Raise(false); });
    }
}

void AdsNetwork::CloseFullScreen() {
    if (!IsShowingFullScreen()) return;
    // An interstitial of 5 seconds ignores a close at 4.9. A rewarded ad may be closed at any
    // moment, but before its full duration that forfeits the reward, which only Update grants.
    if (showing_.kind == AdKind::Interstitial && Now() - showing_.startedAt < showing_.duration) return;
    EndFullScreen();
}

AdScreenState AdsNetwork::Screen() const {
    AdScreenState s;
    if (!IsShowingFullScreen()) return s;
    s.kind = showing_.kind;
    s.placement = showing_.placement;
    s.instanceName = showing_.info.instanceName;
    // Measured to the last Update and not to the present moment. An ad started after that Update
    // would give a negative time, hence the floor at 0.
    s.elapsed = std::max(0.0, lastNow_ - showing_.startedAt);
    s.duration = showing_.duration;
    // Rounds up, so 4.8 seconds left shows 5 and the count reaches 0 only at the end. The tiny
    // subtraction keeps floating-point noise, such as 3.0000000001, from showing 4.
    s.countdown = static_cast<int>(std::ceil(std::max(0.0, s.duration - s.elapsed) - 1e-9));
    s.rewardEarned = showing_.rewarded;
    // Must follow the same rule as CloseFullScreen, or the button would promise a close that is
    // refused.
    s.canClose = showing_.kind == AdKind::Rewarded || s.elapsed >= s.duration;
    return s;
}

AdLayout AdsNetwork::Layout(float width, float height, BannerPosition banner) {
    AdLayout l;
    // Adaptive banner: the full width at the 320x50 proportion, but never taller than 9% of the
    // screen (a wide window would otherwise cover the game's bottom panels); then centred.
    // Like a real ad SDK, the banner and the close button keep clear of notches and system bars.
    const ScreenArea safe = Screen::SafeAreaFor(Vec2(width, height));
    // The safe area counts y from the bottom while the layout counts it from the top, so the top
    // inset is the height minus safe.max.y.
    const float top = height - safe.max.y, right = width - safe.max.x, bottom = safe.min.y;
    // At 1080x1920 the proportion gives 168.75 against a limit of 172.8, so the height is 169; the
    // matching width of 1082 is then cut to 1080. At 1920x1080 the limit of 97.2 wins and the
    // banner is 621x97.
    const float bh = std::round(std::min(width * 50.f / 320.f, height * 0.09f));
    const float bw = std::min(width, std::round(bh * 320.f / 50.f));
    l.banner = AdRect{std::round((width - bw) * 0.5f),
                      banner == BannerPosition::Bottom ? std::round(height - bh - bottom) : std::round(top), bw, bh};
    // Taken from the shorter side, so turning the screen keeps the sizes: with 1080 the margin is
    // 43 and the button 108.
    const float m = std::round(std::min(width, height) * 0.04f);
    const float cs = std::round(std::min(width, height) * 0.1f);
    l.closeButton = AdRect{std::round(width - right - m - cs), std::round(top + m), cs, cs};
    l.card = AdRect{width * 0.08f, height * 0.14f, width * 0.84f, height * 0.72f};
    return l;
}

// Takes coordinates with y counted from the top, as Layout does. True means the ad layer used the
// tap and the game should not act on it.
bool AdsNetwork::Tap(float x, float y, float width, float height) {
    AdLayout l = Layout(width, height, bannerPosition_);
    if (IsShowingFullScreen()) {
        if (l.closeButton.Contains(x, y)) {
            // May be refused while an interstitial is still running; the tap is used up all the
            // same.
            CloseFullScreen();
        } else if (showing_.kind == AdKind::Interstitial && l.card.Contains(x, y)) {
            Deliver([this, info = showing_.info] { OnInterstitialClicked.Raise(info); });
        }
        return true;  // nothing under a full-screen ad sees the tap
    }
    if (IsBannerShown() && l.banner.Contains(x, y)) {
        Deliver([this, info = banner_.info] { OnBannerClicked.Raise(info); });
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Timers

void AdsNetwork::Update(double now) {
    // Stored ahead of the early return below, because Screen measures from it.
    lastNow_ = now;
    if (rewarded_.state == LoadState::Loading && now >= rewarded_.readyAt) {
        // Initialisation is checked when the load ends, not when it was requested, so a load asked
        // for before Init can still fill if Init comes within the latency. Without it no random
        // number is drawn.
        if (initialized_ && Fills()) {
            rewarded_.state = LoadState::Ready;
            rewarded_.info = NewInfo("rewarded_video");
            Deliver([this, info = rewarded_.info] { OnRewardedAvailable.Raise(info); });
        } else {
            // The unit is empty again and a new request is accepted, but no event tells of a
            // failed rewarded load, unlike the other two kinds.
            rewarded_ = Unit{};
        }
    }
    if (interstitial_.state == LoadState::Loading && now >= interstitial_.readyAt) {
        if (initialized_ && Fills()) {
            interstitial_.state = LoadState::Ready;
            interstitial_.info = NewInfo("interstitial");
            Deliver([this, info = interstitial_.info] { OnInterstitialReady.Raise(info); });
        } else {
            interstitial_ = Unit{};
            // The error is worked out now, so it gives the reason at the time of failure even if
            // Init succeeds before delivery.
            Deliver([this, e = LoadError()] { OnInterstitialLoadFailed.Raise(e); });
        }
    }
    if (banner_.state == LoadState::Loading && now >= banner_.readyAt) {
        if (initialized_ && Fills()) {
            banner_.state = LoadState::Ready;
            banner_.info = NewInfo("banner");
            bannerHasAd_ = true;
            Deliver([this, info = banner_.info] { OnBannerLoaded.Raise(info); });
            // A banner that finishes loading while hidden earns nothing at this point.
            if (bannerVisible_) Impression(banner_.info);
        } else {
            banner_ = Unit{};
            bannerHasAd_ = false;
            Deliver([this, e = LoadError()] { OnBannerLoadFailed.Raise(e); });
        }
    }

    if (!IsShowingFullScreen()) return;
    const double elapsed = now - showing_.startedAt;
    if (showing_.kind == AdKind::Rewarded) {
        // Tested before the reward, so an early close never grants one. The smaller of the two
        // times counts: with a limit of 60 and a duration of 5 the ad closes at 5, still
        // unrewarded.
        if (options_.closeEarly && !showing_.rewarded && elapsed >= std::min(options_.closeEarlyAfter, showing_.duration)) {
            EndFullScreen();
            return;
        }
        if (!showing_.rewarded && elapsed >= showing_.duration) {
            // The flag makes the reward happen once, though this code runs every frame while the
            // ad stays open.
            showing_.rewarded = true;
            Deliver([this, p = AdPlacement{showing_.placement}, info = showing_.info] { OnRewardedRewarded.Raise(p, info); });
        }
        // Comes after the reward in the same pass, so the reward event is queued ahead of the
        // closed event.
        if (options_.autoClose && showing_.rewarded) EndFullScreen();
    } else if (options_.autoClose && elapsed >= showing_.duration) {
        EndFullScreen();
    }
}

void AdsNetwork::OnInput() {
    if (!Input::GetMouseButtonDown(0)) return;
    const Vec2 s = Input::screenSize();
    const Vec2 p = Input::mousePosition();
    Tap(p.x, s.y - p.y, s.x, s.y);  // Input counts y from the bottom
}

// Timers move in frame steps: a load or an ad ends at the first frame end at or after its time.
void AdsNetwork::OnFrameEnd() { Update(Now()); }

// ---------------------------------------------------------------------------------------------
// Impressions and the lifetime revenue

void AdsNetwork::Impression(const AdInfo& info) {
    AdImpression imp = info;
    // Draws from the same sequence as Fills, so an extra impression changes which later loads
    // fill.
    std::uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 29)) * 0xbf58476d1ce4e5b9ull;
    // Scales the base by 0.5 to 1.5, so a rewarded video earns between 0.006 and 0.018.
    const double jitter = 0.5 + static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    imp.revenue = BaseRevenue(info.adUnit) * jitter;
    lifetimeRevenue_ += *imp.revenue;
    imp.lifetimeRevenue = lifetimeRevenue_;
    SaveLifetimeRevenue();
    Services::AnalyticsB().ImpressionRevenue(imp);
    // The pointer refers to the callback's own copy, which dies with the callback; a listener that
    // wants the data later must copy it.
    Deliver([this, imp] { OnImpressionDataReady.Raise(&imp); });
}

void AdsNetwork::LoadLifetimeRevenue() {
    lifetimeRevenue_ = 0.0;
    // With no data folder nothing is read or written, and the total lives in memory only.
    if (options_.dataDir.empty()) return;
    const fs::path path = fs::path(options_.dataDir) / kStateFile;
    const DataFileRead r = ReadDataFile(path.string(), kMaxStateFileBytes);
    // A missing file is the normal first run and gives no warning.
    if (r.status == DataFileRead::Status::Missing) return;
    if (r.ok()) {
        // Exceptions are turned off, so broken text yields a discarded value that fails is_object
        // and ends at the warning below, as does a negative total.
        auto j = nlohmann::json::parse(r.text, nullptr, false);
        if (j.is_object() && j.contains("lifetimeRevenue") && j["lifetimeRevenue"].is_number()) {
            const double v = j["lifetimeRevenue"].get<double>();
            if (std::isfinite(v) && v >= 0) {
                lifetimeRevenue_ = v;
                return;
            }
        }
    }
    Log::Warning("Ads: " + path.string() + (r.ok() ? std::string(" is not readable") : " " + r.Problem()) +
                 "; the lifetime revenue starts again at 0");
}

void AdsNetwork::SaveLifetimeRevenue() {
    if (options_.dataDir.empty()) return;
    const fs::path path = fs::path(options_.dataDir) / kStateFile;
    std::error_code ec;
    // The error code is not checked here, because a missing folder makes the write below fail and
    // that failure is reported.
    fs::create_directories(path.parent_path(), ec);
    std::string error;
    if (ReplaceDataFile(path.string(), nlohmann::json{{"lifetimeRevenue", lifetimeRevenue_}}.dump(), error)) {
        // Clearing the flag lets the next failure after a good write be logged again.
        saveFailing_ = false;
        return;
    }
    // Once until it works again: every impression tries, and a dead disk must not flood the log.
    if (!saveFailing_) Log::Warning("Ads: cannot keep the lifetime revenue: " + error);
    saveFailing_ = true;
}

// ---------------------------------------------------------------------------------------------

void AdsNetwork::ResetState() {
    ++generation_;  // calls still queued for the old state are dropped
    options_ = AdsOptions{};
    // The next Init reads the settings anew unless Configure is called first. The state file is
    // not touched, so the saved revenue comes back with that configuration.
    configured_ = false;
    rng_ = 1;
    initialized_ = badKey_ = false;
    initCalls_ = 0;
    keyHash_ = 0;
    consent_.reset();
    consentViewLoaded_ = false;
    pauseNotifications_ = 0;
    appPaused_ = pauseGame_ = timeScaleHeld_ = false;
    savedTimeScale_ = 1.f;
    rewarded_ = interstitial_ = banner_ = Unit{};
    bannerVisible_ = bannerHasAd_ = false;
    bannerPosition_ = BannerPosition::Bottom;
    bannerRequests_ = 0;
    showing_ = Showing{};
    lastNow_ = 0.0;
    instanceCounter_ = 0;
    lifetimeRevenue_ = 0.0;
    saveFailing_ = false;
    // Listeners are removed too, so whoever needs these events must subscribe again after a reset.
    OnConsentViewAccepted.Clear();
    OnConsentViewFailedToLoad.Clear();
    OnConsentViewLoaded.Clear();
    OnConsentViewFailedToShow.Clear();
    OnConsentViewShown.Clear();
    OnGamePause.Clear();
    OnRewardedAvailable.Clear();
    OnRewardedUnavailable.Clear();
    OnRewardedOpened.Clear();
    OnRewardedClosed.Clear();
    OnRewardedRewarded.Clear();
    OnRewardedShowFailed.Clear();
    OnInterstitialReady.Clear();
    OnInterstitialLoadFailed.Clear();
    OnInterstitialOpened.Clear();
    OnInterstitialClicked.Clear();
    OnInterstitialShowFailed.Clear();
    OnInterstitialClosed.Clear();
    OnBannerLoaded.Clear();
    OnBannerLoadFailed.Clear();
    OnBannerClicked.Clear();
    OnBannerScreenPresented.Clear();
    OnBannerScreenDismissed.Clear();
    OnBannerLeftApplication.Clear();
    OnImpressionDataReady.Clear();
}

void AdsNetwork::OnReset() { ResetState(); }

}  // namespace pileup
