// The view of the host's screen record and the addressing of its pixels.
#pragma once

#include <cstdint>
#include <cstring>

namespace korvan {

static_assert(sizeof(void*) == 4, "the host's screen record holds 32-bit pointers");

// The host's screen record. Its layout belongs to the host; the library reads the
// fields below at their offsets and never writes any byte of it.
struct HostScreen;

namespace record {
constexpr int widthOffset = 4;
constexpr int heightOffset = 8;
constexpr int paletteModeOffset = 12;
constexpr int pixelsOffset = 20;
constexpr int pixelBytesOffset = 64;
constexpr int screenIdOffset = 72;
constexpr int posXOffset = 108;
constexpr int posYOffset = 112;
constexpr int readExtent = 116;  // the record's first bytes; the library reads nothing beyond
}  // namespace record

// Reads one 32-bit field of a record afresh.
inline int32_t readField(const HostScreen* screen, int offset) {
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(screen) + offset, sizeof value);
    return value;
}

inline int32_t screenWidth(const HostScreen* s) { return readField(s, record::widthOffset); }
inline int32_t screenHeight(const HostScreen* s) { return readField(s, record::heightOffset); }
inline int32_t screenPaletteMode(const HostScreen* s) { return readField(s, record::paletteModeOffset); }
inline int32_t screenPixelBytes(const HostScreen* s) { return readField(s, record::pixelBytesOffset); }
inline int32_t screenId(const HostScreen* s) { return readField(s, record::screenIdOffset); }
inline int32_t screenPosX(const HostScreen* s) { return readField(s, record::posXOffset); }
inline int32_t screenPosY(const HostScreen* s) { return readField(s, record::posYOffset); }

inline unsigned char* screenPixels(const HostScreen* s) {
    return reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(
        static_cast<uint32_t>(readField(s, record::pixelsOffset))));
}

// 3 × n in 32-bit arithmetic: pixels to bytes, or blocks to quadwords.
inline int32_t times3(int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(n) * 3u); }

// The byte offset of pixel (x, y) from the start of the buffer, counted back from its end:
// pixelBytes − 3 × (width × y + width − x), so a buffer longer than 3 × width × height
// is addressed from its end. Wraps like the host's 32-bit arithmetic.
inline int32_t pixelOffset(const HostScreen* s, int32_t x, int32_t y) {
    const uint32_t width = static_cast<uint32_t>(screenWidth(s));
    const uint32_t pixelsBefore = width * static_cast<uint32_t>(y) + width - static_cast<uint32_t>(x);
    return static_cast<int32_t>(static_cast<uint32_t>(screenPixelBytes(s)) -
                                static_cast<uint32_t>(times3(static_cast<int32_t>(pixelsBefore))));
}

// The address of the blue byte of pixel (x, y).
inline unsigned char* pixelAddress(const HostScreen* s, int32_t x, int32_t y) {
    return screenPixels(s) + pixelOffset(s, x, y);
}

// What to subtract from a pointer that has advanced `advanced` bytes along a row to
// reach the same column one screen row lower (rows are stored bottom-up).
inline int32_t rowStep(const HostScreen* s, int32_t advanced) {
    return static_cast<int32_t>(static_cast<uint32_t>(times3(screenWidth(s))) + static_cast<uint32_t>(advanced));
}

// A record is consistent when its sizes are not negative and its buffer holds every
// pixel: only then do the addresses of a pass stay inside the buffer. In 32 bits: with both
// sizes at most 2^31 - 1, width × height either overflows a signed product, and then
// 3 × width × height passes 2^31 > pixelBytes, or fits; and a product above
// 0x2AAAAAAA = floor((2^31 - 1) / 3) needs more than 2^31 - 1 bytes, while 3 × a product
// up to it fits, so the comparison is exact for every record.
// Once it holds, 3 × width ≤ pixelBytes < 2^31 (or height is 0 and no anchor is valid),
// so the row step and every offset from pixelOffset fit in 32 bits.
inline bool screenIsConsistent(const HostScreen* s) {
    const int32_t width = screenWidth(s);
    const int32_t height = screenHeight(s);
    const int32_t bytes = screenPixelBytes(s);
    if ((width | height | bytes) < 0) return false;
    int32_t pixels;
    if (__builtin_mul_overflow(width, height, &pixels)) return false;
    return pixels <= 0x2AAAAAAA && times3(pixels) <= bytes;
}

}  // namespace korvan
