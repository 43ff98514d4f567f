#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "crafted_pictures.h"
#include "host/picture_layout.h"

namespace korvan::host {
namespace {

using test::Bytes;

// A file in memory, or a file of zeros of any length that takes no memory, counting what is read.
class MemoryBytes final : public ByteSource {
public:
    // `zerosAfter` only lengthens the file that read() presents, so an empty vector with
    // 300'000'000 zeros after it reads as 300 MB.
    explicit MemoryBytes(Bytes bytes, uint64_t zerosAfter = 0) : bytes_(std::move(bytes)), zeros_(zerosAfter) {}

    // Near the end fewer than `count` bytes come back, and at or past the end none, without any
    // error. Truncation therefore shows only in the returned count.
    size_t read(uint64_t offset, unsigned char* into, size_t count) override {
        const uint64_t size = bytes_.size() + zeros_;
        if (offset >= size) return 0;
        // The offset is below the size here, so the subtraction cannot wrap. The minimum is taken
        // in 64 bits and narrowed afterwards, because what remains of the file may not fit the
        // size_t of a 32-bit process.
        const size_t n = size_t(std::min<uint64_t>(count, size - offset));
        for (size_t i = 0; i < n; ++i) into[i] = offset + i < bytes_.size() ? bytes_[size_t(offset + i)] : 0;
        // Counts the bytes delivered, not those asked for, so a large request against a short file
        // adds only what the file had.
        bytesRead += n;
        return n;
    }

    uint64_t bytesRead = 0;

private:
    Bytes bytes_;
    uint64_t zeros_;
};

// The source and its counter last for this one call; a test that needs bytesRead makes its own
// MemoryBytes.
PictureLayout layoutOf(const Bytes& file) {
    MemoryBytes source(file);
    return readLayout(source);
}

// Index 0 is black, 1 white, 2 red and 3 blue. The tests here need only valid indices, as no pixel
// is decoded.
const std::array<test::Rgb, 4> colours = {{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}};

// Width and height describe the picture, while decodedPixels sums over the frames: two GIF frames
// of 3 x 2 give 12. The expected values have 64 bits because 100000 x 100000 is 10,000,000,000.
// Frames stay 0 for formats other than GIF, and scans stay 0 for formats other than JPEG.
TEST(PictureLayout, HeadersGiveTheSizeAndWhatTheCodecWillHold) {
    struct Case {
        const char* what;
        Bytes file;
        PictureFormat format;
        uint64_t width, height, decodedPixels, frames, scans;
    };
    // A negative height marks rows stored top-down, and the layout reports its magnitude.
    // INT32_MIN has no positive counterpart in an int32_t, so its case expects 0x80000000, which
    // negation in 32 signed bits could not give.
    Bytes bmpTopDown = test::bmpHeader(7, -3);
    Bytes bmpCore = test::bmpHeader(0, 0);
    bmpCore[14] = 12;  // a 12-byte core header: 16-bit width and height
    // Little-endian 16-bit fields: a width of 0x1234 = 4660 and a height of 16, together 74560 =
    // 0x12340 pixels. Read as the 32-bit width of a longer header, the same four bytes would give
    // 0x00101234.
    bmpCore[18] = 0x34, bmpCore[19] = 0x12, bmpCore[20] = 0x10, bmpCore[21] = 0;
    const Bytes twoFrames = test::gifFile(3, 2, colours, {Bytes(6, 1), Bytes(6, 2)});
    // A 10 x 10 frame on a logical screen of 10000 x 10000, of which the codec decodes the frame alone.
    Bytes smallFrame = test::gifFile(10, 10, colours, {Bytes(100, 1)});
    // Bytes 6 to 9 are the logical screen's width and height, and 0x10, 0x27 is 0x2710 = 10000.
    // The frame's own header keeps its 10 x 10.
    smallFrame[6] = 0x10, smallFrame[7] = 0x27, smallFrame[8] = 0x10, smallFrame[9] = 0x27;
    const Case cases[] = {
        {"PNG", test::pngHeader(70000, 3), PictureFormat::png, 70000, 3, 210000, 0, 0},
        {"BMP, bottom-up", test::bmpHeader(7, 3), PictureFormat::bmp, 7, 3, 21, 0, 0},
        {"BMP, top-down", bmpTopDown, PictureFormat::bmp, 7, 3, 21, 0, 0},
        {"BMP, lowest height", test::bmpHeader(1, INT32_MIN), PictureFormat::bmp, 1, 0x80000000u, 0x80000000u, 0, 0},
        {"BMP, core header", bmpCore, PictureFormat::bmp, 0x1234, 16, 0x12340, 0, 0},
        {"GIF of two frames", twoFrames, PictureFormat::gif, 3, 2, 12, 2, 0},
        {"GIF of ten claimed frames", test::gifClaiming(8000, 8000, 10), PictureFormat::gif, 8000, 8000, 640'000'000,
         10, 0},
        {"GIF frame on a larger screen", smallFrame, PictureFormat::gif, 10, 10, 100, 1, 0},
        {"TIFF in tall tiles", test::tiledTiff(8000, 8000, 16, 8000), PictureFormat::tiff, 8000, 8000, 64'000'000, 0,
         0},
        {"TIFF, little-endian", test::tiffFile(true, 5, 4, {}), PictureFormat::tiff, 5, 4, 20, 0, 0},
        {"TIFF, big-endian", test::tiffFile(false, 100000, 100000, {}), PictureFormat::tiff, 100000, 100000,
         10'000'000'000ull, 0, 0},
        {"baseline JPEG", test::baselineJpeg(10000, 10000), PictureFormat::jpeg, 10000, 10000, 100'000'000, 0, 1},
        {"progressive JPEG", test::progressiveJpeg(2048, 2048, 3600), PictureFormat::jpeg, 2048, 2048, 2048 * 2048, 0,
         3601},
        {"JPEG from another encoder", test::redOverBlueJpeg, PictureFormat::jpeg, 8, 16, 128, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureLayout layout = layoutOf(c.file);
        EXPECT_EQ(layout.problem, "");
        EXPECT_EQ(layout.format, c.format);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.decodedPixels, c.decodedPixels);
        EXPECT_EQ(layout.frames, c.frames);
        EXPECT_EQ(layout.scans, c.scans);
    }
}

// Two frames of 6 pixels hold 3 clear codes each, 6 in all, and 600 pixels hold 300. The 100,000
// codes span many data sub-blocks, which hold at most 255 bytes each, so the count must carry on
// across their borders. It matters because refusal() charges for clear codes.
TEST(PictureLayout, GifFramesAreReadCodeByCodeAsTheCodecReadsThem) {
    // A clear code before every two pixels, as encoders of uncompressed GIFs write them.
    EXPECT_EQ(layoutOf(test::gifFile(3, 2, colours, {Bytes(6, 1), Bytes(6, 2)})).clearCodes, 6u);
    EXPECT_EQ(layoutOf(test::gifFile(30, 20, colours, {Bytes(600, 3)})).clearCodes, 300u);
    EXPECT_EQ(layoutOf(test::gifOfClearCodes(100'000)).clearCodes, 100'000u);
}

TEST(PictureLayout, ScanDataIsSkippedWithoutMistakingItsBytesForMarkers) {
    // A scan whose data holds a stuffed 0xFF (FF 00), a restart marker and fill bytes, and
    // then bytes that read as a scan marker only if the stuffing were not understood.
    Bytes file = test::baselineJpeg(16, 16);
    // Bytes inserted ahead of the two-byte end marker continue the coded data of the file's one
    // scan.
    const size_t end = file.size() - 2;  // before EOI
    const Bytes data = {0xFF, 0x00, 0xDA, 0x00, 0x08, 0xFF, 0xD3, 0x12, 0xFF, 0xFF, 0xFF, 0x00, 0xDA};
    file.insert(file.begin() + long(end), data.begin(), data.end());
    EXPECT_EQ(layoutOf(file).scans, 1u);
    // And an APP segment whose payload holds what looks like a scan marker.
    Bytes withApp = test::baselineJpeg(16, 16);
    // The length 0x0006 counts its own two bytes and four of payload. Skipping by length lands on
    // the next real marker, while a search for 0xFF would meet FF DA twice.
    const Bytes app = {0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xDA, 0xFF, 0xDA};
    withApp.insert(withApp.begin() + 2, app.begin(), app.end());
    EXPECT_EQ(layoutOf(withApp).scans, 1u);
    EXPECT_EQ(layoutOf(withApp).width, 16u);
    // Fill bytes 0xFF, which may stand before any marker, here before every scan and the end.
    const Bytes plain = test::progressiveJpeg(16, 16, 3);
    Bytes filled;
    for (size_t i = 0; i < plain.size(); ++i) {
        // The bound is tested before the next byte is read, and 0xFF before other values is copied
        // unchanged. FF DA becomes FF FF FF DA; one DC scan and three empty ones must still count
        // as 4.
        if (plain[i] == 0xFF && i + 1 < plain.size() && (plain[i + 1] == 0xDA || plain[i + 1] == 0xD9))
            filled.insert(filled.end(), {0xFF, 0xFF});
        filled.push_back(plain[i]);
    }
    EXPECT_EQ(layoutOf(filled).scans, 4u);
}

TEST(PictureLayout, BrokenHeadersSayWhatIsWrong) {
    Bytes wrongChunk = test::pngHeader(1, 1);
    std::memcpy(wrongChunk.data() + 12, "IDAT", 4);
    Bytes oddBmp = test::bmpHeader(1, 1);
    oddBmp[14] = 41;
    Bytes gifJunk = test::gifClaiming(2, 2, 1);
    gifJunk.back() = 0x99;
    Bytes gifColourless = test::gifClaiming(2, 2, 1);
    gifColourless[10] = 0;
    gifColourless.erase(gifColourless.begin() + 13, gifColourless.begin() + 19);
    Bytes tiffFar = test::tiffFile(true, 1, 1, {});
    tiffFar[4] = 0xFF, tiffFar[5] = 0xFF, tiffFar[6] = 0xFF, tiffFar[7] = 0x7F;
    Bytes tiffSizeless = test::tiffFile(true, 1, 1, {});
    tiffSizeless[10] = 0xFF;  // the width entry's tag becomes one nobody knows
    // The height entry's tag becomes the width's: the codec would take the first, a reader the last.
    Bytes tiffTwoWidths = test::tiffFile(true, 5, 4, {});
    tiffTwoWidths[22] = 0;
    Bytes tiffByteWidth = test::tiffFile(true, 5, 4, {});
    tiffByteWidth[12] = 1;  // the width as a BYTE, which this reader would not see
    struct Case {
        const char* what;
        Bytes file;
        const char* problem;
    };
    const Case cases[] = {
        {"PNG cut in its header", test::cut(test::samplePng, 20), "truncated (the file ends inside its header)"},
        {"PNG without its header chunk", wrongChunk, "corrupt (it does not begin with a header chunk)"},
        {"BMP cut in its header", test::cut(test::bmpHeader(1, 1), 20), "truncated (the file ends inside its header)"},
        {"BMP of an unknown header", oddBmp, "corrupt (its header is 41 bytes, a size no BMP has)"},
        {"GIF cut in its frame", test::cut(test::gifClaiming(2, 2, 1), 24),
         "truncated (the file ends inside a frame's header)"},
        {"GIF cut in its data", test::cut(test::gifClaiming(2, 2, 1), 30), "truncated (the file ends inside frame 1)"},
        {"GIF without its trailer", test::cut(test::gifClaiming(2, 2, 1), 33),
         "truncated (the file ends without its trailer)"},
        {"GIF with a block of no known kind", gifJunk, "corrupt (a block of unknown kind 153 at byte 33)"},
        {"GIF without frames", test::gifClaiming(2, 2, 0), "corrupt (it has no frame)"},
        {"GIF without colours", gifColourless, "corrupt (frame 1 has no colour table, and the file has none for it)"},
        {"TIFF whose directory is far away", tiffFar,
         "truncated (its first directory lies beyond the end of the file)"},
        {"TIFF without a width", tiffSizeless, "corrupt (its first directory gives no width or height)"},
        {"JPEG cut before its frame", test::cut(test::redOverBlueJpeg, 20),
         "truncated (the file ends before the frame header)"},
        {"TIFF giving its width twice", tiffTwoWidths, "corrupt (its first directory gives the width twice)"},
        {"TIFF giving its width as a byte", tiffByteWidth,
         "corrupt (its first directory gives the width other than as one SHORT or LONG)"},
        {"TIFF of tiles smaller than TIFF allows", test::tiledTiff(64, 64, 8, 8),
         "corrupt (its tiles are 8 x 8, not multiples of 16 pixels a side)"},
        {"TIFF of too many tiles", test::tiledTiff(16 * 513, 16 * 1024, 16, 16),
         "too many tiles (525312, more than the 524288 that real files stay within)"},
        {"TIFF of too many strips", test::stripedTiff(122, uint32_t(maxTiffBlocks) + 1, 1),
         "too many strips (524289, more than the 524288 that real files stay within)"},
        {"GIF of too many frames", test::gifClaiming(1, 1, int(maxGifFrames) + 1),
         "too many frames (more than 10000, which real files stay within; the codec reads them all)"},
        {"GIF with a long comment", test::gifWithComment(maxGifExtensionBytes + 1),
         "an extension of more than 1048576 bytes, which real files stay within"},
        {"PNG with much text", test::pngWithExtra("zTXt", maxPngMetadataBytes + 1),
         "too much metadata (more than 1048576 bytes in chunks besides the image, which real files stay within)"},
        {"GIF of too many extensions", test::gifOfComments(maxGifExtensions + 1),
         "too many extensions (more than 20000, which real files stay within; the codec reads them all)"},
        {"PNG of too many chunks", test::pngWithChunks("tEXt", maxPngChunks - 1),
         "too many chunks (more than 131072, which real files stay within)"},
        {"PNG of text that inflates too far", test::pngWithInflatingText("zTXt", 1, maxPngInflatedBytes + 1),
         "too much compressed metadata (it inflates to more than 16777216 bytes, which real files stay within)"},
        {"PNG of texts that inflate too far together", test::pngWithInflatingText("iTXt", 2, maxPngInflatedBytes / 2 + 1),
         "too much compressed metadata (it inflates to more than 16777216 bytes, which real files stay within)"},
        {"PNG wider than its codec takes", test::pngHeader(uint32_t(maxPngSide) + 1, 1),
         "too large for the platform's PNG codec (1000001 x 1, more than 1000000 pixels a side)"},
        {"PNG with data after its image", test::pngWithExtra("IDAT", 100'000),
         "corrupt (its image data is 100020 bytes, more than a 1 x 1 picture needs)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layoutOf(c.file).problem, c.problem);
    }
    // What lies at each bound is let through.
    for (const Bytes& file :
         {test::gifClaiming(1, 1, int(maxGifFrames)), test::gifWithComment(maxGifExtensionBytes),
          test::pngWithExtra("zTXt", maxPngMetadataBytes), test::pngWithExtra("IDAT", 65'000),
          test::tiledTiff(16 * 512, 16 * 1024, 16, 16), test::stripedTiff(122, uint32_t(maxTiffBlocks), 1),
          test::gifOfComments(maxGifExtensions),
          test::pngWithChunks("tEXt", maxPngChunks - 2), test::pngWithInflatingText("zTXt", 1, maxPngInflatedBytes),
          test::pngWithInflatingText("iCCP", 2, maxPngInflatedBytes / 2), test::pngHeader(uint32_t(maxPngSide), 1)}) {
        EXPECT_EQ(layoutOf(file).problem, "");
    }
}

TEST(PictureLayout, PicturesAreCopiedInWholeBlocksOfTheCodecAndBoundedBands) {
    struct Case {
        const char* what;
        Bytes file;
        uint64_t width, height;  // of each rectangle
    };
    const Case cases[] = {
        // 384,000 bytes a tile: two tiles of a band, each decoded once.
        {"TIFF in tall tiles", test::tiledTiff(8000, 8000, 16, 8000), 32, 8000},
        {"TIFF in wide tiles", test::tiledTiff(8000, 8000, 8000, 16), 8000, 32},
        {"TIFF in small tiles", test::tiledTiff(1000, 1000, 16, 16), 1000, 16},
        // A strip larger than a band, which the codec keeps, is copied in bands of rows.
        {"TIFF in one strip", test::tiffFile(true, 5000, 4000, {}), 5000, 69},
        {"PNG", test::pngHeader(1000, 1000), 1000, 349},
        {"PNG of long rows", test::pngHeader(1'000'000, 2), 1'000'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureLayout layout = layoutOf(c.file);
        const CopyPlan plan = copyPlan(layout, 1 << 20);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        // Whole blocks, or up to the edge, or rows of a strip larger than a band; of at most a
        // band, one block that is not such a strip, or one row.
        const bool largeStrip = layout.blockWidth == layout.width && 3 * layout.blockWidth * layout.blockHeight > (1 << 20);
        EXPECT_TRUE(plan.width % layout.blockWidth == 0 || plan.width == layout.width);
        EXPECT_TRUE(plan.height % layout.blockHeight == 0 || plan.height == layout.height || largeStrip);
        EXPECT_LE(3 * plan.width * plan.height,
                  std::max<uint64_t>(1 << 20, largeStrip ? 3 * layout.width : 3 * layout.blockWidth * layout.blockHeight));
    }
}

TEST(PictureLayout, OtherFilesAreNoPictureAndOnlyTheirFirstBytesAreRead) {
    for (const Bytes& file : {Bytes{}, test::text("GIF90a, a text"), test::text("\x89PNG"), test::text("II+\0")}) {
        EXPECT_EQ(layoutOf(file).format, PictureFormat::unknown);
    }
    // 300 MB of zeros, of which only the signature is read.
    MemoryBytes zeros({}, 300'000'000);
    EXPECT_EQ(readLayout(zeros).format, PictureFormat::unknown);
    // PNG's signature is the longest of these formats, at 8 bytes. Without this bound, a reader
    // that searched the whole file would pass too.
    EXPECT_LE(zeros.bytesRead, 8u);
}

TEST(PictureLayout, RefusalsNameTheSizeAndTheLimitAndAllowWhatIsAtTheLimit) {
    const PictureLimits limits{12, 100, 100};
    const auto refused = [&](const Bytes& file) { return refusal(layoutOf(file), limits); };
    EXPECT_EQ(refused(test::pngHeader(4, 3)), "");
    EXPECT_EQ(refused(test::pngHeader(13, 1)),
              "too large (13 x 1 is 13 pixels, more than the limit of 12; --max-pixels changes it)");
    // A GIF's pixels count four times and its clear codes 96 times, for the time that the
    // codec takes over them: a frame of 2 x 2 and its one clear code, 112.
    const PictureLimits gifLimits{196, 100, 100};
    EXPECT_EQ(refusal(layoutOf(test::gifClaiming(2, 2, 1)), gifLimits), "");
    EXPECT_EQ(refusal(layoutOf(test::gifClaiming(2, 2, 2)), gifLimits),
              "too slow to decode (its frames, which the codec decodes together, hold 8 pixels and 2 clear codes, as "
              "much work as 224 pixels, more than the limit of 196; --max-pixels changes it)");
    EXPECT_EQ(refusal(layoutOf(test::gifOfClearCodes(2)), gifLimits), "");
    EXPECT_EQ(refusal(layoutOf(test::gifOfClearCodes(3)), gifLimits),
              "too slow to decode (its frames, which the codec decodes together, hold 1 pixels and 3 clear codes, as "
              "much work as 292 pixels, more than the limit of 196; --max-pixels changes it)");
    EXPECT_EQ(refused(test::progressiveJpeg(2, 2, 99)), "");
    EXPECT_EQ(refused(test::progressiveJpeg(2, 2, 100)),
              "too many scans (101, more than the limit of 100 for a JPEG: each scan costs a pass over the whole "
              "picture)");
    // The memory for the codec's copy counts its bytes a pixel: 8 for 16-bit RGBA.
    EXPECT_EQ(refused(test::pngHeader(3, 3, 8, 6)), "");
    EXPECT_EQ(refused(test::pngHeader(2, 2, 16, 6)), "");
    EXPECT_EQ(refused(test::pngHeader(3, 3, 16, 6)),
              "too large to decode (its 3 x 3 pixels take 99 bytes with the codec's copy, more than the 84 that the "
              "limit of 12 pixels allows; --max-pixels changes it)");
    EXPECT_EQ(refused(test::cut(test::samplePng, 20)), "truncated (the file ends inside its header)");
    EXPECT_EQ(refused(test::text("hello")), "not a picture (PNG, BMP, JPEG, GIF or TIFF)");
}

TEST(PictureLayout, AJpegsScansPassOverThePictureOnceForEachOfTheirComponents) {
    // 3 passes over the limit of 12 pixels: 36 samples. A grey scan passes over the picture
    // once; a colour JPEG's first scan, of all three components, three times.
    const PictureLimits limits{12, 100, 3};
    const std::string slow = "too slow to decode (its ";
    const struct {
        const char* what;
        Bytes file;
        std::string refusal;
    } cases[] = {
        {"3 grey scans at the limit", test::progressiveJpeg(4, 3, 2), ""},
        {"4 grey scans at the limit", test::progressiveJpeg(4, 3, 3),
         slow + "4 scans pass over 4 components of 12 pixels, 48 samples, more than the 36 that 3 passes over the "
                "limit of 12 pixels allow; --max-pixels changes it)"},
        {"6 grey scans of half the limit", test::progressiveJpeg(2, 3, 5), ""},
        {"7 grey scans of half the limit", test::progressiveJpeg(2, 3, 6),
         slow + "7 scans pass over 7 components of 6 pixels, 42 samples, more than the 36 that 3 passes over the "
                "limit of 12 pixels allow; --max-pixels changes it)"},
        {"one colour scan", test::baselineJpeg(4, 3, 3), ""},
        {"a colour scan and one more", test::progressiveJpeg(4, 3, 1, 3),
         slow + "2 scans pass over 4 components of 12 pixels, 48 samples, more than the 36 that 3 passes over the "
                "limit of 12 pixels allow; --max-pixels changes it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(layoutOf(c.file), limits), c.refusal);
    }
    // What real encoders write loads at the default limits: 8000 x 8000 in colour, baseline
    // or in their usual 10 scans, of 14 components in all, and in as many more again.
    const PictureLimits defaults{64'000'000, 32, 24};
    for (const Bytes& file : {test::baselineJpeg(8000, 8000, 3), test::progressiveJpeg(8000, 8000, 9, 3),
                              test::progressiveJpeg(8000, 8000, 21, 3)})
        EXPECT_EQ(refusal(layoutOf(file), defaults), "");
    EXPECT_EQ(refusal(layoutOf(test::progressiveJpeg(8000, 8000, 22, 3)), defaults).rfind(slow, 0), 0u);
}

}  // namespace
}  // namespace korvan::host
