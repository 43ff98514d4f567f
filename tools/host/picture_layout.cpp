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

void readPng(Cursor& file, PictureLayout& layout) {
    // The signature, then the header chunk: its length, "IHDR", the width and the height.
    unsigned char head[24];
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
}

// Skips a GIF's data sub-blocks, each a length byte and that many bytes, up to the empty one.
bool skipSubBlocks(Cursor& file) {
    for (;;) {
        const int length = file.next();
        if (length < 0) return false;
        if (length == 0) return true;
        file.skip(uint64_t(length));
    }
}

void readGif(Cursor& file, PictureLayout& layout) {
    // "GIF89a", then the logical screen: width, height, flags, background and aspect.
    unsigned char head[13];
    if (!file.take(head, sizeof head)) {
        layout.problem = truncatedHeader;
        return;
    }
    const uint64_t screenPixels = uint64_t(le16(head + 6)) * le16(head + 8);
    // A colour table holds 2^(n + 1) colours of 3 bytes, n being the flags' low three bits.
    if (head[10] & 0x80) file.skip(3u << ((head[10] & 7) + 1));
    uint64_t framePixels = 0;
    for (;;) {
        const int block = file.next();
        if (block == 0x3B) break;  // the trailer
        if (block == 0x21) {       // an extension: its label, then sub-blocks
            if (file.next() < 0 || !skipSubBlocks(file)) {
                layout.problem = "truncated (the file ends inside an extension)";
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
            // Saturates long before 64 bits could wrap; no file has 2^30 frames.
            if (framePixels < uint64_t(1) << 62) framePixels += uint64_t(le16(image + 4)) * le16(image + 6);
            if (image[8] & 0x80) file.skip(3u << ((image[8] & 7) + 1));
            if (file.next() < 0 || !skipSubBlocks(file)) {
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
    layout.decodedPixels = std::max(screenPixels, framePixels);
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
    uint64_t tileWidth = 0, tileHeight = 0;
    for (uint32_t entries = u16(count), i = 0; i < entries; ++i) {
        // An entry: the tag, the type, the count, then a value that fits in 4 bytes.
        unsigned char entry[12];
        if (!file.take(entry, sizeof entry)) {
            layout.problem = "truncated (the file ends inside its first directory)";
            return;
        }
        const uint32_t type = u16(entry + 2);
        if (type != 3 && type != 4) continue;  // sizes are SHORT or LONG
        const uint64_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        switch (u16(entry)) {
            case 256: layout.width = value; break;
            case 257: layout.height = value; break;
            case 322: tileWidth = value; break;
            case 323: tileHeight = value; break;
            default: break;
        }
    }
    if (layout.width == 0 || layout.height == 0) {
        layout.problem = "corrupt (its first directory gives no width or height)";
        return;
    }
    layout.decodedPixels = std::max(layout.width * layout.height, tileWidth * tileHeight);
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
        if (marker == 0xDA) ++layout.scans;
        if (frameMarker(marker) && !framed) {
            // The sample precision, then the height and the width.
            unsigned char frame[5];
            if (!file.take(frame, sizeof frame)) break;
            layout.height = be16(frame + 1);
            layout.width = be16(frame + 3);
            framed = true;
        }
        file.jump(next);
    }
    if (!framed) {
        layout.problem = "truncated (the file ends before the frame header)";
        return;
    }
    layout.decodedPixels = layout.width * layout.height;
}

}  // namespace

const char* formatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::png: return "PNG";
        case PictureFormat::bmp: return "BMP";
        case PictureFormat::jpeg: return "JPEG";
        case PictureFormat::gif: return "GIF";
        case PictureFormat::tiff: return "TIFF";
        case PictureFormat::unknown: break;
    }
    return "unknown";
}

PictureLayout readLayout(ByteSource& source) {
    Cursor file(source);
    unsigned char magic[8] = {};
    const size_t got = source.read(0, magic, sizeof magic);
    const auto starts = [&](const char* signature, size_t length) {
        return got >= length && std::memcmp(magic, signature, length) == 0;
    };
    PictureLayout layout;
    if (starts("\x89PNG\r\n\x1a\n", 8)) {
        layout.format = PictureFormat::png;
        readPng(file, layout);
    } else if (starts("\xFF\xD8\xFF", 3)) {
        layout.format = PictureFormat::jpeg;
        readJpeg(file, layout);
    } else if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
        layout.format = PictureFormat::gif;
        readGif(file, layout);
    } else if (starts("II*\0", 4) || starts("MM\0*", 4)) {
        layout.format = PictureFormat::tiff;
        readTiff(file, layout);
    } else if (starts("BM", 2)) {
        layout.format = PictureFormat::bmp;
        readBmp(file, layout);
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
    if (layout.decodedPixels > limits.maxPixels) {
        if (layout.format == PictureFormat::gif)
            return "too large (its " + std::to_string(layout.frames) + " frames, which are decoded together, hold " +
                   std::to_string(layout.decodedPixels) + limit;
        return "too large (its tiles hold " + std::to_string(layout.decodedPixels) + limit;
    }
    if (layout.scans > limits.maxScans)
        return "too many scans (" + std::to_string(layout.scans) + ", more than the limit of " +
               std::to_string(limits.maxScans) + " for a JPEG: each scan costs a pass over the whole picture)";
    return "";
}

}  // namespace korvan::host
