#include "host/picture_layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvan::host {
namespace {

// Reads a file front to back through a small buffer, and jumps when a format says where to.
class Cursor {
public:
    explicit Cursor(ByteSource& source) : source_(source), buffer_(64 * 1024) {}

    uint64_t at() const { return position_; }

    void jump(uint64_t offset) { position_ = offset; }

    void skip(uint64_t count) { position_ += count; }

    // Copies the next `count` bytes; false if the file ends first.
    bool take(unsigned char* into, size_t count) {
        for (size_t done = 0; done < count;) {
            if (position_ < start_ || position_ >= start_ + filled_) {
                if (!fill()) return false;
            }
            const size_t offset = static_cast<size_t>(position_ - start_);
            const size_t now = std::min(count - done, filled_ - offset);
            std::memcpy(into + done, buffer_.data() + offset, now);
            done += now;
            position_ += now;
        }
        return true;
    }

    // The next byte, or -1 at the end of the file.
    int next() {
        unsigned char byte;
        return take(&byte, 1) ? byte : -1;
    }

private:
    bool fill() {
        start_ = position_;
        filled_ = source_.read(position_, buffer_.data(), buffer_.size());
        return filled_ != 0;
    }

    ByteSource& source_;
    std::vector<unsigned char> buffer_;
    uint64_t start_ = 0;  // the file offset of buffer_[0]
    size_t filled_ = 0;
    uint64_t position_ = 0;
};

uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const unsigned char* p) { return le16(p + 2) << 16 | le16(p); }

// The size of a side as a BMP stores it: a signed 32-bit number, negative for top-down rows.
uint64_t bmpSide(uint32_t stored) {
    return stored >= 0x80000000u ? uint64_t(0x100000000ull - stored) : stored;
}

const char* const truncatedHeader = "truncated (the file ends inside its header)";

// a × b, or the largest value when that does not fit in 64 bits.
uint64_t product(uint64_t a, uint64_t b) {
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

uint64_t sum(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The bytes of `pixels` pixels of `bits` bits each, counting a partial byte as whole.
uint64_t bytesOf(uint64_t pixels, uint64_t bits) { return sum(product(pixels, bits), 7) / 8; }

// Counts the bytes that a deflate stream inflates to, as its codes say, without making
// them: a literal is one byte and a match as long as it says, wherever it copies from.
// Reads at most `length` bytes from the cursor; stops once the count passes `most`.
class InflatedSize {
public:
    InflatedSize(Cursor& file, uint64_t length, uint64_t most) : file_(file), left_(length), most_(most) {}

    // The count, after the zlib stream's 2-byte header; as far as it goes when the stream
    // is cut short or broken, which the codec reports itself.
    uint64_t ofZlib() {
        if (bits(8) < 0 || bits(8) < 0) return 0;
        for (bool last = false; !last && out_ <= most_;) {
            const int head = bits(3);
            if (head < 0) break;
            last = (head & 1) != 0;
            const int type = head >> 1;
            if (type == 0 ? !stored() : type == 1 ? !codes(fixedTables()) : type == 2 ? !dynamic() : true) break;
        }
        return out_;
    }

private:
    // A canonical Huffman code: how many codes there are of each length, and the symbols
    // in the order of their codes.
    struct Table {
        uint16_t counts[16] = {};
        uint16_t symbols[320] = {};
    };

    // The next `n` bits, first bit lowest; -1 at the end of the data.
    int bits(int n) {
        while (held_ < n) {
            if (left_ == 0) return -1;
            const int byte = file_.next();
            if (byte < 0) return -1;
            --left_;
            buffer_ |= uint32_t(byte) << held_;
            held_ += 8;
        }
        const int value = int(buffer_ & ((1u << n) - 1));
        buffer_ >>= n;
        held_ -= n;
        return value;
    }

    bool stored() {
        buffer_ = 0, held_ = 0;  // to the next byte
        const int low = bits(16), high = bits(16);
        if (low < 0 || high < 0 || (low ^ high) != 0xFFFF) return false;
        const uint64_t count = std::min<uint64_t>(uint64_t(low), left_);
        file_.skip(count);
        left_ -= count;
        out_ += count;
        return count == uint64_t(low);
    }

    static bool build(Table& table, const uint8_t* lengths, int n) {
        table = Table{};
        for (int i = 0; i < n; ++i) ++table.counts[lengths[i]];
        table.counts[0] = 0;
        uint16_t offsets[16] = {};
        for (int length = 1; length < 15; ++length) offsets[length + 1] = uint16_t(offsets[length] + table.counts[length]);
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0) table.symbols[offsets[lengths[i]]++] = uint16_t(i);
        return true;
    }

    // The next symbol of the table, a bit at a time; -1 at the end of the data or for a code
    // that the table lacks.
    int decode(const Table& table) {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length < 16; ++length) {
            const int bit = bits(1);
            if (bit < 0) return -1;
            code |= bit;
            const int count = table.counts[length];
            if (code - count < first) return table.symbols[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    struct Tables {
        Table literals, distances;
    };

    static const Tables& fixedTables() {
        static const Tables tables = [] {
            Tables made;
            uint8_t lengths[288];
            for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            build(made.literals, lengths, 288);
            for (int i = 0; i < 30; ++i) lengths[i] = 5;
            build(made.distances, lengths, 30);
            return made;
        }();
        return tables;
    }

    bool dynamic() {
        const int literalCount = bits(5), distanceCount = bits(5), lengthCount = bits(4);
        if (literalCount < 0 || distanceCount < 0 || lengthCount < 0) return false;
        static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        uint8_t lengths[320] = {};
        for (int i = 0; i < lengthCount + 4; ++i) {
            const int length = bits(3);
            if (length < 0) return false;
            lengths[order[i]] = uint8_t(length);
        }
        Table lengthTable;
        build(lengthTable, lengths, 19);
        const int total = literalCount + 257 + distanceCount + 1;
        std::fill(lengths, lengths + 320, 0);
        for (int i = 0; i < total;) {
            const int symbol = decode(lengthTable);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[i++] = uint8_t(symbol);
                continue;
            }
            // 16 repeats the last length 3 to 6 times, 17 and 18 put 3 to 10 and 11 to 138 zeros.
            const int extra = symbol == 16 ? bits(2) : symbol == 17 ? bits(3) : bits(7);
            if (extra < 0 || (symbol == 16 && i == 0)) return false;
            const int repeat = (symbol == 16 ? 3 : symbol == 17 ? 3 : 11) + extra;
            const uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
            if (i + repeat > total) return false;
            for (int r = 0; r < repeat; ++r) lengths[i++] = value;
        }
        Tables tables;
        build(tables.literals, lengths, literalCount + 257);
        build(tables.distances, lengths + literalCount + 257, distanceCount + 1);
        return codes(tables);
    }

    // The block's codes up to its end code; false if the data ends or breaks first, or once
    // the count passes the most asked for.
    bool codes(const Tables& tables) {
        static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        while (out_ <= most_) {
            const int symbol = decode(tables.literals);
            if (symbol < 0 || symbol > 285) return false;
            if (symbol == 256) return true;
            if (symbol < 256) {
                ++out_;
                continue;
            }
            const int more = bits(extra[symbol - 257]);
            const int distance = decode(tables.distances);
            // A distance's extra bits: none for codes 0 to 3, then (code − 2) / 2.
            if (more < 0 || distance < 0 || distance > 29 || bits(distance < 4 ? 0 : (distance - 2) / 2) < 0) return false;
            out_ += uint64_t(base[symbol - 257] + more);
        }
        return false;
    }

    Cursor& file_;
    uint64_t left_;
    const uint64_t most_;
    uint32_t buffer_ = 0;
    int held_ = 0;
    uint64_t out_ = 0;
};

// The bytes that a compressed text, profile or international text chunk inflates to: its
// keyword and NUL, then for iTXt a flag, a method, a language tag and a translated
// keyword, each ending in NUL, and for zTXt and iCCP a method, before the zlib stream.
// Reads the chunk's `length` bytes of data; 0 for an iTXt whose text is not compressed.
uint64_t inflatedText(Cursor& file, const unsigned char* type, uint64_t length, uint64_t most) {
    uint64_t left = length;
    const auto skipPast = [&](int nulls) {
        for (; nulls > 0 && left > 0; --left) {
            const int byte = file.next();
            if (byte < 0) return false;
            if (byte == 0) --nulls;
        }
        return nulls == 0;
    };
    const bool international = std::memcmp(type, "iTXt", 4) == 0;
    if (!skipPast(1) || left < 2) return 0;
    const int flagOrMethod = file.next();
    --left;
    if (international) {
        file.next();  // the method
        --left;
        if (flagOrMethod != 1 || !skipPast(2)) return 0;
    }
    return InflatedSize(file, left, most).ofZlib();
}

// Whether a PNG chunk is one that the image does not need: its type's first letter is lower case.
bool ancillary(const unsigned char* type) { return (type[0] & 0x20) != 0; }

void readPng(Cursor& file, PictureLayout& layout) {
    // The signature, then the header chunk: its length, "IHDR", the width, the height, the
    // bit depth, the colour type, three methods and its CRC.
    unsigned char head[33];
    if (!file.take(head, sizeof head)) {
        layout.problem = truncatedHeader;
        return;
    }
    if (std::memcmp(head + 12, "IHDR", 4) != 0) {
        layout.problem = "corrupt (it does not begin with a header chunk)";
        return;
    }
    layout.width = be32(head + 16);
    layout.height = be32(head + 20);
    layout.decodedPixels = layout.width * layout.height;
    if (layout.width > maxPngSide || layout.height > maxPngSide) {
        layout.problem = "too large for the platform's PNG codec (" + std::to_string(layout.width) + " x " +
                         std::to_string(layout.height) + ", more than " + std::to_string(maxPngSide) +
                         " pixels a side)";
        return;
    }
    // Samples a pixel for grey, -, RGB, palette, grey and alpha, -, RGBA; 4 for types no PNG has.
    static const uint64_t channels[7] = {1, 4, 3, 1, 2, 4, 4};
    const uint64_t bitsPerPixel = head[24] * channels[std::min<int>(head[25], 6)];
    const uint64_t rowBytes = bytesOf(layout.width, bitsPerPixel);
    layout.codecBytes = product(rowBytes, layout.height);
    layout.blockWidth = layout.width;
    layout.blockHeight = 1;

    // The chunks up to IEND: the image data may not outgrow the pixels it holds, nor the
    // metadata the limit, for the codec inflates them all. A file cut short is the codec's to report.
    // The codec also inflates the compressed text and the colour profile, and spends some
    // time on every chunk, however empty.
    file.jump(33);
    uint64_t imageBytes = 0, metadataBytes = 0, inflatedBytes = 0, chunks = 1;
    unsigned char chunk[8];
    while (file.take(chunk, sizeof chunk)) {
        const uint64_t length = be32(chunk), next = file.at() + length + 4;  // and the CRC
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) break;
        if (++chunks > maxPngChunks) {
            layout.problem = "too many chunks (more than " + std::to_string(maxPngChunks) +
                             ", which real files stay within)";
            return;
        }
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            imageBytes = sum(imageBytes, length);
        } else if (ancillary(chunk + 4)) {
            metadataBytes = sum(metadataBytes, length);
            if (metadataBytes > maxPngMetadataBytes) {
                layout.problem = "too much metadata (more than " + std::to_string(maxPngMetadataBytes) +
                                 " bytes in chunks besides the image, which real files stay within)";
                return;
            }
            if (std::memcmp(chunk + 4, "zTXt", 4) == 0 || std::memcmp(chunk + 4, "iTXt", 4) == 0 ||
                std::memcmp(chunk + 4, "iCCP", 4) == 0) {
                inflatedBytes += inflatedText(file, chunk + 4, length, maxPngInflatedBytes - inflatedBytes);
                if (inflatedBytes > maxPngInflatedBytes) {
                    layout.problem = "too much compressed metadata (it inflates to more than " +
                                     std::to_string(maxPngInflatedBytes) + " bytes, which real files stay within)";
                    return;
                }
            }
        }
        file.jump(next);
    }
    // Rows of a filter byte and their samples; interlacing adds a filter byte to a row of
    // each of 7 passes, and no encoder's deflate stream outgrows its data by a quarter.
    const uint64_t rawBytes = sum(product(layout.height, 8), product(rowBytes + 1, layout.height));
    if (imageBytes > sum(sum(rawBytes, rawBytes / 4), 65536))
        layout.problem = "corrupt (its image data is " + std::to_string(imageBytes) + " bytes, more than a " +
                         std::to_string(layout.width) + " x " + std::to_string(layout.height) + " picture needs)";
}

void readBmp(Cursor& file, PictureLayout& layout) {
    // The 14-byte file header, then the info header, which begins with its own size.
    unsigned char head[26];
    if (!file.take(head, sizeof head)) {
        layout.problem = truncatedHeader;
        return;
    }
    const uint32_t infoSize = le32(head + 14);
    if (infoSize == 12) {
        layout.width = le16(head + 18);
        layout.height = le16(head + 20);
    } else if (infoSize == 16 || infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 ||
               infoSize == 108 || infoSize == 124) {
        layout.width = bmpSide(le32(head + 18));
        layout.height = bmpSide(le32(head + 22));
    } else {
        layout.problem = "corrupt (its header is " + std::to_string(infoSize) + " bytes, a size no BMP has)";
        return;
    }
    layout.decodedPixels = layout.width * layout.height;
    // The codec holds the pixels of 16 and 24 bits as they are, and all others in 32 bits.
    unsigned char bits[2] = {24, 0};
    file.jump(infoSize == 12 ? 24 : 28);  // after the planes
    if (!file.take(bits, 2)) bits[0] = 24;
    const uint64_t bytesPerPixel = bits[0] == 16 ? 2 : bits[0] == 24 ? 3 : 4;
    layout.codecBytes = product(layout.decodedPixels, bytesPerPixel);
    layout.blockWidth = layout.width;
    layout.blockHeight = 1;
}

// Skips a GIF's data sub-blocks, each a length byte and that many bytes, up to the empty
// one; false if the file ends first. Counts the bytes skipped into `bytes`, and stops once
// they pass `most`.
bool skipSubBlocks(Cursor& file, uint64_t& bytes, uint64_t most = UINT64_MAX) {
    bytes = 0;
    for (;;) {
        const int length = file.next();
        if (length < 0) return false;
        if (length == 0) return true;
        bytes += uint64_t(length);
        if (bytes > most) return true;
        file.skip(uint64_t(length));
    }
}

// Reads a frame's LZW codes as the platform's codec does, until the frame's `pixels` are
// decoded or the end code, and counts the clear codes read on the way, each of which costs
// the codec as much as several pixels. Skips the rest of the data's sub-blocks; false if
// the file ends first.
bool scanFrameData(Cursor& file, uint64_t pixels, uint64_t& clears) {
    const int minimum = file.next();
    if (minimum < 0) return false;
    const uint32_t rootBits = uint32_t(std::clamp(minimum, 2, 11));
    const uint32_t clear = 1u << rootBits, end = clear + 1;
    // The length of each code's string: roots 1, the others their prefix's and one more.
    std::vector<uint32_t> lengths(4097, 1);
    uint32_t width = rootBits + 1, limit = 1u << width, running = clear + 2;
    bool haveLast = false, decoding = true;
    uint32_t last = 0, bits = 0, held = 0;
    uint64_t decoded = 0;
    for (;;) {
        const int length = file.next();
        if (length < 0) return false;
        if (length == 0) return true;
        if (!decoding) {
            file.skip(uint64_t(length));
            continue;
        }
        unsigned char block[255];
        if (!file.take(block, size_t(length))) return false;
        for (int i = 0; i < length && decoding; ++i) {
            bits |= uint32_t(block[i]) << held;
            held += 8;
            while (held >= width && decoding) {
                const uint32_t code = bits & (limit - 1);
                bits >>= width;
                held -= width;
                // The code width grows as the codec grows it, once a code is read.
                if (running < 4097 && ++running > limit && width < 12) {
                    limit <<= 1;
                    ++width;
                }
                if (code == clear) {
                    ++clears;
                    width = rootBits + 1, limit = 1u << width, running = clear + 2, haveLast = false;
                    continue;
                }
                if (code == end) {
                    decoding = false;
                    break;
                }
                uint32_t size = 1;
                if (code > clear) {
                    if (code < running - 2) size = lengths[code];
                    else if (code == running - 2 && haveLast) size = lengths[last] + 1;
                    else decoding = false;  // a code not yet defined: the codec stops here
                }
                decoded += size;
                if (decoded >= pixels) decoding = false;
                if (haveLast && running - 2 < 4096) lengths[running - 2] = lengths[last] + 1;
                last = code, haveLast = true;
            }
        }
    }
}

void readGif(Cursor& file, PictureLayout& layout) {
    // "GIF89a", then the logical screen: width, height, flags, background and aspect.
    unsigned char head[13];
    if (!file.take(head, sizeof head)) {
        layout.problem = truncatedHeader;
        return;
    }
    // A colour table holds 2^(n + 1) colours of 3 bytes, n being the flags' low three bits.
    const bool globalColours = (head[10] & 0x80) != 0;
    if (globalColours) file.skip(3u << ((head[10] & 7) + 1));
    // The codec decodes the frames alone, each one byte a pixel, whatever the logical screen.
    uint64_t framePixels = 0, bytes = 0, extensions = 0;
    for (;;) {
        const int block = file.next();
        if (block == 0x3B) break;  // the trailer
        if (block == 0x21) {       // an extension: its label, then sub-blocks
            if (++extensions > maxGifExtensions) {
                layout.problem = "too many extensions (more than " + std::to_string(maxGifExtensions) +
                                 ", which real files stay within; the codec reads them all)";
                return;
            }
            if (file.next() < 0 || !skipSubBlocks(file, bytes, maxGifExtensionBytes)) {
                layout.problem = "truncated (the file ends inside an extension)";
                return;
            }
            if (bytes > maxGifExtensionBytes) {
                layout.problem = "an extension of more than " + std::to_string(maxGifExtensionBytes) +
                                 " bytes, which real files stay within";
                return;
            }
        } else if (block == 0x2C) {  // an image: left, top, width, height, flags, then its data
            unsigned char image[9];
            if (!file.take(image, sizeof image)) {
                layout.problem = "truncated (the file ends inside a frame's header)";
                return;
            }
            if (layout.frames++ == 0) {
                layout.width = le16(image + 4);
                layout.height = le16(image + 6);
            }
            if (layout.frames > maxGifFrames) {
                layout.problem = "too many frames (more than " + std::to_string(maxGifFrames) +
                                 ", which real files stay within; the codec reads them all)";
                return;
            }
            framePixels += uint64_t(le16(image + 4)) * le16(image + 6);
            // The platform's codec fails on a frame without colours, as no real file has one.
            if (!globalColours && !(image[8] & 0x80)) {
                layout.problem = "corrupt (frame " + std::to_string(layout.frames) +
                                 " has no colour table, and the file has none for it)";
                return;
            }
            if (image[8] & 0x80) file.skip(3u << ((image[8] & 7) + 1));
            if (!scanFrameData(file, uint64_t(le16(image + 4)) * le16(image + 6), layout.clearCodes)) {
                layout.problem = "truncated (the file ends inside frame " + std::to_string(layout.frames) + ")";
                return;
            }
        } else if (block < 0) {
            layout.problem = layout.frames == 0 ? "truncated (the file ends before its first frame)"
                                                : "truncated (the file ends without its trailer)";
            return;
        } else {
            layout.problem = "corrupt (a block of unknown kind " + std::to_string(block) + " at byte " +
                             std::to_string(file.at() - 1) + ")";
            return;
        }
    }
    if (layout.frames == 0) {
        layout.problem = "corrupt (it has no frame)";
        return;
    }
    layout.decodedPixels = framePixels;
    layout.codecBytes = framePixels;
    layout.blockWidth = layout.width;
    layout.blockHeight = 1;
}

void readTiff(Cursor& file, PictureLayout& layout) {
    // The byte order, 42, and the offset of the first directory.
    unsigned char head[8];
    if (!file.take(head, sizeof head)) {
        layout.problem = truncatedHeader;
        return;
    }
    const bool little = head[0] == 'I';
    const auto u16 = [little](const unsigned char* p) { return little ? le16(p) : be16(p); };
    const auto u32 = [little](const unsigned char* p) { return little ? le32(p) : be32(p); };
    file.jump(u32(head + 4));
    unsigned char count[2];
    if (!file.take(count, 2)) {
        layout.problem = "truncated (its first directory lies beyond the end of the file)";
        return;
    }
    // The fields that the limits use, each of which the directory must give at most once,
    // as one SHORT or LONG, so that the codec cannot read another value than this reader.
    struct Field {
        uint32_t tag;
        const char* name;
        uint64_t value;
        bool given;
    };
    Field fields[] = {
        {256, "width", 0, false},           {257, "height", 0, false},       {277, "samples a pixel", 1, false},
        {278, "rows a strip", UINT32_MAX, false}, {322, "tile width", 0, false}, {323, "tile height", 0, false},
    };
    Field &width = fields[0], &height = fields[1], &samples = fields[2], &rowsPerStrip = fields[3],
          &tileWidth = fields[4], &tileHeight = fields[5];
    uint64_t bitsPerSample = 1, bitsAt = 0;
    bool bitsGiven = false;
    for (uint32_t entries = u16(count), i = 0; i < entries; ++i) {
        // An entry: the tag, the type, the count, then a value that fits in 4 bytes or its offset.
        unsigned char entry[12];
        if (!file.take(entry, sizeof entry)) {
            layout.problem = "truncated (the file ends inside its first directory)";
            return;
        }
        const uint32_t tag = u16(entry), type = u16(entry + 2), values = u32(entry + 4);
        if (tag == 258) {  // bits a sample, one SHORT for each sample; the first stands for all
            if (bitsGiven || type != 3 || values == 0) {
                layout.problem = "corrupt (its first directory gives the bits a sample twice or not as SHORTs)";
                return;
            }
            bitsGiven = true;
            if (values <= 2) bitsPerSample = u16(entry + 8);
            else bitsAt = u32(entry + 8);
            continue;
        }
        for (Field& field : fields) {
            if (field.tag != tag) continue;
            if (field.given || values != 1 || (type != 3 && type != 4)) {
                layout.problem = std::string("corrupt (its first directory gives the ") + field.name +
                                 (field.given ? " twice)" : " other than as one SHORT or LONG)");
                return;
            }
            field.given = true;
            field.value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        }
    }
    if (width.value == 0 || height.value == 0) {
        layout.problem = "corrupt (its first directory gives no width or height)";
        return;
    }
    if (bitsAt != 0) {
        unsigned char bits[2];
        file.jump(bitsAt);
        if (!file.take(bits, 2)) {
            layout.problem = "truncated (the file ends before its bits a sample)";
            return;
        }
        bitsPerSample = u16(bits);
    }
    layout.width = width.value;
    layout.height = height.value;
    const bool tiled = tileWidth.given || tileHeight.given;
    if (tiled && (tileWidth.value == 0 || tileHeight.value == 0 || tileWidth.value % 16 != 0 ||
                  tileHeight.value % 16 != 0)) {
        layout.problem = "corrupt (its tiles are " + std::to_string(tileWidth.value) + " x " +
                         std::to_string(tileHeight.value) + ", not multiples of 16 pixels a side)";
        return;
    }
    layout.blockWidth = tiled ? tileWidth.value : layout.width;
    layout.blockHeight = tiled ? tileHeight.value : std::clamp<uint64_t>(rowsPerStrip.value, 1, layout.height);
    const uint64_t blocks = product((layout.width + layout.blockWidth - 1) / layout.blockWidth,
                                    (layout.height + layout.blockHeight - 1) / layout.blockHeight);
    if (blocks > maxTiffBlocks) {
        layout.problem = "too many " + std::string(tiled ? "tiles" : "strips") + " (" + std::to_string(blocks) +
                         ", more than the " + std::to_string(maxTiffBlocks) + " that real files stay within)";
        return;
    }
    const uint64_t blockPixels = product(layout.blockWidth, layout.blockHeight);
    layout.decodedPixels = std::max(product(layout.width, layout.height), blockPixels);
    layout.codecBytes = bytesOf(blockPixels, product(samples.value, bitsPerSample));
}

// Whether a JPEG marker stands alone, without a length: TEM, the restarts, SOI and EOI.
bool standalone(int marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9); }

// Whether a marker begins a frame: SOF0 to SOF15, less DHT, JPG and DAC.
bool frameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void readJpeg(Cursor& file, PictureLayout& layout) {
    file.jump(2);  // past SOI
    bool framed = false;
    uint64_t components = 0;
    for (;;) {
        // Find the next marker: 0xFF, any fill bytes 0xFF, then a code. Inside a scan's data,
        // 0xFF 0x00 is a stuffed byte and a restart marker carries on the scan; other bytes
        // between markers are skipped, as decoders skip them.
        int byte = file.next();
        while (byte >= 0 && byte != 0xFF) byte = file.next();
        int marker = file.next();
        while (marker == 0xFF) marker = file.next();
        if (byte < 0 || marker < 0) break;
        if (marker == 0x00 || standalone(marker)) {
            if (marker == 0xD9) break;  // EOI
            continue;
        }
        unsigned char length[2];
        if (!file.take(length, 2)) break;
        const uint64_t payload = be16(length) >= 2 ? be16(length) - 2 : 0;
        const uint64_t next = file.at() + payload;
        if (marker == 0xDA) {
            // The number of the scan's components comes first.
            ++layout.scans;
            const int components = file.next();
            if (components < 0) break;
            layout.scanComponents += uint64_t(components);
        }
        if (frameMarker(marker) && !framed) {
            // The sample precision, the height, the width and the number of components.
            unsigned char frame[6];
            if (!file.take(frame, sizeof frame)) break;
            layout.height = be16(frame + 1);
            layout.width = be16(frame + 3);
            components = frame[5];
            framed = true;
        }
        file.jump(next);
    }
    if (!framed) {
        layout.problem = "truncated (the file ends before the frame header)";
        return;
    }
    layout.decodedPixels = layout.width * layout.height;
    // The codec holds the whole picture, a byte for each component of a pixel.
    layout.codecBytes = layout.decodedPixels * std::max<uint64_t>(components, 1);
    layout.blockWidth = layout.width;
    layout.blockHeight = 1;
}

// The formats: their names, the bytes that begin their files, their readers and the
// extensions that save to them. Wine's and Windows' codecs are found by the format.
struct FormatEntry {
    PictureFormat format;
    const char* name;
    const char* signatures[2];
    size_t signatureLength;
    void (*read)(Cursor& file, PictureLayout& layout);
    const char* saveExtensions[2];
};

const FormatEntry formats[] = {
    {PictureFormat::png, "PNG", {"\x89PNG\r\n\x1a\n"}, 8, readPng, {".png"}},
    {PictureFormat::bmp, "BMP", {"BM"}, 2, readBmp, {".bmp"}},
    {PictureFormat::jpeg, "JPEG", {"\xFF\xD8\xFF"}, 3, readJpeg, {".jpg", ".jpeg"}},
    {PictureFormat::gif, "GIF", {"GIF87a", "GIF89a"}, 6, readGif, {}},
    {PictureFormat::tiff, "TIFF", {"II*\0", "MM\0*"}, 4, readTiff, {}},
};

// Whether the name ends in `suffix` (given in lower case), ignoring the case of ASCII letters.
bool endsWithNoCase(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[text.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

const char* formatName(PictureFormat format) {
    for (const FormatEntry& entry : formats)
        if (entry.format == format) return entry.name;
    return "unknown";
}

PictureFormat saveFormatOf(const std::string& path) {
    for (const FormatEntry& entry : formats)
        for (const char* extension : entry.saveExtensions)
            if (extension != nullptr && endsWithNoCase(path, extension)) return entry.format;
    return PictureFormat::unknown;
}

PictureLayout readLayout(ByteSource& source) {
    Cursor file(source);
    unsigned char magic[8] = {};
    const size_t got = source.read(0, magic, sizeof magic);
    PictureLayout layout;
    for (const FormatEntry& entry : formats) {
        for (const char* signature : entry.signatures) {
            if (signature == nullptr || got < entry.signatureLength ||
                std::memcmp(magic, signature, entry.signatureLength) != 0)
                continue;
            layout.format = entry.format;
            entry.read(file, layout);
            return layout;
        }
    }
    return layout;
}

std::string refusal(const PictureLayout& layout, const PictureLimits& limits) {
    if (layout.format == PictureFormat::unknown) return "not a picture (PNG, BMP, JPEG, GIF or TIFF)";
    if (!layout.problem.empty()) return layout.problem;
    const std::string limit =
        " pixels, more than the limit of " + std::to_string(limits.maxPixels) + "; --max-pixels changes it)";
    const uint64_t pixels = layout.width * layout.height;
    if (pixels > limits.maxPixels)
        return "too large (" + std::to_string(layout.width) + " x " + std::to_string(layout.height) + " is " +
               std::to_string(pixels) + limit;
    if (layout.format == PictureFormat::gif) {
        const uint64_t work =
            sum(product(layout.decodedPixels, gifPixelWork), product(layout.clearCodes, gifClearCodeWork));
        if (work > limits.maxPixels)
            return "too slow to decode (its frames, which the codec decodes together, hold " +
                   std::to_string(layout.decodedPixels) + " pixels and " + std::to_string(layout.clearCodes) +
                   " clear codes, as much work as " + std::to_string(work) + limit;
    } else if (layout.decodedPixels > limits.maxPixels) {
        return "too large (its tiles hold " + std::to_string(layout.decodedPixels) + limit;
    }
    // The screen's 3 bytes a pixel beside the codec's own copy, against 3 + 4 bytes a pixel of the limit.
    const uint64_t needed = sum(product(pixels, 3), layout.codecBytes), allowed = product(limits.maxPixels, 7);
    if (needed > allowed)
        return "too large to decode (its " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
               " pixels take " + std::to_string(needed) + " bytes with the codec's copy, more than the " +
               std::to_string(allowed) + " that the limit of " + std::to_string(limits.maxPixels) +
               " pixels allows; --max-pixels changes it)";
    if (layout.scans > limits.maxScans)
        return "too many scans (" + std::to_string(layout.scans) + ", more than the limit of " +
               std::to_string(limits.maxScans) + " for a JPEG: each scan costs a pass over the whole picture)";
    // Each component of a scan costs a pass over the picture, whatever its sampling.
    const uint64_t scanSamples = product(layout.scanComponents, pixels),
                   allowedSamples = product(limits.maxScanPasses, limits.maxPixels);
    if (scanSamples > allowedSamples)
        return "too slow to decode (its " + std::to_string(layout.scans) + " scans pass over " +
               std::to_string(layout.scanComponents) + " components of " + std::to_string(pixels) + " pixels, " +
               std::to_string(scanSamples) + " samples, more than the " + std::to_string(allowedSamples) + " that " +
               std::to_string(limits.maxScanPasses) + " passes over the limit of " + std::to_string(limits.maxPixels) +
               " pixels allow; --max-pixels changes it)";
    return "";
}

CopyPlan copyPlan(const PictureLayout& layout, uint64_t bandBytes) {
    const uint64_t blockWidth = std::clamp<uint64_t>(layout.blockWidth, 1, std::max<uint64_t>(layout.width, 1));
    const uint64_t blockHeight = std::clamp<uint64_t>(layout.blockHeight, 1, std::max<uint64_t>(layout.height, 1));
    const uint64_t blockBytes = 3 * blockWidth * blockHeight;
    const uint64_t blocks = std::max<uint64_t>(1, bandBytes / blockBytes);
    // Blocks as wide as the picture make bands of several block rows; narrower ones, bands
    // of one block row, several blocks wide. A strip larger than a band, as a TIFF of one
    // strip has, is copied in bands of rows all the same: the codec keeps the strip that it
    // decoded last, while a band of the whole strip would take a converted copy of it too.
    if (blockWidth == layout.width) {
        if (blockBytes > bandBytes)
            return {layout.width, std::min(layout.height, std::max<uint64_t>(1, bandBytes / (3 * blockWidth)))};
        return {layout.width, std::min(layout.height, blocks * blockHeight)};
    }
    return {std::min(layout.width, blocks * blockWidth), blockHeight};
}

}  // namespace korvan::host
