#include "support/differential.h"

#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "support/model.h"
#include "support/test_screen.h"

namespace korvan::test {
namespace {

struct ScreenPlan {
    int buffer;
    std::size_t offset;
    int32_t width, height, pixelBytes, id, x, y, palette;
};

struct WorldPlan {
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<ScreenPlan> screens;
};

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

private:
    std::mt19937 engine_;
};

// A position for a screen: mostly a valid anchor, sometimes just off one.
void placeAnchor(Random& random, int32_t width, int32_t height, int32_t& x, int32_t& y) {
    if (random.chance(85) && width >= 8 && height >= 1) {
        x = random.between(0, width - 8);
        y = random.between(0, height - 1);
    } else {
        x = random.between(-2, std::max(width, 0) + 2);
        y = random.between(-2, std::max(height, 0) + 2);
    }
}

WorldPlan planWorld(Random& random) {
    WorldPlan plan;
    const int bufferCount = random.between(1, 3);
    std::vector<std::size_t> ends(bufferCount, 0);
    const int screenCount = random.between(2, 6);
    const auto randomWidth = [&] { return random.chance(15) ? random.between(0, 7) : random.between(8, 40); };
    const int32_t commonWidth = randomWidth(), commonHeight = random.between(1, 10);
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
        } else {
            s.width = randomWidth();
            s.height = random.chance(5) ? 0 : random.between(1, 10);
        }
        s.pixelBytes = 3 * s.width * s.height + (random.chance(30) ? random.between(1, 12) : 0);
        if (random.chance(8)) {
            if (random.chance(50)) s.pixelBytes -= random.between(1, 10);
            else s.width = -s.width - 1;
        }
        s.id = random.between(-3, 20);
        placeAnchor(random, s.width, s.height, s.x, s.y);
        s.palette = random.chance(5) ? 1 : 0;
        const std::size_t end = s.offset + static_cast<std::size_t>(std::max(s.pixelBytes, 0));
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

// One copy of a planned world: its buffers, and records that point into them.
class World {
public:
    explicit World(const WorldPlan& plan) {
        for (const std::vector<unsigned char>& bytes : plan.buffers) {
            buffers_.push_back(std::make_unique<GuardedBuffer>(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), buffers_.back()->data());
        }
        for (const ScreenPlan& s : plan.screens) {
            screens_.push_back(std::make_unique<TestScreen>(*buffers_[s.buffer], s.offset, s.width, s.height,
                                                            std::max(s.pixelBytes, 0)));
            TestScreen& screen = *screens_.back();
            screen.setPixelBytes(s.pixelBytes);
            screen.setId(s.id);
            screen.moveTo(s.x, s.y);
            screen.setPalette(s.palette);
        }
    }

    TestScreen& screen(int i) { return *screens_[i]; }
    int32_t argument(int i) const { return i < 0 ? 0 : test::argument(screens_[i]->screen()); }
    std::size_t bufferCount() const { return buffers_.size(); }
    GuardedBuffer& buffer(std::size_t i) { return *buffers_[i]; }

private:
    std::vector<std::unique_ptr<GuardedBuffer>> buffers_;
    std::vector<std::unique_ptr<TestScreen>> screens_;
};

enum class HostAction { none, move, palette, resize };

struct Call {
    HostAction host = HostAction::none;
    Entry entry = Entry::ver;
    int screen = 0;  // -1: a null pointer
    int32_t b = 0, c = 0, d = 0;
    int32_t a = 0;  // _mmx_mod@16's first argument
};

std::string describe(const Call& call) {
    std::ostringstream out;
    switch (call.host) {
        case HostAction::move: out << "host moves screen " << call.screen << " to (" << call.b << ", " << call.c << ")"; break;
        case HostAction::palette: out << "host sets screen " << call.screen << "'s palette mode to " << call.b; break;
        case HostAction::resize: out << "host resizes screen " << call.screen << " to " << call.b << " x " << call.c; break;
        case HostAction::none:
            out << entryName(call.entry) << "(";
            if (call.entry == Entry::mod) out << call.a;
            else if (call.screen < 0) out << "null";
            else out << "screen " << call.screen;
            out << ", " << call.b << ", " << call.c << ", " << call.d << ")";
    }
    return out.str();
}

int32_t colourArgument(Random& random) {
    return random.pick<int32_t>({0, 255, -1, 256, random.between(0, 255), random.between(0, 255),
                                 random.between(-1000, 1000), INT32_MIN});
}

int32_t rateArgument(Random& random) {
    return random.pick<int32_t>({0, 128, 256, 257, -256, 65536 + 64, random.between(0, 256), random.between(0, 256),
                                 random.between(-600, 600), INT32_MAX, INT32_MIN});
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
        // Back to its planned size as often as to another, which may not fit its buffer.
        const ScreenPlan& s = world.screens[call.screen];
        const bool planned = random.chance(50);
        call.b = planned ? s.width : random.between(-1, 40);
        call.c = planned ? s.height : random.between(-1, 10);
    } else if (kind < 30) {
        call.entry = Entry::set;
        if (random.chance(3)) call.screen = -1;
    } else if (kind < 40) {
        call.entry = Entry::mod;
        call.a = random.pick<int32_t>({0, 0, 0, 1, 1, -3, INT32_MIN});
        call.b = random.chance(70) ? 8 * random.between(1, 6) : random.pick<int32_t>({random.between(-20, 60), 0x7FFFFFF8, INT32_MIN});
        call.c = random.chance(70) ? random.between(1, 12) : random.pick<int32_t>({0, -1, 0x7FFFFFFF});
        call.d = random.between(-5, 5);
    } else if (kind < 41) {
        call.entry = Entry::ver;
    } else {
        call.entry = random.pick({Entry::inc, Entry::dec, Entry::neg, Entry::add, Entry::sub, Entry::mix, Entry::abc,
                                  Entry::msk});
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

void applyHost(const Call& call, World& world) {
    TestScreen& s = world.screen(call.screen);
    switch (call.host) {
        case HostAction::move: s.moveTo(call.b, call.c); break;
        case HostAction::palette: s.setPalette(call.b); break;
        case HostAction::resize: s.setSize(call.b, call.c); break;
        case HostAction::none: break;
    }
}

int32_t callLibrary(Library& library, const Call& call, World& world) {
    if (call.entry == Entry::mod) return library.call(call.entry, call.a, call.b, call.c, call.d);
    return library.call(call.entry, world.argument(call.screen), call.b, call.c, call.d);
}

// What differs between the library's world and the model's, or an empty string.
std::string compareWorlds(World& tested, World& model, int screens) {
    std::ostringstream out;
    for (std::size_t b = 0; b < tested.bufferCount(); ++b) {
        if (!tested.buffer(b).guardsIntact()) out << "a guard byte of buffer " << b << " was written";
        const std::vector<unsigned char> got = tested.buffer(b).bytes(), want = model.buffer(b).bytes();
        for (std::size_t i = 0; i < got.size() && out.tellp() == 0; ++i)
            if (got[i] != want[i])
                out << "buffer " << b << " byte " << i << " is " << int{got[i]} << ", the model has " << int{want[i]};
        if (out.tellp() != 0) return out.str();
    }
    for (int i = 0; i < screens; ++i)
        if (!tested.screen(i).recordIntact()) return "the record of screen " + std::to_string(i) + " was written";
    return {};
}

// The first screen whose record is consistent but claims more pixel bytes than its buffer
// holds from its pixels on: a host's lie, which the test must never tell, as the library
// would rightly walk the whole claim.
std::string falseClaim(const WorldPlan& plan, World& world) {
    for (std::size_t i = 0; i < plan.screens.size(); ++i) {
        const HostScreen* record = world.screen(static_cast<int>(i)).screen();
        const ScreenPlan& s = plan.screens[i];
        const int64_t room = static_cast<int64_t>(plan.buffers[s.buffer].size() - s.offset);
        if (Model::isConsistent(record) && screenPixelBytes(record) > room)
            return "the test made screen " + std::to_string(i) + " claim " + std::to_string(screenPixelBytes(record)) +
                   " pixel bytes with " + std::to_string(room) + " behind them";
    }
    return {};
}

// Runs one call on the library and on the model, and says how they differ, or what is
// wrong with the test itself; an empty string when nothing is.
std::string compareCall(Library& library, ModelLibrary& model, const Call& call, const WorldPlan& plan,
                        World& tested, World& modelled) {
    const std::string lie = falseClaim(plan, tested);
    if (!lie.empty()) return lie;
    const int32_t got = callLibrary(library, call, tested);
    const int32_t want = callLibrary(model, call, modelled);
    if (!model.model().outOfBuffer().empty()) return model.model().outOfBuffer();
    if (got != want) return "it returned " + std::to_string(got) + ", the model " + std::to_string(want);
    return compareWorlds(tested, modelled, static_cast<int>(plan.screens.size()));
}

}  // namespace

uint32_t differentialSeed() {
    const char* text = std::getenv("KORVAN_SEED");
    return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 20261222u;
}

std::string runDifferential(const std::function<std::unique_ptr<Library>()>& makeLibrary, uint32_t seed,
                            int worlds, int calls) {
    Random random(seed);
    for (int w = 0; w < worlds; ++w) {
        const WorldPlan plan = planWorld(random);
        World tested(plan), modelled(plan);
        std::unique_ptr<Library> library = makeLibrary();
        std::unique_ptr<ModelLibrary> model = modelLibrary();
        const int screens = static_cast<int>(plan.screens.size());
        for (int c = 0; c < calls; ++c) {
            // Each world starts by registering its screens, as a script would.
            Call call;
            if (c < screens) call.entry = Entry::set, call.screen = c;
            else call = planCall(random, plan);
            std::string difference;
            if (call.host != HostAction::none) {
                applyHost(call, tested);
                applyHost(call, modelled);
            } else {
                difference = compareCall(*library, *model, call, plan, tested, modelled);
            }
            if (!difference.empty()) {
                std::ostringstream out;
                out << "seed " << seed << " (KORVAN_SEED=" << seed << "), world " << w << ", call " << c << ": "
                    << describe(call) << ": " << difference;
                return out.str();
            }
        }
    }
    return {};
}

}  // namespace korvan::test
