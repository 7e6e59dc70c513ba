#pragma once
// Coins that fly to the coin display: on a curve from where they were won (a money pick-up on the
// road, the earnings panel's payout) to the coin icon of a display at the top of the screen, one
// after another, each landing with a small punch of the display. The payout's display counts the
// balance up as the coins land; the wallet itself was paid at once, this is only what the eye
// sees. Every coin moves on a real-time tween, so slow motion does not hold them.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"

namespace pileup {

class GameObject;
class RectTransform;
class Text;
class Transform;

class CoinFlyController : public Component {
public:
    Ref<RectTransform> layer;    // full-screen rectangle the coins fly in
    Ref<RectTransform> display;  // the coin display; hidden (scale 0) until coins come to it
    Ref<RectTransform> target;   // the coin icon in it, where every coin lands
    Ref<Text> displayText;

    float flightTime = 0.55f;  // seconds of one coin's flight
    float stagger = 0.06f;     // seconds between two coins' starts
    float coinSize = 104.f;    // canvas units
    float bend = 0.35f;        // the curve's sideways swing, as a share of the distance
    float punchScale = 1.18f;
    float punchTime = 0.07f;
    float pickUpShowTime = 2.f;  // seconds the pick-up's display stays after its last coin
    int maxCoins = 12;
    float coinsPerAmount = 1.f / 40.f;  // payout coins per coin of money, at least one

    // Raised as each coin lands, with where it landed on the screen (pixels, origin bottom-left).
    Event<Vec2> onCoinLanded;

    // The payout: the display shows the balance before it and counts `amount` up as the coins
    // land. Call it just before the wallet is paid. Nothing flies for an amount of 0 or less.
    void PayOut(Vec2 fromScreen, float amount);
    // A money pick-up: a few coins fly from it to the display, which shows `label` (the boost)
    // until a while after the last has landed.
    void PickUp(Vec2 fromScreen, const std::string& label);
    // Pops the display in showing the wallet's balance.
    void ShowDisplay();

    int CoinsInFlight() const { return static_cast<int>(flying_.size()); }
    // The amount the payout display shows now (the balance once every coin has landed).
    float ShownBalance() const { return shown_; }

    // Money pick-ups send their coins from the player's car, where they were driven through.
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Flight {
        float from = 0.f;    // the display's amount before the flight
        float amount = 0.f;  // what it adds
        int coins = 0;
        int landed = 0;
        std::string label;  // a pick-up's text; empty for a payout
    };
    // False when there is nowhere to fly in (no layer, or a screen point it cannot place).
    bool Launch(Vec2 fromScreen, int coins, const std::shared_ptr<Flight>& flight);
    void Land(GameObject* coin, const std::shared_ptr<Flight>& flight);
    void Pop(bool in);
    void WriteBalance();
    float WalletBalance() const;

    std::vector<GameObject*> flying_;
    float shown_ = 0.f;
    float payoutEnd_ = 0.f;
    int payouts_ = 0;  // payouts in flight: while any is, the wallet's own changes wait
    bool shown_up_ = false;
    int hideStamp_ = 0;
    Subscription coinSet_;
    Subscription moneyBoost_;
};

}  // namespace pileup
