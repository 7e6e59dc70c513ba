/*
 * Moves Image buffers to and from files through stb, always as four bytes per pixel with no
 * padding between rows.
 */
#include "platform/gfx/Image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace pileup {

bool SavePng(const std::string& path, const Image& image, std::string* error) {
    // The size test matters because the writer reads width * height * 4 bytes: 2 by 3 needs 24.
    if (image.empty() || image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        if (error) *error = "empty image";
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool LoadPng(const std::string& path, Image& out, std::string* error) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        if (error) *error = "cannot read " + path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return false;
    }
    // Replaced only after decoding succeeded, so a failed load leaves the caller's image alone.
    out = Image(w, h);
    std::copy(data, data + out.pixels.size(), out.pixels.begin());
    stbi_image_free(data);
    return true;
}

}  // namespace pileup
