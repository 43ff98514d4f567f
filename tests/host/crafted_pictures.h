// Picture files made byte by byte for the tests: small good ones of every format, and the
// hostile ones that claim more than they hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvan::test {

using Bytes = std::vector<unsigned char>;
using Rgb = std::array<unsigned char, 3>;

// A PNG of 8-bit samples from top-down rows of `channels` bytes a pixel (1 grey, 3 RGB,
// 4 RGBA), stored without compression.
Bytes pngFile(uint32_t width, uint32_t height, int channels, const Bytes& samples);

// The signature and header chunk of a PNG that claims a size, of 8-bit RGB unless told
// otherwise, followed by a little data.
Bytes pngHeader(uint32_t width, uint32_t height, int depth = 8, int colourType = 2);

// A valid 1 x 1 black PNG with `bytes` more: in a chunk of the given type before the image
// data or, for "IDAT", as zeros that the image data holds after the picture's own.
Bytes pngWithExtra(const char* type, size_t bytes);

// A valid black PNG of any size, its pixel data compressed from nothing but zeros.
Bytes blackPng(uint32_t width, uint32_t height);

// A valid 1 x 1 black PNG with `count` empty chunks of the given type before its image data.
Bytes pngWithChunks(const char* type, size_t count);

// A valid 1 x 1 black PNG with `chunks` chunks of the type given, zTXt, iTXt or iCCP, each of
// which inflates to `bytes` zeros from about bytes / 160 bytes of the file: in fixed codes
// for zTXt, and for the others in dynamic codes whose matches have extra bits.
Bytes pngWithInflatingText(const char* type, int chunks, uint64_t bytes);

// A GIF of one or more frames over the whole logical screen, each pixel an index into
// four colours; `frames` holds each frame's indices, top-down.
Bytes gifFile(uint16_t width, uint16_t height, const std::array<Rgb, 4>& colours, const std::vector<Bytes>& frames);

// A GIF with two colours whose frames each claim a size and hold no pixels.
Bytes gifClaiming(uint16_t width, uint16_t height, int frames);

// A 1 x 1 GIF whose pixel comes after `clears` clear codes.
Bytes gifOfClearCodes(uint32_t clears);

// A 1 x 1 GIF after `count` comment extensions of one byte each.
Bytes gifOfComments(size_t count);

// A 1 x 1 GIF with a comment extension of `bytes` bytes.
Bytes gifWithComment(size_t bytes);

// A black RGB TIFF in tiles, compressed with PackBits, every tile pointing at the same data.
Bytes tiledTiff(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight);

// A black uncompressed RGB TIFF in strips of `rowsPerStrip` rows, every strip pointing at the same data.
Bytes stripedTiff(uint32_t width, uint32_t height, uint32_t rowsPerStrip);

// An uncompressed RGB TIFF in either byte order, from top-down rows; or only its header
// and directory, when `rgb` is empty, to claim a size.
Bytes tiffFile(bool littleEndian, uint32_t width, uint32_t height, const Bytes& rgb);

// The header and directory of an uncompressed RGBA TIFF in one strip, its 4 x width x
// height bytes of pixels to follow them.
Bytes rgbaTiffHeader(uint32_t width, uint32_t height);

// A 24-bit BMP's headers that claim a size, with no pixels.
Bytes bmpHeader(int32_t width, int32_t height);

// A baseline JPEG of any size, grey or of 3 components in colour, whose few bytes of coded
// data stand for all its blocks: 148 bytes in grey, whatever size it claims.
Bytes baselineJpeg(uint16_t width, uint16_t height, int components = 1);

// A progressive JPEG, grey or of 3 components in colour: one scan of the DC coefficients of
// all components, then `emptyScans` scans of the AC coefficients of one component each in
// turn, without any coded data.
Bytes progressiveJpeg(uint16_t width, uint16_t height, int emptyScans, int components = 1);

// A 16 x 16 JPEG whose Huffman table gives 255 codes for each length from 9 to 16, 2,040
// symbols where a table holds at most 256.
Bytes oversizedHuffmanJpeg();

// An 8 x 16 JPEG whose top half is red and bottom half blue, made by another encoder.
extern const Bytes redOverBlueJpeg;

// A 3 x 2 PNG, made by another encoder: top row red, green, blue; bottom row white, black, (10, 20, 30).
extern const Bytes samplePng;

// The file's first `length` bytes.
Bytes cut(Bytes bytes, size_t length);

Bytes text(const std::string& s);

}  // namespace korvan::test
