/*
 * Turns the command line into AppOptions in one pass from left to right, taking values as "--flag
 * value" or "--flag=value". A value is checked before it is stored, and the first bad one ends the
 * pass with a one-line message, while options already read stay set. When a flag is repeated, the
 * last one wins. Combinations of flags are not checked here.
 */
#include "scenes/AppOptions.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/StdCompat.h"
#include "platform/services/RemoteConfig.h"
#include "scenes/Moments.h"

namespace pileup {

namespace {
constexpr int kMinSide = 64;  // smaller leaves no room for the UI
constexpr int kMaxSide = 8192;

// The whole text must be the number: "12x" is refused because parsing stops before the end. Both
// bounds are inclusive, and out keeps its old value on failure.
template <class T>
bool ParseNumber(const std::string& s, T& out, T min, T max) {
    if (s.empty()) return false;
    T v{};
    auto [p, ec] = FromChars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < min || v > max) return false;
    out = v;
    return true;
}
}  // namespace

// This text is written by hand, not derived from the parser: a new flag has to be added in both
// places. The defaults named here, such as seed 1, skill 0.6 and 540x960, repeat the initialisers
// in AppOptions and must change with them.
std::string UsageText() {
    return "Usage: pileup [options]\n"
           "  --headless            no window, no audio device, simulated clock, autoplay\n"
           "  --realtime            headless, but frames paced to the wall clock\n"
           "  --screenshot FILE.png render offscreen and write the frame after --frames N\n"
           "  --frames N            stop after N frames\n"
           "  --moment NAME         with --screenshot: capture at a moment of the run (crash, blast, ...)\n"
           "  --runs N              headless: stop after N finished runs\n"
           "  --seed N              random seed (default 1)\n"
           "  --skill S             headless: the autoplay's skill from 0 to 1 (default 0.6)\n"
           "  --data-dir DIR        preference store, logs and reports (default $XDG_DATA_HOME/pileup)\n"
           "  --scene NAME|INDEX    start in this scene\n"
           "  --remote-config URL   remote configuration source (http, https or file URL)\n"
           "  --stats               at exit: resident memory after the runs, CPU time per frame\n"
           "  --size WxH            window and offscreen size (default 540x960)\n"
           "  --audio-out FILE.wav  render the sound to FILE.wav instead of a sound card\n"
           "  --help                this text\n";
}

ParseResult ParseOptions(int argc, const char* const* argv, AppOptions& o, std::string& msg) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool hasInline = false;
        // Split at the first '=' and just for arguments that begin with "--", so "--data-dir=a=b"
        // gives the value "a=b".
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasInline = true;
        }
        // Moves i past the value it takes, so a branch may call it once. The next argument is
        // taken as it is, even if it looks like a flag: "--scene --stats" names a scene "--stats".
        // An inline value may be empty, as in "--scene=", which is why the branches test for that
        // themselves.
        auto needValue = [&](const char* what) -> bool {
            if (hasInline) return true;
            if (i + 1 >= argc) {
                msg = "pileup: " + a + " needs " + what;
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Switches refuse an inline value, so "--headless=0" is an error and does not turn
        // headless on.
        auto noValue = [&]() -> bool {
            if (hasInline) {
                msg = "pileup: " + a + " takes no value";
                return false;
            }
            return true;
        };
        // Returns at once: the arguments after it are not looked at, while an error before it has
        // already ended the pass.
        if (a == "--help" || a == "-h") {
            return ParseResult::Help;
        } else if (a == "--headless") {
            if (!noValue()) return ParseResult::Error;
            o.headless = true;
        } else if (a == "--stats") {
            if (!noValue()) return ParseResult::Error;
            o.stats = true;
        } else if (a == "--realtime") {
            if (!noValue()) return ParseResult::Error;
            o.realtime = true;
            // Pacing is an option of the headless mode, so this flag switches that mode on as
            // well.
            o.headless = true;
        } else if (a == "--screenshot") {
            if (!needValue("a file name")) return ParseResult::Error;
            // Five characters are the least that leave a name before the ending, so ".png" alone
            // is refused. The length test must come first: on a shorter text size() - 4 would wrap
            // round and substr would throw. The ending is case-sensitive.
            if (value.empty() || value.size() < 5 || value.substr(value.size() - 4) != ".png") {
                msg = "pileup: --screenshot needs a .png file name, got '" + value + "'";
                return ParseResult::Error;
            }
            o.screenshot = value;
        } else if (a == "--frames") {
            if (!needValue("a number")) return ParseResult::Error;
            int64_t n = 0;
            // 0 is a valid count and differs from an absent flag, which leaves the optional empty.
            if (!ParseNumber<int64_t>(value, n, 0, std::numeric_limits<int64_t>::max())) {
                msg = "pileup: --frames needs a whole number of 0 or more, got '" + value + "'";
                return ParseResult::Error;
            }
            o.frames = n;
        } else if (a == "--runs") {
            if (!needValue("a number")) return ParseResult::Error;
            int n = 0;
            if (!ParseNumber<int>(value, n, 1, 1000000)) {
                msg = "pileup: --runs needs a whole number of 1 or more, got '" + value + "'";
                return ParseResult::Error;
            }
            o.runs = n;
        } else if (a == "--seed") {
            if (!needValue("a number")) return ParseResult::Error;
            uint32_t n = 0;
            if (!ParseNumber<uint32_t>(value, n, 0, std::numeric_limits<uint32_t>::max())) {
                msg = "pileup: --seed needs a whole number from 0 to 4294967295, got '" + value + "'";
                return ParseResult::Error;
            }
            o.seed = n;
        } else if (a == "--skill") {
            if (!needValue("a number")) return ParseResult::Error;
            char* end = nullptr;
            const float v = value.empty() ? -1.f : std::strtof(value.c_str(), &end);
            // strtof stops at the first character it can't use, so end must have reached the end
            // of the text: "0.5abc" is refused. It also accepts "nan", and the negated range test
            // catches that, since comparisons with NaN are false. An empty text is ruled out
            // first, because end is still null then.
            if (value.empty() || end != value.c_str() + value.size() || !(v >= 0.f && v <= 1.f)) {
                msg = "pileup: --skill needs a number from 0 to 1, got '" + value + "'";
                return ParseResult::Error;
            }
            o.skill = v;
        } else if (a == "--data-dir") {
            if (!needValue("a directory")) return ParseResult::Error;
            if (value.empty()) {
                msg = "pileup: --data-dir needs a directory, got an empty value";
                return ParseResult::Error;
            }
            o.dataDir = value;
        } else if (a == "--scene") {
            if (!needValue("a scene name or index")) return ParseResult::Error;
            if (value.empty()) {
                msg = "pileup: --scene needs a scene name or index, got an empty value";
                return ParseResult::Error;
            }
            o.scene = value;
        } else if (a == "--audio-out") {
            if (!needValue("a file name")) return ParseResult::Error;
            // The length test also covers the empty value and keeps substr within the text.
            if (value.size() < 5 || value.substr(value.size() - 4) != ".wav") {
                msg = "pileup: --audio-out needs a .wav file name, got '" + value + "'";
                return ParseResult::Error;
            }
            o.audioOut = value;
        } else if (a == "--remote-config") {
            if (!needValue("a URL")) return ParseResult::Error;
            if (!IsRemoteConfigUrl(value)) {
                msg = "pileup: --remote-config needs an http, https or file URL, got '" + value + "'";
                return ParseResult::Error;
            }
            o.remoteConfigUrl = value;
        } else if (a == "--moment") {
            if (!needValue("a moment name")) return ParseResult::Error;
            if (!MomentWatcher::IsKnown(value)) {
                std::string names;
                // The list comes from MomentWatcher itself, so the message follows any change to
                // the known names.
                for (const std::string& n : MomentWatcher::Names()) names += (names.empty() ? "" : ", ") + n;
                msg = "pileup: --moment needs one of " + names + ", got '" + value + "'";
                return ParseResult::Error;
            }
            o.moment = value;
        } else if (a == "--size") {
            if (!needValue("WIDTHxHEIGHT")) return ParseResult::Error;
            const auto x = value.find('x');
            int w = 0, h = 0;
            // Cut at the first 'x': "540x960" gives 540 and 960, while "540x960x2" leaves "960x2"
            // as the height and is refused. A missing side is an empty text, which ParseNumber
            // rejects. Both sides go through local variables, so a bad height does not leave a new
            // width behind.
            if (x == std::string::npos || !ParseNumber<int>(value.substr(0, x), w, kMinSide, kMaxSide) ||
                !ParseNumber<int>(value.substr(x + 1), h, kMinSide, kMaxSide)) {
                msg = "pileup: --size needs WIDTHxHEIGHT in pixels, each from " + std::to_string(kMinSide) + " to " +
                      std::to_string(kMaxSide) + ", got '" + value + "'";
                return ParseResult::Error;
            }
            o.width = w;
            o.height = h;
        } else {
            // Bare words end up here too, as there are no positional arguments. For "--foo=3" the
            // message names "--foo", because the value has been cut off by now.
            msg = "pileup: unknown flag '" + a + "' (see --help)";
            return ParseResult::Error;
        }
    }
    return ParseResult::Ok;
}

}  // namespace pileup
