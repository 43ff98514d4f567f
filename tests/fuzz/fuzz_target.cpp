// The coverage-guided fuzz target: each input becomes a few screens in shared buffers and
// a short run of host actions and calls, made on the core and on the model over two
// identical copies of the memory. The first difference aborts with what it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/library.h"
#include "model/model.h"
#include "support/world.h"

namespace korvan::test {
namespace {

// Values at the edges of 32-bit arithmetic: the smallest screens and anchors, 2^31 - 1
// and -2^31, sizes whose 3 × width × height wraps 2^32 (0x10000 squared, 3 × 0x55555556)
// or 2^63 (0x55555558 × 0x7FFFFFFF, 0x7FFFFFFF squared), and rates around 256.
constexpr int32_t edgeValues[] = {
    0, 1, 2, 3, 7, 8, 9, 15, 16, 24, -1, -7, -8,
    INT32_MAX, INT32_MIN, INT32_MAX - 7, INT32_MIN + 8, 0x40000000,
    0x10000, 0x10001, 0x2AAAAAAB, 0x55555555, 0x55555556, 0x55555558, -0x55555555,
    128, 255, 256, 257, -256, 65536 + 64, 0xFFFF,
};
constexpr int edgeValueCount = sizeof edgeValues / sizeof edgeValues[0];
static_assert(edgeValueCount == 0x20, "InputReader::value gives the bytes below 0x20 to the edge values");

// Claims up to this many bytes get a real buffer to match; larger ones never do.
constexpr int32_t largestBackedClaim = 4096;
constexpr int maxSteps = 64;

// a + b in 32 bits, wrapping as the host's arithmetic does.
int32_t wrappingSum(int64_t a, int64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Reads the input from the front; past its end every read gives 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return position_ >= size_; }
    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    int32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t{byte()} << (8 * i);
        return static_cast<int32_t>(value);
    }
    // One byte picks an edge value (0x00-0x1F), a small number from -8 to 199 (0x20-0xEF),
    // or the next four bytes as they are (0xF0-0xFF).
    int32_t value() {
        const uint8_t k = byte();
        if (k < edgeValueCount) return edgeValues[k];
        if (k < 0xF0) return int32_t{k} - edgeValueCount - 8;
        return word();
    }
    // A coordinate on an axis of `extent` pixels where an anchor needs `room` of them,
    // counted from 0 or from the last valid anchor, extent − room.
    int32_t position(int32_t extent, int32_t room) {
        const bool fromLastValid = (byte() & 1) != 0;
        const int32_t v = value();
        return fromLastValid ? wrappingSum(wrappingSum(extent, -room), v) : v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

struct Plan {
    KernelSet set;
    bool streamEveryPass;
    WorldPlan world;
};

// The set as the failure report names it.
const char* instructionSetTitle(KernelSet set) { return kernelSetName(set); }

// Bytes like those of pictures, from a seed: black and white far more often than others.
std::vector<unsigned char> pictureBytes(size_t count, uint32_t seed) {
    std::vector<unsigned char> bytes(count);
    for (unsigned char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t kind = seed >> 30;
        b = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<unsigned char>(seed >> 16);
    }
    return bytes;
}

// The screens and their buffers. Screens of one buffer start within 32 bytes of each
// other. A record never claims more bytes than its buffer holds while it is consistent:
// a claim the buffer cannot hold is cut to the real length.
Plan readPlan(InputReader& in) {
    Plan plan;
    static const std::vector<KernelSet> sets = testedKernelSets();
    const uint8_t kernels = in.byte();
    plan.set = sets[(kernels & 0x7F) % sets.size()];
    plan.streamEveryPass = (kernels & 0x80) != 0;
    const uint8_t counts = in.byte();
    const int screenCount = 1 + counts % 6, bufferCount = 1 + counts / 6 % 3;
    std::vector<std::size_t> ends(bufferCount, 0);
    for (int i = 0; i < screenCount; ++i) {
        ScreenPlan s{};
        s.buffer = in.byte() % bufferCount;
        s.offset = in.byte() % 33u;
        s.width = in.value();
        s.height = in.value();
        // 3 × width × height and a difference, when that fits in 31 bits, or any value.
        const bool fromNeeded = (in.byte() & 1) != 0;
        const int32_t v = in.value();
        const bool neededFits = Model::isConsistent(s.width, s.height, INT32_MAX);
        s.pixelBytes = fromNeeded && neededFits ? wrappingSum(int64_t{3} * s.width * s.height, v) : v;
        s.id = in.value();
        s.x = in.position(s.width, 8);
        s.y = in.position(s.height, 1);
        const uint8_t palette = in.byte();
        s.palette = palette >= 0xF8 ? palette - 0xF7 : 0;
        if (s.pixelBytes >= 0 && s.pixelBytes <= largestBackedClaim)
            ends[s.buffer] = std::max(ends[s.buffer], s.offset + static_cast<std::size_t>(s.pixelBytes));
        plan.world.screens.push_back(s);
    }
    for (int b = 0; b < bufferCount; ++b) {
        const std::size_t size = ends[b] + in.byte() % 17u;
        plan.world.buffers.push_back(pictureBytes(size, static_cast<uint32_t>(in.word())));
    }
    for (std::size_t i = 0; i < plan.world.screens.size(); ++i) {
        ScreenPlan& s = plan.world.screens[i];
        s.offset = std::min(s.offset, plan.world.buffers[s.buffer].size());
        const int64_t realBytes = plan.world.realBytes(i);
        if (s.pixelBytes > realBytes && Model::isConsistent(s.width, s.height, s.pixelBytes))
            s.pixelBytes = static_cast<int32_t>(realBytes);
    }
    return plan;
}

// One host action or call; `screens` are the records as the host sees them now.
Call readStep(InputReader& in, const std::vector<ScreenPlan>& screens) {
    Call step;
    const int count = static_cast<int>(screens.size());
    const uint8_t kind = in.byte() % 16;
    const uint8_t which = in.byte();
    step.screen = which == 0xFF ? -1 : which % count;
    // Mostly the slot of a screen, or one 8 away that shares it; sometimes any value.
    const auto slot = [&] {
        const uint8_t k = in.byte();
        return k < 0xC0 ? wrappingSum(screens[k % count].id, 8 * (k / 64 - 1)) : in.value();
    };
    if (kind <= 2) {
        step.screen = std::max(step.screen, 0);  // the host acts on a screen it has
        const ScreenPlan& s = screens[step.screen];
        if (kind == 0) {
            step.host = HostAction::move;
            step.b = in.position(s.width, 8);
            step.c = in.position(s.height, 1);
        } else if (kind == 1) {
            step.host = HostAction::resize;
            step.b = in.value();
            step.c = in.value();
        } else {
            step.host = HostAction::palette;
            step.b = in.value();
        }
        return step;
    }
    if (kind <= 4) {
        step.entry = Entry::set;
    } else if (kind <= 6) {
        step.entry = Entry::mod;
        step.a = in.value(), step.b = in.value(), step.c = in.value();
    } else if (kind == 15) {
        step.entry = Entry::ver;
    } else {
        step.entry = static_cast<Entry>(static_cast<int>(Entry::inc) + (kind - 7));
        switch (step.entry) {
            case Entry::inc:
            case Entry::dec: step.b = in.value(), step.c = in.value(), step.d = in.value(); break;
            case Entry::neg: step.b = in.value(); break;
            case Entry::add:
            case Entry::sub: step.b = slot(); break;
            case Entry::mix: step.b = slot(), step.c = in.value(); break;
            case Entry::abc: step.b = slot(), step.c = slot(), step.d = in.value(); break;
            default: step.b = slot(), step.c = slot(); break;
        }
    }
    return step;
}

// Carries out a host action on the records as the host sees them and on both copies. A
// resize that would leave a record consistent with more bytes than its buffer holds is
// not made.
void carryOutHostAction(const Call& step, const WorldPlan& plan, std::vector<ScreenPlan>& screens, World& core,
                        World& model) {
    ScreenPlan& s = screens[step.screen];
    switch (step.host) {
        case HostAction::move: s.x = step.b, s.y = step.c; break;
        case HostAction::resize:
            if (s.pixelBytes > plan.realBytes(step.screen) && Model::isConsistent(step.b, step.c, s.pixelBytes)) return;
            s.width = step.b, s.height = step.c;
            break;
        case HostAction::palette: s.palette = step.b; break;
        case HostAction::none: return;
    }
    applyHostAction(step, core);
    applyHostAction(step, model);
}

// The screens as the host has them now, with the real bytes behind each in the plan.
std::string describe(const WorldPlan& plan, const std::vector<ScreenPlan>& screens) {
    std::ostringstream out;
    for (size_t i = 0; i < screens.size(); ++i) {
        const ScreenPlan& s = screens[i];
        out << "  screen " << i << ": " << s.width << " x " << s.height << ", pixelBytes " << s.pixelBytes << " ("
            << plan.realBytes(i) << " real, at byte " << s.offset << " of buffer " << s.buffer << "), id " << s.id
            << ", at (" << s.x << ", " << s.y << "), palette " << s.palette << "\n";
    }
    return out.str();
}

[[noreturn]] void reportDifference(const Plan& plan, const std::vector<ScreenPlan>& screens, int stepIndex,
                                   const Call& step, const std::string& difference) {
    std::fprintf(stderr, "korvan-fuzz: step %d, %s with the %s kernels%s: %s\nthe screens as the host has them:\n%s",
                 stepIndex, describe(step).c_str(), instructionSetTitle(plan.set),
                 plan.streamEveryPass ? ", streaming every pass" : "", difference.c_str(),
                 describe(plan.world, screens).c_str());
    std::abort();
}

void runInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const Plan plan = readPlan(in);
    World core(plan.world), model(plan.world);
    std::unique_ptr<Library> coreCalls = coreLibrary(plan.set, plan.streamEveryPass);
    std::unique_ptr<Library> modelCalls = modelLibrary();
    std::vector<ScreenPlan> screens = plan.world.screens;
    for (int i = 0; i < maxSteps && !in.exhausted(); ++i) {
        const Call step = readStep(in, screens);
        if (step.host != HostAction::none) {
            carryOutHostAction(step, plan.world, screens, core, model);
            continue;
        }
        const int32_t got = callLibrary(*coreCalls, step, core);
        const int32_t want = callLibrary(*modelCalls, step, model);
        if (got != want)
            reportDifference(plan, screens, i, step,
                             "the core returned " + std::to_string(got) + ", the model " + std::to_string(want));
        if (const std::optional<WorldDifference> difference = firstDifference(core, model))
            reportDifference(plan, screens, i, step, describe(*difference));
    }
}

}  // namespace
}  // namespace korvan::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvan::test::runInput(data, size);
    return 0;
}
