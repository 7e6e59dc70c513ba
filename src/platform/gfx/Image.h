#pragma once
// An RGBA8 picture in memory, rows top to bottom, and PNG files.
#include <cstdint>
#include <string>
#include <vector>

namespace pileup {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, row 0 is the top row

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* at(int x, int y) {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
    const uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
};

// False (and a reason in `error`) when the file cannot be written or the image is empty.
bool SavePng(const std::string& path, const Image& image, std::string* error = nullptr);
// Any PNG, converted to RGBA8.
bool LoadPng(const std::string& path, Image& out, std::string* error = nullptr);

}  // namespace pileup
