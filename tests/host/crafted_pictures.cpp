#include "crafted_pictures.h"

#include <algorithm>

namespace korvan::test {
namespace {

// The casts keep the low 8 bits, so bits above 16 are dropped: 0x12345 is written as 45 23.
void put16le(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32le(Bytes& out, uint32_t value) {
    put16le(out, value & 0xFFFF);
    put16le(out, value >> 16);
}

void put16be(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void put32be(Bytes& out, uint32_t value) {
    put16be(out, value >> 16);
    put16be(out, value & 0xFFFF);
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The CRC-32 that PNG chunks carry, bit by bit.
uint32_t crc32(const unsigned char* data, size_t size, uint32_t crc = 0) {
    // Inverting on entry and again on return lets a finished CRC be passed back as `crc` to go on
    // with more data, with the same result as one pass over the joined bytes.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // This is the reflected form of the polynomial: bits leave at the low end, and the
        // constant is mixed in when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// `type` must point to at least four characters. The length field counts the data alone, while the
// CRC covers the type and the data, so the two are joined in `typed` before the sum is taken.
void pngChunk(Bytes& out, const char* type, const Bytes& data) {
    put32be(out, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    append(typed, data);
    append(out, typed);
    put32be(out, crc32(typed.data(), typed.size()));
}

// Gives the signature and the IHDR chunk, which PNG requires to come first. The size, depth and
// colour type go in unchecked, so a caller can claim any combination; the image data and IEND are
// left to the caller.
Bytes pngStart(uint32_t width, uint32_t height, int colourType, int depth = 8) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, width);
    put32be(header, height);
    // The bit depth, the colour type, then deflate, adaptive filtering, no interlacing.
    append(header, {static_cast<unsigned char>(depth), static_cast<unsigned char>(colourType), 0, 0, 0});
    pngChunk(out, "IHDR", header);
    return out;
}

// The zlib stream of `data` in stored blocks, which deflate allows up to 65535 bytes each.
Bytes storedZlib(const Bytes& data) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    // The body runs at least once, so empty data still gives a final block of length 0, without
    // which the stream would have no end. 70000 bytes give a block of 65535 and a last one of
    // 4465.
    do {
        const size_t length = std::min<size_t>(65535, data.size() - at);
        // Bit 0 marks the last block and the two type bits above it are 0 for stored. The length
        // must start on a byte boundary, so the header's remaining bits are padding and it fills a
        // whole byte.
        out.push_back(at + length == data.size() ? 1 : 0);
        put16le(out, uint32_t(length));
        // Deflate repeats the length as its one's complement, and a decoder rejects a stored block
        // where the two disagree.
        put16le(out, uint32_t(~length & 0xFFFF));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + length));
        at += length;
    } while (at < data.size());
    // Adler-32 of the uncompressed data: `a` starts at 1 and sums the bytes, `b` sums the values
    // of `a`, both modulo 65521. Zlib stores it big-endian, unlike the block lengths above.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(out, b << 16 | a);
    return out;
}

// Writes deflate's bits, the first in the lowest bit of each byte.
class BitWriter {
public:
    void bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit(value >> i & 1);
    }
    // A Huffman code, which deflate writes from its highest bit down.
    void code(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit(value >> i & 1);
    }
    // Pads the last partial byte with zero bits, and adds nothing when the stream ends on a byte
    // boundary. The partial byte stays in `current_`, so this is meant to be called once, after
    // the last bit.
    Bytes finish() {
        if (used_ != 0) out_.push_back(current_);
        return out_;
    }

private:
    // `b` must be 0 or 1. Between calls `used_` stays from 0 to 7 and the unused high bits of
    // `current_` are 0, which is what lets a new bit be set with an OR.
    void bit(uint32_t b) {
        current_ |= static_cast<unsigned char>(b << used_);
        if (++used_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    Bytes out_;
    unsigned char current_ = 0;
    int used_ = 0;
};

// A segment of a JPEG: its marker, then its length, which counts itself.
void jpegSegment(Bytes& out, unsigned char marker, const Bytes& payload) {
    out.push_back(0xFF);
    out.push_back(marker);
    // The length covers its own two bytes but not the marker: the 65-byte quantisation table is
    // written with length 67. It has 16 bits, so a payload may hold at most 65533 bytes.
    put16be(out, uint32_t(payload.size() + 2));
    append(out, payload);
}

// The start of a JPEG of one (grey) or three (colour) components, none subsampled: SOI, a
// table of ones, the frame header and the two Huffman tables, each of a single one-bit
// code for symbol 0: a DC difference of 0, and the end of a block.
Bytes jpegStart(unsigned char frameMarker, uint16_t width, uint16_t height, int components) {
    Bytes out = {0xFF, 0xD8};
    Bytes table(65, 1);
    table[0] = 0;
    jpegSegment(out, 0xDB, table);
    Bytes frame = {8};
    put16be(frame, height);
    put16be(frame, width);
    frame.push_back(static_cast<unsigned char>(components));
    for (int c = 1; c <= components; ++c) append(frame, {static_cast<unsigned char>(c), 0x11, 0});
    jpegSegment(out, frameMarker, frame);
    for (unsigned char tableClass : {0x00, 0x10}) {
        Bytes huffman = {tableClass, 1};
        huffman.resize(17, 0);
        huffman.push_back(0);
        jpegSegment(out, 0xC4, huffman);
    }
    return out;
}

// A scan of the coefficients from `first` to `last` of the components from `component` on.
void jpegScan(Bytes& out, unsigned char first, unsigned char last, int component = 1, int components = 1) {
    Bytes scan = {static_cast<unsigned char>(components)};
    for (int c = component; c < component + components; ++c) append(scan, {static_cast<unsigned char>(c), 0x00});
    append(scan, {first, last, 0x00});
    jpegSegment(out, 0xDA, scan);
}

}  // namespace

// `samples` must hold at least channels × width × height bytes, rows from the top with no padding.
// `channels` is meant to be 1, 3 or 4, for grey, RGB and RGBA.
Bytes pngFile(uint32_t width, uint32_t height, int channels, const Bytes& samples) {
    const int colourType = channels == 1 ? 0 : channels == 3 ? 2 : 6;
    Bytes out = pngStart(width, height, colourType);
    Bytes filtered;
    const size_t row = size_t(channels) * width;
    for (uint32_t y = 0; y < height; ++y) {
        filtered.push_back(0);  // no filter
        filtered.insert(filtered.end(), samples.begin() + long(row * y), samples.begin() + long(row * (y + 1)));
    }
    pngChunk(out, "IDAT", storedZlib(filtered));
    pngChunk(out, "IEND", {});
    return out;
}

// The image data is 64 zero bytes whatever size the header claims, and no IEND follows. The file
// therefore stays tiny even when width and height are huge.
Bytes pngHeader(uint32_t width, uint32_t height, int depth, int colourType) {
    Bytes out = pngStart(width, height, colourType, depth);
    pngChunk(out, "IDAT", storedZlib(Bytes(64, 0)));
    return out;
}

Bytes pngWithExtra(const char* type, size_t bytes) {
    Bytes out = pngStart(1, 1, 2);
    // For IDAT the extra bytes go inside the one compressed stream, after the pixel; for another
    // type they become a chunk of their own between IHDR and the image data.
    const bool afterImage = std::string(type) == "IDAT";
    if (!afterImage) pngChunk(out, type, Bytes(bytes, 'x'));
    // A filter byte and one black pixel, then, for IDAT, zeros that no row holds.
    pngChunk(out, "IDAT", storedZlib(Bytes(4 + (afterImage ? bytes : 0), 0)));
    pngChunk(out, "IEND", {});
    return out;
}

// A zlib stream of `total` zeros: one zero, then copies of 258 bytes from 1 byte back, then
// single zeros for the rest. Fixed Huffman codes: the literal 0 is 00110000, length 258 is
// symbol 285 (11000101), distance 1 is 00000.
static Bytes zerosZlib(uint64_t total) {
    BitWriter bits;
    bits.bits(1, 1);  // the last block
    bits.bits(1, 2);  // of fixed codes
    bits.code(0x30, 8);
    uint64_t left = total - 1;
    for (; left >= 258; left -= 258) {
        bits.code(0xC5, 8);
        bits.code(0, 5);
    }
    for (; left > 0; --left) bits.code(0x30, 8);
    bits.code(0, 7);  // the end of the block
    Bytes stream = {0x78, 0x01};
    append(stream, bits.finish());
    // Adler-32 of zeros: the first sum stays 1 and the second adds 1 a byte.
    put32be(stream, uint32_t(total % 65521) << 16 | 1);
    return stream;
}

// A zlib stream of `total` zeros in one block of dynamic codes: the literal 0 (code 0), the
// end (10) and length symbol 284 (11), whose 5 extra bits 30 make matches of 257 bytes, at
// distance 1 (code 0). The code lengths themselves are coded with two bits each for the
// lengths 0, 1, 2 and symbol 18, a run of 11 to 138 zeros.
static Bytes dynamicZerosZlib(uint64_t total) {
    BitWriter bits;
    bits.bits(1, 1);   // the last block
    bits.bits(2, 2);   // of dynamic codes
    bits.bits(28, 5);  // 285 literal and length codes
    bits.bits(0, 5);   // one distance code
    bits.bits(14, 4);  // 18 code length codes, in their order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1
    for (uint32_t length : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) bits.bits(length, 3);
    // Their codes: 0 is 00, 1 is 01, 2 is 10, 18 is 11.
    const auto zeros = [&](uint32_t count) {
        bits.code(3, 2);
        bits.bits(count - 11, 7);
    };
    bits.code(1, 2);  // literal 0: length 1
    zeros(138);       // 1 to 138
    zeros(117);       // 139 to 255
    bits.code(2, 2);  // 256, the end: length 2
    zeros(27);        // 257 to 283
    bits.code(2, 2);  // 284: length 2
    bits.code(1, 2);  // distance 0: length 1
    bits.code(0, 1);
    uint64_t left = total - 1;
    for (; left >= 257; left -= 257) {
        bits.code(3, 2);
        bits.bits(30, 5);
        bits.code(0, 1);
    }
    for (; left > 0; --left) bits.code(0, 1);
    bits.code(2, 2);
    Bytes stream = {0x78, 0x01};
    append(stream, bits.finish());
    put32be(stream, uint32_t(total % 65521) << 16 | 1);
    return stream;
}

Bytes blackPng(uint32_t width, uint32_t height) {
    // Each row is a filter byte and 3 × width samples, all zero.
    Bytes out = pngStart(width, height, 2);
    pngChunk(out, "IDAT", zerosZlib(uint64_t(height) * (1 + 3ull * width)));
    pngChunk(out, "IEND", {});
    return out;
}

Bytes pngWithChunks(const char* type, size_t count) {
    Bytes out = pngStart(1, 1, 2);
    for (size_t i = 0; i < count; ++i) pngChunk(out, type, {});
    pngChunk(out, "IDAT", storedZlib(Bytes(4, 0)));
    pngChunk(out, "IEND", {});
    return out;
}

Bytes pngWithInflatingText(const char* type, int chunks, uint64_t bytes) {
    Bytes out = pngStart(1, 1, 2);
    // The keyword, then what comes between it and the stream.
    Bytes data = text(std::string(type) == "iCCP" ? "profile" : "Comment");
    data.push_back(0);
    append(data, std::string(type) == "iTXt" ? Bytes{1, 0, 0, 0} : Bytes{0});  // compressed; no language
    append(data, std::string(type) == "zTXt" ? zerosZlib(bytes) : dynamicZerosZlib(bytes));
    for (int i = 0; i < chunks; ++i) pngChunk(out, type, data);
    pngChunk(out, "IDAT", storedZlib(Bytes(4, 0)));
    pngChunk(out, "IEND", {});
    return out;
}

// The indices must be 0 to 3, since 4 and 5 are the clear and end codes. A frame should hold width
// × height of them; its descriptor claims the full canvas and the count is not checked here.
Bytes gifFile(uint16_t width, uint16_t height, const std::array<Rgb, 4>& colours, const std::vector<Bytes>& frames) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(out, width);
    put16le(out, height);
    append(out, {0x81, 0, 0});  // a global table of 4 colours
    for (const Rgb& c : colours) append(out, {c[0], c[1], c[2]});
    for (const Bytes& indices : frames) {
        append(out, {0x21, 0xF9, 4, 0, 0, 0, 0, 0});  // a graphic control extension, for animation
        out.push_back(0x2C);
        put16le(out, 0);
        put16le(out, 0);
        put16le(out, width);
        put16le(out, height);
        out.push_back(0);
        // LZW of 3-bit codes: a clear code (4) before every two pixels keeps the code width
        // from growing, then the end code (5).
        BitWriter bits;
        for (size_t i = 0; i < indices.size(); ++i) {
            // After a clear, the first pixel adds no table entry and the second adds entry 6. A
            // third would add entry 7, filling the 3-bit range, and the decoder would read the
            // next code as 4 bits.
            if (i % 2 == 0) bits.bits(4, 3);
            bits.bits(indices[i], 3);
        }
        bits.bits(5, 3);
        const Bytes data = bits.finish();
        out.push_back(2);  // the minimum code size
        // GIF data travels in sub-blocks with a one-byte length, hence at most 255 bytes apiece. A
        // length of 0 ends the chain, which is the byte pushed after the loop.
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t length = std::min<size_t>(255, data.size() - at);
            out.push_back(static_cast<unsigned char>(length));
            out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + length));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

Bytes gifClaiming(uint16_t width, uint16_t height, int frames) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(out, width);
    put16le(out, height);
    append(out, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // a global table of 2 colours
    for (int i = 0; i < frames; ++i) {
        out.push_back(0x2C);
        put16le(out, 0);
        put16le(out, 0);
        put16le(out, width);
        put16le(out, height);
        // The data byte 0x2C is 00101100 in binary: read from the low end, its first three bits
        // are 4, the clear code, and the next three are 5, the end code. The frame thus claims
        // width × height pixels and supplies none.
        append(out, {0, 2, 1, 0x2C, 0});  // no colours; a clear and an end code
    }
    out.push_back(0x3B);
    return out;
}

// The cost lies in the code stream and not in the picture: 3 bits per clear for a single pixel, so
// 8000 clears take about 3000 bytes.
Bytes gifOfClearCodes(uint32_t clears) {
    Bytes out = gifClaiming(1, 1, 0);
    out.pop_back();  // the trailer
    append(out, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2});
    // 3-bit codes: the clears (4), the one pixel (1), the end (5).
    BitWriter bits;
    for (uint32_t i = 0; i < clears; ++i) bits.bits(4, 3);
    bits.bits(1, 3);
    bits.bits(5, 3);
    const Bytes data = bits.finish();
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<unsigned char>(length));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + length));
    }
    append(out, {0, 0x3B});
    return out;
}

Bytes gifOfComments(size_t count) {
    Bytes out = gifClaiming(1, 1, 1);
    Bytes comments;
    for (size_t i = 0; i < count; ++i) append(comments, {0x21, 0xFE, 1, 'x', 0});
    out.insert(out.begin() + 19, comments.begin(), comments.end());
    return out;
}

Bytes gifWithComment(size_t bytes) {
    Bytes out = gifClaiming(1, 1, 1);
    Bytes comment = {0x21, 0xFE};
    for (size_t at = 0; at < bytes; at += 255) {
        const size_t length = std::min<size_t>(255, bytes - at);
        comment.push_back(static_cast<unsigned char>(length));
        comment.resize(comment.size() + length, 'x');
    }
    comment.push_back(0);
    // 19 is where the first frame starts: 6 bytes of signature, 7 of screen descriptor and 6 for
    // the two colours. The comment lands between the colour table and the image.
    out.insert(out.begin() + 19, comment.begin(), comment.end());
    return out;
}

// The header of a little-endian TIFF and the count of its one directory, which follows it.
static Bytes littleEndianTiffStart(uint32_t entries) {
    Bytes out = {'I', 'I', 42, 0};
    put32le(out, 8);
    put16le(out, entries);
    return out;
}

// Appends a little-endian directory entry; a SHORT's value in the low half, as such files hold it.
static void putTiffEntry(Bytes& out, uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    put16le(out, tag);
    put16le(out, type);
    put32le(out, count);
    put32le(out, value);
}

Bytes tiledTiff(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight) {
    const uint32_t tiles = ((width + tileWidth - 1) / tileWidth) * ((height + tileHeight - 1) / tileHeight);
    // One tile's PackBits data, runs of 128 zeros (0x81, 0) and a shorter last run, which
    // every tile shares.
    Bytes tile;
    for (uint64_t left = 3ull * tileWidth * tileHeight; left > 0; left -= std::min<uint64_t>(left, 128)) {
        tile.push_back(static_cast<unsigned char>(257 - std::min<uint64_t>(left, 128)));
        tile.push_back(0);
    }
    constexpr uint32_t entries = 12;
    const uint32_t bitsAt = 8 + 2 + 12 * entries + 4, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * tiles,
                   tileAt = countsAt + 4 * tiles;
    Bytes out = littleEndianTiffStart(entries);
    const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        putTiffEntry(out, tag, type, count, value);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 32773);  // PackBits
    entry(262, 3, 1, 2);      // RGB
    entry(277, 3, 1, 3);
    entry(284, 3, 1, 1);
    entry(322, 4, 1, tileWidth);
    entry(323, 4, 1, tileHeight);
    entry(324, 4, tiles, offsetsAt);
    entry(325, 4, tiles, countsAt);
    entry(339, 3, 1, 1);  // unsigned samples
    put32le(out, 0);
    for (int i = 0; i < 3; ++i) put16le(out, 8);
    for (uint32_t i = 0; i < tiles; ++i) put32le(out, tileAt);
    for (uint32_t i = 0; i < tiles; ++i) put32le(out, uint32_t(tile.size()));
    append(out, tile);
    return out;
}

// The header and directory of an uncompressed TIFF in one strip of `stripBytes` bytes, of 3
// samples a pixel (RGB) or 4 (RGBA), which follows them.
static Bytes oneStripTiff(bool littleEndian, uint32_t width, uint32_t height, uint32_t samples, uint32_t stripBytes) {
    Bytes out;
    const auto u16 = [&](uint32_t v) { littleEndian ? put16le(out, v) : put16be(out, v); };
    const auto u32 = [&](uint32_t v) { littleEndian ? put32le(out, v) : put32be(out, v); };
    append(out, littleEndian ? Bytes{'I', 'I', 42, 0} : Bytes{'M', 'M', 0, 42});
    u32(8);
    // The entries of 12 bytes after their count, then the next directory's offset (none),
    // then the bits of each sample, then the pixels in one strip.
    const uint32_t entries = samples == 4 ? 11 : 10;
    const uint32_t bitsAt = 8 + 2 + 12 * entries + 4, pixelsAt = bitsAt + 2 * samples;
    u16(entries);
    const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, samples, bitsAt);
    entry(259, 3, 1, 1);  // no compression
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, samples);
    entry(278, 4, 1, height);
    entry(279, 4, 1, stripBytes);
    entry(284, 3, 1, 1);  // samples interleaved
    if (samples == 4) entry(338, 3, 1, 2);  // the fourth sample is alpha, not premultiplied
    u32(0);
    for (uint32_t i = 0; i < samples; ++i) u16(8);
    return out;
}

Bytes stripedTiff(uint32_t width, uint32_t height, uint32_t rowsPerStrip) {
    const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip, stripBytes = 3 * width * rowsPerStrip;
    constexpr uint32_t entries = 10;
    const uint32_t bitsAt = 8 + 2 + 12 * entries + 4, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * strips,
                   stripAt = countsAt + 4 * strips;
    Bytes out = littleEndianTiffStart(entries);
    const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        putTiffEntry(out, tag, type, count, value);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);  // no compression
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, strips, strips == 1 ? stripAt : offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, rowsPerStrip);
    entry(279, 4, strips, strips == 1 ? stripBytes : countsAt);
    entry(284, 3, 1, 1);
    put32le(out, 0);
    for (int i = 0; i < 3; ++i) put16le(out, 8);
    if (strips > 1) {
        for (uint32_t i = 0; i < strips; ++i) put32le(out, stripAt);
        for (uint32_t i = 0; i < strips; ++i) put32le(out, stripBytes);
    }
    out.resize(out.size() + stripBytes, 0);
    return out;
}

Bytes tiffFile(bool littleEndian, uint32_t width, uint32_t height, const Bytes& rgb) {
    Bytes out = oneStripTiff(littleEndian, width, height, 3, uint32_t(rgb.size()));
    append(out, rgb);
    return out;
}

Bytes rgbaTiffHeader(uint32_t width, uint32_t height) { return oneStripTiff(true, width, height, 4, 4 * width * height); }

// A header with no pixels: 14 bytes of file header and 40 of info header make the 54 given as both
// file size and pixel offset. A negative height keeps its two's complement bits, which BMP reads
// as rows stored from the top.
Bytes bmpHeader(int32_t width, int32_t height) {
    Bytes out = {'B', 'M'};
    put32le(out, 54);
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, uint32_t(width));
    put32le(out, uint32_t(height));
    put16le(out, 1);
    put16le(out, 24);
    // 30 bytes are written by now; the 24 zeros complete the info header, where a compression
    // field of 0 means uncompressed.
    out.resize(54, 0);
    return out;
}

Bytes baselineJpeg(uint16_t width, uint16_t height, int components) {
    Bytes out = jpegStart(0xC0, width, height, components);
    jpegScan(out, 0, 63, 1, components);
    // Each block is two zero bits; the decoder takes the rest as zeros too.
    out.resize(out.size() + 8, 0);
    append(out, {0xFF, 0xD9});
    return out;
}

Bytes progressiveJpeg(uint16_t width, uint16_t height, int emptyScans, int components) {
    Bytes out = jpegStart(0xC2, width, height, components);
    jpegScan(out, 0, 0, 1, components);
    out.resize(out.size() + 4, 0);
    for (int i = 0; i < emptyScans; ++i) jpegScan(out, 1, 63, 1 + i % components);
    append(out, {0xFF, 0xD9});
    return out;
}

Bytes oversizedHuffmanJpeg() {
    Bytes out = jpegStart(0xC0, 16, 16, 1);
    Bytes huffman = {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};
    for (int i = 0; i < 8 * 255; ++i) huffman.push_back(static_cast<unsigned char>(i));
    jpegSegment(out, 0xC4, huffman);
    jpegScan(out, 0, 63);
    out.resize(out.size() + 8, 0);
    append(out, {0xFF, 0xD9});
    return out;
}

// `bytes` is taken by value, so the caller's picture is unchanged. A length beyond the end pads
// with zeros instead of cutting.
Bytes cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A const at namespace scope is local to its file unless an earlier declaration says extern, so
// other files depend on such a declaration in the header. The bytes are copied into place during
// static initialisation, so static initialisers in other source files must not rely on them.
const Bytes samplePng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1,
    0x4d, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xc0,
    0x00, 0xc1, 0xff, 0xff, 0x83, 0x68, 0x2e, 0x11, 0x39, 0x00, 0x45, 0x33, 0x06, 0x37, 0xd2, 0x39,
    0xf0, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

const Bytes redOverBlueJpeg = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x84, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00,
    0x10, 0x00, 0x08, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x01,
    0xa2, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x10, 0x00,
    0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7d, 0x01,
    0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24,
    0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a,
    0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a,
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a,
    0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8,
    0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6,
    0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3,
    0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9,
    0xfa, 0x01, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x11, 0x00,
    0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00,
    0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15,
    0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27,
    0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6,
    0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4,
    0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9,
    0xfa, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xfc,
    0x61, 0xaf, 0xf2, 0x9c, 0xff, 0x00, 0xbf, 0xc3, 0xf2, 0x1a, 0xbf, 0xf5, 0x54, 0x3f, 0xf3, 0x5d,
    0x3f, 0xff, 0xd9,
};

}  // namespace korvan::test
