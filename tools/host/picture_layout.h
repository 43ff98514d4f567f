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

// The format that a file of this name is saved in, by its extension: PNG, BMP or JPEG; or
// unknown for any other name.
PictureFormat saveFormatOf(const std::string& path);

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
    uint64_t clearCodes = 0;  // the clear codes that the codec reads in a GIF's frames
    // The pixels that the codec decodes to give the first frame: every frame of a GIF,
    // which the platform's codec decodes together, and a TIFF's largest tile.
    uint64_t decodedPixels = 0;
    // The bytes that the codec holds while it decodes, in the file's own pixel format: the
    // whole picture, every frame of a GIF, or one tile or strip of a TIFF.
    uint64_t codecBytes = 0;
    // The rectangle that the codec decodes at once, a TIFF's tile or strip; the picture's
    // width by one row for the other formats, which decode the whole picture on first use.
    uint64_t blockWidth = 0;
    uint64_t blockHeight = 0;
    uint64_t scans = 0;  // a JPEG's
    // The components that a JPEG's scans hold, added up over its scans: the codec passes
    // over each component of a scan, so that its work is this many passes over the picture.
    uint64_t scanComponents = 0;
    std::string problem;  // why the headers could not be read, as a message ends; empty when they were
};

// What real pictures stay within, and beyond which a codec's work grows faster than the
// file: frames of a GIF, its extensions (a graphic control extension for each frame and
// as many others) and the data of one extension; a PNG's chunks, its metadata chunks'
// bytes and the text that its compressed ones inflate to; and a TIFF's tiles or strips.
// Each count costs the codec a few microseconds, so that a file at every bound still
// loads within two seconds.
constexpr uint64_t maxGifFrames = 10'000;
constexpr uint64_t maxGifExtensions = 2 * maxGifFrames;
constexpr uint64_t maxGifExtensionBytes = 1 << 20;
constexpr uint64_t maxPngChunks = 1 << 17;
constexpr uint64_t maxPngMetadataBytes = 1 << 20;
constexpr uint64_t maxPngInflatedBytes = 1 << 24;
constexpr uint64_t maxTiffBlocks = 1 << 19;

// The work of a GIF's frames, in pixels of the limit: the platform's codec takes about four
// times as long over a pixel as the other codecs over theirs, and about 1.5 µs over a clear
// code, as long as over 24 pixels.
constexpr uint64_t gifPixelWork = 4;
constexpr uint64_t gifClearCodeWork = 4 * 24;

// The longest side that the platform's PNG codec decodes.
constexpr uint64_t maxPngSide = 1'000'000;

// Reads the headers of a file, streaming through it; never holds more than a small buffer.
PictureLayout readLayout(ByteSource& file);

// How much a picture may ask of the codec. The memory that a load may take follows from
// the pixels: 3 bytes a pixel for the screen and 4 for the codec's copy; and so does the
// work of a JPEG's scans, at most `maxScanPasses` passes over a picture of `maxPixels`.
struct PictureLimits {
    uint64_t maxPixels;
    uint64_t maxScans;
    uint64_t maxScanPasses;
};

// Why a picture of this layout must not be decoded, as a message ends; empty if it may be.
std::string refusal(const PictureLayout& layout, const PictureLimits& limits);

// The rectangles in which a picture is copied out of the codec, each `width` x `height`
// and clipped at the right and bottom edges, taken left to right and top to bottom: whole
// blocks of the codec, so that it decodes each block once, and of about `bandBytes` of
// screen pixels, or one block when that is larger.
struct CopyPlan {
    uint64_t width;
    uint64_t height;
};
CopyPlan copyPlan(const PictureLayout& layout, uint64_t bandBytes);

}  // namespace korvan::host
