#include "support/differential.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "support/fault_report.h"
#include "model/model.h"
#include "support/test_screen.h"
#include "support/world.h"

namespace korvan::test {
namespace {

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    int32_t between(int32_t low, int32_t high) {  // inclusive
        return static_cast<int32_t>(low + static_cast<int64_t>(engine_() % (static_cast<uint64_t>(high) - low + 1)));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T>
    T pick(std::initializer_list<T> values) {
        return values.begin()[between(0, static_cast<int32_t>(values.size()) - 1)];
    }
    // Pixel bytes: black and white turn up far more often than in random pictures.
    unsigned char pixelByte() {
        const int kind = between(0, 9);
        return kind < 3 ? 0x00 : kind < 6 ? 0xFF : static_cast<unsigned char>(between(0, 255));
    }
    // A value at the limits of a 32-bit field, or one whose products with others wrap:
    // 3 × 0x55555556 is 2 modulo 2^32, 65536 × 65536 is 0, 3 × 0x2AAAAAAB just passes
    // 2^31, and 3 × 0x55555558 × 0x7FFFFFFF passes 2^63.
    int32_t extreme() {
        return pick<int32_t>({0, 1, 7, 8, -1, INT32_MAX, INT32_MIN, 0x7FFFFFF8, 65536, 0x55555556, 0x55555558,
                              0x2AAAAAAB});
    }
    // A pair of sizes whose 3 × width × height wraps 2^32 or 2^63, or passes 2^31 by little.
    std::pair<int32_t, int32_t> wrappingSizes() {
        return pick<std::pair<int32_t, int32_t>>({{0x55555558, 0x7FFFFFFF},
                                                  {0x7FFFFFFF, 0x7FFFFFFF},
                                                  {0x7FFFFFF8, 0x7FFFFFFF},
                                                  {65536, 65536},
                                                  {0x55555556, 1},
                                                  {1, 0x55555556},
                                                  {0x2AAAAAAB, 1},
                                                  {0x7FFFFFF8, 2},
                                                  {8, 0x7FFFFFFF}});
    }

private:
    std::mt19937 engine_;
};

// The longest buffer a screen's record may claim; a longer claim is a lie unless the
// record stays inconsistent for every size it takes.
constexpr int32_t longestBuffer = 16384;

// Every row length from which a kernel of a set that this processor runs aligns its stores.
std::vector<int32_t> alignedStoresThresholds() {
    std::vector<int32_t> thresholds;
    for (const KernelSet set : testedKernelSets()) {
        const PassTable table = passTableOf(set);
#define KORVAN_THRESHOLD_OF(word, Kernel, ordinal, sources, unit, preparation, function) \
    for (const uint32_t from : {table.word.alignedStoresFrom, table.word.alignedStoresFromOffVector}) \
        if (from != 0) thresholds.push_back(static_cast<int32_t>(from));
        KORVAN_OPERATIONS(KORVAN_THRESHOLD_OF)
#undef KORVAN_THRESHOLD_OF
    }
    return thresholds;
}

// A value reduced to 32 bits as the host's arithmetic would.
int32_t wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// True when a record of these sizes is consistent, by the exact product.
bool consistentSizes(int32_t width, int32_t height, int32_t pixelBytes) {
    if (width < 0 || height < 0 || pixelBytes < 0) return false;
    return uint64_t{3} * static_cast<uint32_t>(width) * static_cast<uint32_t>(height) <=
           static_cast<uint32_t>(pixelBytes);
}

// True unless a record of these sizes would be consistent and claim more than `room` bytes.
bool tellsTheTruth(int32_t width, int32_t height, int32_t pixelBytes, int64_t room) {
    return !consistentSizes(width, height, pixelBytes) || pixelBytes <= room;
}

// A position for a screen: mostly a valid anchor; else on the last valid column or row or
// just past it, at the limits of 32 bits, or a little off the screen.
void placeAnchor(Random& random, int32_t width, int32_t height, int32_t& x, int32_t& y) {
    const int kind = random.between(0, 99);
    if (kind < 75 && width >= 8 && height >= 1) {
        x = random.between(0, width - 8);
        y = random.between(0, height - 1);
    } else if (kind < 88) {
        x = wrapped(int64_t{width} - random.pick({8, 8, 7}));
        y = wrapped(int64_t{height} - random.pick({1, 1, 0}));
        if (random.chance(50)) (random.chance(50) ? x : y) = 0;
    } else if (kind < 91) {
        x = random.chance(60) ? random.extreme() : 0;
        y = random.chance(60) ? random.extreme() : 0;
    } else {
        x = random.between(-2, wrapped(std::min<int64_t>(int64_t{std::max(width, 0)} + 2, INT32_MAX)));
        y = random.between(-2, wrapped(std::min<int64_t>(int64_t{std::max(height, 0)} + 2, INT32_MAX)));
    }
}

// Sizes at the limits: a pair whose product wraps, each size from the limits, or a screen
// too narrow for an anchor or just wide enough.
void planExtremeSizes(Random& random, int32_t& width, int32_t& height) {
    switch (random.between(0, 2)) {
        case 0: std::tie(width, height) = random.wrappingSizes(); break;
        case 1: width = random.extreme(), height = random.extreme(); break;
        default: width = random.pick({7, 8, 7, 8, 1, 0}), height = random.pick({1, 7, 8, 0}); break;
    }
}

// Pixel bytes for a record of these sizes: mostly its picture's, often with a few more,
// sometimes fewer; now and then at the limits, and always when the picture is large.
int32_t planPixelBytes(Random& random, int32_t width, int32_t height) {
    const uint64_t picture = width >= 0 && height >= 0 ? uint64_t{3} * static_cast<uint32_t>(width) *
                                                             static_cast<uint32_t>(height)
                                                       : UINT64_MAX;
    if (picture <= longestBuffer - 12 && random.chance(94)) {
        const int32_t bytes = static_cast<int32_t>(picture) + (random.chance(30) ? random.between(1, 12) : 0);
        return random.chance(4) ? bytes - random.between(1, 10) : bytes;
    }
    // The wrapped 32-bit product is what a check in 32 bits would compare with.
    const int32_t product32 =
        static_cast<int32_t>(3u * static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    return random.pick<int32_t>({0, 1, 7, 8, 24, INT32_MAX, INT32_MIN, -1, product32, wrapped(int64_t{product32} + 8),
                                 random.between(0, 64), static_cast<int32_t>(std::min<uint64_t>(picture, INT32_MAX))});
}

WorldPlan planWorld(Random& random) {
    WorldPlan plan;
    const int bufferCount = random.between(1, 3);
    std::vector<std::size_t> ends(bufferCount, 0);
    const int screenCount = random.between(2, 6);
    // Narrow screens; now and then rows either side of 256 bytes, where the wide kernels
    // start to align their stores, rows of about 4 KB, or rows either side of a length from
    // which a kernel aligns them, on screens of a few rows.
    static const std::vector<int32_t> thresholds = alignedStoresThresholds();
    const auto randomWidth = [&](int wideChance) {
        if (random.chance(4)) return random.between(1360, 1372);
        if (random.chance(wideChance)) {
            const int32_t threshold = thresholds[random.between(0, static_cast<int32_t>(thresholds.size()) - 1)];
            return threshold / 3 + random.between(-16, 16);
        }
        return random.chance(15) ? random.between(0, 7) : random.chance(8) ? random.between(80, 96) : random.between(8, 40);
    };
    const auto randomHeight = [&](int32_t width) { return random.between(1, width > 200 ? 3 : 10); };
    int32_t commonWidth = randomWidth(15), commonHeight = randomHeight(commonWidth);
    // Now and then a world whose screens mostly share sizes at the limits.
    if (random.chance(3)) planExtremeSizes(random, commonWidth, commonHeight);
    for (int i = 0; i < screenCount; ++i) {
        ScreenPlan s{};
        s.buffer = random.between(0, bufferCount - 1);
        // Several screens in one buffer a few bytes apart, some of the same size as another.
        const ScreenPlan* sibling = nullptr;
        for (const ScreenPlan& other : plan.screens)
            if (other.buffer == s.buffer) sibling = &other;
        s.offset = sibling != nullptr && random.chance(70) ? sibling->offset + random.between(0, 30)
                                                           : static_cast<std::size_t>(random.between(0, 8));
        // Most screens share one size, as sources of whole-screen operations must.
        if (sibling != nullptr && random.chance(30)) {
            s.width = sibling->width;
            s.height = sibling->height;
        } else if (random.chance(50)) {
            s.width = commonWidth;
            s.height = commonHeight;
        } else if (random.chance(10)) {
            planExtremeSizes(random, s.width, s.height);
        } else {
            s.width = randomWidth(5);
            s.height = random.chance(5) ? 0 : randomHeight(s.width);
        }
        s.pixelBytes = planPixelBytes(random, s.width, s.height);
        if (random.chance(4) && s.width >= 0) s.width = -s.width - 1;
        // A claim longer than any buffer stays on records that no size makes consistent;
        // such a record gets a short buffer of its own, as a lying host's would be.
        if (s.pixelBytes > longestBuffer && consistentSizes(s.width, s.height, s.pixelBytes))
            s.pixelBytes = random.between(0, 64);
        const int32_t backing = s.pixelBytes > longestBuffer ? random.between(0, 64) : std::max(s.pixelBytes, 0);
        s.id = random.between(-3, 20);
        placeAnchor(random, s.width, s.height, s.x, s.y);
        s.palette = random.chance(5) ? 1 : 0;
        const std::size_t end = s.offset + static_cast<std::size_t>(backing);
        if (end > ends[s.buffer]) ends[s.buffer] = end;
        plan.screens.push_back(s);
    }
    for (int b = 0; b < bufferCount; ++b) {
        std::vector<unsigned char> bytes(ends[b] + random.between(0, 16));
        for (unsigned char& byte : bytes) byte = random.pixelByte();
        plan.buffers.push_back(bytes);
    }
    return plan;
}

int32_t colourArgument(Random& random) {
    return random.pick<int32_t>({0, 255, -1, 256, random.between(0, 255), random.between(0, 255),
                                 random.between(-1000, 1000), INT32_MIN});
}

int32_t rateArgument(Random& random) {
    // Each class of rates that a blend runs in its own form, its edges, and rates that wrap.
    return random.pick<int32_t>({0, 128, 256, 1, 127, 129, 255, 257, -256, 65536 + 64, random.between(0, 256),
                                 random.between(0, 256), random.between(-600, 600), INT32_MAX, INT32_MIN});
}

Call planCall(Random& random, const WorldPlan& world) {
    Call call;
    const int screens = static_cast<int>(world.screens.size());
    call.screen = random.between(0, screens - 1);
    const auto slotArgument = [&] {
        if (random.chance(75)) return world.screens[random.between(0, screens - 1)].id + random.pick({0, 0, 8, -8});
        return random.pick<int32_t>({random.between(-20, 20), INT32_MIN, INT32_MAX});
    };
    const int kind = random.between(0, 99);
    if (kind < 10) {
        call.host = HostAction::move;
        const ScreenPlan& s = world.screens[call.screen];
        placeAnchor(random, s.width, s.height, call.b, call.c);
    } else if (kind < 14) {
        call.host = HostAction::palette;
        call.b = random.chance(75) ? 0 : random.pick({1, -1, 8});
    } else if (kind < 16) {
        call.host = HostAction::resize;
        // Back to its planned size as often as to another, which may not fit its buffer, and
        // now and then to sizes at the limits; never to a size that makes its record lie.
        const ScreenPlan& s = world.screens[call.screen];
        const int size = random.between(0, 9);
        call.b = size < 4 ? s.width : random.between(-1, 40);
        call.c = size < 4 ? s.height : random.between(-1, 10);
        if (size >= 8) planExtremeSizes(random, call.b, call.c);
        if (!tellsTheTruth(call.b, call.c, s.pixelBytes, world.realBytes(call.screen))) call.b = -1 - call.b;
    } else if (kind < 30) {
        call.entry = Entry::set;
        if (random.chance(3)) call.screen = -1;
    } else if (kind < 40) {
        call.entry = Entry::mod;
        call.a = random.pick<int32_t>({0, 0, 0, 1, 1, -3, INT32_MIN});
        call.b = random.chance(60) ? 8 * random.between(1, 6)
                 : random.chance(40) ? 8 * random.between(7, 600)
                 : random.chance(50) ? random.between(-20, 60)
                                     : random.extreme();
        call.c = random.chance(70) ? random.between(1, 12) : random.chance(40) ? random.pick({0, -1}) : random.extreme();
        call.d = random.between(-5, 5);
    } else if (kind < 41) {
        call.entry = Entry::ver;
    } else {
        // Every pixel operation of the list, so that one added to it is called too.
        static const std::vector<Entry> operations = {
#define KORVAN_OPERATION_ENTRY(word, Kernel, ordinal, sources, unit, preparation, function) Entry::word,
            KORVAN_OPERATIONS(KORVAN_OPERATION_ENTRY)
#undef KORVAN_OPERATION_ENTRY
        };
        call.entry = operations[random.between(0, static_cast<int32_t>(operations.size()) - 1)];
        if (random.chance(3)) call.screen = -1;
        switch (call.entry) {
            case Entry::inc:
            case Entry::dec:
                call.b = colourArgument(random), call.c = colourArgument(random), call.d = colourArgument(random);
                break;
            case Entry::neg: call.b = random.between(-5, 5); break;
            case Entry::add:
            case Entry::sub: call.b = slotArgument(); break;
            case Entry::mix: call.b = slotArgument(), call.c = rateArgument(random); break;
            case Entry::abc: call.b = slotArgument(), call.c = slotArgument(), call.d = rateArgument(random); break;
            default: call.b = slotArgument(), call.c = slotArgument(); break;
        }
    }
    return call;
}

// What differs between the library's world and the model's, or an empty string.
std::string compareWorlds(const World& tested, const World& model) {
    const std::optional<WorldDifference> difference = firstDifference(tested, model);
    return difference ? describe(*difference) : std::string();
}

// The first screen whose record is consistent but claims more pixel bytes than its buffer
// holds from its pixels on: a host's lie, which the test must never tell, as the library
// would rightly walk the whole claim.
std::string falseClaim(const WorldPlan& plan, World& world) {
    for (std::size_t i = 0; i < plan.screens.size(); ++i) {
        const HostScreen* record = world.screen(static_cast<int>(i)).screen();
        const int64_t room = plan.realBytes(i);
        if (Model::isConsistent(record) && screenPixelBytes(record) > room)
            return "the test made screen " + std::to_string(i) + " claim " + std::to_string(screenPixelBytes(record)) +
                   " pixel bytes with " + std::to_string(room) + " behind them";
    }
    return {};
}

// The call that runs now, for a report of a fault inside it.
struct CallInProgress {
    const Call* call = nullptr;
    const char* caller = nullptr;
    const World* world = nullptr;
};

// Runs one call on the library and on the model, and says how they differ, or what is
// wrong with the test itself; an empty string when nothing is.
std::string compareCall(Library& library, ModelLibrary& model, const Call& call, const WorldPlan& plan,
                        World& tested, World& modelled, CallInProgress& progress) {
    const std::string lie = falseClaim(plan, tested);
    if (!lie.empty()) return lie;
    progress = {&call, "the library", &tested};
    const int32_t got = callLibrary(library, call, tested);
    progress = {&call, "the model", &modelled};
    const int32_t want = callLibrary(model, call, modelled);
    progress = {};
    if (!model.model().outOfBuffer().empty()) return model.model().outOfBuffer();
    if (got != want) return "it returned " + std::to_string(got) + ", the model " + std::to_string(want);
    return compareWorlds(tested, modelled);
}

}  // namespace

uint32_t differentialSeed() {
    const char* text = std::getenv("KORVAN_SEED");
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 20261222u;
}

std::string runDifferential(const std::function<std::unique_ptr<Library>()>& makeLibrary, uint32_t seed,
                            int worlds, int calls, MemoryLayout layout) {
    Random random(seed);
    // Where the run is, for a report of a fault inside a call.
    int w = 0, c = 0;
    const auto position = [&](const Call& call) {
        std::ostringstream out;
        out << "seed " << seed << " (KORVAN_SEED=" << seed << "), " << layoutName(layout) << ", world " << w
            << ", call " << c << ": " << describe(call);
        return out.str();
    };
    CallInProgress progress;
    const FaultReport report([&](const void* address) -> std::string {
        if (progress.call == nullptr) return {};
        std::ostringstream out;
        out << position(*progress.call) << ", made on " << progress.caller;
        const std::string where = address != nullptr ? progress.world->whereIs(address) : std::string();
        if (!where.empty()) out << "; the address is " << where;
        return out.str();
    });
    for (w = 0; w < worlds; ++w) {
        const WorldPlan plan = planWorld(random);
        World tested(plan, layout), modelled(plan, layout);
        std::unique_ptr<Library> library = makeLibrary();
        std::unique_ptr<ModelLibrary> model = modelLibrary();
        const int screens = static_cast<int>(plan.screens.size());
        for (c = 0; c < calls; ++c) {
            // Each world starts by registering its screens, as a script would.
            Call call;
            if (c < screens) call.entry = Entry::set, call.screen = c;
            else call = planCall(random, plan);
            std::string difference;
            if (call.host != HostAction::none) {
                applyHostAction(call, tested);
                applyHostAction(call, modelled);
            } else {
                difference = compareCall(*library, *model, call, plan, tested, modelled, progress);
            }
            if (!difference.empty()) return position(call) + ": " + difference;
        }
    }
    return {};
}

}  // namespace korvan::test
