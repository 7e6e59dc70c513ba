/*
 * Holds no state of its own: both statics forward to the engine, which keeps the volume.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioEngine.h"

namespace pileup {

float AudioListener::volume() { return AudioEngine::Instance().MasterVolume(); }
void AudioListener::SetVolume(float volume) { AudioEngine::Instance().SetMasterVolume(volume); }

}  // namespace pileup
