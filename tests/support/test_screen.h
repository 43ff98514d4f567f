// Host screen records built in memory, with guarded pixel buffers, for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "screen/host_screen.h"

namespace korvan::test {

// Where test memory lies. With guard bytes a buffer has 64 bytes of a known value on both
// sides, poisoned under AddressSanitizer. In the fenced layouts a page that no access is
// allowed to touches the buffer's last byte, or its first, so that any read or write
// past that end faults at once; the other end keeps its guard bytes. In both fenced
// layouts a record's read extent (its first record::readExtent bytes) ends against such a
// page.
enum class MemoryLayout { guardBytes, fenceAfter, fenceBefore };

const char* layoutName(MemoryLayout layout);  // "guardBytes", "fenceAfter" or "fenceBefore"

// Whole pages mapped for reading and writing, with one no-access page right after them
// or right before them.
class FencedPages {
public:
    FencedPages(std::size_t accessibleBytes, bool fenceAfter);
    ~FencedPages();
    FencedPages(const FencedPages&) = delete;
    FencedPages& operator=(const FencedPages&) = delete;

    unsigned char* begin() const { return begin_; }
    unsigned char* end() const { return end_; }

private:
    void* mapping_;
    std::size_t mappingBytes_;
    unsigned char* begin_;
    unsigned char* end_;
};

// Pixel bytes with guard bytes on both sides, or a fence on one (see MemoryLayout). Under
// AddressSanitizer the guards are poisoned too, so a read of them is caught as well as a
// write.
class GuardedBuffer {
public:
    static constexpr std::size_t guardBytes = 64;
    static constexpr unsigned char guardValue = 0xA5;

    explicit GuardedBuffer(std::size_t bytes, MemoryLayout layout = MemoryLayout::guardBytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::vector<unsigned char> bytes() const { return {data(), data() + size_}; }
    bool guardsIntact() const;

private:
    void poisonGuards(bool poisoned) const;

    std::size_t size_;
    std::vector<unsigned char> heap_;   // with guard bytes
    std::optional<FencedPages> pages_;  // fenced
    unsigned char* data_;
    std::size_t guardBefore_, guardAfter_;  // none on a fenced side
};

// A host screen record, with every byte the library must not read set to a known value,
// and a copy of what it should hold so that a test can tell it was left unchanged.
class TestScreen {
public:
    static constexpr std::size_t recordBytes = 128;
    static constexpr unsigned char fillerValue = 0x5C;

    // A screen with a buffer of its own of `pixelBytes` bytes (3 × width × height when
    // negative), its buffer and record in `layout`.
    TestScreen(int32_t width, int32_t height, int32_t pixelBytes = -1, MemoryLayout layout = MemoryLayout::guardBytes);
    // A screen whose pixels start `offset` bytes into a shared buffer, its record in `layout`.
    TestScreen(GuardedBuffer& shared, std::size_t offset, int32_t width, int32_t height, int32_t pixelBytes,
               MemoryLayout layout = MemoryLayout::guardBytes);
    // The library keeps pointers to records, so a record never moves.
    TestScreen(const TestScreen&) = delete;
    TestScreen& operator=(const TestScreen&) = delete;

    const HostScreen* screen() const { return reinterpret_cast<const HostScreen*>(record_); }
    unsigned char* pixels() { return pixels_; }
    int32_t pixelBytes() const { return screenPixelBytes(screen()); }
    GuardedBuffer& buffer() { return *buffer_; }

    void set(int offset, int32_t value);
    void setSize(int32_t width, int32_t height) { set(record::widthOffset, width), set(record::heightOffset, height); }
    void setPixelBytes(int32_t bytes) { set(record::pixelBytesOffset, bytes); }
    void setPalette(int32_t mode) { set(record::paletteModeOffset, mode); }
    void setId(int32_t id) { set(record::screenIdOffset, id); }
    void moveTo(int32_t x, int32_t y) { set(record::posXOffset, x), set(record::posYOffset, y); }
    void setPixels(unsigned char* pixels);

    // True when no byte of the record differs from what the test last set.
    bool recordIntact() const;

    void fill(unsigned char value);
    // The bytes the screen was built with, whatever its record says now.
    std::vector<unsigned char> bytes() const { return {pixels_, pixels_ + length_}; }
    std::size_t length() const { return length_; }

private:
    void initRecord(int32_t width, int32_t height, MemoryLayout layout);

    alignas(8) unsigned char inlineRecord_[recordBytes];
    unsigned char expected_[recordBytes];
    std::optional<FencedPages> fencedRecord_;
    unsigned char* record_;      // inlineRecord_, or its read extent against a fence
    std::size_t recordLength_;  // the bytes of it in memory
    std::unique_ptr<GuardedBuffer> own_;
    GuardedBuffer* buffer_;
    unsigned char* pixels_;
    std::size_t length_;
};

}  // namespace korvan::test
