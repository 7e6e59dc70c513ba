#include "scenes/GameApp.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/SoundBank.h"
#include "platform/core/Ahead.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/QuitSignal.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/core/WebPage.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/WarmUp.h"
#include "platform/gfx/Window.h"
#include "platform/prefs/DataDir.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Ads.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/Haptics.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/Services.h"
#include "platform/services/Settings.h"
#include "platform/ui/UI.h"
#include "scenes/AutoPlayer.h"
#include "scenes/CarTemplates.h"
#include "scenes/GameScenes.h"
#include "scenes/GraphicsSettings.h"
#include "scenes/Moments.h"
#include "scenes/PageProbe.h"
#include "scenes/RunStats.h"
#include "services/AdsView.h"
#include "ui/SaveNotice.h"

namespace pileup {

namespace {

int ResolveScene(const std::string& s) {
    if (s.empty()) return 0;
    bool digits = s.find_first_not_of("0123456789") == std::string::npos;
    if (digits && s.size() < 6) return SceneManager::IsRegistered(std::stoi(s)) ? std::stoi(s) : -1;
    return SceneManager::IndexOf(s);
}

// Every log line goes to <data dir>/pileup.log (the previous run's is kept as pileup.log.1).
void OpenLogFile(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = fs::path(dir) / "pileup.log";
    if (fs::exists(path, ec)) fs::rename(path, fs::path(dir) / "pileup.log.1", ec);
    auto file = std::make_shared<std::FILE*>(std::fopen(path.c_str(), "w"));
    if (!*file) {
        Log::Warning("Cannot write the log file " + path.string());
        return;
    }
    Log::AddSink([file](LogLevel level, std::string_view text) {
        std::fprintf(*file, "[%s] %.*s\n", Log::LevelName(level), static_cast<int>(text.size()), text.data());
        if (level != LogLevel::Info) std::fflush(*file);
    });
}

// "safe_area": insets to try a notched phone's layout on the desktop ("top right bottom left").
void ApplySafeAreaSetting() {
    if (!Settings::Has("safe_area")) return;
    ScreenInsets insets;
    if (Screen::ParseInsets(Settings::GetString("safe_area", ""), insets))
        Screen::SetSafeAreaInsets(insets);
    else
        Log::Error("Settings: \"safe_area\" is not 1 to 4 pixel counts (top right bottom left); no insets are used");
}

bool HasDisplay() {
    if (web::InBrowser()) return true;  // the page's canvas
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Everything the frame loop keeps between frames. It lives on the heap: a browser page runs the
// loop one frame at a time and unwinds the stack in between.
struct GameLoop {
    AppOptions opt;
    bool windowed = false;
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<SceneRenderer> sceneRenderer;
    std::unique_ptr<RenderTarget> target;
    std::unique_ptr<AutoPlayer> autoplay;
    std::unique_ptr<AudioCapture> capture;
    RunStats stats;                         // --stats
    std::unique_ptr<MomentWatcher> moment;  // --moment: waits on the run instead of a frame count
    FramePacer pacer{0};
    // Start-up work the first frames do not need, one piece after each frame while the splash
    // waits its fixed time.
    std::vector<std::function<void()>> behindSplash;
    int64_t maxFrames = -1;
    int64_t frame = 0;
    bool captured = false;
    bool background = false;
    int exitCode = 0;

    bool paced() const { return (windowed || opt.realtime) && !web::InBrowser(); }

    // In the background (page hidden, window minimised or unfocused) the game stands still and
    // is silent; the time spent there does not count as game time.
    void SetBackground(bool on) {
        if (on == background) return;
        background = on;
        Log::Info(on ? "Game paused: in the background" : "Game back in the foreground");
        Engine::Get().NotifyPause(on);
        AudioEngine::Instance().SetPaused(on);
        if (on) {
            Services::Flush();
            web::SyncStorage();
        } else if (windowed || opt.realtime) {
            Time::SetClock(std::make_unique<WallClock>());  // a fresh clock: no jump on return
        }
    }

    // One frame; false once the loop is over.
    bool Step() {
        if (Engine::Get().quitRequested || QuitSignal::Received()) return false;
        if (maxFrames >= 0 && frame >= maxFrames) return false;
        if (window && windowed) {
            InputEvents ev = window->PollEvents();
            if (ev.quitRequested) return false;
            if (ev.focusLost) SetBackground(true);
            if (ev.focusGained) SetBackground(false);
            sceneRenderer->SetScreenSize(window->drawableSize());
            ApplyToInput(ev, window->drawableSize());
        }
        if (background) {
            if (maxFrames >= 0) ++frame;  // a run bounded by --frames still ends
            if (paced()) pacer.Wait();
            return true;
        }
        if (moment) {
            if (moment->GaveUp()) return false;
            if (sceneRenderer && moment->Step()) {
                sceneRenderer->CaptureNextFrame(opt.screenshot);
                moment.reset();
            }
        } else if (sceneRenderer && !opt.screenshot.empty() && maxFrames >= 0 && frame == maxFrames - 1) {
            sceneRenderer->CaptureNextFrame(opt.screenshot);
        }
        if (opt.stats) stats.FrameBegin();
        Engine::Get().Frame();
        if (opt.stats) stats.FrameEnd(autoplay ? autoplay->RunsFinished() : 0);
        ++frame;
        if (sceneRenderer && sceneRenderer->captureDone()) {
            captured = sceneRenderer->captureOk();
            if (!opt.moment.empty()) return false;  // the moment is the whole point of the run
        }
        if (window && windowed) window->Swap();
        if (!behindSplash.empty()) {
            behindSplash.front()();
            behindSplash.erase(behindSplash.begin());
        }
        if (paced()) {
            int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 60;
            if (fps != pacer.target()) pacer.SetTarget(fps);
            pacer.Wait();
        }
        return !(autoplay && autoplay->Done());
    }

    // The closing lines and shutdown; sets the exit code.
    void Finish() {
        if (int sig = QuitSignal::Received()) Log::Info("Quitting on signal " + std::to_string(sig));
        Engine::Get().NotifyQuit();
        Services::Flush();
        PlayerPrefs::Checkpoint();
        std::printf("pileup: %lld frames, %.1f s of game time, %.1f s real%s\n", static_cast<long long>(frame),
                    Time::timeAsDouble(), Time::unscaledTimeAsDouble(), windowed || opt.realtime ? "" : " (simulated)");
        if (autoplay) std::printf("%s\n", autoplay->Summary().c_str());
        if (opt.stats) std::printf("%s\n", stats.Summary().c_str());
        if (!opt.screenshot.empty()) {
            if (!captured) {
                std::fprintf(stderr, "pileup: screenshot %s was not written\n", opt.screenshot.c_str());
                exitCode = 1;
                return;
            }
            std::printf("pileup: wrote %s\n", opt.screenshot.c_str());
        }
        if (capture) {
            if (std::string err; !capture->Finish(&err)) {
                std::fprintf(stderr, "pileup: --audio-out: %s\n", err.c_str());
                exitCode = 1;
                return;
            }
            std::printf("pileup: wrote %s\n", opt.audioOut.c_str());
        }
        if (sceneRenderer) sceneRenderer->Detach();
        Services::Shutdown();
        AudioEngine::Instance().Shutdown();
        web::SyncStorage();
        // Routines of the objects that live for the whole process are still suspended: end them,
        // so their frames are freed (leak checks stay on for the game itself).
        Routines::Reset();
        exitCode = 0;
    }
};

}  // namespace

void RegisterGameScenes(bool detectSpeedHack) {
    GameScenesOptions o;
    o.detectSpeedHack = detectSpeedHack;
    RegisterAllScenes(o);
}

int RunGame(const AppOptions& options) {
    // A scene that does not exist is a bad flag: say so before anything is created on disk.
    RegisterGameScenes(false);
    if (ResolveScene(options.scene) < 0) {
        std::fprintf(stderr, "pileup: --scene: no scene named '%s'\n", options.scene.c_str());
        return 2;
    }
    QuitSignalScope quitSignals;
    auto loop = std::make_shared<GameLoop>();
    loop->opt = options;
    const AppOptions& opt = loop->opt;
    Application::dataPath = opt.dataDir.empty() ? DefaultDataDir() : opt.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(Application::dataPath, ec);
    if (ec) Log::Error("Cannot create the data dir " + Application::dataPath + ": " + ec.message());
    OpenLogFile(Application::dataPath);
    // The preferences open (a file on disk to create or check) while the sounds, the audio device
    // and the window are made; nothing reads them before the wait below.
    std::future<bool> prefsOpen = std::async(kLaunchAhead, [dir = Application::dataPath] { return PlayerPrefs::OpenAt(dir); });
    Random::InitState(opt.seed);

    bool& windowed = loop->windowed;
    windowed = !opt.headless && HasDisplay();
    // Headless output is the run lines; information goes to the log file only.
    if (!windowed) Log::SetMinEchoLevel(LogLevel::Warning);
    if (!opt.headless && !windowed) std::printf("pileup: no display, playing headless\n");
    Application::isHeadless = !windowed;
    bool wantRender = windowed || !opt.screenshot.empty();

    Settings::LoadFile(Application::dataPath + "/settings.json");
    ApplySafeAreaSetting();
    // The screen every mode lays out for; a window reports its real drawable size later.
    Input::SetScreenSize(Vec2(static_cast<float>(opt.width), static_cast<float>(opt.height)));
    DesktopServicesConfig svc;
    svc.dataDir = Application::dataPath;
    svc.remoteConfigUrl = opt.remoteConfigUrl.empty() ? Settings::GetString("remote_config_url", "") : opt.remoteConfigUrl;
    if (!svc.remoteConfigUrl.empty() && !IsRemoteConfigUrl(svc.remoteConfigUrl)) {
        // Checked like the flag: anything else would reach curl as a host name.
        Log::Error("Settings: \"remote_config_url\" is not an http, https or file URL; playing offline");
        svc.remoteConfigUrl.clear();
    }
    Services::StartDesktop(svc);

    // Sounds are built in every mode (sources need clips); only a window opens a device.
    SoundBank::Build();
    AudioEngine::Instance().SetMixSeed(opt.seed);
    auto& capture = loop->capture;
    if (!opt.audioOut.empty()) {
        // The mix goes to the file, in step with the game's clock, instead of a sound card.
        capture = std::make_unique<AudioCapture>();
        if (std::string err; !capture->Start(opt.audioOut, &err)) {
            std::fprintf(stderr, "pileup: --audio-out: %s\n", err.c_str());
            return 1;
        }
    }
    if (windowed) {
        // The sound device and the rumble device open behind the splash, a frame each, once the
        // first frame shows: nothing plays or rumbles before then.
        if (!capture) loop->behindSplash.emplace_back([] { AudioEngine::Instance().Init(); });
        // A rumble device where there is one; the recorder otherwise.
        loop->behindSplash.emplace_back([] { Haptics::OpenDevice(); });
    }

    InstallUI();  // event routing runs headless too; drawing joins the renderer below
    EventSystem::Get().blockInput = [] { return AdsNetwork::Get().IsShowingFullScreen(); };
    auto& window = loop->window;
    auto& renderer = loop->renderer;
    auto& sceneRenderer = loop->sceneRenderer;
    auto& target = loop->target;
    int msaa = 0;
    if (wantRender) {
        WindowOptions wo;
        wo.headless = !windowed;
        wo.width = opt.width;
        wo.height = opt.height;
        std::string err;
        // A stored sample count is asked of the window at once; without one the renderer decides.
        const std::string settingsFile = Application::dataPath + "/settings.json";
        const std::optional<int> stored = StoredMsaa();
        wo.msaaSamples = windowed ? stored.value_or(0) : 0;  // offscreen, the target has the samples
        window = Window::Create(wo, &err);
        if (window) {
            msaa = ChooseMsaa(settingsFile, window->softwareRenderer());
            UseShadows(ChooseShadows(settingsFile, window->softwareRenderer()));
            if (windowed && !stored && msaa > 0) {
                // First start on a GPU: the window is made again with the samples chosen.
                window.reset();
                wo.msaaSamples = msaa;
                window = Window::Create(wo, &err);
            }
        }
        if (window) renderer = Renderer::Create(&err);
        if (!renderer) {
            std::fprintf(stderr, "pileup: no graphics (%s)%s\n", err.c_str(), opt.screenshot.empty() ? "; playing headless" : "");
            if (!opt.screenshot.empty()) return 1;
            window.reset();
            windowed = false;
            Application::isHeadless = true;
        } else {
            sceneRenderer = std::make_unique<SceneRenderer>(*renderer);
            if (!windowed) {
                target = RenderTarget::Create(opt.width, opt.height, msaa, &err);
                if (!target) {
                    std::fprintf(stderr, "pileup: no offscreen target (%s)\n", err.c_str());
                    return 1;
                }
                sceneRenderer->SetTarget(target.get());
            } else {
                sceneRenderer->SetScreenSize(window->drawableSize());
            }
            sceneRenderer->Attach();
            AttachUI(*sceneRenderer);
            sceneRenderer->AddOverlay(DrawSaveNotice, 900);
            sceneRenderer->AddOverlay(DrawAdScreens, 1000);  // full-screen ads over everything
            Log::Info("Graphics: " + window->glInfo());
            if (windowed && !web::InBrowser()) {
                // The first frame of play's shader builds, made while the splash waits. Not in a
                // browser: it shows whatever the canvas holds when a frame's callback returns, so
                // the warm-up's picture would replace the splash.
                for (const WarmUpPart& part : WarmUpParts())
                    loop->behindSplash.emplace_back([l = loop.get(), part] {
                        WarmUpRenderer(*l->renderer, l->window->drawableSize(), part, ShadowsInUse() == ShadowKind::Map);
                    });
            }
        }
    }
    // The car models' meshes, made by the first gameplay scene's build otherwise (in every mode:
    // headless, the game thread would only wait for the music while the splash passes).
    for (auto& make : CarMeshMakers()) loop->behindSplash.push_back(std::move(make));
    Engine::Get().framesShown = sceneRenderer != nullptr;  // headless with no picture: nobody sees a frame
    prefsOpen.get();
    if (windowed || opt.realtime)
        Time::SetClock(std::make_unique<WallClock>());
    else
        Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));

    RegisterGameScenes(windowed || opt.realtime);
    if (std::string contentError; !CheckContent(contentError)) {
        // Bad designer data stops here with its file, field and value, not later mid-run.
        Log::Error("Bad game data: " + contentError);
        return 1;
    }
    int scene = ResolveScene(opt.scene);
    if (scene < 0) {
        std::fprintf(stderr, "pileup: --scene: no scene named '%s'\n", opt.scene.c_str());
        return 2;
    }

    auto& autoplay = loop->autoplay;
    if (!windowed) {
        autoplay = std::make_unique<AutoPlayer>(opt.runs.value_or(0), opt.skill, opt.seed);
    }

    if (!opt.moment.empty() && !opt.screenshot.empty()) {
        loop->moment = std::make_unique<MomentWatcher>(opt.moment);
        loop->moment->Prepare();
    }
    SceneManager::LoadScene(scene);
    // A moment gets five minutes of frames at most.
    loop->maxFrames = opt.frames.value_or(loop->moment ? 60 * 300 : opt.screenshot.empty() ? -1 : 60);
    // Headless with no limit at all: play a few runs and stop.
    if (!windowed && loop->maxFrames < 0 && !opt.runs && autoplay) autoplay->SetRunLimit(3);
    loop->pacer.SetTarget(windowed || opt.realtime ? 60 : 0);
    web::SetVisibilityHandler([weak = std::weak_ptr<GameLoop>(loop)](bool hidden) {
        if (auto l = weak.lock()) l->SetBackground(hidden);
    });
    // The page's error handler: a trap or script error is a crash, reported at the next start.
    web::SetErrorHandler([](const std::string& message) {
        CrashReporter::ReportFatal("script error", message);
        web::SyncStorage();
    });
    web::SetStateProbe(PageProbeJson);
    // In a page this returns at once and the browser runs the frames; elsewhere after the last.
    web::RunLoop([loop] { return loop->Step(); }, [loop] { loop->Finish(); });
    return loop->exitCode;
}

}  // namespace pileup
