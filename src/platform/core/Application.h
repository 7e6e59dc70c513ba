#pragma once
// Process-wide settings the game reads and sets (frame pacing, data dir, run mode).
#include <string>

namespace pileup {

class Application {
public:
    static inline int targetFrameRate = -1;  // -1: platform default
    static inline int vSyncCount = 1;
    static inline bool isHeadless = true;
    static inline bool isPlaying = true;
    static inline bool runInBackground = false;
    static inline std::string dataPath;  // the data dir: preference store, logs, reports
    static inline std::string version = "1.0.0";
    static void Quit();
};

// Development-only: asks an attached debugger to pause (no effect without one).
void DebugBreak();

}  // namespace pileup
