/*
 * Paints the ad network's banner and full-screen ad from the state the network reports, keeping
 * nothing between calls. DrawAdScreens reads that state and the layout for the current canvas
 * size, then hands them to the two painters, the banner first so that the full-screen ad covers
 * it. The boxes come from the layout; text, padding and icons inside them are fractions of the
 * banner's height or of the card's shorter side, so they scale with the window.
 */
#include "services/AdsView.h"

#include <algorithm>
#include <string>

#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Font.h"
#include "platform/services/Ads.h"

namespace pileup {

namespace {

Rect ToRect(const AdRect& r) { return Rect{r.x, r.y, r.w, r.h}; }

const Vec4 kInk(1.f, 1.f, 1.f, 1.f);
const Vec4 kMuted(1.f, 1.f, 1.f, 0.6f);
const Vec4 kAccent(1.f, 0.78f, 0.18f, 1.f);

void Text(Draw2D& d, const Font* font, std::string_view s, const Rect& box, float size, const Vec4& color,
          HAlign align = HAlign::Center) {
    // Without a font the texts are left out, but the shapes around them are still drawn.
    if (!font) return;
    TextStyle st;
    st.size = size;
    st.color = color;
    st.align = align;
    // The shadow drops by a twentieth of the text size: 2 units for size 40.
    st.shadowOffset = Vec2(0.f, size * 0.05f);
    d.DrawText(*font, s, box, st);
}

void DrawBanner(Draw2D& d, const AdLayout& l, const Font* font) {
    const Rect b = ToRect(l.banner);
    d.FillRectGradient(b, Vec4(0.13f, 0.16f, 0.22f, 1.f), Vec4(0.08f, 0.1f, 0.14f, 1.f));
    d.FillRect(Rect{b.x, b.y, b.w, 2.f}, Vec4(1.f, 1.f, 1.f, 0.15f));
    // Everything follows from the height. For a banner 320 x 50 at x = 0: pad is 9, the badge is
    // 30 wide and starts at 9, the icon is 32 wide and starts at 48, and the text starts at 89.
    const float pad = b.h * 0.18f;
    const Rect badge{b.x + pad, b.y + pad, b.h * 0.6f, b.h * 0.36f};
    d.FillRoundedRect(badge, badge.h * 0.3f, kAccent);
    Text(d, font, "Ad", badge, badge.h * 0.7f, Vec4(0.1f, 0.1f, 0.1f, 1.f));
    const Rect icon{badge.x + badge.w + pad, b.y + pad, b.h - 2.f * pad, b.h - 2.f * pad};
    d.FillRoundedRect(icon, icon.h * 0.25f, Vec4(0.25f, 0.55f, 0.95f, 1.f));
    d.DrawIcon(Icon::Coin, icon.Inset(icon.h * 0.18f), kInk);
    const float tx = icon.x + icon.w + pad;
    // Runs from the text's start to one pad before the right edge: 320 - 89 - 9 = 222 wide in the
    // example above.
    const Rect text{tx, b.y, b.x + b.w - tx - pad, b.h};
    // Cuts off a line too long for a narrow banner instead of letting it run past the edge. Needs
    // the matching PopClip, or later drawing would stay clipped.
    d.PushClip(text);
    Text(d, font, "Corner Garage", Rect{tx, b.y, text.w, b.h * 0.62f}, b.h * 0.28f, kInk, HAlign::Left);
    Text(d, font, "Dents out while you wait", Rect{tx, b.y + b.h * 0.5f, text.w, b.h * 0.4f}, b.h * 0.2f, kMuted, HAlign::Left);
    d.PopClip();
}

void DrawFullScreen(Draw2D& d, const AdScreenState& s, const AdLayout& l, const Font* font, Vec2 size) {
    d.FillRect(Rect{0.f, 0.f, size.x, size.y}, Vec4(0.02f, 0.02f, 0.04f, 0.92f));
    const Rect card = ToRect(l.card);
    // Sizes hang on the shorter side, so the same code fits upright and wide cards.
    const float u = std::min(card.w, card.h);
    const bool rewarded = s.kind == AdKind::Rewarded;
    const Vec4 top = rewarded ? Vec4(0.36f, 0.2f, 0.62f, 1.f) : Vec4(0.12f, 0.45f, 0.62f, 1.f);
    const Vec4 bottom = rewarded ? Vec4(0.16f, 0.08f, 0.3f, 1.f) : Vec4(0.05f, 0.2f, 0.3f, 1.f);
    const float radius = u * 0.06f;
    // The whole card is laid down in the lower colour first; the next two shapes cover its upper
    // half and the seam.
    d.FillRoundedRect(card, radius, bottom);
    // The lighter top half, rounded at the top only (its lower corners sit under the band).
    d.FillRoundedRect(Rect{card.x, card.y, card.w, card.h * 0.5f}, radius, top);
    // The band is centred on the card's middle and runs from the upper colour to the lower one,
    // hiding the hard edge between them. With u = 300 the radius is 18, so it reaches 18 above and
    // 18 below.
    d.FillRectGradient(Rect{card.x, card.y + card.h * 0.5f - radius, card.w, radius * 2.f}, top, bottom);
    d.StrokeRoundedRect(card, radius, 2.f, Vec4(1.f, 1.f, 1.f, 0.25f));

    Text(d, font, "ADVERTISEMENT", Rect{card.x, card.y + u * 0.04f, card.w, u * 0.08f}, u * 0.05f, kMuted);
    const Vec2 c(card.x + card.w * 0.5f, card.y + card.h * 0.4f);
    const float r = u * 0.22f;
    d.FillCircle(c, r, Vec4(1.f, 1.f, 1.f, 0.12f));
    // A duration of 0 counts as finished, which also avoids dividing by it. The clamp keeps the
    // ring and the bar in bounds when elapsed runs past the end: 7.5 s of 30 gives 0.25, a ring of
    // 90 degrees and a quarter of the bar.
    const float progress = s.duration > 0 ? static_cast<float>(std::clamp(s.elapsed / s.duration, 0.0, 1.0)) : 1.f;
    d.StrokeRing(c, r, u * 0.02f, kAccent, -90.f, 360.f * progress);
    d.DrawIcon(rewarded ? Icon::Video : Icon::Play, Rect{c.x - r * 0.55f, c.y - r * 0.55f, r * 1.1f, r * 1.1f}, kInk);

    Text(d, font, rewarded ? "Super Tow Truck 3D" : "Corner Garage", Rect{card.x, c.y + r * 1.25f, card.w, u * 0.1f}, u * 0.075f,
         kInk);
    std::string line;
    // A rewarded ad's line follows rewardEarned, the other kind's follows canClose; the close
    // button below looks at canClose for both.
    if (rewarded)
        line = s.rewardEarned ? "Reward earned!" : "Reward in " + std::to_string(s.countdown) + " s";
    else
        line = s.canClose ? "You can close this ad" : "Close in " + std::to_string(s.countdown) + " s";
    Text(d, font, line, Rect{card.x, c.y + r * 1.25f + u * 0.11f, card.w, u * 0.08f}, u * 0.055f,
         s.rewardEarned ? kAccent : kMuted);

    // Progress bar along the card's foot.
    const Rect bar{card.x + u * 0.08f, card.y + card.h - u * 0.12f, card.w - u * 0.16f, u * 0.025f};
    d.FillRoundedRect(bar, bar.h * 0.5f, Vec4(1.f, 1.f, 1.f, 0.2f));
    d.FillRoundedRect(Rect{bar.x, bar.y, bar.w * progress, bar.h}, bar.h * 0.5f, kAccent);

    const Rect close = ToRect(l.closeButton);
    const Vec2 cc = close.center();
    // The button is drawn even before it can be used, but fainter, with the countdown where the
    // cross will be. Its radius comes from the width alone, so the layout's box is taken to be
    // square.
    d.FillCircle(cc, close.w * 0.5f, Vec4(0.f, 0.f, 0.f, s.canClose ? 0.7f : 0.4f));
    d.StrokeRing(cc, close.w * 0.5f, 2.f, Vec4(1.f, 1.f, 1.f, s.canClose ? 0.9f : 0.35f));
    if (s.canClose)
        d.DrawIcon(Icon::Cross, close.Inset(close.w * 0.28f), kInk);
    else
        Text(d, font, std::to_string(s.countdown), close, close.h * 0.45f, kMuted);
}

}  // namespace

void DrawAdScreens(Draw2D& d) {
    AdsNetwork& net = AdsNetwork::Get();
    const AdScreenState s = net.Screen();
    // Leaves early when there is nothing to show, before the layout and the font are asked for.
    if (!net.IsBannerShown() && s.kind == AdKind::None) return;
    const Vec2 size = d.size();
    const AdLayout l = AdsNetwork::Layout(size.x, size.y, net.BannerPlace());
    // Kept in a local until both painters are done, because they get only a raw pointer.
    const auto font = Font::Default(true);
    if (net.IsBannerShown()) DrawBanner(d, l, font.get());
    if (s.kind != AdKind::None) DrawFullScreen(d, s, l, font.get(), size);
}

}  // namespace pileup
