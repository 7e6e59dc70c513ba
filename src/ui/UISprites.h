#pragma once
// The game's pictures by the names designer data uses ("icon_explode", "car_van", "map_snow"):
// painted by code into small images, uploaded once per name while a picture of it is alive.
// Without a GPU context an image falls back to a drawn icon, so logic runs anywhere.
#include <string>

#include "platform/gfx/Image.h"

namespace pileup {

class UIImage;

namespace UISprites {

// Sets what `image` draws for `name`; an unknown name logs a warning and draws a plain circle.
void Apply(UIImage& image, const std::string& name);
// The painted picture for `name` (empty for names drawn as icons or unknown).
Image Paint(const std::string& name);
bool Known(const std::string& name);

}  // namespace UISprites
}  // namespace pileup
