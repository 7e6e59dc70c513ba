/*
 * Draws a translucent red bar with one centred line of text while PlayerPrefs reports that it
 * cannot save, and nothing otherwise.
 */
#include "ui/SaveNotice.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Font.h"
#include "platform/prefs/PlayerPrefs.h"

namespace pileup {

void DrawSaveNotice(Draw2D& d) {
    if (!PlayerPrefs::CannotSave()) return;
    const auto font = Font::Default(true);
    if (!font) return;
    const Vec2 size = d.size();
    // The shorter side sets the height, so portrait and landscape match: 1080x1920 gives 64.8,
    // rounded to 65.
    const float h = std::round(std::min(size.x, size.y) * 0.06f);
    const Rect box{size.x * 0.1f, h * 0.4f, size.x * 0.8f, h};
    d.FillRoundedRect(box, h * 0.3f, Vec4(0.55f, 0.1f, 0.08f, 0.85f));
    TextStyle st;
    st.size = h * 0.5f;
    st.color = Vec4(1.f, 1.f, 1.f, 1.f);
    st.align = HAlign::Center;
    d.DrawText(*font, "Progress cannot be saved", box, st);
}

}  // namespace pileup
