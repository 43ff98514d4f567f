/*
 * Builds copies of a planned world in memory, changes their records, makes library calls on them,
 * and finds and words the first difference between two copies. The World constructor makes the
 * buffers first and the screens after them, because each screen points into a buffer that the
 * world owns. firstDifference pairs buffers and screens by index and pixels by position, so both
 * of its worlds must come from the same plan in the same layout.
 */
#include "support/world.h"

#include <algorithm>
#include <sstream>

namespace korvan::test {
namespace {

// The bytes of a planned buffer that a world holds: all of them with guard bytes; in a
// fenced layout those from the first that a screen claims to the last, so that the
// fence touches a screen's pixels. A screen claims pixelBytes from its offset, cut at
// the planned buffer's end (only a record refused at every size claims more).
std::pair<std::size_t, std::size_t> keptBytes(const WorldPlan& plan, int b, MemoryLayout layout) {
    const std::size_t planned = plan.buffers[b].size();
    if (layout == MemoryLayout::guardBytes) return {0, planned};
    // A buffer that no screen points into leaves begin at planned and end at 0, which the clamps
    // below turn into the empty range {planned, planned}.
    std::size_t begin = planned, end = 0;
    for (const ScreenPlan& s : plan.screens) {
        if (s.buffer != b) continue;
        begin = std::min(begin, s.offset);
        // A negative pixelBytes counts as no bytes; cast as it is, -1 would become a huge end.
        end = std::max(end, s.offset + static_cast<std::size_t>(std::max(s.pixelBytes, 0)));
    }
    begin = std::min(begin, planned);
    // With 100 planned bytes, a screen claiming 30 from offset 10 and one claiming 90 from offset
    // 40 give begin 10 and end 130, cut to {10, 100}.
    return {begin, std::max(begin, std::min(end, planned))};
}

}  // namespace

World::World(const WorldPlan& plan, MemoryLayout layout) {
    std::vector<std::size_t> first;
    for (std::size_t b = 0; b < plan.buffers.size(); ++b) {
        const auto [begin, end] = keptBytes(plan, static_cast<int>(b), layout);
        // Held by pointer, since a GuardedBuffer can be neither copied nor moved and screens refer
        // to it while the vector grows.
        buffers_.push_back(std::make_unique<GuardedBuffer>(end - begin, layout));
        std::copy(plan.buffers[b].begin() + begin, plan.buffers[b].begin() + end, buffers_.back()->data());
        first.push_back(begin);
    }
    for (const ScreenPlan& s : plan.screens) {
        // A kept buffer starts at or before every screen in it and ends at or after its start.
        GuardedBuffer& buffer = *buffers_[s.buffer];
        // Plan offsets count from the planned buffer's start: a screen at 40 in a buffer kept from
        // 10 on starts at byte 30 here.
        const std::size_t offset = s.offset - first[s.buffer];
        screens_.push_back(std::make_unique<TestScreen>(buffer, offset, s.width, s.height,
                                                        static_cast<int32_t>(buffer.size() - offset), layout));
        TestScreen& screen = *screens_.back();
        // The screen was built with the bytes that really follow its first pixel. Its record now
        // gets the planned claim, which may be inconsistent, while length() and bytes() still go
        // by the real size.
        screen.setPixelBytes(s.pixelBytes);
        screen.setId(s.id);
        screen.moveTo(s.x, s.y);
        screen.setPalette(s.palette);
    }
}

// The qualified name is needed: a plain argument(...) would find this member instead of the
// namespace's function.
int32_t World::argument(int i) const { return i < 0 ? 0 : test::argument(screens_[i]->screen()); }

std::string World::whereIs(const void* address) const {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ostringstream out;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        const auto record = reinterpret_cast<uintptr_t>(screens_[i]->screen());
        if (at >= record && at < record + TestScreen::recordBytes)
            out << "byte " << at - record << " of the record of screen " << i;
    }
    // An empty stream means that nothing has matched yet. A record hit therefore skips the
    // buffers, and an address near two buffers is reported by the lower index.
    for (std::size_t b = 0; b < buffers_.size() && out.tellp() == 0; ++b) {
        const auto begin = reinterpret_cast<uintptr_t>(buffers_[b]->data()), end = begin + buffers_[b]->size();
        // Both sides reach 4096 bytes. For 16 bytes at 1000, address 1016 is byte 0 after the end
        // and 999 is byte 0 before.
        if (at >= begin && at < end) out << "byte " << at - begin << " of buffer " << b;
        else if (at >= end && at - end < 4096) out << "byte " << at - end << " after the end of buffer " << b;
        else if (at < begin && begin - at <= 4096) out << "byte " << begin - at - 1 << " before buffer " << b;
    }
    return out.str();
}

std::string describe(const Call& call) {
    std::ostringstream out;
    switch (call.host) {
        case HostAction::move:
            out << "host moves screen " << call.screen << " to (" << call.b << ", " << call.c << ")";
            break;
        case HostAction::palette: out << "host sets screen " << call.screen << "'s palette mode to " << call.b; break;
        case HostAction::resize:
            out << "host resizes screen " << call.screen << " to " << call.b << " x " << call.c;
            break;
        case HostAction::none:
            out << entryName(call.entry) << "(";
            if (call.entry == Entry::mod) out << call.a;
            else if (call.screen < 0) out << "null";
            else out << "screen " << call.screen;
            out << ", " << call.b << ", " << call.c << ", " << call.d << ")";
    }
    return out.str();
}

void applyHostAction(const Call& call, World& world) {
    // The lookup comes before the switch, so call.screen must name a real screen even when the
    // action is none; -1 is allowed for library calls alone.
    TestScreen& s = world.screen(call.screen);
    switch (call.host) {
        case HostAction::move: s.moveTo(call.b, call.c); break;
        case HostAction::palette: s.setPalette(call.b); break;
        case HostAction::resize: s.setSize(call.b, call.c); break;
        case HostAction::none: break;
    }
}

int32_t callLibrary(Library& library, const Call& call, const World& world) {
    // The first argument of mod is a plain number, so call.screen is not looked at.
    if (call.entry == Entry::mod) return library.call(call.entry, call.a, call.b, call.c, call.d);
    return library.call(call.entry, world.argument(call.screen), call.b, call.c, call.d);
}

std::optional<WorldDifference> firstDifference(const World& tested, const World& model) {
    using Kind = WorldDifference::Kind;
    for (std::size_t b = 0; b < tested.bufferCount(); ++b) {
        // Guards are checked before pixels, so a write outside a buffer is reported as such even
        // when its pixels differ too.
        if (!tested.buffer(b).guardsIntact()) return WorldDifference{Kind::guardByte, false, b, 0, 0, 0};
        if (!model.buffer(b).guardsIntact()) return WorldDifference{Kind::guardByte, true, b, 0, 0, 0};
        const unsigned char* got = tested.buffer(b).data();
        const unsigned char* const end = got + tested.buffer(b).size();
        // Only the tested buffer's length bounds this walk, so the model's buffer must be at least
        // as long.
        const auto [at, want] = std::mismatch(got, end, model.buffer(b).data());
        if (at != end)
            return WorldDifference{Kind::pixelByte, false, b, static_cast<std::size_t>(at - got), int{*at}, int{*want}};
    }
    for (std::size_t i = 0; i < tested.screenCount(); ++i) {
        // Two copies' records hold different pixel pointers, so they are not compared with each
        // other; each is checked against what its own test code last set.
        if (!tested.screen(static_cast<int>(i)).recordIntact()) return WorldDifference{Kind::record, false, i, 0, 0, 0};
        if (!model.screen(static_cast<int>(i)).recordIntact()) return WorldDifference{Kind::record, true, i, 0, 0, 0};
    }
    return std::nullopt;
}

std::string describe(const WorldDifference& difference) {
    const char* const writer = difference.inModel ? "the model" : "the library";
    std::ostringstream out;
    switch (difference.kind) {
        case WorldDifference::Kind::guardByte:
            out << writer << " wrote a guard byte of buffer " << difference.index;
            break;
        case WorldDifference::Kind::pixelByte:
            out << "byte " << difference.byte << " of buffer " << difference.index << " is " << difference.got
                << ", the model has " << difference.want;
            break;
        case WorldDifference::Kind::record: out << writer << " wrote the record of screen " << difference.index; break;
    }
    return out.str();
}

}  // namespace korvan::test
