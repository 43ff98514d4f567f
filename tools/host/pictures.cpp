#include "host/pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "host/text.h"

// stb's own code is not held to this project's warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace korvan::host {
namespace {

using Bytes = std::vector<unsigned char>;

// The largest file read whole: stb takes the length as an int.
constexpr long long largestFile = std::numeric_limits<int32_t>::max();

// The name as the messages show it.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Whether 3 × width × height bytes fit in a signed 32-bit count, for any non-negative sides.
bool fitsScreen(long long width, long long height) {
    constexpr long long largest = std::numeric_limits<int32_t>::max();
    return width <= largest && height <= largest && width * height <= largest / 3;
}

// Throws the "too large" error unless the sides fit a screen and the pixels the limit.
void checkScreenSize(const std::string& path, long long width, long long height, uint64_t maxPixels) {
    if (!fitsScreen(width, height))
        throw PictureError(quoted(path) + " is too large for a screen (" + std::to_string(width) + " x " +
                           std::to_string(height) + ")");
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels)
        throw PictureError(quoted(path) + " is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                           " is more than the limit of " + std::to_string(maxPixels) + " pixels");
}

// Opens a file by its UTF-8 name, through the wide-character API on Windows.
std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Removes a file by its UTF-8 name.
void removeFile(const std::string& path) {
#ifdef _WIN32
    _wremove(widen(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

// Reads the whole file into memory.
Bytes readFile(const std::string& path) {
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) throw PictureError("cannot open " + quoted(path));
    Bytes bytes;
    unsigned char chunk[65536];
    bool failed = false;
    bool tooLarge = false;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (static_cast<long long>(bytes.size()) + static_cast<long long>(got) > largestFile) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (tooLarge) throw PictureError(quoted(path) + " is too large to read (2 GiB or more)");
    if (failed) throw PictureError("cannot read " + quoted(path));
    return bytes;
}

// Whether the file begins with the given signature.
bool startsWith(const Bytes& bytes, const char* magic, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

// Little-endian fields, as a BMP stores them.
uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The same 32 bits read as a signed number.
int32_t signed32(uint32_t value) {
    int32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// Decodes an uncompressed 24- or 32-bit BMP, checking every field against the file's length.
Picture decodeBmp(const std::string& path, const Bytes& file, uint64_t maxPixels) {
    const std::string name = quoted(path);
    const auto unsupported = [&](const std::string& what) {
        return PictureError(name + " is an unsupported BMP (" + what + ")");
    };
    const auto broken = [&](const std::string& what) { return PictureError(name + " is a broken BMP (" + what + ")"); };
    const PictureError truncated(name + " is truncated");

    constexpr size_t fileHeader = 14;
    if (file.size() < fileHeader + 4) throw truncated;
    const unsigned char* data = file.data();
    const uint32_t infoSize = le32(data + fileHeader);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        throw unsupported(std::to_string(infoSize) + "-byte header");
    if (file.size() < fileHeader + infoSize) throw truncated;

    const unsigned char* info = data + fileHeader;
    const int32_t width = signed32(le32(info + 4));
    const int32_t height = signed32(le32(info + 8));
    const uint32_t planes = le16(info + 12);
    const uint32_t bits = le16(info + 14);
    const uint32_t compression = le32(info + 16);
    const uint32_t pixelOffset = le32(data + 10);

    if (bits != 24 && bits != 32) throw unsupported(std::to_string(bits) + " bits per pixel");
    if (compression != 0) throw unsupported("compression type " + std::to_string(compression));
    if (planes != 1) throw broken(std::to_string(planes) + " planes");
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min())
        throw broken("size " + std::to_string(width) + " x " + std::to_string(height));
    const bool topDown = height < 0;
    const int32_t rows = topDown ? -height : height;
    checkScreenSize(path, width, rows, maxPixels);
    if (pixelOffset < fileHeader + infoSize) throw broken("pixel data inside the header");

    // Each row is rounded up to whole 4-byte words.
    const long long bytesPerPixel = bits / 8;
    const long long stride = (bytesPerPixel * width + 3) / 4 * 4;
    if (static_cast<long long>(pixelOffset) + stride * rows > static_cast<long long>(file.size())) throw truncated;

    Picture picture;
    picture.width = width;
    picture.height = rows;
    picture.pixels.resize(size_t(3) * width * rows);
    for (int32_t row = 0; row < rows; ++row) {
        // `row` counts from the bottom, as the screen does.
        const int32_t stored = topDown ? rows - 1 - row : row;
        const unsigned char* source = data + pixelOffset + stride * stored;
        unsigned char* target = picture.pixels.data() + size_t(3) * width * row;
        if (bytesPerPixel == 3) {
            std::memcpy(target, source, size_t(3) * width);
        } else {
            for (int32_t x = 0; x < width; ++x) std::memcpy(target + 3 * x, source + 4 * x, 3);
        }
    }
    return picture;
}

// Why stb last failed, in its own words.
std::string stbReason() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr ? reason : "unknown reason";
}

// Big-endian fields, as PNG and JPEG store them.
uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }

uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

// Finds the size in a PNG's header chunk; false if the header is not there.
bool pngSize(const Bytes& file, long long& width, long long& height) {
    if (file.size() < 24 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return false;
    width = be32(file.data() + 16);
    height = be32(file.data() + 20);
    return true;
}

// Finds the size in a JPEG's frame header by walking the segments before the scan.
bool jpegSize(const Bytes& file, long long& width, long long& height) {
    size_t at = 2;
    while (at + 4 <= file.size()) {
        if (file[at] != 0xFF) return false;
        const unsigned marker = file[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;
        const size_t length = be16(file.data() + at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The length, the sample precision, then the height and the width.
            if (length < 7 || at + 9 > file.size()) return false;
            height = be16(file.data() + at + 5);
            width = be16(file.data() + at + 7);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// Decodes a PNG or JPEG with stb, then turns its top-down RGB rows into bottom-up BGR.
Picture decodeWithStb(const std::string& path, const Bytes& file, bool png, uint64_t maxPixels) {
    const std::string name = quoted(path);
    long long headerWidth = 0, headerHeight = 0;
    if (png ? pngSize(file, headerWidth, headerHeight) : jpegSize(file, headerWidth, headerHeight))
        checkScreenSize(path, headerWidth, headerHeight, maxPixels);
    const int length = static_cast<int>(file.size());
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load_from_memory(file.data(), length, &width, &height, &channels, 3);
    if (rgb == nullptr) throw PictureError(name + " could not be decoded (" + stbReason() + ")");
    if (!fitsScreen(width, height)) {
        stbi_image_free(rgb);
        checkScreenSize(path, width, height, maxPixels);
    }

    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(3) * width * height);
    for (int row = 0; row < height; ++row) {
        const unsigned char* source = rgb + size_t(3) * width * (height - 1 - row);
        unsigned char* target = picture.pixels.data() + size_t(3) * width * row;
        for (int x = 0; x < width; ++x) {
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    stbi_image_free(rgb);
    return picture;
}

// Appends little-endian fields.
void put16(Bytes& out, uint32_t value) {
    out.push_back(value & 0xFF);
    out.push_back(value >> 8 & 0xFF);
}

void put32(Bytes& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Encodes a 24-bit bottom-up BMP with a 40-byte info header.
Bytes encodeBmp(const Picture& picture) {
    const size_t row = size_t(3) * picture.width;
    const size_t stride = (row + 3) / 4 * 4;
    const size_t pixelBytes = stride * picture.height;
    Bytes out;
    out.reserve(54 + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, uint32_t(54 + pixelBytes));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(picture.width));
    put32(out, uint32_t(picture.height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, uint32_t(pixelBytes));
    put32(out, 2835);  // 72 dots per inch, in dots per metre
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int32_t y = 0; y < picture.height; ++y) {
        const unsigned char* source = picture.pixels.data() + row * y;
        out.insert(out.end(), source, source + row);
        out.insert(out.end(), stride - row, 0);
    }
    return out;
}

// Collects what stb writes.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Encodes a PNG with stb from top-down RGB rows; returns nothing if stb fails.
Bytes encodePng(const Picture& picture) {
    const size_t row = size_t(3) * picture.width;
    Bytes rgb(picture.pixels.size());
    for (int32_t y = 0; y < picture.height; ++y) {
        const unsigned char* source = picture.pixels.data() + row * (picture.height - 1 - y);
        unsigned char* target = rgb.data() + row * y;
        for (int32_t x = 0; x < picture.width; ++x) {
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    Bytes out;
    if (!stbi_write_png_to_func(appendBytes, &out, picture.width, picture.height, 3, rgb.data(), int(row)))
        out.clear();
    return out;
}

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

// Replaces `target` with `temporary`, whether or not `target` exists; false on failure.
bool replaceFile(const std::string& temporary, const std::string& target) {
#ifdef _WIN32
    return MoveFileExW(widen(temporary).c_str(), widen(target).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(temporary.c_str(), target.c_str()) == 0;
#endif
}

// The C library's description of an error number.
std::string systemReason(int error) { return error != 0 ? std::strerror(error) : "the write failed"; }

// Writes the bytes to a temporary file beside `path`, then moves it over `path`.
void writeWhole(const std::string& path, const Bytes& bytes) {
    const std::string temporary = path + ".tmp";
    const std::string failure = "cannot write " + quoted(path) + ": ";
    errno = 0;
    std::FILE* file = openFile(temporary, "wb");
    if (file == nullptr) throw PictureError(failure + systemReason(errno));
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        removeFile(temporary);
        throw PictureError(failure + systemReason(error));
    }
    if (!replaceFile(temporary, path)) {
        removeFile(temporary);
        throw PictureError(failure + "the old file could not be replaced");
    }
}

}  // namespace

Picture readPicture(const std::string& path, uint64_t maxPixels) {
    try {
        const Bytes file = readFile(path);
        if (startsWith(file, "\x89PNG\r\n\x1a\n", 8)) return decodeWithStb(path, file, true, maxPixels);
        if (startsWith(file, "\xFF\xD8\xFF", 3)) return decodeWithStb(path, file, false, maxPixels);
        if (startsWith(file, "BM", 2)) return decodeBmp(path, file, maxPixels);
    } catch (const std::bad_alloc&) {
        throw PictureError(quoted(path) + " is too large to load (out of memory)");
    }
    throw PictureError(quoted(path) + " is not a PNG, BMP or JPEG picture");
}

void writePicture(const std::string& path, const Picture& picture) {
    const std::string failure = "cannot write " + quoted(path) + ": ";
    const bool png = endsWithNoCase(path, ".png");
    if (!png && !endsWithNoCase(path, ".bmp")) throw PictureError(failure + "the name must end in .png or .bmp");
    if (picture.width <= 0 || picture.height <= 0)
        throw PictureError(failure + "the picture is empty (" + std::to_string(picture.width) + " x " +
                           std::to_string(picture.height) + ")");
    if (!fitsScreen(picture.width, picture.height))
        throw PictureError(failure + "the picture is too large (" + std::to_string(picture.width) + " x " +
                           std::to_string(picture.height) + ")");
    const long long needed = 3LL * picture.width * picture.height;
    if (static_cast<long long>(picture.pixels.size()) != needed)
        throw PictureError(failure + "a " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                           " picture needs " + std::to_string(needed) + " bytes, not " +
                           std::to_string(picture.pixels.size()));
    Bytes bytes;
    try {
        bytes = png ? encodePng(picture) : encodeBmp(picture);
    } catch (const std::bad_alloc&) {
        throw PictureError(failure + "out of memory");
    }
    if (bytes.empty()) throw PictureError(failure + "the PNG could not be encoded");
    writeWhole(path, bytes);
}

}  // namespace korvan::host
