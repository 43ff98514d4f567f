// Reading and writing pictures in the screens' own layout.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvan::host {

// A picture as a screen holds it: 3 bytes a pixel in the order blue, green, red, rows
// bottom-up (the last row first in memory), and a pitch of exactly 3 × width bytes.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> pixels;
};

// Why a picture could not be read or written; what() is one line, naming the file.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most pixels a picture may have unless the host is told otherwise.
constexpr uint64_t defaultMaxPixels = 64000000;

// Reads a PNG, BMP or JPEG file, whatever its name, refusing one of more than `maxPixels` pixels.
Picture readPicture(const std::string& path, uint64_t maxPixels = defaultMaxPixels);

// Writes a PNG or a BMP, chosen by the name's extension; the file is written whole or not at all.
void writePicture(const std::string& path, const Picture& picture);

}  // namespace korvan::host
