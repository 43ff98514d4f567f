/*
 * Builds the pixel buffers and screen records that tests pass to a library, laid out so that an
 * access outside them shows. FencedPages places one inaccessible page beside accessible memory,
 * GuardedBuffer sets the pixels against such a fence or between filled guards, and TestScreen puts
 * a record over a buffer of its own or a shared one. A fence faults at the access itself, while a
 * changed guard byte is found when guardsIntact is called, or earlier if AddressSanitizer is on.
 * Record fields are written to an expected copy too, which recordIntact compares.
 */
#include "support/test_screen.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// GCC tells whether AddressSanitizer is on; under clang, the header finds out for itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__clang__)
#include <sanitizer/asan_interface.h>
#define KORVAN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KORVAN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KORVAN_POISON(address, size) ((void)(address), (void)(size))
#define KORVAN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace korvan::test {
namespace {

std::size_t pageBytes() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

const char* layoutName(MemoryLayout layout) {
    switch (layout) {
        case MemoryLayout::guardBytes: return "guardBytes";
        case MemoryLayout::fenceAfter: return "fenceAfter";
        case MemoryLayout::fenceBefore: return "fenceBefore";
    }
    return "unknown";
}

FencedPages::FencedPages(std::size_t accessibleBytes, bool fenceAfter) {
    const std::size_t page = pageBytes();
    // Rounds up to whole pages, since protection works by the page: with 4096-byte pages, 5000
    // bytes take 2 pages, or 8192 bytes. A request for 0 still gets one page.
    const std::size_t accessible = std::max<std::size_t>(1, (accessibleBytes + page - 1) / page) * page;
    mappingBytes_ = accessible + page;
#if defined(_WIN32)
    mapping_ = VirtualAlloc(nullptr, mappingBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping_ == nullptr) throw std::bad_alloc();
#else
    mapping_ = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) throw std::bad_alloc();
#endif
    unsigned char* const first = static_cast<unsigned char*>(mapping_);
    unsigned char* const fence = fenceAfter ? first + accessible : first;
    begin_ = fenceAfter ? first : first + page;
    end_ = begin_ + accessible;
#if defined(_WIN32)
    DWORD previous;
    if (!VirtualProtect(fence, page, PAGE_NOACCESS, &previous)) throw std::bad_alloc();
#else
    if (mprotect(fence, page, PROT_NONE) != 0) throw std::bad_alloc();
#endif
}

FencedPages::~FencedPages() {
#if defined(_WIN32)
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingBytes_);
#endif
}

// Only one end of the pixels can touch a fence, because their size need not be a whole number of
// pages. The other end gets filled guard bytes, for which the page request includes guardBytes
// more.
GuardedBuffer::GuardedBuffer(std::size_t bytes, MemoryLayout layout) : size_(bytes) {
    switch (layout) {
        case MemoryLayout::guardBytes:
            heap_.resize(bytes + 2 * guardBytes);
            data_ = heap_.data() + guardBytes;
            guardBefore_ = guardAfter_ = guardBytes;
            break;
        case MemoryLayout::fenceAfter:
            pages_.emplace(bytes + guardBytes, true);
            // Puts the last pixel byte right before the fence, so a size that is not a multiple of
            // 8 gives a start that is not aligned to 8.
            data_ = pages_->end() - bytes;
            guardBefore_ = guardBytes, guardAfter_ = 0;
            break;
        case MemoryLayout::fenceBefore:
            pages_.emplace(bytes + guardBytes, false);
            data_ = pages_->begin();
            guardBefore_ = 0, guardAfter_ = guardBytes;
            break;
    }
    // The guards are filled before they are poisoned, as AddressSanitizer would report a write to
    // them afterwards.
    std::fill(data_ - guardBefore_, data_, guardValue);
    std::fill(data_, data_ + size_, 0);
    std::fill(data_ + size_, data_ + size_ + guardAfter_, guardValue);
    poisonGuards(true);
}

// Runs before the members release their memory, so that no poison is left on addresses that a
// later allocation may reuse.
GuardedBuffer::~GuardedBuffer() { poisonGuards(false); }

void GuardedBuffer::poisonGuards(bool poisoned) const {
    if (poisoned) {
        KORVAN_POISON(data_ - guardBefore_, guardBefore_);
        KORVAN_POISON(data_ + size_, guardAfter_);
    } else {
        KORVAN_UNPOISON(data_ - guardBefore_, guardBefore_);
        KORVAN_UNPOISON(data_ + size_, guardAfter_);
    }
}

// Lifts the poison while it reads the guards, then sets it again. The side at a fence has a guard
// of length 0, which counts as intact.
bool GuardedBuffer::guardsIntact() const {
    poisonGuards(false);
    const auto isGuard = [](unsigned char b) { return b == guardValue; };
    const bool intact = std::all_of(data_ - guardBefore_, data_, isGuard) &&
                        std::all_of(data_ + size_, data_ + size_ + guardAfter_, isGuard);
    poisonGuards(true);
    return intact;
}

// A negative pixelBytes asks for the exact picture size, so 10 x 4 gives 120 bytes; the product is
// formed in int32_t and must fit. The later initializers read own_, so the class must declare it
// first.
TestScreen::TestScreen(int32_t width, int32_t height, int32_t pixelBytes, MemoryLayout layout)
    : own_(std::make_unique<GuardedBuffer>(
          static_cast<std::size_t>(pixelBytes < 0 ? 3 * width * height : pixelBytes), layout)),
      buffer_(own_.get()),
      pixels_(own_->data()),
      length_(own_->size()) {
    initRecord(width, height, layout);
}

// The screen only borrows the buffer, which must outlive it. Here pixelBytes must not be negative,
// and offset + pixelBytes must stay within the buffer.
TestScreen::TestScreen(GuardedBuffer& shared, std::size_t offset, int32_t width, int32_t height,
                       int32_t pixelBytes, MemoryLayout layout)
    : buffer_(&shared), pixels_(shared.data() + offset), length_(static_cast<std::size_t>(pixelBytes)) {
    initRecord(width, height, layout);
}

void TestScreen::initRecord(int32_t width, int32_t height, MemoryLayout layout) {
    if (layout == MemoryLayout::guardBytes) {
        record_ = inlineRecord_;
        recordLength_ = recordBytes;
    } else {
        // Both fenced layouts end the record at a fence, so reading even one byte past readExtent
        // faults.
        fencedRecord_.emplace(record::readExtent, true);
        record_ = fencedRecord_->end() - record::readExtent;
        recordLength_ = record::readExtent;
    }
    // Both copies start from the same filler, so a stray write to a field that no setter touched
    // is noticed too.
    std::memset(record_, fillerValue, recordLength_);
    std::memset(expected_, fillerValue, recordBytes);
    setSize(width, height);
    setPixelBytes(static_cast<int32_t>(length_));
    setPalette(0);
    setPixels(pixels_);
    setId(0);
    moveTo(0, 0);
}

// With a fenced record, an offset above readExtent - 4 would run into the fence.
void TestScreen::set(int offset, int32_t value) {
    std::memcpy(record_ + offset, &value, sizeof value);
    std::memcpy(expected_ + offset, &value, sizeof value);
}

void TestScreen::setPixels(unsigned char* pixels) {
    set(record::pixelsOffset, static_cast<int32_t>(reinterpret_cast<uintptr_t>(pixels)));
}

bool TestScreen::recordIntact() const { return std::memcmp(record_, expected_, recordLength_) == 0; }

void TestScreen::fill(unsigned char value) { std::fill(pixels_, pixels_ + length_, value); }

}  // namespace korvan::test
