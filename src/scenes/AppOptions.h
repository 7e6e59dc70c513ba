#pragma once
// Command-line flags of the pileup executable.
#include <cstdint>
#include <optional>
#include <string>

namespace pileup {

struct AppOptions {
    bool headless = false;
    bool realtime = false;
    std::string screenshot;
    std::optional<int64_t> frames;
    std::string dataDir;
    uint32_t seed = 1;
    std::optional<int> runs;
    std::string scene;  // name or index, empty: the start-up scene
    std::string remoteConfigUrl;
    float skill = 0.6f;  // the headless player's skill, 0..1
    int width = 540;     // --size: the window (in screen units) and the offscreen target (pixels)
    int height = 960;
    std::string moment;    // --moment: capture the screenshot at this named moment of the run
    bool stats = false;    // print memory and frame-time figures at exit
    std::string audioOut;  // render the mix to this WAV file (offline, in step with the clock)
};

enum class ParseResult { Ok, Help, Error };

// On Error, `message` is one line naming the flag (or the value).
ParseResult ParseOptions(int argc, const char* const* argv, AppOptions& out, std::string& message);
std::string UsageText();

}  // namespace pileup
