#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/pictures.h"

namespace korvan::host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A 3 x 2 picture: top row red, green, blue; bottom row white, black, (10, 20, 30) in RGB.
// As a screen holds it: the bottom row first, each pixel blue, green, red.
const Bytes sampleScreen = {
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x1E, 0x14, 0x0A,
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
};

Picture samplePicture() { return Picture{3, 2, sampleScreen}; }

// The sample as a PNG, made by a different encoder than the one under test.
const Bytes samplePng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1,
    0x4d, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xc0,
    0x00, 0xc1, 0xff, 0xff, 0x83, 0x68, 0x2e, 0x11, 0x39, 0x00, 0x45, 0x33, 0x06, 0x37, 0xd2, 0x39,
    0xf0, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// The signature and header of a 70000 x 70000 PNG, with no pixel data.
const Bytes hugePngHeader = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x01, 0x11, 0x70, 0x00, 0x01, 0x11, 0x70, 0x08, 0x02, 0x00, 0x00, 0x00, 0xb0, 0x5c, 0xa3, 0x9c,
};

// An 8 x 16 JPEG whose top half is red and bottom half blue.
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

// Overwrites little-endian fields of a file being built.
void put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void put16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// The sample as a BMP with an info header of `infoSize` bytes and `gap` bytes before the pixels.
// The padding and the fourth byte of 32-bit pixels are not zero, so that reading them shows.
Bytes sampleBmp(uint32_t infoSize, uint32_t bits, bool topDown, uint32_t gap = 0) {
    const uint32_t offset = 14 + infoSize + gap;
    Bytes bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 10, offset);
    put32(bytes, 14, infoSize);
    put32(bytes, 18, 3);
    put32(bytes, 22, topDown ? uint32_t(-2) : 2u);
    put16(bytes, 26, 1);
    put16(bytes, 28, bits);
    for (int stored = 0; stored < 2; ++stored) {
        const int row = topDown ? 1 - stored : stored;
        for (int x = 0; x < 3; ++x) {
            const unsigned char* pixel = &sampleScreen[9 * row + 3 * x];
            bytes.insert(bytes.end(), pixel, pixel + 3);
            if (bits == 32) bytes.push_back(0xAB);
        }
        while ((bytes.size() - offset) % 4 != 0) bytes.push_back(0xEE);
    }
    put32(bytes, 2, uint32_t(bytes.size()));
    return bytes;
}

// A copy of the file with one field changed.
Bytes patched32(Bytes bytes, size_t at, uint32_t value) {
    put32(bytes, at, value);
    return bytes;
}

Bytes patched16(Bytes bytes, size_t at, uint32_t value) {
    put16(bytes, at, value);
    return bytes;
}

// The file's first `length` bytes.
Bytes cut(Bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// The JPEG with its frame header claiming another size.
Bytes jpegClaiming(uint16_t width, uint16_t height) {
    Bytes bytes = redOverBlueJpeg;
    size_t frame = 2;
    while (!(bytes[frame] == 0xFF && bytes[frame + 1] == 0xC0)) ++frame;
    bytes[frame + 5] = static_cast<unsigned char>(height >> 8);
    bytes[frame + 6] = static_cast<unsigned char>(height);
    bytes[frame + 7] = static_cast<unsigned char>(width >> 8);
    bytes[frame + 8] = static_cast<unsigned char>(width);
    return bytes;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The message of the PictureError that `action` throws.
template <class Action>
std::string pictureError(Action action) {
    try {
        action();
    } catch (const PictureError& error) {
        return error.what();
    }
    return "(no PictureError)";
}

// Gives each test a fresh folder under the current one and removes it afterwards.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        int n = 1;
        while (!fs::create_directory(folder_ = "picture-test-" + std::to_string(n))) ++n;
    }

    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    void writeBytes(const std::string& name, const Bytes& bytes) const {
        std::FILE* file = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        }
        ASSERT_EQ(std::fclose(file), 0);
    }

    Bytes readBytes(const std::string& name) const {
        Bytes bytes;
        std::FILE* file = std::fopen(path(name).c_str(), "rb");
        if (file == nullptr) return bytes;
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(file);
        return bytes;
    }

private:
    fs::path folder_;
};

TEST_F(PictureFiles, RoundTripKeepsEveryByteAtOddWidths) {
    struct Format {
        const char* extension;
        const char* magic;
    };
    const Format formats[] = {{".png", "\x89PNG"}, {".bmp", "BM"}, {".PNG", "\x89PNG"}, {".Bmp", "BM"}};
    for (const Format& format : formats) {
        for (int32_t width : {1, 2, 3, 5, 7}) {
            for (int32_t height : {1, 4}) {
                SCOPED_TRACE(::testing::Message() << format.extension << " " << width << " x " << height);
                Picture picture{width, height, {}};
                for (int i = 0; i < 3 * width * height; ++i)
                    picture.pixels.push_back(static_cast<unsigned char>(i * 37 + 11));
                const std::string name = "p" + std::to_string(width) + "x" + std::to_string(height) + format.extension;
                writePicture(path(name), picture);

                const Bytes file = readBytes(name);
                const std::string magic = format.magic;
                ASSERT_GE(file.size(), magic.size());
                EXPECT_EQ(std::string(file.begin(), file.begin() + magic.size()), magic);
                const Picture back = readPicture(path(name));
                EXPECT_EQ(back.width, width);
                EXPECT_EQ(back.height, height);
                EXPECT_EQ(back.pixels, picture.pixels);
            }
        }
    }
}

TEST_F(PictureFiles, BmpIsWrittenBottomUpInBgrWithRowsPaddedToFourBytes) {
    const Bytes expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
        0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x1E, 0x14, 0x0A, 0, 0, 0,
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0,
    };
    writePicture(path("sample.bmp"), samplePicture());
    EXPECT_EQ(readBytes("sample.bmp"), expected);
}

TEST_F(PictureFiles, ReadsBmpOfEitherRowOrderAndDepthAndHeaderSize) {
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"24-bit, bottom-up", sampleBmp(40, 24, false)},
        {"24-bit, top-down", sampleBmp(40, 24, true)},
        {"32-bit, bottom-up", sampleBmp(40, 32, false)},
        {"32-bit, top-down", sampleBmp(40, 32, true)},
        {"V4 header, 32-bit, top-down", sampleBmp(108, 32, true)},
        {"V5 header, 24-bit", sampleBmp(124, 24, false)},
        {"a gap before the pixel data", sampleBmp(40, 24, false, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes("in.bmp", c.file);
        const Picture picture = readPicture(path("in.bmp"));
        EXPECT_EQ(picture.width, 3);
        EXPECT_EQ(picture.height, 2);
        EXPECT_EQ(picture.pixels, sampleScreen);
    }
}

TEST_F(PictureFiles, ReadsPngAndJpegByTheirContentWhateverTheName) {
    writeBytes("really-a-png.bmp", samplePng);
    const Picture png = readPicture(path("really-a-png.bmp"));
    EXPECT_EQ(png.width, 3);
    EXPECT_EQ(png.height, 2);
    EXPECT_EQ(png.pixels, sampleScreen);

    writeBytes("really-a-jpeg.png", redOverBlueJpeg);
    const Picture jpeg = readPicture(path("really-a-jpeg.png"));
    ASSERT_EQ(jpeg.width, 8);
    ASSERT_EQ(jpeg.height, 16);
    ASSERT_EQ(jpeg.pixels.size(), 8u * 16u * 3u);
    // The bottom half comes first: blue, that is 255, 0, 0 in the screen's order.
    for (int i = 0; i < 8 * 16; ++i) {
        const bool bottom = i < 8 * 8;
        const int expected[3] = {bottom ? 255 : 0, 0, bottom ? 0 : 255};
        for (int channel = 0; channel < 3; ++channel)
            ASSERT_NEAR(jpeg.pixels[3 * i + channel], expected[channel], 12) << "pixel " << i << ", byte " << channel;
    }
}

TEST_F(PictureFiles, BadFilesAreRefusedWithAReasonNamingTheFile) {
    const Bytes bmp = sampleBmp(40, 24, false);
    struct Case {
        const char* name;
        Bytes file;
        std::string tail;  // the message after the quoted name; "..." at its end matches anything
    };
    const Case cases[] = {
        {"eight.bmp", patched16(bmp, 28, 8), " is an unsupported BMP (8 bits per pixel)"},
        {"sixteen.bmp", patched16(bmp, 28, 16), " is an unsupported BMP (16 bits per pixel)"},
        {"rle.bmp", patched32(bmp, 30, 1), " is an unsupported BMP (compression type 1)"},
        {"bitfields.bmp", patched32(sampleBmp(40, 32, false), 30, 3), " is an unsupported BMP (compression type 3)"},
        {"core.bmp", patched32(bmp, 14, 12), " is an unsupported BMP (12-byte header)"},
        {"anim.gif", text("GIF89a\x03\x00\x02\x00\x80\x00\x00"), " is not a PNG, BMP or JPEG picture"},
        {"notes.png", text("These are not the pixels you are looking for.\n"), " is not a PNG, BMP or JPEG picture"},
        {"empty.bmp", {}, " is not a PNG, BMP or JPEG picture"},
        {"cut-in-pixels.bmp", cut(bmp, bmp.size() - 5), " is truncated"},
        {"cut-in-padding.bmp", cut(bmp, bmp.size() - 1), " is truncated"},
        {"cut-in-info-header.bmp", cut(bmp, 30), " is truncated"},
        {"cut-in-file-header.bmp", cut(bmp, 10), " is truncated"},
        {"offset-at-end.bmp", patched32(bmp, 10, uint32_t(bmp.size())), " is truncated"},
        {"offset-wraps.bmp", patched32(bmp, 10, 0xFFFFFFFF), " is truncated"},
        {"offset-in-header.bmp", patched32(bmp, 10, 20), " is a broken BMP (pixel data inside the header)"},
        {"zero-width.bmp", patched32(bmp, 18, 0), " is a broken BMP (size 0 x 2)"},
        {"negative-width.bmp", patched32(bmp, 18, uint32_t(-3)), " is a broken BMP (size -3 x 2)"},
        {"zero-height.bmp", patched32(bmp, 22, 0), " is a broken BMP (size 3 x 0)"},
        {"lowest-height.bmp", patched32(bmp, 22, 0x80000000), " is a broken BMP (size 3 x -2147483648)"},
        {"two-planes.bmp", patched16(bmp, 26, 2), " is a broken BMP (2 planes)"},
        {"absurd.bmp", patched32(patched32(bmp, 18, 70000), 22, 70000), " is too large for a screen (70000 x 70000)"},
        {"wide.bmp", patched32(patched32(bmp, 18, 0x7FFFFFFF), 22, uint32_t(-1)),
         " is too large for a screen (2147483647 x 1)"},
        {"huge.png", hugePngHeader, " is too large for a screen (70000 x 70000)"},
        {"huge.jpg", jpegClaiming(65535, 65535), " is too large for a screen (65535 x 65535)"},
        {"cut.png", cut(samplePng, samplePng.size() / 2), " could not be decoded (..."},
        {"cut.jpg", cut(redOverBlueJpeg, 20), " could not be decoded (..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, c.file);
        const std::string message = pictureError([&] { readPicture(path(c.name)); });
        const std::string expected = "'" + path(c.name) + "'" + c.tail;
        const size_t open = expected.rfind("...");
        if (open == expected.size() - 3) {
            EXPECT_EQ(message.substr(0, open), expected.substr(0, open));
            EXPECT_EQ(message.back(), ')');
        } else {
            EXPECT_EQ(message, expected);
        }
    }
}

TEST_F(PictureFiles, MissingFileCannotBeOpened) {
    EXPECT_EQ(pictureError([&] { readPicture(path("absent.png")); }), "cannot open '" + path("absent.png") + "'");
}

TEST_F(PictureFiles, WriteRefusesOtherNamesAndBadPicturesAndLeavesNoFile) {
    struct Case {
        const char* name;
        Picture picture;
        const char* reason;
    };
    const Case cases[] = {
        {"x.gif", samplePicture(), "the name must end in .png or .bmp"},
        {"x.png.txt", samplePicture(), "the name must end in .png or .bmp"},
        {"png", samplePicture(), "the name must end in .png or .bmp"},
        {"empty.png", Picture{}, "the picture is empty (0 x 0)"},
        {"flat.bmp", Picture{4, -1, {}}, "the picture is empty (4 x -1)"},
        {"short.bmp", Picture{3, 2, Bytes(17)}, "a 3 x 2 picture needs 18 bytes, not 17"},
        {"long.png", Picture{3, 2, Bytes(19)}, "a 3 x 2 picture needs 18 bytes, not 19"},
        {"huge.png", Picture{70000, 70000, {}}, "the picture is too large (70000 x 70000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureError([&] { writePicture(path(c.name), c.picture); }),
                  "cannot write '" + path(c.name) + "': " + c.reason);
        EXPECT_EQ(names(), std::vector<std::string>{});
    }
}

TEST_F(PictureFiles, WriteReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    for (const char* name : {"out.bmp", "out.png"}) {
        SCOPED_TRACE(name);
        writeBytes(name, Bytes(5000, 'x'));
        writePicture(path(name), samplePicture());
        EXPECT_EQ(names(), std::vector<std::string>{name});
        const Picture back = readPicture(path(name));
        EXPECT_EQ(back.pixels, sampleScreen);
        fs::remove(path(name));
    }
}

TEST_F(PictureFiles, FailedWriteLeavesNothingBehind) {
    // A folder in the way: the new file is complete but cannot take its place.
    fs::create_directory(path("taken.png"));
    const std::string inTheWay = pictureError([&] { writePicture(path("taken.png"), samplePicture()); });
    EXPECT_EQ(inTheWay.rfind("cannot write '" + path("taken.png") + "': ", 0), 0u) << inTheWay;
    EXPECT_EQ(names(), std::vector<std::string>{"taken.png"});

    const std::string nowhere = path("absent") + "/x.bmp";
    const std::string noFolder = pictureError([&] { writePicture(nowhere, samplePicture()); });
    EXPECT_EQ(noFolder.rfind("cannot write '" + nowhere + "': ", 0), 0u) << noFolder;
    EXPECT_EQ(names(), std::vector<std::string>{"taken.png"});
}

}  // namespace
}  // namespace korvan::host
