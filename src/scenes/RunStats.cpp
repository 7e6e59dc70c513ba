/*
 * Measures each frame between FrameBegin and FrameEnd, which must be called in pairs on the same
 * thread, since the CPU clock read is per thread. FrameEnd sorts the frame into play or scene load
 * by comparing load counts, then samples memory once for each newly finished run. Summary turns
 * the totals into text and changes nothing.
 */
#include "scenes/RunStats.h"

#include <fmt/format.h>

#include <algorithm>

#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "platform/core/GameObject.h"
#include "platform/core/ProcessStats.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"

namespace pileup {

void RunStats::FrameBegin() {
    loadsAtStart_ = SceneManager::LoadCount();
    frameStart_ = ProcessStats::ThreadCpuSeconds();
}

void RunStats::FrameEnd(int runsFinished) {
    const double ms = (ProcessStats::ThreadCpuSeconds() - frameStart_) * 1000.0;
    if (SceneManager::LoadCount() != loadsAtStart_) {
        // A scene was built in this frame, behind the loading screen.
        longestLoadMs_ = std::max(longestLoadMs_, ms);
    } else if (ms > longestMs_) {
        longestMs_ = ms;
        // Zero-based, as frames_ grows only below; Summary adds one to print it.
        longestFrame_ = frames_;
    }
    // Load frames count here too, so the mean covers both kinds.
    totalMs_ += ms;
    ++frames_;
    if (touchReadyWall_ < 0.0 && SceneManager::LoadCount() == loadsAtStart_)
        if (const GameController* gc = FindObjectOfType<GameController>(); gc && gc->flowIndex == run_state::kStart) {
            touchReadyWall_ = ProcessStats::SecondsSinceStart();
            touchReadyGame_ = Time::unscaledTimeAsDouble();
        }
    // Adds one sample to both lists for each run, so they stay the same length and growth can
    // index either.
    for (; runsSeen_ < runsFinished; ++runsSeen_) {
        resident_.push_back(ProcessStats::ResidentBytes());
        heap_.push_back(ProcessStats::HeapInUseBytes());
    }
}

std::string RunStats::Summary() const {
    auto mb = [](size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    std::string s = "pileup: stats:";
    const size_t runs = resident_.size();
    if (runs > 0) {
        s += fmt::format(" resident {:.1f} MB after run 1", mb(resident_.front()));
        if (runs > static_cast<size_t>(kWarmUpRuns)) {
            // The baseline is the last warm-up run. With 8 runs and 5 of warm-up, growth is the
            // 8th sample minus the 5th, over 3 runs; exactly 5 runs take the other branch.
            const size_t warm = resident_[kWarmUpRuns - 1];
            auto growth = [&](const std::vector<size_t>& v) {
                // Converted to double before subtracting, since size_t would wrap when memory
                // shrank.
                return (static_cast<double>(v.back()) - static_cast<double>(v[kWarmUpRuns - 1])) / (1024.0 * 1024.0);
            };
            s += fmt::format(
                ", {:.1f} MB after run {}, {:.1f} MB after run {} ({:+.2f} MB over the last {} runs; heap in use {:+.2f} MB);",
                mb(warm), kWarmUpRuns, mb(resident_.back()), runs, growth(resident_), runs - kWarmUpRuns, growth(heap_));
        } else {
            s += fmt::format(", {:.1f} MB after run {};", mb(resident_.back()), runs);
        }
    } else {
        s += fmt::format(" resident {:.1f} MB;", mb(ProcessStats::ResidentBytes()));
    }
    s += fmt::format(
        " game thread CPU per frame {:.3f} ms mean, {:.2f} ms longest in play (frame {}), {:.2f} ms longest with a scene load",
        frames_ ? totalMs_ / static_cast<double>(frames_) : 0.0, longestMs_, longestFrame_ + 1, longestLoadMs_);
    if (touchReadyWall_ >= 0.0)
        s += fmt::format("; first frame that takes a touch {:.2f} s after start, {:.2f} s on the game clock", touchReadyWall_,
                         touchReadyGame_);
    return s;
}

}  // namespace pileup
