// pileup: flags, data dir, scenes, and the loop (headless for now; the window joins in later).
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/prefs/DataDir.h"
#include "platform/prefs/PlayerPrefs.h"
#include "scenes/AppOptions.h"
#include "scenes/SmokeScenes.h"

using namespace pileup;

namespace {

int ResolveScene(const std::string& s) {
    if (s.empty()) return 0;
    bool digits = s.find_first_not_of("0123456789") == std::string::npos;
    if (digits && s.size() < 6) return SceneManager::IsRegistered(std::stoi(s)) ? std::stoi(s) : -1;
    return SceneManager::IndexOf(s);
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions opt;
    std::string msg;
    switch (ParseOptions(argc, argv, opt, msg)) {
        case ParseResult::Help: std::fputs(UsageText().c_str(), stdout); return 0;
        case ParseResult::Error: std::fprintf(stderr, "%s\n", msg.c_str()); return 2;
        case ParseResult::Ok: break;
    }

    Application::dataPath = opt.dataDir.empty() ? DefaultDataDir() : opt.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(Application::dataPath, ec);
    PlayerPrefs::OpenAt(Application::dataPath);
    Random::InitState(opt.seed);
    Application::isHeadless = true;
    Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));

    RegisterSmokeScenes();
    int scene = ResolveScene(opt.scene);
    if (scene < 0) {
        std::fprintf(stderr, "pileup: --scene: no scene '%s'\n", opt.scene.c_str());
        return 2;
    }
    SceneManager::LoadScene(scene);
    int64_t frames = opt.frames.value_or(600);
    Engine::Get().RunFrames(static_cast<int>(frames));
    std::printf("pileup: ran %lld frames (%.2f s of game time), %d scene loads, active scene %d (%s)\n",
                static_cast<long long>(Time::frameCount()), Time::timeAsDouble(), Smoke().scenesLoaded,
                SceneManager::GetActiveScene().buildIndex, SceneManager::GetActiveScene().name.c_str());
    return 0;
}
