/*
 * Hides the hint object for good once the screen has been touched: Awake checks the stored flag,
 * where 1 means done, and Update stores it at the first touch before deactivating the object.
 */
#include "progression/Tutorial.h"

#include "car/CarActions.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/PlayerPrefs.h"

namespace pileup {

bool Tutorial::LoadIsTutorialComplete() { return PlayerPrefs::GetInt(tutorial_pp, 0) == 1; }

void Tutorial::SaveIsTutorialComplete(bool complete) { PlayerPrefs::SetInt(tutorial_pp, complete ? 1 : 0); }

void Tutorial::Awake() {
    if (LoadIsTutorialComplete()) gameObject()->SetActive(false);
}

void Tutorial::Update() {
    if (CarActions::isTouchingScreen) {
        SaveIsTutorialComplete(true);
        gameObject()->SetActive(false);
    }
}

}  // namespace pileup
