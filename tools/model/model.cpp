#include "model/model.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

namespace korvan {
namespace {

int32_t field(const HostScreen* screen, int offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(screen) + offset, 4);
    return v;
}

int64_t width(const HostScreen* s) { return field(s, 4); }
int64_t height(const HostScreen* s) { return field(s, 8); }
bool inPalette(const HostScreen* s) { return field(s, 12) != 0; }
unsigned char* pixels(const HostScreen* s) {
    return reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(static_cast<uint32_t>(field(s, 20))));
}
int64_t pixelBytes(const HostScreen* s) { return field(s, 64); }

// The offset from `pixels` of the blue byte of pixel (x, y), for a row y below `height`:
// the buffer holds pixelBytes − 3 × width × height bytes before the picture, then screen
// rows height − 1 down to 0, 3 × width bytes each. Empty when a term leaves 64 bits, as it
// can only for a record that the checks should have refused.
std::optional<int64_t> offsetOf(const HostScreen* s, int64_t x, int64_t y) {
    const int64_t pitch = 3 * width(s);
    int64_t picture, rowsAfter, before, offset;
    if (__builtin_mul_overflow(pitch, height(s), &picture) ||
        __builtin_mul_overflow(pitch, height(s) - 1 - y, &rowsAfter) ||
        __builtin_sub_overflow(pixelBytes(s), picture, &before) ||
        __builtin_add_overflow(before, rowsAfter, &offset) || __builtin_add_overflow(offset, 3 * x, &offset))
        return std::nullopt;
    return offset;
}

bool anchorOk(const HostScreen* s, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x + 8 <= width(s) && y < height(s);
}

// One quadword of a pass: where it starts on each screen of the call, from that screen's
// pixels, and the place of its first byte in the 24-byte group.
struct Quadword {
    int64_t at[3];
    int placeInGroup;
};

}  // namespace

bool Model::isConsistent(const HostScreen* s) { return isConsistent(width(s), height(s), pixelBytes(s)); }

bool Model::isConsistent(int64_t w, int64_t h, int64_t bytes) {
    if (w < 0 || h < 0 || bytes < 0) return false;
    // For w, h > 0 and whole h: 3wh ≤ bytes ⇔ h ≤ bytes / 3w ⇔ h ≤ ⌊bytes / 3w⌋, and
    // ⌊⌊bytes / 3⌋ / w⌋ = ⌊bytes / 3w⌋, so neither floor division loses a case.
    return w == 0 || h == 0 || bytes / 3 / w >= h;
}

int32_t Model::set(const HostScreen* screen) {
    if (screen == nullptr) return -1;
    Slot& slot = slots_[field(screen, 72) & 7];
    if (inPalette(screen)) {
        slot.used = false;
        return -1;
    }
    slot = Slot{true, screen, field(screen, 108), field(screen, 112)};
    return 0;
}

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

int32_t Model::operate(const HostScreen* destination, std::vector<int32_t> slotArguments, int unitBytes,
                       const ByteRule& rule) {
    if (destination == nullptr || inPalette(destination) || !isConsistent(destination)) return -1;
    std::vector<const HostScreen*> screens{destination};
    std::vector<int64_t> anchorX{field(destination, 108)}, anchorY{field(destination, 112)};
    for (int32_t argument : slotArguments) {
        const Slot& slot = slots_[argument & 7];
        if (!slot.used || inPalette(slot.screen) || !isConsistent(slot.screen)) return -1;
        screens.push_back(slot.screen);
        anchorX.push_back(slot.x);
        anchorY.push_back(slot.y);
    }

    // Every quadword of the pass, in the order the library visits them.
    std::vector<Quadword> pass;
    if (regionEnabled_ == 0) {
        for (const HostScreen* s : screens)
            if (width(s) != width(destination) || height(s) != height(destination)) return -1;
        const int64_t bytes = pixelBytes(destination) - pixelBytes(destination) % unitBytes;
        for (const HostScreen* s : screens)
            if (pixelBytes(s) < bytes) return -1;
        for (int64_t offset = 0; offset + 8 <= bytes; offset += 8)
            pass.push_back(Quadword{{offset, offset, offset}, static_cast<int>(offset % 24)});
    } else {
        for (size_t i = 0; i < screens.size(); ++i)
            if (!anchorOk(screens[i], anchorX[i], anchorY[i])) return -1;
        // The region's width is a multiple of 8, so its blocks are regionWidth_ / 8 exactly.
        int64_t blocks = regionWidth_ / 8, rows = regionHeight_;
        for (size_t i = 0; i < screens.size(); ++i) {
            blocks = std::min<int64_t>(blocks, (width(screens[i]) - anchorX[i]) / 8);
            rows = std::min<int64_t>(rows, height(screens[i]) - anchorY[i]);
        }
        for (int64_t y = 0; y < rows; ++y) {
            int64_t rowStart[3] = {};
            for (size_t i = 0; i < screens.size(); ++i)
                rowStart[i] = offsetOf(screens[i], anchorX[i], anchorY[i] + y).value_or(INT64_MIN);
            for (int64_t q = 0; q < 3 * blocks; ++q) {
                Quadword quadword{{}, static_cast<int>(8 * q % 24)};
                for (size_t i = 0; i < screens.size(); ++i)
                    quadword.at[i] = rowStart[i] == INT64_MIN ? INT64_MIN : rowStart[i] + 8 * q;
                pass.push_back(quadword);
            }
        }
    }

    // The self-check, before any byte is touched: a consistent record with a valid anchor
    // keeps every quadword inside its buffer.
    for (const Quadword& quadword : pass)
        for (size_t i = 0; i < screens.size(); ++i)
            if (quadword.at[i] < 0 || quadword.at[i] > pixelBytes(screens[i]) - 8) {
                if (outOfBuffer_.empty()) {
                    std::ostringstream out;
                    out << "the model was asked to touch a quadword at byte ";
                    if (quadword.at[i] == INT64_MIN) out << "(beyond 64 bits)";
                    else out << quadword.at[i];
                    out << " of the " << pixelBytes(screens[i]) << " pixel bytes of "
                        << (i == 0 ? "the destination" : "source " + std::to_string(i)) << ", record "
                        << static_cast<const void*>(screens[i]) << ", " << width(screens[i]) << " x "
                        << height(screens[i]);
                    outOfBuffer_ = out.str();
                }
                return 0;
            }

    for (const Quadword& quadword : pass) {
        unsigned char operands[3][8] = {};
        for (size_t i = 0; i < screens.size(); ++i) std::memcpy(operands[i], pixels(screens[i]) + quadword.at[i], 8);
        unsigned char* target = pixels(destination) + quadword.at[0];
        for (int k = 0; k < 8; ++k)
            target[k] = static_cast<unsigned char>(
                rule(operands[0][k], operands[1][k], operands[2][k], quadword.placeInGroup + k));
    }
    return 0;
}

namespace {

int clampByte(int v) { return std::max(0, std::min(255, v)); }

// The colour byte at a place in the 24-byte pattern: blue, green, red, eight times.
int colourAt(int place, int32_t red, int32_t green, int32_t blue) {
    const int32_t components[3] = {blue, green, red};
    return components[place % 3] & 0xFF;
}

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
    return operate(destination, {slot}, 8, [=](int d, int s, int, int) { return blend(s, d, rate); });
}

int32_t Model::abc(const HostScreen* destination, int32_t slotA, int32_t slotB, int32_t rate) {
    return operate(destination, {slotA, slotB}, 8, [=](int, int a, int b, int) { return blend(a, b, rate); });
}

int32_t Model::msk(const HostScreen* destination, int32_t pictureSlot, int32_t maskSlot) {
    return operate(destination, {pictureSlot, maskSlot}, 8,
                   [](int d, int p, int m, int) { return clampByte(clampByte(d - m) + (m & p)); });
}

}  // namespace korvan
