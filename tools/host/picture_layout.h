// What a picture file says about itself before a pixel of it is decoded: its format, its
// size and what the codec will have to hold and do, so that a picture can be refused first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvan::host {

// The containers that pictures are loaded from.
enum class PictureFormat { unknown, png, bmp, jpeg, gif, tiff };

// The format's usual name, as messages give it.
const char* formatName(PictureFormat format);

// Where a file's bytes come from: the file itself, or memory in the tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `count` bytes from `offset` into `into` and returns how many it copied:
    // fewer only at the end of the file. Throws when the bytes cannot be read.
    virtual size_t read(uint64_t offset, unsigned char* into, size_t count) = 0;
};

// What the headers say.
struct PictureLayout {
    PictureFormat format = PictureFormat::unknown;
    uint64_t width = 0;  // the first frame's
    uint64_t height = 0;
    uint64_t frames = 0;  // a GIF's
    // The pixels that the codec decodes to give the first frame: every frame of a GIF,
    // which the platform's codec decodes together, and a TIFF's largest tile.
    uint64_t decodedPixels = 0;
    uint64_t scans = 0;  // a JPEG's
    std::string problem;  // why the headers could not be read, as a message ends; empty when they were
};

// Reads the headers of a file, streaming through it; never holds more than a small buffer.
PictureLayout readLayout(ByteSource& file);

// How much a picture may ask of the codec.
struct PictureLimits {
    uint64_t maxPixels;
    uint64_t maxScans;
};

// Why a picture of this layout must not be decoded, as a message ends; empty if it may be.
std::string refusal(const PictureLayout& layout, const PictureLimits& limits);

}  // namespace korvan::host
