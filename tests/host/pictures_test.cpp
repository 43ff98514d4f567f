#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crafted_pictures.h"
#include "host/picture_files.h"
#include "host/pictures.h"
#include "host/script.h"
#include "support/host_api.h"

namespace korvan::host {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A 3 x 2 picture: top row red, green, blue; bottom row white, black, (10, 20, 30) in RGB.
// As a screen holds it: the bottom row first, each pixel blue, green, red.
const Bytes sampleScreen = {
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x1E, 0x14, 0x0A,
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
};

// The same picture as files store it: top-down, each pixel red, green, blue.
const Bytes sampleRgb = {
    0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF,
    0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x0A, 0x14, 0x1E,
};

// Its rows of 9 bytes are no multiple of 4, so a BMP has to pad them to 12, and code that forgets
// the padding fails with this picture.
Picture samplePicture() { return Picture{3, 2, sampleScreen}; }

// Overwrites little-endian fields of a file being built.
void put32(Bytes& bytes, size_t at, uint32_t value) {
    // The bytes must exist already, since nothing is appended. Shifting the value puts the lowest
    // byte first whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Stores the low 16 bits and drops the rest.
void put16(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}

// The sample as a BMP with an info header of `infoSize` bytes and `gap` bytes before the pixels.
// The padding and the fourth byte of 32-bit pixels are not zero, so that reading them shows.
Bytes sampleBmp(uint32_t infoSize, uint32_t bits, bool topDown, uint32_t gap = 0) {
    // The file header takes 14 bytes, so a 40-byte info header puts the pixels at 54, and with a
    // gap of 12 at 66. The file states this offset at byte 10, and a reader that assumed the
    // pixels right after the headers would take the gap's zeros for pixels.
    const uint32_t offset = 14 + infoSize + gap;
    Bytes bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 10, offset);
    put32(bytes, 14, infoSize);
    put32(bytes, 18, 3);
    // The cast stores -2 as 0xFFFFFFFE; the negative height says that the first row in the file is
    // the top one.
    put32(bytes, 22, topDown ? uint32_t(-2) : 2u);
    put16(bytes, 26, 1);
    put16(bytes, 28, bits);
    for (int stored = 0; stored < 2; ++stored) {
        // sampleScreen begins with the bottom row, so a bottom-up file takes its rows in the order
        // 0, 1 and a top-down file in the order 1, 0.
        const int row = topDown ? 1 - stored : stored;
        for (int x = 0; x < 3; ++x) {
            const unsigned char* pixel = &sampleScreen[9 * row + 3 * x];
            bytes.insert(bytes.end(), pixel, pixel + 3);
            // With the fourth byte a row has 12 bytes and needs no padding. A 24-bit row has 9 and
            // gets three more below, counted from the pixel offset because 54 itself is no
            // multiple of 4.
            if (bits == 32) bytes.push_back(0xAB);
        }
        while ((bytes.size() - offset) % 4 != 0) bytes.push_back(0xEE);
    }
    // The size is known only once the rows are in: 54 + 2 x 12 = 78 bytes for the sample with a
    // 40-byte header.
    put32(bytes, 2, uint32_t(bytes.size()));
    return bytes;
}


// The message of the PictureError that `action` throws.
template <class Action>
std::string pictureError(Action action) {
    // Exceptions of other types pass through and fail the test by themselves. If nothing is
    // thrown, the text returned at the end matches no expected message, so a missing error fails
    // the comparison.
    try {
        action();
    } catch (const PictureError& error) {
        return error.what();
    }
    return "(no PictureError)";
}

// Writes a file through the wide-character API: `bytes`, then zeros up to `size`, which
// the file system stores as a hole, so that a file of hundreds of megabytes costs nothing.
void writeFile(const fs::path& path, const Bytes& bytes, uint64_t size = 0) {
    const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.u8string();
    // Made after the check, so it never owns an invalid handle. It has to release the file on
    // return: the tests open the file again at once, and share mode 0 would keep them out.
    FileHandle owner(file);
    DWORD written = 0;
    if (!bytes.empty()) ASSERT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    // With the default size of 0 the file stays as written. Otherwise the end is moved without
    // passing the zeros through WriteFile, and the test of the 300 MB BMP counts on the added
    // range reading as zeros.
    if (size > bytes.size()) {
        LARGE_INTEGER end;
        end.QuadPart = LONGLONG(size);
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file));
    }
}

// A file that cannot be opened reads as empty, so a missing file is noticed only by comparing with
// content that is not empty.
Bytes readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Gives each test a fresh folder under the current one and removes it afterwards.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // create_directory returns false for a folder that exists, so the number climbs until a
        // new one is made, and a folder left by an interrupted run is not reused. The loop's
        // condition assigns folder_, which ends as the name that worked.
        int n = 1;
        while (!fs::create_directory(folder_ = "picture-test-" + std::to_string(n))) ++n;
    }

    void TearDown() override { fs::remove_all(folder_); }

    // The UTF-8 name of a file in the folder.
    std::string path(const std::string& name) const { return (folder_ / fs::u8path(name)).u8string(); }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().u8string());
        // The order of a directory listing is unspecified; sorting lets tests compare whole lists.
        std::sort(found.begin(), found.end());
        return found;
    }

    void writeBytes(const std::string& name, const Bytes& bytes, uint64_t size = 0) const {
        writeFile(fs::u8path(path(name)), bytes, size);
    }

    Bytes readBytes(const std::string& name) const { return readFile(fs::u8path(path(name))); }

    fs::path folder_;
};

// The widths cover each padding that a BMP row can need: width 1 takes 1 byte, 2 takes 2, 3 takes
// 3 and 1000 none. The extensions in other cases check that the choice of format ignores case.
TEST_F(PictureFiles, RoundTripKeepsEveryByteAtOddWidths) {
    struct Format {
        const char* extension;
        const char* magic;
    };
    const Format formats[] = {{".png", "\x89PNG"}, {".bmp", "BM"}, {".PNG", "\x89PNG"}, {".Bmp", "BM"}};
    for (const Format& format : formats) {
        for (int32_t width : {1, 2, 3, 5, 7, 1000}) {
            for (int32_t height : {1, 4, 700}) {
                SCOPED_TRACE(::testing::Message() << format.extension << " " << width << " x " << height);
                Picture picture{width, height, {}};
                // As 37 is odd, i * 37 in a byte repeats only after 256 steps. The slow term i /
                // 4099 shifts that pattern further along, so that rows swapped over a long
                // distance show as well.
                for (int i = 0; i < 3 * width * height; ++i)
                    picture.pixels.push_back(static_cast<unsigned char>(i * 37 + 11 + i / 4099));
                const std::string name = "p" + std::to_string(width) + "x" + std::to_string(height) + format.extension;
                writePicture(path(name), picture);

                const Bytes file = readBytes(name);
                const std::string magic = format.magic;
                ASSERT_GE(file.size(), magic.size());
                EXPECT_EQ(std::string(file.begin(), file.begin() + long(magic.size())), magic);
                const Picture back = readPicture(path(name));
                EXPECT_EQ(back.width, width);
                EXPECT_EQ(back.height, height);
                // Comparing inside EXPECT_TRUE keeps a failure from printing up to 2,100,000
                // bytes.
                EXPECT_TRUE(back.pixels == picture.pixels);
                // p1x1.png and p1x1.PNG name one file where case is ignored, so each is removed
                // before a later format writes its own.
                fs::remove(fs::u8path(path(name)));
            }
        }
    }
}

TEST_F(PictureFiles, JpegSavesComeBackCloseToTheScreen) {
    // A smooth picture, as JPEG is made for, under a red band of 16 rows, the size of the
    // codec's blocks of colour, that shows whether the picture came back upside down.
    Picture picture{48, 32, {}};
    // Outside the band blue runs from 40 to 181, green from 60 to 90 and red from 200 down to 106,
    // so no value wraps in its byte.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const bool band = y >= 16;  // the top rows, which come last
            picture.pixels.push_back(static_cast<unsigned char>(band ? 30 : 40 + 3 * x));
            picture.pixels.push_back(static_cast<unsigned char>(band ? 30 : 60 + 2 * y));
            picture.pixels.push_back(static_cast<unsigned char>(band ? 230 : 200 - 2 * x));
        }
    for (const char* name : {"smooth.jpg", "smooth.JPEG"}) {
        SCOPED_TRACE(name);
        writePicture(path(name), picture);
        const Bytes file = readBytes(name);
        ASSERT_GE(file.size(), 3u);
        // The start marker FF D8, then the 0xFF that opens the next marker.
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 3), (Bytes{0xFF, 0xD8, 0xFF}));
        const Picture back = readPicture(path(name));
        ASSERT_EQ(back.width, picture.width);
        ASSERT_EQ(back.height, picture.height);
        long total = 0;
        int largest = 0;
        for (size_t i = 0; i < back.pixels.size(); ++i) {
            const int difference = std::abs(int(back.pixels[i]) - int(picture.pixels[i]));
            total += difference;
            largest = std::max(largest, difference);
        }
        // The division drops the fraction, so an average just below 3 passes. A picture that came
        // back upside down is far outside both bounds: at the right edge blue would be 181 where
        // 30 belongs, a difference of 151 where at most 31 is allowed.
        EXPECT_LE(total / long(back.pixels.size()), 2);
        EXPECT_LT(largest, 32);
    }
}

// A PNG named .bmp and a JPEG named .png are among the cases, so a reader that went by the
// extension would fail.
TEST_F(PictureFiles, EveryFormatIsReadByItsContentWhateverTheName) {
    const std::array<test::Rgb, 4> colours = {{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}};
    struct Case {
        const char* what;
        const char* name;
        Bytes file;
        int32_t width, height;
        Bytes screen;  // bottom-up blue, green, red
        int tolerance;
    };
    // The lossless formats get a tolerance of 0; the JPEG gets 12 levels, as its colours come back
    // only approximately. The V4 and V5 headers are info headers of 108 and 124 bytes whose
    // further fields stay zero here.
    const Case cases[] = {
        {"PNG from another encoder", "really-a-png.bmp", test::samplePng, 3, 2, sampleScreen, 0},
        {"PNG of RGB", "rgb.png", test::pngFile(3, 2, 3, sampleRgb), 3, 2, sampleScreen, 0},
        {"PNG of grey", "grey.png", test::pngFile(3, 1, 1, {0, 128, 255}), 3, 1, {0, 0, 0, 128, 128, 128, 255, 255, 255}, 0},
        // Alpha is dropped: a transparent pixel shows the colour stored in it.
        {"PNG with alpha", "alpha.png", test::pngFile(2, 1, 4, {10, 20, 30, 0, 200, 100, 50, 255}), 2, 1,
         {30, 20, 10, 50, 100, 200}, 0},
        {"BMP, 24-bit, bottom-up", "a.bmp", sampleBmp(40, 24, false), 3, 2, sampleScreen, 0},
        {"BMP, 24-bit, top-down", "b.bmp", sampleBmp(40, 24, true), 3, 2, sampleScreen, 0},
        {"BMP, 32-bit, bottom-up", "c.bmp", sampleBmp(40, 32, false), 3, 2, sampleScreen, 0},
        {"BMP, 32-bit, top-down", "d.bmp", sampleBmp(40, 32, true), 3, 2, sampleScreen, 0},
        {"BMP, V4 header, 32-bit, top-down", "e.bmp", sampleBmp(108, 32, true), 3, 2, sampleScreen, 0},
        {"BMP, V5 header, 24-bit", "f.bmp", sampleBmp(124, 24, false), 3, 2, sampleScreen, 0},
        {"BMP with a gap before its pixels", "g.bmp", sampleBmp(40, 24, false, 12), 3, 2, sampleScreen, 0},
        // The first frame: indices red, blue, white over black, white, red; the second is all white.
        {"GIF of two frames", "two.gif", test::gifFile(3, 2, colours, {{2, 3, 1, 0, 1, 2}, Bytes(6, 1)}), 3, 2,
         {0, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255}, 0},
        {"TIFF, little-endian", "le.tif", test::tiffFile(true, 3, 2, sampleRgb), 3, 2, sampleScreen, 0},
        {"TIFF, big-endian", "be.tiff", test::tiffFile(false, 3, 2, sampleRgb), 3, 2, sampleScreen, 0},
        // Red over blue: the bottom half, which comes first, blue.
        {"JPEG from another encoder", "really-a-jpeg.png", test::redOverBlueJpeg, 8, 16,
         [] {
             Bytes screen;
             for (int i = 0; i < 8 * 16; ++i) {
                 // The first 64 of the 128 pixels are the lower eight rows, stored as 255, 0, 0
                 // for blue.
                 const bool bottom = i < 8 * 8;
                 screen.insert(screen.end(), {static_cast<unsigned char>(bottom ? 255 : 0), 0,
                                              static_cast<unsigned char>(bottom ? 0 : 255)});
             }
             return screen;
         }(),
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(c.name, c.file);
        const Picture picture = readPicture(path(c.name));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        // An assertion, because the loop below indexes both vectors up to the expected size.
        ASSERT_EQ(picture.pixels.size(), c.screen.size());
        for (size_t i = 0; i < c.screen.size(); ++i)
            ASSERT_NEAR(picture.pixels[i], c.screen[i], c.tolerance) << "byte " << i;
    }
}

// The memory that the process holds now: its working set, which Wine reads from Linux.
size_t workingSet() {
    // Zeroed first, so that a failed query gives 0 rather than whatever was on the stack.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}

// How far the memory that the process holds rises while `action` runs, sampled every
// millisecond by a thread of its own: a codec holds what it decodes for far longer.
template <class Action>
size_t memoryGrowth(Action action) {
    const size_t before = workingSet();
    std::atomic<bool> done{false};
    // While the sampler runs no other thread writes `most`, so loading and storing it in two steps
    // loses no update. Starting from `before` keeps the final subtraction from going below zero.
    std::atomic<size_t> most{before};
    std::thread sampler([&] {
        while (!done) {
            most = std::max(most.load(), workingSet());
            Sleep(1);
        }
    });
    // The action has to return normally, because a std::thread destroyed without a join ends the
    // process.
    action();
    done = true;
    sampler.join();
    // The join comes first, so the value read here is final. One more sample covers memory still
    // held that the last tick missed.
    return std::max(most.load(), workingSet()) - before;
}

TEST_F(PictureFiles, HostileFilesGetTheirMessageAndStatusWithinBoundedMemory) {
    const std::string tooLarge = "too large (10000 x 10000 is 100000000 pixels, more than the limit of 64000000; "
                                 "--max-pixels changes it)";
    const Bytes bmp = sampleBmp(40, 24, false);
    Bytes gif = test::gifFile(3, 2, {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}, {Bytes(6, 1)});
    Bytes twoWidths = test::tiffFile(true, 3, 2, sampleRgb);
    twoWidths[22] = 0;  // the height's tag becomes the width's
    const std::string inflating =
        "too much compressed metadata (it inflates to more than 16777216 bytes, which real files stay within)";
    struct Case {
        const char* name;
        Bytes file;
        std::string reason;
        uint64_t size;  // of the whole file, zeros after `file`; 0 for the bytes alone
    };
    const Case cases[] = {
        {"huge-baseline.jpg", test::baselineJpeg(10000, 10000), tooLarge, 0},
        {"huge-header.png", test::pngHeader(10000, 10000), tooLarge, 0},
        {"huge-header.bmp", test::bmpHeader(10000, -10000), tooLarge, 0},
        {"huge.tif", test::tiffFile(false, 10000, 10000, {}), tooLarge, 0},
        {"huge-frame.gif", test::gifClaiming(65535, 65535, 1),
         "too large (65535 x 65535 is 4294836225 pixels, more than the limit of 64000000; --max-pixels changes it)", 0},
        {"many-frames.gif", test::gifClaiming(8000, 8000, 10),
         "too slow to decode (its frames, which the codec decodes together, hold 640000000 pixels and 10 clear codes, "
         "as much work as 2560000960 pixels, more than the limit of 64000000; --max-pixels changes it)",
         0},
        {"many-scans-36k.jpg", test::progressiveJpeg(2048, 2048, 3600),
         "too many scans (3601, more than the limit of 32 for a JPEG: each scan costs a pass over the whole picture)",
         0},
        {"many-scans-108k.jpg", test::progressiveJpeg(2048, 2048, 10800),
         "too many scans (10801, more than the limit of 32 for a JPEG: each scan costs a pass over the whole "
         "picture)",
         0},
        {"huffman.jpg", test::oversizedHuffmanJpeg(), "truncated or corrupt", 0},
        {"cut-header.png", test::cut(test::samplePng, 20), "truncated (the file ends inside its header)", 0},
        {"cut-data.png", test::cut(test::samplePng, test::samplePng.size() / 2), "truncated or corrupt", 0},
        {"cut-header.jpg", test::cut(test::redOverBlueJpeg, 20), "truncated (the file ends before the frame header)", 0},
        {"cut-pixels.bmp", test::cut(bmp, bmp.size() - 5), "truncated or corrupt", 0},
        {"cut.gif", test::cut(gif, gif.size() - 3), "truncated (the file ends inside frame 1)", 0},
        {"cut-pixels.tif", test::cut(test::tiffFile(true, 3, 2, sampleRgb), 150), "truncated or corrupt", 0},
        {"empty.png", {}, "not a picture (PNG, BMP, JPEG, GIF or TIFF)", 0},
        {"notes.png", test::text("These are not the pixels you are looking for.\n"),
         "not a picture (PNG, BMP, JPEG, GIF or TIFF)", 0},
        {"zeros.png", {}, "not a picture (PNG, BMP, JPEG, GIF or TIFF)", 300'000'000},
        // Files whose decoding once took minutes, or more memory than the limit stands for.
        {"million-frames.gif", test::gifClaiming(1, 1, 1'000'000),
         "too many frames (more than 10000, which real files stay within; the codec reads them all)", 0},
        {"clear-codes.gif", test::gifOfClearCodes(6'000'000),
         "too slow to decode (its frames, which the codec decodes together, hold 1 pixels and 6000000 clear codes, as "
         "much work as 576000004 pixels, more than the limit of 64000000; --max-pixels changes it)",
         0},
        // Files just beyond the bounds on work, which took from 2.5 s to 8 s within the old ones.
        {"clear-codes-bound.gif", test::gifOfClearCodes(666'667),
         "too slow to decode (its frames, which the codec decodes together, hold 1 pixels and 666667 clear codes, as "
         "much work as 64000036 pixels, more than the limit of 64000000; --max-pixels changes it)",
         0},
        {"colour-scans.jpg", test::progressiveJpeg(8000, 8000, 22, 3),
         "too slow to decode (its 23 scans pass over 25 components of 64000000 pixels, 1600000000 samples, more than "
         "the 1536000000 that 24 passes over the limit of 64000000 pixels allow; --max-pixels changes it)",
         0},
        {"strips.tif", test::stripedTiff(122, 524'289, 1),
         "too many strips (524289, more than the 524288 that real files stay within)", 0},
        {"long-comment.gif", test::gifWithComment(100'000'000),
         "an extension of more than 1048576 bytes, which real files stay within", 0},
        {"much-text.png", test::pngWithExtra("zTXt", 10'000'000),
         "too much metadata (more than 1048576 bytes in chunks besides the image, which real files stay within)", 0},
        {"after-image.png", test::pngWithExtra("IDAT", 10'000'000),
         "corrupt (its image data is 10000775 bytes, more than a 1 x 1 picture needs)", 0},
        {"deep.png", test::pngHeader(8000, 8000, 16, 6),
         "too large to decode (its 8000 x 8000 pixels take 704000000 bytes with the codec's copy, more than the "
         "448000000 that the limit of 64000000 pixels allows; --max-pixels changes it)",
         0},
        {"two-widths.tif", twoWidths, "corrupt (its first directory gives the width twice)", 0},
        // Files of many small parts, each of which costs the codec time, and text that
        // inflates to a thousand times its size.
        {"many-comments.gif", test::gifOfComments(1'000'000),
         "too many extensions (more than 20000, which real files stay within; the codec reads them all)", 0},
        {"many-chunks.png", test::pngWithChunks("tEXt", 1'000'000),
         "too many chunks (more than 131072, which real files stay within)", 0},
        {"inflating-text.png", test::pngWithInflatingText("zTXt", 136, 7'800'000), inflating, 0},
        {"inflating-itxt.png", test::pngWithInflatingText("iTXt", 1, 20'000'000), inflating, 0},
        {"inflating-profile.png", test::pngWithInflatingText("iCCP", 1, 20'000'000), inflating, 0},
        {"wide.png", test::blackPng(1'000'001, 1),
         "too large for the platform's PNG codec (1000001 x 1, more than 1000000 pixels a side)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, c.file, c.size);
        test::CoreApi api;
        std::ostringstream output, errors;
        ScriptRunner runner(api, output);
        std::istringstream script("load 1 " + path(c.name) + "\n");
        int status = 0;
        const size_t growth = memoryGrowth([&] { status = runner.run("hostile.ks", script, errors); });
        EXPECT_EQ(status, 2);
        EXPECT_EQ(errors.str(), "hostile.ks:1: cannot load '" + path(c.name) + "': " + c.reason + "\n");
        EXPECT_LT(growth, size_t(32) << 20) << "bytes more than before the load";
        fs::remove(fs::u8path(path(c.name)));
    }
}

TEST_F(PictureFiles, ATiffOfOneStripLoadsWithinTheBytesAPixelOfTheLimit) {
    // 4000 x 4000 RGBA in one strip, its pixels a hole of zeros. The codec keeps the strip
    // and converts it to the screen's format a band at a time: the load takes about 3.3
    // bytes a pixel here. Converted whole, the strip took a copy of 4 bytes a pixel more,
    // 7.2 in all.
    const uint64_t pixels = 4000 * 4000;
    const Bytes header = test::rgbaTiffHeader(4000, 4000);
    writeBytes("one-strip.tif", header, header.size() + 4 * pixels);
    Picture picture;
    const size_t growth = memoryGrowth([&] { picture = readPicture(path("one-strip.tif")); });
    EXPECT_EQ(picture.width, 4000);
    EXPECT_EQ(size_t(std::count(picture.pixels.begin(), picture.pixels.end(), 0)), picture.pixels.size());
    EXPECT_LT(growth, 5 * pixels) << "bytes more than before the load";
}

TEST_F(PictureFiles, PicturesThatOnceTookMinutesLoad) {
    // 500 tiles of 16 x 8000, each decoded once rather than once a band; 15 KB of file.
    writeBytes("tall-tiles.tif", test::tiledTiff(8000, 8000, 16, 8000));
    const Picture tiled = readPicture(path("tall-tiles.tif"));
    EXPECT_EQ(tiled.width, 8000);
    EXPECT_EQ(tiled.height, 8000);
    EXPECT_EQ(size_t(std::count(tiled.pixels.begin(), tiled.pixels.end(), 0)), tiled.pixels.size());

    // Files at the bounds on their parts, which load within half a second each here.
    const struct {
        const char* name;
        Bytes file;
    } bounded[] = {
        {"comments.gif", test::gifOfComments(maxGifExtensions)},
        {"clear-codes.gif", test::gifOfClearCodes(uint32_t((defaultMaxPixels - gifPixelWork) / gifClearCodeWork))},
        {"chunks.png", test::pngWithChunks("tEXt", maxPngChunks - 2)},
        {"text.png", test::pngWithInflatingText("zTXt", 1, maxPngInflatedBytes)},
    };
    for (const auto& b : bounded) {
        SCOPED_TRACE(b.name);
        writeBytes(b.name, b.file);
        EXPECT_EQ(readPicture(path(b.name)).width, 1);
    }

    // A 10 x 10 frame on a logical screen of 10000 x 10000 pixels: only the frame is decoded.
    Bytes gif = test::gifFile(10, 10, {{{0, 0, 0}, {10, 20, 30}, {2, 2, 2}, {3, 3, 3}}}, {Bytes(100, 1)});
    gif[6] = 0x10, gif[7] = 0x27, gif[8] = 0x10, gif[9] = 0x27;
    writeBytes("small-frame.gif", gif);
    const Picture frame = readPicture(path("small-frame.gif"));
    EXPECT_EQ(frame.width, 10);
    EXPECT_EQ(frame.height, 10);
    EXPECT_EQ(Bytes(frame.pixels.begin(), frame.pixels.begin() + 3), (Bytes{30, 20, 10}));
}

TEST_F(PictureFiles, FilesThatCannotBeOpenedSayWhy) {
    fs::create_directory(fs::u8path(path("folder.png")));
    writeBytes("busy.png", test::samplePng);
    // Share mode 0 refuses every other attempt to open the file, even from this process, for as
    // long as the handle is open. Its owner therefore has to outlast the loop below.
    const HANDLE busy = CreateFileW(fs::u8path(path("busy.png")).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    FileHandle owner(busy);
    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {"absent.png", "no such file"},
        {"absent/x.png", "no such folder"},
        {"folder.png", "it is a folder"},
        {"busy.png", "the file is in use by another program"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pictureError([&] { readPicture(path(c.name)); }),
                  "cannot load '" + path(c.name) + "': " + c.reason);
    }
}

TEST_F(PictureFiles, PathsTooLongForWindowsAreSaidToBe) {
    const std::string name = std::string(300, 'a') + ".png";
    // rfind from position 0 gives 0 only if the message begins with this text. The rest is left
    // out because the number of characters depends on the folder in which the test runs.
    EXPECT_EQ(pictureError([&] { readPicture(name); }).rfind("cannot load '" + name + "': the path is too long for Windows (", 0),
              0u);
    // A save writes a temporary file of a longer name, which must fit too.
    const std::string full = fs::absolute(folder_).u8string();
    // MAX_PATH is 260. Folder, separator, letters and extension add up to full + 1 + (254 - full)
    // + 4 = 259 characters, the most that fits, so the target alone would pass. The temporary
    // file's suffix of 13 makes it 272.
    const std::string longName = path(std::string(MAX_PATH - 6 - full.size(), 'b') + ".bmp");
    EXPECT_EQ(pictureError([&] { writePicture(longName, samplePicture()); }),
              "cannot save '" + longName + "': the path is too long for Windows (" + std::to_string(MAX_PATH - 1 + 13) +
                  " characters with the temporary file's suffix, at most 259)");
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(PictureFiles, TheLimitHoldsAtItsEdgeAndCanBeRaised) {
    writeBytes("twelve.png", test::pngFile(4, 3, 3, Bytes(36, 7)));
    EXPECT_EQ(readPicture(path("twelve.png"), 12).pixels, Bytes(36, 7));
    EXPECT_EQ(pictureError([&] { readPicture(path("twelve.png"), 11); }),
              "cannot load '" + path("twelve.png") +
                  "': too large (4 x 3 is 12 pixels, more than the limit of 11; --max-pixels changes it)");

    writeBytes("most-scans.jpg", test::progressiveJpeg(16, 16, int(maxJpegScans) - 1));
    EXPECT_EQ(readPicture(path("most-scans.jpg")).width, 16);
    // The work of a JPEG's scans follows the limit: 24 passes over it, of which a colour
    // picture's first scan makes three.
    writeBytes("colour-scans.jpg", test::progressiveJpeg(16, 16, 21, 3));
    EXPECT_EQ(readPicture(path("colour-scans.jpg"), 256).width, 16);
    writeBytes("more-colour-scans.jpg", test::progressiveJpeg(16, 16, 22, 3));
    EXPECT_EQ(pictureError([&] { readPicture(path("more-colour-scans.jpg"), 256); }),
              "cannot load '" + path("more-colour-scans.jpg") +
                  "': too slow to decode (its 23 scans pass over 25 components of 256 pixels, 6400 samples, more than "
                  "the 6144 that 24 passes over the limit of 256 pixels allow; --max-pixels changes it)");

    // A valid 16000 x 16000 PNG of 4.5 MB: refused, then, with the limit raised, more than
    // the 2 GB of a 32-bit process can hold.
    writeBytes("black.png", test::blackPng(16000, 16000));
    EXPECT_EQ(pictureError([&] { readPicture(path("black.png")); }),
              "cannot load '" + path("black.png") +
                  "': too large (16000 x 16000 is 256000000 pixels, more than the limit of 64000000; --max-pixels "
                  "changes it)");
    EXPECT_EQ(pictureError([&] { readPicture(path("black.png"), 300'000'000); }),
              "cannot load '" + path("black.png") + "': out of memory (16000 x 16000 takes 768 MB or more)");
}

TEST_F(PictureFiles, ABmpOfMoreThan256MiBLoadsWhenTheLimitAllowsIt) {
    // The host's own BMP of a 10000 x 10000 screen, 300 MB, its pixels a hole of zeros.
    Bytes header = test::bmpHeader(10000, 10000);
    // Headers of 14 and 40 bytes make 54. Rows of 30,000 bytes need no padding, so the pixels take
    // 300,000,000 bytes, more than 256 MiB = 268,435,456. The limit passed below equals the number
    // of pixels.
    writeBytes("big.bmp", header, 54 + 300'000'000ull);
    const Picture picture = readPicture(path("big.bmp"), 100'000'000);
    EXPECT_EQ(picture.width, 10000);
    EXPECT_EQ(picture.height, 10000);
    EXPECT_EQ(picture.pixels.size(), 300'000'000u);
    EXPECT_EQ(std::count(picture.pixels.begin(), picture.pixels.end(), 0), 300'000'000);
}

TEST_F(PictureFiles, WriteRefusesOtherNamesAndBadPicturesAndLeavesNoFile) {
    struct Case {
        const char* name;
        Picture picture;
        const char* reason;
    };
    // huge.png has no pixel bytes at all, yet the message is about its size, so size is judged
    // before the byte count; 70000 x 70000 = 4,900,000,000 would also wrap in 32 bits. short.bmp
    // and long.png lie on either side of 3 x 2 x 3 = 18 bytes. wide.jpg has the right 210,000
    // bytes, which leaves the JPEG's side limit alone to refuse it.
    const Case cases[] = {
        {"x.gif", samplePicture(), "the name must end in .png, .bmp, .jpg or .jpeg"},
        {"x.png.txt", samplePicture(), "the name must end in .png, .bmp, .jpg or .jpeg"},
        {"png", samplePicture(), "the name must end in .png, .bmp, .jpg or .jpeg"},
        {"empty.png", Picture{}, "the picture is empty (0 x 0)"},
        {"flat.bmp", Picture{4, -1, {}}, "the picture is empty (4 x -1)"},
        {"short.bmp", Picture{3, 2, Bytes(17)}, "a 3 x 2 picture needs 18 bytes, not 17"},
        {"long.png", Picture{3, 2, Bytes(19)}, "a 3 x 2 picture needs 18 bytes, not 19"},
        {"huge.png", Picture{70000, 70000, {}}, "the picture is too large (70000 x 70000)"},
        {"wide.jpg", Picture{70000, 1, Bytes(210000)}, "a JPEG is at most 65500 pixels a side, not 70000 x 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureError([&] { writePicture(path(c.name), c.picture); }),
                  "cannot save '" + path(c.name) + "': " + c.reason);
        // Looked at after each case, so that a file left behind is reported under the name that
        // caused it.
        EXPECT_EQ(names(), std::vector<std::string>{});
    }
}

TEST_F(PictureFiles, SavesReplaceTheTargetAndTouchNoOtherFile) {
    for (const std::string name : {"out.bmp", "out.png", "out.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes own = test::text("the user's own file, which only looks like a temporary one");
        writeBytes(name, Bytes(5000, 'x'));
        // The target's name with .tmp added is an obvious choice for a temporary file. A save that
        // wrote to it or cleaned it up would destroy this content.
        writeBytes(name + ".tmp", own);
        writePicture(path(name), samplePicture());
        // The complete list also shows that the save's own temporary file is gone.
        EXPECT_EQ(names(), (std::vector<std::string>{name, name + ".tmp"}));
        EXPECT_EQ(readBytes(name + ".tmp"), own);
        EXPECT_EQ(readPicture(path(name)).width, 3);
        fs::remove(fs::u8path(path(name)));
        fs::remove(fs::u8path(path(name + ".tmp")));
    }
}

TEST_F(PictureFiles, AFailedSaveLeavesTheTargetAsItWas) {
    const Bytes old = test::text("the picture as it was");
    const Bytes own = test::text("the user's own file");
    writeBytes("kept.png", old);
    writeBytes("kept.png.tmp", own);
    // Calling replaceFile directly lets the failure come after part of the new content is written.
    // The exception passes through as thrown, without the "cannot save" that writePicture's
    // messages begin with.
    const std::string gaveUp = pictureError([&] {
        replaceFile(path("kept.png"), [](HANDLE file) {
            DWORD written = 0;
            // 14 is the length of the text without its terminating null.
            WriteFile(file, "half a picture", 14, &written, nullptr);
            throw PictureError("the encoder gave up");
        });
    });
    EXPECT_EQ(gaveUp, "the encoder gave up");
    EXPECT_EQ(readBytes("kept.png"), old);
    EXPECT_EQ(readBytes("kept.png.tmp"), own);
    EXPECT_EQ(names(), (std::vector<std::string>{"kept.png", "kept.png.tmp"}));

    fs::create_directory(fs::u8path(path("taken.png")));
    EXPECT_EQ(pictureError([&] { writePicture(path("taken.png"), samplePicture()); }),
              "cannot save '" + path("taken.png") + "': it is a folder");
    EXPECT_EQ(pictureError([&] { writePicture(path("absent/x.bmp"), samplePicture()); }),
              "cannot save '" + path("absent/x.bmp") + "': no such folder");
    // The two refused saves added nothing; the new entry is the folder made above.
    EXPECT_EQ(names(), (std::vector<std::string>{"kept.png", "kept.png.tmp", "taken.png"}));
}

// The names of the saves' temporary files left in the temporary folder.
std::vector<std::string> savesLeftInTheTemporaryFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(std::wstring(folder, length))))
        if (entry.path().filename().u8string().rfind("korvan-save", 0) == 0) left.push_back(entry.path().filename().u8string());
    return left;
}

// Makes a folder of the test's own the temporary folder while it lives, so that the saves
// that other tests make at the same time in the shared one do not show in it.
class OwnTemporaryFolder {
public:
    explicit OwnTemporaryFolder(const fs::path& folder) : folder_(fs::absolute(folder)) {
        fs::create_directories(folder_);
        const DWORD length = GetEnvironmentVariableW(L"TMP", nullptr, 0);
        hadOne_ = length != 0;
        previous_.resize(length);
        if (hadOne_) previous_.resize(GetEnvironmentVariableW(L"TMP", previous_.data(), length));
        SetEnvironmentVariableW(L"TMP", (folder_.wstring() + L"\\").c_str());
    }
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;
    ~OwnTemporaryFolder() {
        SetEnvironmentVariableW(L"TMP", hadOne_ ? previous_.c_str() : nullptr);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

private:
    fs::path folder_;
    std::wstring previous_;
    bool hadOne_ = false;
};

TEST_F(PictureFiles, ASaveOverAFileInUseWaitsForItAWhile) {
    // Another program reads the target for a moment, then for longer than a save waits.
    const OwnTemporaryFolder temporary(folder_.string() + "-temporary");
    writeBytes("shared.png", test::text("the picture as it was"));
    const std::wstring shared = fs::u8path(path("shared.png")).wstring();
    const HANDLE reader = CreateFileW(shared.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread release([reader] {
        Sleep(100);
        CloseHandle(reader);
    });
    const std::string waited = pictureError([&] { writePicture(path("shared.png"), samplePicture()); });
    release.join();
    EXPECT_EQ(waited, "(no PictureError)");
    EXPECT_EQ(readPicture(path("shared.png")).pixels, sampleScreen);

    FileHandle held(CreateFileW(shared.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());
    const DWORD start = GetTickCount();
    EXPECT_EQ(pictureError([&] { writePicture(path("shared.png"), Picture{1, 1, Bytes(3, 9)}); }),
              "cannot save '" + path("shared.png") +
                  "': it is in use by another program, or its folder lets no file in it be replaced");
    EXPECT_GE(GetTickCount() - start, saveRetryMilliseconds);
    held.close();
    EXPECT_EQ(readPicture(path("shared.png")).pixels, sampleScreen);
    EXPECT_EQ(names(), std::vector<std::string>{"shared.png"});
    EXPECT_EQ(savesLeftInTheTemporaryFolder(), std::vector<std::string>{});
}

TEST_F(PictureFiles, NamesUpToTheLongestAFolderTakesAreSaved) {
    // 81 characters of 3 bytes each and ".png": 247 bytes, 85 UTF-16 units; then 83 and 84.
    std::string cjk;
    for (int i = 0; i < 81; ++i) cjk += "\xE5\xAD\x97";
    const std::string more = "\xE5\xAD\x97\xE5\xAD\x97";
    struct Case {
        std::string name;
        const char* reason;  // empty when it is saved
    };
    const Case cases[] = {
        {cjk + ".png", ""},
        {cjk + more + ".png", ""},
        {cjk + more + "\xE5\xAD\x97.png",
         "the name is too long (256 bytes of UTF-8, 88 UTF-16 units; a file system takes 255 of each)"},
    };
    // Here, in the temporary folder's file system, and on another, where the temporary file
    // lies beside the target.
    std::vector<fs::path> folders = {folder_};
    if (GetFileAttributesW(L"Z:\\dev\\shm") != INVALID_FILE_ATTRIBUTES) {
        folders.push_back(fs::path(L"Z:\\dev\\shm") / ("korvan-" + folder_.filename().string()));
        fs::create_directory(folders.back());
    }
    for (const fs::path& in : folders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(in.u8string() + " " + c.name);
            const std::string name = (in / fs::u8path(c.name)).u8string();
            if (*c.reason == '\0') {
                writePicture(name, samplePicture());
                EXPECT_EQ(readPicture(name).pixels, sampleScreen);
                fs::remove(fs::u8path(name));
            } else {
                EXPECT_EQ(pictureError([&] { writePicture(name, samplePicture()); }), "cannot save '" + name + "': " + c.reason);
            }
            EXPECT_TRUE(fs::is_empty(in));
        }
    }
    if (folders.size() > 1) fs::remove_all(folders.back());
}

TEST(UnwritableFolder, RefusesTheSaveAndKeepsNothingThere) {
    // Under Wine, /sys refuses new files even to root, for whom no folder's permissions count.
    const char* const folder = "Z:\\sys";
    if (GetFileAttributesW(L"Z:\\sys") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no unwritable folder here (a save into one was not tried)";
    const std::string target = std::string(folder) + "\\korvan-test.png";
    EXPECT_EQ(pictureError([&] { writePicture(target, samplePicture()); }),
              "cannot save '" + target + "': permission denied");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind("korvan-test", 0), std::string::npos);
}

TEST(DiskFull, IsSaidSo) {
    // Linux's device that is always full, as a file that takes nothing.
    const HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no full device here (a save onto a full disk was not tried)";
    FileHandle owner(full);
    for (const char* name : {"full.png", "full.bmp", "full.jpg"}) {
        EXPECT_EQ(pictureError([&] { encodePicture(full, name, samplePicture()); }),
                  std::string("cannot save '") + name + "': disk full");
    }
}

TEST(InterruptedSaveDeathTest, LeavesTheTargetAsItWasAndNoOtherFile) {
    // The child process that the death test starts runs this test again, so everything
    // before the save must be the same in both; the child ends in the middle of the save.
    const fs::path folder = fs::current_path() / "interrupted-save-test";
    // The name is fixed, unlike the numbered folders of PictureFiles, so that the child works on
    // the same path. It finds the folder already made by its parent, which create_directories
    // accepts.
    fs::create_directories(folder);
    const Bytes old = test::text("the picture as it was");
    // The child writes this file once more with share mode 0, so the parent must not hold it open
    // when the death test starts.
    writeFile(folder / "picture.png", old);
    const std::string target = (folder / "picture.png").u8string();
    // Exit code 7 shows that the child ended inside the callback and not earlier; the empty
    // pattern accepts any error output.
    EXPECT_EXIT(replaceFile(target,
                            [](HANDLE file) {
                                DWORD written = 0;
                                WriteFile(file, "half a picture", 14, &written, nullptr);
                                // Ends the process at once, without destructors or handlers, so no
                                // cleanup code of the program runs. The list of names below thus
                                // shows what is left when the system alone has closed the handles.
                                TerminateProcess(GetCurrentProcess(), 7);
                            }),
                ::testing::ExitedWithCode(7), "");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().u8string());
    EXPECT_EQ(names, std::vector<std::string>{"picture.png"});
    EXPECT_EQ(readFile(folder / "picture.png"), old);
    fs::remove_all(folder);
}

TEST_F(PictureFiles, NamesReachTheDiskAsTheyAreWritten) {
    struct Case {
        const char* utf8;
        const wchar_t* wide;
    };
    // The last name starts with a character beyond 16 bits, which takes four bytes in UTF-8 and
    // two wchar_t units under Windows, so a conversion of one unit at a time would fail on it.
    const Case cases[] = {
        {"caf\xC3\xA9.png", L"caf\u00E9.png"},
        {"my picture.bmp", L"my picture.bmp"},
        {"\xCF\x87\xCE\xAC\xCF\x81\xCF\x84\xCE\xB7\xCF\x82.png", L"\u03C7\u03AC\u03C1\u03C4\u03B7\u03C2.png"},
        {"\xF0\x9F\x8C\x84 sunrise.jpg", L"\U0001F304 sunrise.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        writePicture(path(c.utf8), samplePicture());
        // Gathered as wide strings instead of through names(), because converting back to UTF-8
        // could cancel out a mistake made on the way to the disk.
        std::vector<std::wstring> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().wstring());
        EXPECT_EQ(found, std::vector<std::wstring>{c.wide});
        EXPECT_EQ(readPicture(path(c.utf8)).height, 2);
        // Removed by its wide name, so that the cleanup does not depend on the conversion being
        // tested. The next case expects its own file to be the only one.
        fs::remove(folder_ / c.wide);
    }
}

}  // namespace
}  // namespace korvan::host
