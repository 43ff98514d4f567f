/*
 * Works out in plain arithmetic what each call should return and which bytes it should leave
 * behind. set() stores a pointer to a screen record and its current anchor in one of eight slots,
 * and mod() stores the region; later operations depend on both. Each pixel operation hands
 * operate() a rule for a single byte. operate() finishes its checks and lists every address to
 * visit before it stores anything, so a call that returns -1 has changed no pixel. A registered
 * record must stay alive as long as operations name its slot.
 */
#include "support/model.h"

#include <algorithm>
#include <cstring>

namespace korvan::test {
namespace {

int32_t field(const HostScreen* screen, int offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(screen) + offset, 4);
    return v;
}

int32_t width(const HostScreen* s) { return field(s, 4); }
int32_t height(const HostScreen* s) { return field(s, 8); }
bool inPalette(const HostScreen* s) { return field(s, 12) != 0; }
unsigned char* pixels(const HostScreen* s) {
    // Goes through uint32_t so that an address from 0x80000000 up is not sign-extended where
    // pointers are wider than 32 bits.
    return reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(static_cast<uint32_t>(field(s, 20))));
}
int64_t pixelBytes(const HostScreen* s) { return field(s, 64); }

bool consistent(const HostScreen* s) {
    return width(s) >= 0 && height(s) >= 0 && pixelBytes(s) >= int64_t{3} * width(s) * height(s);
}

// Screen row y counts back from the end of the buffer, the last row first in memory.
unsigned char* pixelAt(const HostScreen* s, int64_t x, int64_t y) {
    // Measured from pixelBytes rather than from the height, so surplus bytes lie before the last
    // row. With width 10, height 2 and pixelBytes 64, row 0 starts at 64 - 30 = 34 and row 1 at 4.
    return pixels(s) + (pixelBytes(s) - 3 * (int64_t{width(s)} * (y + 1)) + 3 * x);
}

// Asks for 8 whole pixels from the anchor rightwards and a row at it, so that clipping in
// operate() leaves at least 8 columns and one row.
bool anchorOk(const HostScreen* s, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x + 8 <= width(s) && y < height(s);
}

}  // namespace

int32_t Model::set(const HostScreen* screen) {
    if (screen == nullptr) return -1;
    // The id wraps to eight slots, negative ones too: 9 means slot 1 and -1 means slot 7.
    Slot& slot = slots_[field(screen, 72) & 7];
    // A screen in palette mode is refused, yet it still empties the slot it names.
    if (inPalette(screen)) {
        slot.used = false;
        return -1;
    }
    // The anchor is copied here, so moving a source later has no effect until it is set again. Its
    // sizes, palette mode and pixel pointer are read from the record at each operation.
    slot = Slot{true, screen, field(screen, 108), field(screen, 112)};
    return 0;
}

// Switching off ignores the sizes, and a refused size leaves the former region in force: width 12
// is refused, width 16 accepted.
int32_t Model::mod(int32_t enable, int32_t width, int32_t height) {
    if (enable == 0) {
        regionEnabled_ = 0;
        return 0;
    }
    if (width < 8 || width % 8 != 0 || height < 1) return -1;
    regionEnabled_ = enable;
    regionWidth_ = width;
    regionHeight_ = height;
    return 0;
}

// In the lists below index 0 is the destination and the sources follow in argument order. The
// destination's anchor is read from its record now, a source's from its slot.
int32_t Model::operate(const HostScreen* destination, std::vector<int32_t> slotArguments, int unitBytes,
                       const ByteRule& rule) {
    if (destination == nullptr || inPalette(destination) || !consistent(destination)) return -1;
    std::vector<const HostScreen*> screens{destination};
    std::vector<int64_t> anchorX{field(destination, 108)}, anchorY{field(destination, 112)};
    for (int32_t argument : slotArguments) {
        const Slot& slot = slots_[argument & 7];
        if (!slot.used || inPalette(slot.screen) || !consistent(slot.screen)) return -1;
        screens.push_back(slot.screen);
        anchorX.push_back(slot.x);
        anchorY.push_back(slot.y);
    }

    // Where each quadword of each row starts on every screen, in the order they are visited.
    std::vector<std::vector<unsigned char*>> quadwords;  // [quadword][screen]
    std::vector<int> placeInGroup;                        // of each quadword's first byte
    if (regionEnabled_ == 0) {
        for (const HostScreen* s : screens)
            if (width(s) != width(destination) || height(s) != height(destination)) return -1;
        // The whole buffer counts here, surplus bytes included, cut to full units. With pixelBytes
        // 110, a unit of 24 covers 96 bytes and a unit of 8 covers 104; the tail stays as it was.
        const int64_t bytes = pixelBytes(destination) / unitBytes * unitBytes;
        for (const HostScreen* s : screens)
            if (pixelBytes(s) < bytes) return -1;
        for (int64_t offset = 0; offset + 8 <= bytes; offset += 8) {
            std::vector<unsigned char*> at;
            for (const HostScreen* s : screens) at.push_back(pixels(s) + offset);
            quadwords.push_back(at);
            placeInGroup.push_back(static_cast<int>(offset % 24));
        }
    } else {
        for (size_t i = 0; i < screens.size(); ++i)
            if (!anchorOk(screens[i], anchorX[i], anchorY[i])) return -1;
        int64_t columns = regionWidth_, rows = regionHeight_;
        for (size_t i = 0; i < screens.size(); ++i) {
            // The region shrinks to what fits on every screen, in steps of 8 pixels. A region 32
            // wide, on a screen 30 wide with its anchor at 5, becomes 25 / 8 * 8 = 24 columns, or
            // nine quadwords a row.
            columns = std::min<int64_t>(columns, (width(screens[i]) - anchorX[i]) / 8 * 8);
            rows = std::min<int64_t>(rows, height(screens[i]) - anchorY[i]);
        }
        for (int64_t y = 0; y < rows; ++y)
            for (int64_t byte = 0; byte < 3 * columns; byte += 8) {
                std::vector<unsigned char*> at;
                for (size_t i = 0; i < screens.size(); ++i)
                    at.push_back(pixelAt(screens[i], anchorX[i], anchorY[i] + y) + byte);
                quadwords.push_back(at);
                placeInGroup.push_back(static_cast<int>(byte % 24));
            }
    }

    for (size_t q = 0; q < quadwords.size(); ++q) {
        unsigned char operands[3][8] = {};
        // All operands of a quadword are copied before its first store, but later quadwords see
        // earlier stores where buffers overlap. An absent source reads as 0.
        for (size_t i = 0; i < screens.size(); ++i) std::memcpy(operands[i], quadwords[q][i], 8);
        for (int k = 0; k < 8; ++k)
            quadwords[q][0][k] = static_cast<unsigned char>(
                rule(operands[0][k], operands[1][k], operands[2][k], placeInGroup[q] + k));
    }
    return 0;
}

namespace {

int clampByte(int v) { return std::max(0, std::min(255, v)); }

// The colour byte at a place in the 24-byte pattern: blue, green, red, eight times.
int colourAt(int place, int32_t red, int32_t green, int32_t blue) {
    const int32_t components[3] = {blue, green, red};
    // Only the low byte of a colour argument counts: 300 acts as 44 and -1 as 255.
    return components[place % 3] & 0xFF;
}

// Weights `first` by rate and `second` by 256 - rate, in 16-bit arithmetic that wraps. Bytes 200
// and 100 at rate 64 give (12800 + 19200) >> 8 = 125. At rate 300 the second weight is 65492, so
// bytes 0 and 1 give 255.
int blend(int first, int second, int32_t rate) {
    const uint32_t r = static_cast<uint32_t>(rate) & 0xFFFF;
    const uint32_t c = (256u - static_cast<uint32_t>(rate)) & 0xFFFF;
    const uint32_t sum = ((first * r) % 65536 + (second * c) % 65536) % 65536;
    return static_cast<int>(sum >> 8);
}

}  // namespace

int32_t Model::inc(const HostScreen* destination, int32_t red, int32_t green, int32_t blue) {
    return operate(destination, {}, 24, [=](int d, int, int, int place) {
        return clampByte(d + colourAt(place, red, green, blue));
    });
}

int32_t Model::dec(const HostScreen* destination, int32_t red, int32_t green, int32_t blue) {
    return operate(destination, {}, 24, [=](int d, int, int, int place) {
        return clampByte(d - colourAt(place, red, green, blue));
    });
}

int32_t Model::neg(const HostScreen* destination) {
    return operate(destination, {}, 8, [](int d, int, int, int) { return 255 - d; });
}

int32_t Model::add(const HostScreen* destination, int32_t slot) {
    return operate(destination, {slot}, 8, [](int d, int s, int, int) { return clampByte(d + s); });
}

int32_t Model::sub(const HostScreen* destination, int32_t slot) {
    return operate(destination, {slot}, 8, [](int d, int s, int, int) { return clampByte(d - s); });
}

int32_t Model::mix(const HostScreen* destination, int32_t slot, int32_t rate) {
    // The slot's screen takes the rate: 0 keeps the destination and 256 replaces it by the source.
    return operate(destination, {slot}, 8, [=](int d, int s, int, int) { return blend(s, d, rate); });
}

int32_t Model::abc(const HostScreen* destination, int32_t slotA, int32_t slotB, int32_t rate) {
    // The destination's old bytes do not enter the result; slotA takes the rate, slotB the rest.
    return operate(destination, {slotA, slotB}, 8, [=](int, int a, int b, int) { return blend(a, b, rate); });
}

int32_t Model::msk(const HostScreen* destination, int32_t pictureSlot, int32_t maskSlot) {
    // A mask byte of 255 yields the picture's byte and 0 keeps the destination's.
    return operate(destination, {pictureSlot, maskSlot}, 8,
                   [](int d, int p, int m, int) { return clampByte(clampByte(d - m) + (m & p)); });
}

}  // namespace korvan::test
