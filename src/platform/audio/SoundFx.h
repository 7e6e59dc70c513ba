#pragma once
// Sounds that belong to no scene object (the UI's ticks and payoffs, the crash of the run):
// one-shots on the process's own voice, so a scene load does not cut them. They follow the
// master volume like everything else. Quietly nothing while audio is off.
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace pileup::SoundFx {

void Play(const AudioClipPtr& clip, float volume = 1.0f, float pitch = 1.0f);
// A sound of the bank by name (an unknown name logs an error and plays nothing).
void Play(std::string_view name, float volume = 1.0f, float pitch = 1.0f);

// The last plays (up to 64, oldest first), whether or not audio is on: diagnostics and tests.
struct Played {
    std::string name;
    float volume, pitch;
};
const std::vector<Played>& Recent();
void ClearRecent();

}  // namespace pileup::SoundFx
