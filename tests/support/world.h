// A world of screens for the tests that run a library and the model side by side: its
// plan (buffers, and screens that point into them), copies of it in memory in one layout,
// the host's actions and library calls made on a copy, and the first difference between
// two copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/library.h"
#include "support/test_screen.h"

namespace korvan::test {

// One screen of a planned world: where its pixels start, and what its record says.
struct ScreenPlan {
    int buffer;
    std::size_t offset;  // of its first pixel in its buffer, at most the buffer's size
    int32_t width, height, pixelBytes, id, x, y, palette;
};

// The bytes of every buffer and the screens in them, from which copies are made.
struct WorldPlan {
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<ScreenPlan> screens;

    // The bytes from a screen's first pixel to the end of its buffer: all that a consistent
    // record of it may claim.
    int64_t realBytes(std::size_t screen) const {
        const ScreenPlan& s = screens[screen];
        return static_cast<int64_t>(buffers[s.buffer].size() - s.offset);
    }
};

// One copy of a planned world: its buffers, and records that point into them, in one
// memory layout.
class World {
public:
    World(const WorldPlan& plan, MemoryLayout layout = MemoryLayout::guardBytes);

    TestScreen& screen(int i) { return *screens_[i]; }
    const TestScreen& screen(int i) const { return *screens_[i]; }
    std::size_t screenCount() const { return screens_.size(); }
    // The record of screen i as the host passes it, or a null pointer for i < 0.
    int32_t argument(int i) const;
    std::size_t bufferCount() const { return buffers_.size(); }
    const GuardedBuffer& buffer(std::size_t i) const { return *buffers_[i]; }

    // Which record an address lies in, or which buffer it lies in or within a page of, or an
    // empty string. Bytes beside a buffer count from 0 at the one next to it.
    std::string whereIs(const void* address) const;

private:
    std::vector<std::unique_ptr<GuardedBuffer>> buffers_;
    std::vector<std::unique_ptr<TestScreen>> screens_;
};

enum class HostAction { none, move, palette, resize };

// A host action on one screen of a world, or a library call.
struct Call {
    HostAction host = HostAction::none;
    Entry entry = Entry::ver;
    int screen = 0;  // -1: a null pointer
    int32_t b = 0, c = 0, d = 0;
    int32_t a = 0;  // _mmx_mod@16's first argument
};

// The call as a line of a report: "_mmx_inc@16(screen 2, 10, 0, 0)", or what the host did.
std::string describe(const Call& call);

// Changes the record of the call's screen in a copy: moves it to (b, c), sets its palette
// mode to b, or resizes it to b × c.
void applyHostAction(const Call& call, World& world);

// Makes a library call with the record of the call's screen in a copy.
int32_t callLibrary(Library& library, const Call& call, const World& world);

// The first way in which a tested copy of a world differs from the model's copy of it.
struct WorldDifference {
    enum class Kind { guardByte, pixelByte, record };
    Kind kind;
    bool inModel;       // a guard byte or record of the model's copy was written, not the tested one's
    std::size_t index;  // the buffer, or the screen of a record
    std::size_t byte;   // a pixel byte's place in its buffer
    int got, want;      // a pixel byte in the tested copy and in the model's
};

// Buffer by buffer, its guard bytes in the tested copy, then in the model's, then its bytes;
// then the records, screen by screen. Nothing when the two copies agree.
std::optional<WorldDifference> firstDifference(const World& tested, const World& model);

// The difference as a report says it: which byte differs, or whose guard byte or record was
// written, the tested library's or the model's.
std::string describe(const WorldDifference& difference);

}  // namespace korvan::test
