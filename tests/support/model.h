// A plain model of the whole library, written for clarity rather than speed: the oracle
// of the differential test. It shares no code with the library, and no formula: it decides
// consistency by division and forms every address in 64 bits from the start of the buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/host_screen.h"

namespace korvan::test {

class Model {
public:
    int32_t ver() const { return -20; }
    int32_t set(const HostScreen* screen);
    int32_t mod(int32_t enable, int32_t width, int32_t height);
    int32_t inc(const HostScreen* destination, int32_t red, int32_t green, int32_t blue);
    int32_t dec(const HostScreen* destination, int32_t red, int32_t green, int32_t blue);
    int32_t neg(const HostScreen* destination);
    int32_t add(const HostScreen* destination, int32_t slot);
    int32_t sub(const HostScreen* destination, int32_t slot);
    int32_t mix(const HostScreen* destination, int32_t slot, int32_t rate);
    int32_t abc(const HostScreen* destination, int32_t slotA, int32_t slotB, int32_t rate);
    int32_t msk(const HostScreen* destination, int32_t pictureSlot, int32_t maskSlot);

    // True when the record's sizes and pixelBytes are not negative and its pixelBytes
    // holds 3 × width × height bytes.
    static bool isConsistent(const HostScreen* screen);
    // The same for sizes and a pixelBytes not (yet) in a record.
    static bool isConsistent(int64_t width, int64_t height, int64_t pixelBytes);

    // Empty while every byte the model touched lay in [pixels, pixels + pixelBytes) of its
    // screen; otherwise what the first pass that would have left a buffer was asked to
    // touch. Such a pass touches nothing, and its call returns what the checks decided.
    const std::string& outOfBuffer() const { return outOfBuffer_; }

private:
    // New value of one destination byte, from the byte's own value, the bytes of the
    // sources at the same place, and the byte's place in its 24-byte group.
    using ByteRule = std::function<int(int d, int a, int b, int placeInGroup)>;

    int32_t operate(const HostScreen* destination, std::vector<int32_t> slots, int unitBytes, const ByteRule& rule);

    struct Slot {
        bool used = false;
        const HostScreen* screen = nullptr;
        int32_t x = 0, y = 0;
    };
    Slot slots_[8];
    int32_t regionEnabled_ = 0, regionWidth_ = 0, regionHeight_ = 0;
    std::string outOfBuffer_;
};

}  // namespace korvan::test
