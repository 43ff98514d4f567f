/*
 * Loads Korvan.dll and makes the same calls on it and on Model, then compares return values and
 * every pixel and guard byte of two identical sets of screens. Checker prints one line for each
 * check and counts failures for the final result. The processor query has to come before the
 * random calls, because it sets mmx_, which decides whether they expect the model's result or a
 * plain -1. The slots and the region persist from call to call in the DLL and in the model, so
 * both must be kept in step. One seeded generator feeds the random calls, so an added or reordered
 * draw changes those that follow.
 */
#include "check/check.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/korvan_api.h"
#include "model/model.h"

namespace korvan::check {
namespace {

using host::Export;
using host::exportCount;
using host::exportNames;

// Relies on the enumerators having the same order as exportNames.
const char* nameOf(Export which) { return exportNames[static_cast<int>(which)]; }

// The library, loaded by name, its exports found by their exact names.
class Library {
public:
    // Stops at the first missing export and leaves the later pointers null, so call() may be used
    // only after this has returned true.
    bool load(std::string& problem) {
        module_ = LoadLibraryW(L"Korvan.dll");
        if (module_ == nullptr) {
            problem = "cannot load Korvan.dll, looked for beside korvan-check.exe and on the search path (error " +
                      std::to_string(GetLastError()) + ")";
            return false;
        }
        for (int i = 0; i < exportCount; ++i) {
            // check::Export is the function pointer type, while plain Export in this namespace is
            // the enumeration. The step through void (*)() avoids compiler warnings about casts
            // between unrelated function types.
            exports_[i] = reinterpret_cast<check::Export>(reinterpret_cast<void (*)()>(GetProcAddress(module_, exportNames[i])));
            if (exports_[i] == nullptr) {
                problem = path() + " has no export " + exportNames[i];
                return false;
            }
        }
        return true;
    }
    std::string path() const {
        char name[MAX_PATH] = {};
        GetModuleFileNameA(module_, name, MAX_PATH);
        return name;
    }
    check::Export get(Export which) const { return exports_[static_cast<int>(which)]; }
    int32_t call(Export which, int32_t a, int32_t b, int32_t c, int32_t d) const { return get(which)(a, b, c, d); }

private:
    HMODULE module_ = nullptr;
    check::Export exports_[exportCount] = {};
};

// Keeps the low 32 bits, which are the whole address in a 32-bit process.
int32_t argument(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// One screen in two copies, the library's and the reference's: a record each, and a
// buffer each with guard bytes after the pixels, which no call may change.
struct TwinScreen {
    static constexpr std::size_t guardBytes = 16;
    static constexpr unsigned char guard = 0xA5;

    // The random bytes are drawn once and copied to both buffers, so any later difference comes
    // from the calls. The records point into the vectors' heap storage: moving a TwinScreen keeps
    // those pointers good, but a copy's records would still point into the original's buffers.
    TwinScreen(std::mt19937& random, int32_t width, int32_t height, int32_t extraBytes, int32_t id) {
        const int32_t pixelBytes = 3 * width * height + extraBytes;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(pixelBytes) + guardBytes, guard);
        // Stops at pixelBytes, so the 16 bytes behind the pixels keep the guard value.
        for (int32_t i = 0; i < pixelBytes; ++i) bytes[i] = static_cast<unsigned char>(random());
        for (int copy = 0; copy < 2; ++copy) {
            buffer[copy] = bytes;
            ::HostScreen& r = record[copy];
            // Clears the whole record first; a new screen therefore has its anchor at 0, 0 and
            // palette mode off.
            r = ::HostScreen{};
            r.width = width;
            r.height = height;
            r.pixels = buffer[copy].data();
            r.pixelBytes = pixelBytes;
            r.screenId = id;
        }
    }
    void moveTo(int32_t x, int32_t y) {
        for (::HostScreen& r : record) r.posX = x, r.posY = y;
    }
    void setPalette(int32_t mode) {
        for (::HostScreen& r : record) r.paletteMode = mode;
    }
    // The model reads its fields at fixed byte offsets, so the public HostScreen must keep the
    // layout of korvan::HostScreen.
    const korvan::HostScreen* forReference() const { return reinterpret_cast<const korvan::HostScreen*>(&record[1]); }
    // The first byte, counted from the pixels, where the two copies differ, or -1.
    long firstDifference() const {
        // Runs over the guard bytes too, so a result of pixelBytes or more points at a guard byte.
        for (std::size_t i = 0; i < buffer[0].size(); ++i)
            if (buffer[0][i] != buffer[1][i]) return static_cast<long>(i);
        return -1;
    }

    ::HostScreen record[2];
    std::vector<unsigned char> buffer[2];
};

// The pixel operations, with how many registered screens each reads.
struct Operation {
    Export which;
    // Also tells randomCall() which arguments are slots: b from one source up, c with two.
    int sources;
};
constexpr Operation operations[] = {{Export::inc, 0}, {Export::dec, 0}, {Export::neg, 0}, {Export::add, 1},
                                    {Export::sub, 1}, {Export::mix, 1}, {Export::abc, 2}, {Export::msk, 2}};

// The reference's result for a call, its screens given by their reference copies.
int32_t callReference(Model& model, Export which, const korvan::HostScreen* destination, int32_t b, int32_t c,
                      int32_t d) {
    switch (which) {
        case Export::inc: return model.inc(destination, b, c, d);
        case Export::dec: return model.dec(destination, b, c, d);
        case Export::neg: return model.neg(destination);
        case Export::add: return model.add(destination, b);
        case Export::sub: return model.sub(destination, b);
        case Export::mix: return model.mix(destination, b, c);
        case Export::abc: return model.abc(destination, b, c, d);
        case Export::msk: return model.msk(destination, b, c);
        // The model's operations return 0 or -1, so this value cannot pass for the result of one.
        default: return 0x7FFFFFFF;
    }
}

class Checker {
public:
    // Keeps references to the library and the options, which must outlive the checker.
    Checker(std::FILE* out, const Library& library, const CheckOptions& options)
        : out_(out), library_(library), options_(options), random_(options.seed) {}

    void checkVersion() {
        const int32_t first = library_.call(Export::ver, 0, 0, 0, 0);
        // Arbitrary arguments must not change the answer.
        const int32_t second = library_.call(Export::ver, -1, INT32_MIN, 7, 0);
        report(first == -20 && second == -20, std::string(nameOf(Export::ver)) + " returns " +
                                                   std::to_string(first) + " and " + std::to_string(second) +
                                                   (first == -20 && second == -20 ? "" : ", not -20"));
    }

    // The processor as the library reports it; whether it has MMX by that report.
    void checkProcessorQuery() {
        int32_t info[5], again[5];
        unsigned char vendor[16];
        // Filled with known bytes beforehand, so that the checks below can tell which ones the
        // library wrote.
        std::memset(info, 0xFF, sizeof info);
        std::memset(again, 0xFF, sizeof again);
        std::memset(vendor, 0xEE, sizeof vendor);
        const int32_t result = library_.call(Export::cpu, argument(info), 0, 0, argument(vendor));
        // The second query passes a null vendor pointer; it must still succeed and fill in the
        // same five values.
        const int32_t resultAgain = library_.call(Export::cpu, argument(again), 0, 0, 0);
        const std::string name = nameOf(Export::cpu);
        if (result == -1) {
            bool untouched = resultAgain == -1;
            for (int i = 0; i < 5; ++i) untouched = untouched && info[i] == -1 && again[i] == -1;
            for (unsigned char byte : vendor) untouched = untouched && byte == 0xEE;
            // From here on every registration and pixel operation is expected to return -1.
            mmx_ = false;
            report(untouched, name + (untouched ? " refuses and writes nothing: this processor has no CPUID"
                                                 : " refuses, but wrote into its buffers or did not refuse again"));
            return;
        }
        // Tests that all bits in `kept` are still ones from the fill. The library may write only
        // the low byte of info[0] and info[1] and the low word of info[2]: 0xFFFFFF05 passes for
        // info[0], 0x00000005 does not.
        const auto low = [](int32_t v, uint32_t kept) { return (static_cast<uint32_t>(v) & kept) == kept; };
        bool sound = result == 0 && resultAgain == 0 && std::memcmp(info, again, sizeof info) == 0;
        sound = sound && low(info[0], 0xFFFFFF00u) && low(info[1], 0xFFFFFF00u) && low(info[2], 0xFFFF0000u);
        // Bit 23 of the CPUID feature flags reports MMX, and info[4] must repeat it as 0 or 1.
        sound = sound && static_cast<uint32_t>(info[4]) == ((static_cast<uint32_t>(info[3]) >> 23) & 1);
        // The vendor text takes 12 bytes, and the last four of the 16 must be zero.
        for (int i = 12; i < 16; ++i) sound = sound && vendor[i] == 0;
        std::string text;
        // Unprintable bytes show as '?', so that a bad vendor text cannot garble the report.
        for (int i = 0; i < 12; ++i) text += vendor[i] >= 0x20 && vendor[i] < 0x7F ? static_cast<char>(vendor[i]) : '?';
        // A report that fails the checks counts as no MMX, so the later calls then expect
        // refusals.
        mmx_ = sound && info[4] == 1;
        report(sound, name + ": " + text + ", family " + std::to_string(info[2] & 0xF) + ", model " +
                          std::to_string(info[1] & 0xF) + ", stepping " + std::to_string(info[0] & 0xF) +
                          ", MMX " + (info[4] == 1 ? "reported" : "not reported") +
                          (sound ? "" : "; but the result, the bytes it must keep or the vendor text's end are wrong"));
    }

    // Which kernels each pixel operation ran, from the registers it left changed.
    void checkKernelSet() {
        const Marking marking = markingOnThisProcessor();
        // Rows long enough for the aligned stores of every set, and bytes whose sums, blends
        // and differences leave no register all ones, as it was before the call.
        std::mt19937 fill(1);
        TwinScreen destination(fill, 128, 3, 0, 0), first(fill, 128, 3, 0, 1), second(fill, 128, 3, 0, 2);
        for (std::size_t i = 0; i < first.buffer[0].size(); ++i) {
            // Written in place, since the records already point at these buffers. Only copy 0 is
            // prepared because the model takes no part in this check.
            first.buffer[0][i] = static_cast<unsigned char>(i * 7);
            second.buffer[0][i] = static_cast<unsigned char>(i * 13);
        }
        library_.call(Export::set, argument(&first.record[0]), 0, 0, 0);
        library_.call(Export::set, argument(&second.record[0]), 0, 0, 0);
        std::string chosen, odd;
        for (const bool region : {false, true}) {
            library_.call(Export::mod, region ? 1 : 0, 64, 2, 0);
            for (const Operation& operation : operations) {
                // Each operation starts from the same destination bytes, whatever the one before
                // it left there.
                std::fill(destination.buffer[0].begin(), destination.buffer[0].end(), 0x31);
                // The values 1 and 2 are the slots registered above for operations that read
                // sources; inc and dec take 1, 2 and 77 as colours. The rate is 2 for mix and 77
                // for abc.
                const int32_t arguments[4] = {argument(&destination.record[0]), 1, 2, 77};
                const std::string ran = kernelsThatRan(callMarked(library_.get(operation.which), arguments, marking));
                // The first operation sets the standard for the rest, and only the first one to
                // deviate is named in the report.
                if (chosen.empty()) chosen = ran;
                else if (ran != chosen && odd.empty())
                    odd = std::string(nameOf(operation.which)) + (region ? " in region mode" : "") + " ran " + ran;
            }
        }
        // Slots 1 and 2 still point at this function's local screens when it returns. randomCall()
        // frees every slot before it runs an operation, and that order must be kept.
        library_.call(Export::mod, 0, 0, 0, 0);
        const char* reach = marking == Marking::ymm   ? "the YMM and MMX registers"
                            : marking == Marking::xmm ? "the XMM and MMX registers"
                            : marking == Marking::mmx ? "the MMX registers"
                                                      : "no registers (this processor has no MMX)";
        std::string line = "start-up chose " + chosen + ", seen from " + reach + " that each pixel operation left changed";
        bool sound = odd.empty();
        if (!sound) line += "; but " + odd;
        // A set that every operation agrees on still fails if the options ask for another one.
        if (options_.expected != nullptr && chosen != kernelSetName(*options_.expected)) {
            sound = false;
            line += std::string("; expected ") + kernelSetName(*options_.expected);
        }
        report(sound, line);
    }

    // Every pixel operation on random screens in one mode, against the reference.
    void checkOperation(const Operation& operation, bool region) {
        const std::string what = std::string(nameOf(operation.which)) + (region ? " in region mode" : " on whole screens");
        int done = 0, refused = 0;
        // Ends at the first difference, so each operation and mode adds exactly one line to the
        // report, passed or failed.
        for (int n = 0; n < options_.callsPerCheck; ++n) {
            const std::string difference = randomCall(operation, region, n == 0, done, refused);
            if (!difference.empty()) {
                report(false, what + ", call " + std::to_string(n + 1) + ": " + difference);
                return;
            }
        }
        // Without MMX each counted call was a refusal, since randomCall() then accepts nothing but
        // -1.
        const std::string outcome = mmx_ ? " as the reference does" : ", as it must where start-up found no MMX";
        report(true, what + ": " + std::to_string(options_.callsPerCheck) + " random calls, " + std::to_string(done) +
                         " done and " + std::to_string(refused) + " refused," + outcome);
    }

    int closing() {
        if (failed_ == 0) std::fprintf(out_, "all %d checks passed\n", checks_);
        else std::fprintf(out_, "%d of %d checks FAILED\n", failed_, checks_);
        return failed_ == 0 ? everyCheckPassed : aCheckFailed;
    }

private:
    // Both ends are included, and low must not exceed high. The standard leaves the distribution's
    // algorithm open, so a seed repeats a run only with the same standard library.
    int32_t pick(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random_); }

    // One random call on fresh screens, on the library and the reference alike; how they differ, or "".
    std::string randomCall(const Operation& operation, bool region, bool large, int& done, int& refused) {
        // Whole screens share one size, unless a source is meant to differ; in region mode
        // every screen has its own size and an anchor that is sometimes outside it.
        // The first call of each check has large screens, which the library may store past the cache.
        const int32_t width = large ? 641 : pick(1, 70), height = large ? 300 : pick(1, 6);
        // Comes before anything else, because the slots may still point at screens of the previous
        // call, which are destroyed by now.
        freeEverySlot();
        std::vector<TwinScreen> screens;
        // Two sources and a destination at most, so no record changes its address while the list
        // grows.
        screens.reserve(3);
        for (int i = 0; i <= operation.sources; ++i) {
            // On whole screens a source gets a size of its own one time in eight, which normally
            // makes the call a refusal. The destination never does.
            const bool ownSize = region || (i > 0 && pick(0, 7) == 0);
            const int32_t w = !ownSize ? width : large ? pick(600, 700) : pick(1, 80);
            const int32_t h = !ownSize ? height : large ? pick(200, 300) : pick(1, 8);
            // One screen in four may get up to 9 surplus bytes, to exercise buffers longer than
            // their pixels. A source's id is its index, so source 1 lands in slot 1.
            screens.emplace_back(random_, w, h, pick(0, 3) == 0 ? pick(0, 9) : 0, i == 0 ? 0 : i);
            // The second form keeps the anchor inside where it can. A screen under 8 pixels wide
            // gets x = 0 and is still refused, since 0 + 8 exceeds its width.
            if (region && pick(0, 7) == 0) screens.back().moveTo(pick(-1, w), pick(-1, h));  // often outside
            else if (region) screens.back().moveTo(pick(0, std::max(0, w - 8)), pick(0, h - 1));
            // About one screen in 31 is in palette mode. As a source it empties its slot, as the
            // destination it has the operation refused.
            if (pick(0, 30) == 0) screens.back().setPalette(1);
        }
        // A multiple of 8 by construction, from 8 to 48 or from 320 to 640, so the model accepts
        // each region drawn here.
        const int32_t regionWidth = 8 * (large ? pick(40, 80) : pick(1, 6));
        const int32_t regionHeight = large ? pick(50, 250) : pick(1, 5);
        const int32_t result = library_.call(Export::mod, region ? 1 : 0, regionWidth, regionHeight, 0);
        // Compared with the model even where there is no MMX, unlike the registrations and
        // operations below.
        const int32_t expected = model_.mod(region ? 1 : 0, regionWidth, regionHeight);
        if (result != expected) return describeResult(nameOf(Export::mod), result, expected);
        for (std::size_t i = 1; i < screens.size(); ++i) {
            const int32_t registered = library_.call(Export::set, argument(&screens[i].record[0]), 0, 0, 0);
            // Registration has to follow moveTo(), because the model takes a source's anchor at
            // this moment.
            const int32_t want = mmx_ ? model_.set(screens[i].forReference()) : -1;
            if (registered != want) return describeResult(nameOf(Export::set), registered, want);
        }
        // Colours and rates mostly in range; slots those just registered, now and then another.
        const int32_t b = operation.sources > 0 ? (pick(0, 15) == 0 ? pick(0, 9) : 1) : pick(-20, 300);
        // For abc and msk this is normally slot 2. One time in 16 it is a number from 0 to 9: most
        // of those slots are empty, and 8 and 9 wrap to slots 0 and 1. For the others it is a
        // colour or a rate, now and then out of range.
        const int32_t c = operation.sources > 1 ? (pick(0, 15) == 0 ? pick(0, 9) : 2) : pick(-20, 300);
        const int32_t d = pick(-20, 300);
        const int32_t got = library_.call(operation.which, argument(&screens[0].record[0]), b, c, d);
        const int32_t want = mmx_ ? callReference(model_, operation.which, screens[0].forReference(), b, c, d) : -1;
        // Returns before the call is counted, so `done` and `refused` hold only calls whose result
        // matched.
        if (got != want) return describeResult(nameOf(operation.which), got, want);
        (got == 0 ? done : refused)++;
        // Also runs after a refusal, which must leave all bytes alone, and covers the sources,
        // which no operation may write.
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const long at = screens[i].firstDifference();
            if (at < 0) continue;
            const ::HostScreen& r = screens[i].record[0];
            return std::string(i == 0 ? "the destination" : "source " + std::to_string(i)) + " (" +
                   std::to_string(r.width) + " x " + std::to_string(r.height) + ", at " + std::to_string(r.posX) +
                   ", " + std::to_string(r.posY) + ") has byte " + std::to_string(at) + " " +
                   (at >= r.pixelBytes ? "(a guard byte after the pixels) " : "") + "at " +
                   std::to_string(screens[i].buffer[0][at]) + ", the reference gives " +
                   std::to_string(screens[i].buffer[1][at]) + "; arguments " + std::to_string(b) + ", " +
                   std::to_string(c) + ", " + std::to_string(d);
        }
        return "";
    }

    // Frees every slot in the library and the reference alike, by registering a screen in
    // palette mode in it, so that no slot keeps a screen of an earlier call.
    void freeEverySlot() {
        for (int32_t slot = 0; slot < 8; ++slot) {
            // Both records take the slot's number, so the library and the model free the same one.
            for (::HostScreen& r : unusable_.record) r.screenId = slot;
            // The result is ignored, since a screen in palette mode is refused even as it empties
            // the slot.
            library_.call(Export::set, argument(&unusable_.record[0]), 0, 0, 0);
            model_.set(unusable_.forReference());
        }
    }

    static std::string describeResult(const char* name, int32_t got, int32_t want) {
        return std::string(name) + " returned " + std::to_string(got) + ", the reference " + std::to_string(want);
    }

    // Every check has to end here exactly once, or the totals in closing() go wrong.
    void report(bool passed, const std::string& line) {
        ++checks_;
        if (!passed) ++failed_;
        std::fprintf(out_, "%-7s %s\n", passed ? "ok" : "FAILED", line.c_str());
        // Flushed at once, so that the lines so far are out even if a later call into the library
        // brings the process down.
        std::fflush(out_);
    }

    std::FILE* out_;
    const Library& library_;
    const CheckOptions& options_;
    std::mt19937 random_;
    // One model serves the whole run, so its slots and region carry over between calls as the
    // library's do.
    Model model_;
    // Filled from a generator of its own, which leaves the seeded sequence of random_ untouched.
    TwinScreen unusable_ = [] {
        std::mt19937 fill(1);
        TwinScreen screen(fill, 8, 1, 0, 0);
        screen.setPalette(1);
        return screen;
    }();
    // Stays false until checkProcessorQuery() finds a sound report with MMX in it.
    bool mmx_ = false;
    int checks_ = 0, failed_ = 0;
};

}  // namespace

// Returns noLibrary when the DLL or one of its exports cannot be found, before any check has run;
// otherwise closing() decides the result.
int checkLibrary(std::FILE* out, const CheckOptions& options) {
    Library library;
    std::string problem;
    if (!library.load(problem)) {
        std::fprintf(out, "korvan-check: %s\n", problem.c_str());
        return noLibrary;
    }
    // Prints the seed, so that a failing run can be repeated with the same random calls.
    std::fprintf(out, "checking %s on this processor, seed %u\n", library.path().c_str(), options.seed);
    Checker checker(out, library, options);
    checker.checkVersion();
    checker.checkProcessorQuery();
    checker.checkKernelSet();
    // Eight operations in two modes make 16 checks, which with the three above gives a total of
    // 19.
    for (const bool region : {false, true})
        for (const Operation& operation : operations) checker.checkOperation(operation, region);
    return checker.closing();
}

}  // namespace korvan::check
