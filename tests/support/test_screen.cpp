#include "support/test_screen.h"

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KORVAN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KORVAN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KORVAN_POISON(address, size) ((void)(address), (void)(size))
#define KORVAN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace korvan::test {

GuardedBuffer::GuardedBuffer(std::size_t bytes) : size_(bytes), storage_(bytes + 2 * guardBytes, guardValue) {
    std::fill(data(), data() + size_, 0);
    KORVAN_POISON(storage_.data(), guardBytes);
    KORVAN_POISON(data() + size_, guardBytes);
}

GuardedBuffer::~GuardedBuffer() {
    KORVAN_UNPOISON(storage_.data(), storage_.size());
}

bool GuardedBuffer::guardsIntact() const {
    KORVAN_UNPOISON(storage_.data(), guardBytes);
    KORVAN_UNPOISON(data() + size_, guardBytes);
    const auto isGuard = [](unsigned char b) { return b == guardValue; };
    const bool intact = std::all_of(storage_.data(), storage_.data() + guardBytes, isGuard) &&
                        std::all_of(data() + size_, data() + size_ + guardBytes, isGuard);
    KORVAN_POISON(storage_.data(), guardBytes);
    KORVAN_POISON(data() + size_, guardBytes);
    return intact;
}

TestScreen::TestScreen(int32_t width, int32_t height, int32_t pixelBytes)
    : own_(std::make_unique<GuardedBuffer>(
          static_cast<std::size_t>(pixelBytes < 0 ? 3 * width * height : pixelBytes))),
      buffer_(own_.get()),
      pixels_(own_->data()),
      length_(own_->size()) {
    initRecord(width, height);
}

TestScreen::TestScreen(GuardedBuffer& shared, std::size_t offset, int32_t width, int32_t height,
                       int32_t pixelBytes)
    : buffer_(&shared), pixels_(shared.data() + offset), length_(static_cast<std::size_t>(pixelBytes)) {
    initRecord(width, height);
}

void TestScreen::initRecord(int32_t width, int32_t height) {
    std::memset(record_, fillerValue, recordBytes);
    std::memset(expected_, fillerValue, recordBytes);
    setSize(width, height);
    setPixelBytes(static_cast<int32_t>(length_));
    setPalette(0);
    setPixels(pixels_);
    setId(0);
    moveTo(0, 0);
}

void TestScreen::set(int offset, int32_t value) {
    std::memcpy(record_ + offset, &value, sizeof value);
    std::memcpy(expected_ + offset, &value, sizeof value);
}

void TestScreen::setPixels(unsigned char* pixels) {
    set(record::pixelsOffset, static_cast<int32_t>(reinterpret_cast<uintptr_t>(pixels)));
}

bool TestScreen::recordIntact() const { return std::memcmp(record_, expected_, recordBytes) == 0; }

void TestScreen::fill(unsigned char value) { std::fill(pixels_, pixels_ + length_, value); }

}  // namespace korvan::test
