#pragma once
// One upgrade card per player stat: title, icon, level and the price of the next level. A press
// buys with coins, or offers the level for a rewarded video when the coins are short.
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "progression/PlayerStats.h"

namespace pileup {

class AudioSource;
class Button;
class GameObject;
class Text;
class UIImage;

class PlayerStatCardController : public Component {
public:
    PlayerStatTypes playerStatType = PlayerStatTypes::Money;
    PlayerStatsDatabase* playerStatsDatabase = nullptr;  // the shared asset when left empty
    int myStatIndex = -1;
    Ref<Button> button;
    Ref<GameObject> costPanel;
    Ref<GameObject> upgradePanel;
    Ref<GameObject> adPanel;
    Ref<UIImage> icon;
    Ref<Text> header;
    Ref<Text> level;
    Ref<Text> cost;
    Ref<AudioSource> audioSource;
    AudioClipPtr clip;

    void SetStaticInformation();
    void SetCost();
    void SetLevel();
    void Refresh();
    void OnClickPurchase();
    void PurchaseSuccessful();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // The stat record of this card, or null (logged) when the index is out of range.
    PlayerStats* Stat();
    Subscription coinSet_;
    bool reportedBadIndex_ = false;
};

}  // namespace pileup
