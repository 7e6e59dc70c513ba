#pragma once
// The game's pictures by the names designer data uses ("icon_explode", "car_van", "map_snow"):
// painted by code into small images, uploaded once per name while a picture of it is alive.
// Without a GPU context an image falls back to a drawn icon, so logic runs anywhere.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/gfx/Image.h"

namespace pileup {

class UIImage;

// Remembers which picture an image was last given (Apply adds it to the image's object).
class UISpriteName : public Component {
public:
    std::string name;
};

namespace UISprites {

// Sets what `image` draws for `name`; an unknown name logs a warning and draws a plain circle.
void Apply(UIImage& image, const std::string& name);
// Starts painting, off the game thread, pictures that a later Apply will want, so that Apply
// only uploads. Does nothing where nothing can be uploaded (no GPU context).
void Prepare(const std::vector<std::string>& names);
// Painted pictures are kept for the next uploads, at most this many (the latest used).
inline constexpr size_t kKeptPictures = 6;
size_t KeptPictureCount();
// The painted picture for `name` (empty for names drawn as icons or unknown).
Image Paint(const std::string& name);
bool Known(const std::string& name);
// Paints `name` with `paint` from now on (the car pictures come from the cars' own models this
// way), dropping what was painted of it before. `paint` may run off the game thread. Set
// painters before pictures are prepared.
void SetPainter(const std::string& name, std::function<Image()> paint);
// The name Apply last gave this image, or empty.
std::string NameOf(const UIImage& image);

}  // namespace UISprites
}  // namespace pileup
