#pragma once
// `--stats`: what a long session costs. Resident memory after every finished run (its growth
// after the first few is what a leak would show) and the game thread's CPU time per frame.
#include <cstdint>
#include <string>
#include <vector>

namespace pileup {

class RunStats {
public:
    static constexpr int kWarmUpRuns = 5;  // caches and pools fill during the first runs

    void FrameBegin();
    // After the frame; `runsFinished` is the autoplay's count (0 without one).
    void FrameEnd(int runsFinished);
    // One line, "pileup: stats: ...".
    std::string Summary() const;

    const std::vector<size_t>& residentAfterRun() const { return resident_; }
    const std::vector<size_t>& heapAfterRun() const { return heap_; }
    double longestFrameMs() const { return longestMs_; }  // frames of play (no scene load in them)
    double longestLoadFrameMs() const { return longestLoadMs_; }
    // The first frame of play that takes a touch: wall seconds since the process started and
    // the game clock then (negative until it came). Headless, the clock's seconds are the fixed
    // waits (splash, loader), simulated; in a window they pass on the wall too.
    double touchReadyWallSeconds() const { return touchReadyWall_; }
    double touchReadyGameSeconds() const { return touchReadyGame_; }

private:
    double frameStart_ = 0.0;
    double longestMs_ = 0.0;
    double longestLoadMs_ = 0.0;
    uint64_t loadsAtStart_ = 0;
    double totalMs_ = 0.0;
    int64_t frames_ = 0;
    int64_t longestFrame_ = -1;
    int runsSeen_ = 0;
    double touchReadyWall_ = -1.0, touchReadyGame_ = -1.0;
    std::vector<size_t> resident_;  // bytes, after run 1, 2, ...
    std::vector<size_t> heap_;      // heap bytes in use, likewise
};

}  // namespace pileup
