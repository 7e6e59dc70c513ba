#pragma once
// Antialiasing samples per pixel and the kind of shadows under the cars: the "msaa" and
// "shadows" settings of settings.json, chosen from the renderer at first start and stored.
#include <optional>
#include <string>

namespace pileup {

inline constexpr int kHardwareMsaa = 4;

// The sample count for a renderer: none on a software one (every sample costs CPU there, as on a
// weak phone GPU), kHardwareMsaa otherwise.
inline int AutomaticMsaa(bool softwareRenderer) { return softwareRenderer ? 0 : kHardwareMsaa; }

// The stored sample count when the "msaa" setting holds a good one (nothing is reported here).
std::optional<int> StoredMsaa();

// The "msaa" setting when it holds 0, 1, 2, 4 or 8 (1 means none). Without one the automatic
// choice is made and stored in `settingsFile`, so it is made once; a bad value is reported,
// kept in the file, and the automatic choice is used.
int ChooseMsaa(const std::string& settingsFile, bool softwareRenderer);

// The sun's shadows from a shadow map, or a soft blob under each car: the cheap form a weak
// device (and a software renderer) falls back to.
enum class ShadowKind { Blob, Map };
inline ShadowKind AutomaticShadows(bool softwareRenderer) { return softwareRenderer ? ShadowKind::Blob : ShadowKind::Map; }
const char* ShadowKindName(ShadowKind kind);  // "blob", "map": as stored

// The stored kind when the "shadows" setting holds "map" or "blob" (nothing is reported here).
std::optional<ShadowKind> StoredShadows();
// The "shadows" setting when it holds "map" or "blob". Without one the automatic choice is made
// and stored in `settingsFile`; a bad value is reported, kept in the file, and the automatic
// choice is used.
ShadowKind ChooseShadows(const std::string& settingsFile, bool softwareRenderer);

// The kind the scenes build with (blob until the start-up chooses).
ShadowKind ShadowsInUse();
void UseShadows(ShadowKind kind);

}  // namespace pileup
