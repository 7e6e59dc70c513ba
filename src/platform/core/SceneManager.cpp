/*
 * Maps build indices to builder functions and switches scenes by running them. LoadScene inside a
 * frame just records gPending, and LoadSceneAsync queues an operation; ProcessPendingLoad then
 * advances the queue and starts at most one load per call. Both routes end in LoadNow, which
 * clears the old objects, builds the new ones as a batch and notifies the engine.
 */
#include "platform/core/SceneManager.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessStats.h"

namespace pileup {

namespace {
struct Entry {
    std::string name;
    SceneManager::Builder build;
};
std::map<int, Entry>& Registry() {
    static std::map<int, Entry> r;
    return r;
}
// -1 means no load is waiting. A later LoadScene in the same frame replaces the earlier request.
int gPending = -1;
std::vector<std::shared_ptr<AsyncOperation>> gAsync;
int gAsyncFrames = 2;
int gActive = -1;
}  // namespace

void SceneManager::Register(int buildIndex, std::string name, Builder builder) {
    Registry()[buildIndex] = Entry{std::move(name), std::move(builder)};
}

bool SceneManager::IsRegistered(int buildIndex) { return Registry().count(buildIndex) > 0; }

int SceneManager::IndexOf(const std::string& name) {
    // The map is ordered, so if two scenes share a name the lowest index is returned.
    for (auto& [i, e] : Registry())
        if (e.name == name) return i;
    return -1;
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(Registry().size()); }

SceneInfo SceneManager::GetActiveScene() {
    SceneInfo s;
    s.buildIndex = gActive;
    auto it = Registry().find(gActive);
    if (it != Registry().end()) s.name = it->second.name;
    return s;
}

void SceneManager::SetAsyncLoadFrames(int frames) { gAsyncFrames = frames < 0 ? 0 : frames; }

void SceneManager::LoadScene(int buildIndex) {
    if (!IsRegistered(buildIndex)) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) +
                   " couldn't be loaded because it has not been added to the build settings");
        return;
    }
    if (Engine::Get().InFrame())
        gPending = buildIndex;
    else
        LoadNow(buildIndex);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncOperation>();
    // An unknown index gives a null operation, so callers must check before using the result.
    if (!IsRegistered(buildIndex)) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) +
                   " couldn't be loaded because it has not been added to the build settings");
        return nullptr;
    }
    op->index_ = buildIndex;
    op->framesLeft_ = gAsyncFrames;
    gAsync.push_back(op);
    return op;
}

namespace {
uint64_t gLoads = 0;
}

uint64_t SceneManager::LoadCount() { return gLoads; }

void SceneManager::LoadNow(int buildIndex) {
    auto it = Registry().find(buildIndex);
    if (it == Registry().end()) return;
    ++gLoads;
    World& w = World::Get();
    w.DestroySceneObjects();
    ProcessStats::ReturnFreeMemory();  // behind the loading screen, before the new scene fills the heap
    // Set before the builder runs, so GetActiveScene already names the new scene while its objects
    // are created.
    gActive = buildIndex;
    w.SetActiveScene(buildIndex);
    w.BeginBatch();
    it->second.build();
    w.EndBatch();
    // Duplicates that removed themselves while being created go before anything else runs.
    w.FlushDestroyed();
    Engine::Get().NotifySceneLoaded(buildIndex);
}

void SceneManager::ProcessPendingLoad() {
    // Asynchronous loads count down one frame at a time; the first ready one wins.
    int asyncTarget = -1;
    std::shared_ptr<AsyncOperation> ready;
    for (auto& op : gAsync) {
        if (op->done_) continue;
        if (op->framesLeft_ > 0) {
            --op->framesLeft_;
            // With the default of 2 frames, progress reads 0.6 after the first call and 0.9 after
            // the second; the third call loads.
            op->progress_ = 0.9f * (1.f - static_cast<float>(op->framesLeft_) / static_cast<float>(gAsyncFrames + 1));
            continue;
        }
        // The operation holds at 0.9 and is looked at again on each call until the caller allows
        // activation.
        if (!op->allowSceneActivation) {
            op->progress_ = 0.9f;
            continue;
        }
        if (!ready) {
            ready = op;
            asyncTarget = op->index_;
        }
    }
    // A direct LoadScene goes first. An operation that was ready stays queued and loads on a
    // following call.
    if (gPending >= 0) {
        int idx = gPending;
        // Cleared before loading, so a request recorded by the builder is kept for the next call.
        gPending = -1;
        LoadNow(idx);
    } else if (ready) {
        LoadNow(asyncTarget);
        // Marked done after the load, so the callback sees isDone true and the new scene active.
        // The loop over gAsync has ended, so it may queue another load.
        ready->done_ = true;
        if (ready->completed) ready->completed();
    }
    gAsync.erase(std::remove_if(gAsync.begin(), gAsync.end(), [](auto& op) { return op->done_; }), gAsync.end());
}

// Registered scenes and the load count are kept.
void SceneManager::ResetForTests() {
    gPending = -1;
    gAsync.clear();
    gAsyncFrames = 2;
    gActive = -1;
}

}  // namespace pileup
