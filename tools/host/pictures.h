// Loading and saving pictures in the screens' own layout, through the platform's codecs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/text.h"

namespace korvan::host {

// A picture as a screen holds it: 3 bytes a pixel in the order blue, green, red, rows
// bottom-up (the last row first in memory), and a pitch of exactly 3 × width bytes.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> pixels;
};

// Why a picture could not be loaded or saved; message() is one line, naming the file.
class PictureError : public HostError {
public:
    using HostError::HostError;
};

// The most pixels a picture may have, unless the caller allows more: 8000 × 8000.
constexpr uint64_t defaultMaxPixels = 64'000'000;

// The most scans a JPEG may have, and the passes over a picture of the limit that the
// components of its scans may add up to. Real encoders write 10 scans or fewer, of 14
// components in colour, 6 in grey; the codec passes over the whole picture for each
// component of a scan, so that 24 passes over 8000 x 8000 take about 2 s under Wine.
constexpr uint64_t maxJpegScans = 32;
constexpr uint64_t maxJpegScanPasses = 24;

// Loads the first frame of a PNG, BMP, JPEG, GIF or TIFF file, whatever its name (UTF-8).
// Alpha is dropped. A picture of more than `maxPixels` pixels is refused before decoding.
Picture readPicture(const std::string& path, uint64_t maxPixels = defaultMaxPixels);

// Saves a PNG, BMP or JPEG, chosen by the name's extension (UTF-8). The file is replaced
// whole or not at all, and no other file is touched.
void writePicture(const std::string& path, const Picture& picture);

}  // namespace korvan::host
