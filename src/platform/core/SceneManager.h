#pragma once
// Scenes are builder functions registered by build index (0 start-up, 1 loader, 2+ gameplay).
// A load replaces every object not marked to survive loads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pileup {

struct SceneInfo {
    int buildIndex = -1;
    std::string name;
    bool IsValid() const { return buildIndex >= 0; }
};

class AsyncOperation {
public:
    bool isDone() const { return done_; }
    float progress() const { return done_ ? 1.f : progress_; }
    bool allowSceneActivation = true;
    std::function<void()> completed;

private:
    friend class SceneManager;
    bool done_ = false;
    float progress_ = 0.f;
    int framesLeft_ = 0;
    int index_ = -1;
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    static void Register(int buildIndex, std::string name, Builder builder);
    static bool IsRegistered(int buildIndex);
    static int IndexOf(const std::string& name);  // -1 when unknown
    static int sceneCountInBuildSettings();

    // Inside a frame the load happens at the end of the frame; outside a frame at once.
    static void LoadScene(int buildIndex);
    // Completes a few frames later (the frames the loader animates); isDone once the new scene is active.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    static SceneInfo GetActiveScene();

    // How many frames an asynchronous load takes before the switch (default 2).
    static void SetAsyncLoadFrames(int frames);

    // Engine loop.
    static void ProcessPendingLoad();
    static void ResetForTests();
    // Scenes loaded so far (frame-time figures tell load frames from play).
    static uint64_t LoadCount();

private:
    static void LoadNow(int buildIndex);
};

}  // namespace pileup
