/*
 * Settles two graphics choices, the multisampling count and the kind of shadows, from the stored
 * settings or from an automatic pick that depends on whether rendering is in software. The Stored
 * functions only read and give nothing for a missing or bad value, while the Choose functions
 * always return a usable one and may write the settings file. Choosing shadows does not switch
 * them: the result takes effect here only once it is passed to UseShadows.
 */
#include "scenes/GraphicsSettings.h"

#include <cmath>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/services/Settings.h"

namespace pileup {

namespace {
// Maps 1 to 0, so both mean no multisampling; 3, 2.5 or NaN match nothing and give no value.
std::optional<int> Allowed(double v) {
    for (int allowed : {0, 1, 2, 4, 8})
        if (v == allowed) return allowed > 1 ? allowed : 0;
    return std::nullopt;
}
}  // namespace

std::optional<int> StoredMsaa() {
    if (!Settings::Has("msaa")) return std::nullopt;
    const std::string text = Settings::GetString("msaa", "");
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Parsing must use up the whole text, so "4x" is refused while "4.0" passes; empty text needs
    // its own test because there the end pointer also sits on the terminator.
    if (text.empty() || *end != '\0') return std::nullopt;
    return Allowed(v);
}

int ChooseMsaa(const std::string& settingsFile, bool softwareRenderer) {
    const int automatic = AutomaticMsaa(softwareRenderer);
    if (Settings::Has("msaa")) {
        const double v = Settings::GetNumber("msaa", std::nan(""));  // a non-number is reported there
        if (const std::optional<int> samples = Allowed(v)) return *samples;
        // NaN skips this message, so a non-number is not reported twice.
        if (!std::isnan(v))
            Log::Error("Settings: \"msaa\" must be 0, 1, 2, 4 or 8 samples; using " + std::to_string(automatic) + " for this run");
        return automatic;
    }
    // Reached only when nothing is set; a bad value returns above and stays in the file unchanged.
    if (Settings::StoreInFile(settingsFile, "msaa", automatic))
        Log::Info("Settings: msaa " + std::to_string(automatic) + (softwareRenderer ? " (software renderer)" : "") + " stored in " +
                  settingsFile);
    return automatic;
}

namespace {
ShadowKind g_shadows = ShadowKind::Blob;

// The match is exact and case-sensitive: "Map" gives no value.
std::optional<ShadowKind> ParseShadows(const std::string& text) {
    if (text == "map") return ShadowKind::Map;
    if (text == "blob") return ShadowKind::Blob;
    return std::nullopt;
}
}  // namespace

const char* ShadowKindName(ShadowKind kind) { return kind == ShadowKind::Map ? "map" : "blob"; }

std::optional<ShadowKind> StoredShadows() {
    if (!Settings::Has("shadows")) return std::nullopt;
    return ParseShadows(Settings::GetString("shadows", ""));
}

ShadowKind ChooseShadows(const std::string& settingsFile, bool softwareRenderer) {
    const ShadowKind automatic = AutomaticShadows(softwareRenderer);
    if (Settings::Has("shadows")) {
        const std::string text = Settings::GetString("shadows", "");
        if (const std::optional<ShadowKind> kind = ParseShadows(text)) return *kind;
        Log::Error(std::string("Settings: \"shadows\" must be \"map\" or \"blob\"; using \"") + ShadowKindName(automatic) +
                   "\" for this run");
        return automatic;
    }
    if (Settings::StoreInFile(settingsFile, "shadows", ShadowKindName(automatic)))
        Log::Info(std::string("Settings: shadows \"") + ShadowKindName(automatic) + "\"" +
                  (softwareRenderer ? " (software renderer)" : "") + " stored in " + settingsFile);
    return automatic;
}

ShadowKind ShadowsInUse() { return g_shadows; }
void UseShadows(ShadowKind kind) { g_shadows = kind; }

}  // namespace pileup
