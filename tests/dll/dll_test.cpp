#include <cpuid.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dll/korvan_dll.h"
#include "dll/simulated_processor.h"
#include "support/test_screen.h"

namespace korvan::test {

// Calls an export with a hand-made stack frame, so that its effect on the stack and the FPU can be
// seen. ESP is kept in ESI, which a called function must preserve, and the arguments are pushed
// last to first. Afterwards ESI − ESP is what the function left behind: 0 if it removed its 16
// bytes, 16 if it removed none. ESP is then restored from ESI, so a function that removes the
// wrong number fails the test without wrecking the caller's stack. FNSTENV also masks the FPU
// exceptions, so FLDENV loads the saved environment back.
CallEffects callAndMeasure(Export function, int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t arguments[4] = {a, b, c, d};
    int32_t result, left;
    uint32_t environment[7];
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "pushl 12(%%edi)\n\t"
        "pushl 8(%%edi)\n\t"
        "pushl 4(%%edi)\n\t"
        "pushl (%%edi)\n\t"
        "call *%%ebx\n\t"
        "fnstenv %[environment]\n\t"
        "fldenv %[environment]\n\t"
        "movl %%esi, %%ecx\n\t"
        "subl %%esp, %%ecx\n\t"
        "movl %%esi, %%esp"
        : "=a"(result), "=c"(left), [environment] "=m"(environment)
        : "b"(function), "D"(arguments)
        : "edx", "esi", "memory", "cc");
    // The third word of the 28-byte FPU environment has the tag word in its low half.
    return {result, 16 - left, static_cast<uint16_t>(environment[2])};
}

namespace {

// The @16 is the stdcall decoration for four arguments of 4 bytes. The map's size also serves as
// the expected number of functions and names, so an extra export without a name fails as well.
const std::map<std::string, int> expectedExports = {
    {"_mmx_ver@16", 1}, {"_mmx_cpu@16", 2}, {"_mmx_set@16", 3},  {"_mmx_mod@16", 4},
    {"_mmx_inc@16", 5}, {"_mmx_dec@16", 6}, {"_mmx_neg@16", 7},  {"_mmx_add@16", 8},
    {"_mmx_sub@16", 9}, {"_mmx_mix@16", 10}, {"_mmx_abc@16", 11}, {"_mmx_msk@16", 12}};

// A module handle is the address where the image is mapped, so an RVA is simply a byte offset from
// it. This holds for a mapped image, not for a file read flat into memory, where sections lie at
// other offsets.
template <class T>
const T* at(HMODULE module, DWORD rva) {
    return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(module) + rva);
}

// The DOS header lies at RVA 0, and its e_lfanew gives the offset of the PE headers.
const IMAGE_NT_HEADERS32* headers(HMODULE module) {
    return at<IMAGE_NT_HEADERS32>(module, at<IMAGE_DOS_HEADER>(module, 0)->e_lfanew);
}

// Loads the library before the test body runs. The fatal assertion in SetUp makes GoogleTest skip
// the body when loading fails, so tests can use the module without checking it again.
class DllTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(dll.module(), nullptr) << "Korvan.dll did not load"; }
    KorvanDll dll;
};

TEST_F(DllTest, ExportsExactlyItsNamesAtTheirOrdinals) {
    const IMAGE_DATA_DIRECTORY& directory = headers(dll.module())->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = at<IMAGE_EXPORT_DIRECTORY>(dll.module(), directory.VirtualAddress);
    EXPECT_STREQ(at<char>(dll.module(), exports->Name), "Korvan.dll");
    EXPECT_EQ(exports->Base, 1u);
    ASSERT_EQ(exports->NumberOfFunctions, expectedExports.size());
    ASSERT_EQ(exports->NumberOfNames, expectedExports.size());

    const DWORD* names = at<DWORD>(dll.module(), exports->AddressOfNames);
    const WORD* ordinals = at<WORD>(dll.module(), exports->AddressOfNameOrdinals);
    const DWORD* functions = at<DWORD>(dll.module(), exports->AddressOfFunctions);
    std::map<std::string, int> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const std::string name = at<char>(dll.module(), names[i]);
        // The ordinal table runs parallel to the names but holds indexes into the function table,
        // counted from 0. Base has to be added to get the public ordinal: index 0 with Base 1 is
        // ordinal 1.
        found[name] = ordinals[i] + static_cast<int>(exports->Base);
        const DWORD function = functions[ordinals[i]];
        // An address inside the export directory is not code but the text of a forwarder to
        // another library.
        EXPECT_FALSE(function >= directory.VirtualAddress && function < directory.VirtualAddress + directory.Size)
            << name << " is forwarded";
        // Looking up by name and by ordinal must lead to the same function.
        EXPECT_EQ(reinterpret_cast<FARPROC>(dll.get(name.c_str())),
                  GetProcAddress(dll.module(), MAKEINTRESOURCEA(found[name])));
    }
    EXPECT_EQ(found, expectedExports);
}

// Without the C runtime's start-up, the library calls nothing of the system's.
TEST_F(DllTest, ImportsNoLibrary) {
    const IMAGE_DATA_DIRECTORY& directory = headers(dll.module())->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::set<std::string> imported;
    // An address of 0 means that the image has no import table. Otherwise the descriptors end with
    // one whose Name is 0.
    if (directory.VirtualAddress != 0)
        for (const auto* d = at<IMAGE_IMPORT_DESCRIPTOR>(dll.module(), directory.VirtualAddress); d->Name != 0; ++d)
            imported.insert(at<char>(dll.module(), d->Name));
    EXPECT_EQ(imported, std::set<std::string>());
}

// The C hosts built against the import libraries, one for each tool chain, read from their
// files: each imports the twelve functions from Korvan.dll, every one by its name.
TEST(ClientImportsTest, EachClientImportsTheTwelveFunctionsByName) {
    std::map<std::string, int> twelveOnce;
    for (const auto& entry : expectedExports) twelveOnce[entry.first] = 1;
    for (const char* client : {"korvan-client.exe", "korvan-client-msvc.exe"}) {
        SCOPED_TRACE(client);
        // This flag maps the image section by section, so RVAs work, but loads none of its imports
        // and runs no entry point. The thunks therefore still hold what the linker wrote, not
        // resolved addresses.
        HMODULE image = LoadLibraryExA(client, nullptr, DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(image, nullptr) << "cannot map the client";
        const IMAGE_DATA_DIRECTORY& directory = headers(image)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        int descriptors = 0;
        std::map<std::string, int> byName;
        std::vector<unsigned> byOrdinal;
        for (const auto* d = at<IMAGE_IMPORT_DESCRIPTOR>(image, directory.VirtualAddress); d->Name != 0; ++d) {
            // Windows ignores case in library names, and linkers may write it differently.
            if (_stricmp(at<char>(image, d->Name), "Korvan.dll") != 0) continue;
            ++descriptors;
            // Some linkers leave out the separate lookup table. FirstThunk then holds the same
            // entries, and can be read because nothing has been resolved.
            const DWORD lookup = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
            for (const auto* thunk = at<IMAGE_THUNK_DATA32>(image, lookup); thunk->u1.AddressOfData != 0; ++thunk) {
                // The top bit marks an import by ordinal; without it the value is the RVA of a
                // hint followed by the name. Names are counted rather than collected, so one
                // imported twice would differ from the expected 1.
                if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal))
                    byOrdinal.push_back(IMAGE_ORDINAL32(thunk->u1.Ordinal));
                else
                    ++byName[reinterpret_cast<const char*>(at<IMAGE_IMPORT_BY_NAME>(image, thunk->u1.AddressOfData)->Name)];
            }
        }
        FreeLibrary(image);
        EXPECT_EQ(descriptors, 1);
        EXPECT_EQ(byOrdinal, std::vector<unsigned>()) << "imported by ordinal";
        EXPECT_EQ(byName, twelveOnce);
    }
}

// Reads the version block of the very file that was loaded, by asking the module for its path. The
// pointers that query returns lead into data, so they are valid only while that vector is neither
// resized nor destroyed.
class VersionResourceTest : public DllTest {
protected:
    void SetUp() override {
        DllTest::SetUp();
        char path[MAX_PATH];
        ASSERT_NE(GetModuleFileNameA(dll.module(), path, MAX_PATH), 0u);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
        ASSERT_NE(size, 0u);
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
    }

    const void* query(const char* path) {
        void* value = nullptr;
        UINT length = 0;
        // A path that is absent and a value of length 0 both come back as null.
        if (!VerQueryValueA(data.data(), path, &value, &length) || length == 0) return nullptr;
        return value;
    }

    std::string text(const char* name) {
        // The eight hex digits are language 0x0411 and code page 0x03A4 (932). They must match the
        // translation pair in the resource, or the strings are not found.
        const std::string path = std::string("\\StringFileInfo\\041103A4\\") + name;
        const char* value = static_cast<const char*>(query(path.c_str()));
        return value == nullptr ? std::string("(missing)") : std::string(value);
    }

    std::vector<unsigned char> data;
};

TEST_F(VersionResourceTest, FixedPartDescribesA32BitDll) {
    // Type 16 is RT_VERSION. Asking for the language explicitly stops a resource in another
    // language from being taken instead.
    EXPECT_NE(FindResourceExA(dll.module(), MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), 0x0411), nullptr);
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(query("\\"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    // 4 stands for 32-bit Windows, and the file type 2 below for a DLL.
    EXPECT_EQ(fixed->dwFileOS, 0x4u);
    EXPECT_EQ(fixed->dwFileType, 2u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);
}

TEST_F(VersionResourceTest, StringsAndTranslation) {
    const auto* translation = static_cast<const WORD*>(query("\\VarFileInfo\\Translation"));
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 0x03A4);
    for (const char* name : {"FileDescription", "InternalName", "ProductName"}) EXPECT_EQ(text(name), "Korvan") << name;
    EXPECT_EQ(text("OriginalFilename"), "Korvan.dll");
    EXPECT_EQ(text("FileVersion"), "0.2.0.0");
    EXPECT_EQ(text("ProductVersion"), "0.2.0.0");
    for (const char* name : {"CompanyName", "LegalCopyright", "Comments"}) {
        // A value of length 0 also reads as "(missing)"; the next check catches one that consists
        // of just a terminator.
        EXPECT_NE(text(name), "(missing)") << name;
        EXPECT_FALSE(text(name).empty()) << name;
    }
}

TEST_F(DllTest, EveryExportRemovesItsArgumentsAndLeavesTheFpuEmpty) {
    TestScreen screen(16, 2);
    const int32_t s = KorvanDll::toArgument(screen.screen());
    int32_t info[5] = {};
    unsigned char vendor[16] = {};
    struct Case {
        const char* name;
        int32_t a, b, c, d;
        int32_t result;
    };
    // The order matters, as the calls share one state. The screen is registered before the
    // operations that read slot 0, and the null registration after it frees nothing. The size of
    // 12 is refused, so the first operations run with region mode off; the accepted 16 by 2 sends
    // the next two through region mode. The last two are refused, for a free slot 1 and a null
    // screen, since an early return must remove its arguments as well.
    const Case cases[] = {
        {"_mmx_ver@16", 1, 2, 3, 4, -20},
        {"_mmx_cpu@16", KorvanDll::toArgument(info), 0, 0, KorvanDll::toArgument(vendor), 0},
        {"_mmx_set@16", s, 0, 0, 0, 0},
        {"_mmx_set@16", 0, 0, 0, 0, -1},
        {"_mmx_mod@16", 1, 12, 2, 0, -1},
        {"_mmx_inc@16", s, 1, 2, 3, 0},
        {"_mmx_dec@16", s, 1, 2, 3, 0},
        {"_mmx_neg@16", s, 0, 0, 0, 0},
        {"_mmx_add@16", s, 0, 0, 0, 0},
        {"_mmx_sub@16", s, 0, 0, 0, 0},
        {"_mmx_mix@16", s, 0, 99, 0, 0},
        {"_mmx_abc@16", s, 0, 0, 99, 0},
        {"_mmx_msk@16", s, 0, 0, 0, 0},
        {"_mmx_mod@16", 1, 16, 2, 0, 0},
        {"_mmx_neg@16", s, 0, 0, 0, 0},
        {"_mmx_msk@16", s, 0, 0, 0, 0},
        {"_mmx_mod@16", 0, 0, 0, 0, 0},
        {"_mmx_add@16", s, 1, 0, 0, -1},
        {"_mmx_neg@16", 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const CallEffects effects = callAndMeasure(dll.get(c.name), c.a, c.b, c.c, c.d);
        EXPECT_EQ(effects.result, c.result) << c.name;
        EXPECT_EQ(effects.argumentBytesRemoved, 16) << c.name;
        // MMX instructions mark the FPU registers as used, and EMMS sets the tags back to 0xFFFF,
        // all empty. Without that, the caller's next floating-point code could find the register
        // stack full.
        EXPECT_EQ(effects.tagWord, 0xFFFF) << c.name;
    }
    EXPECT_TRUE(screen.recordIntact());
}

// Whether the upper halves of the YMM registers hold anything (XINUSE, bit 2), where the
// processor reports it; -1 where it does not.
int upperStateInUse() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & (1u << 27)) == 0) return -1;  // no XGETBV
    __cpuid_count(0xD, 1, eax, ebx, ecx, edx);
    if ((eax & (1u << 2)) == 0) return -1;  // no XGETBV with ECX = 1
    uint32_t low, high;
    // With ECX = 1 the instruction returns the enabled components that are in use, not merely
    // those enabled.
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low >> 2) & 1;
}

// Comparing a register with itself sets all its bits, so the upper half is non-zero whatever it
// held before.
__attribute__((target("avx"))) void dirtyUpperState() {
    asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
}

TEST_F(DllTest, WideKernelsLeaveTheUpperStateClean) {
    if (upperStateInUse() < 0)
        GTEST_SKIP() << "this processor cannot tell whether the AVX registers' upper halves are in use (it has no "
                        "XGETBV with ECX = 1), so whether the kernels clear them was not checked; nothing is wrong";
    dirtyUpperState();
    if (upperStateInUse() != 1)
        GTEST_SKIP() << "this processor (or the virtual machine it runs in) reports the AVX registers' upper halves as "
                        "unused even after writing them, so whether the kernels clear them was not checked; "
                        "nothing is wrong";
    asm volatile("vzeroupper");
    TestScreen destination(64, 4), source(64, 4);
    ASSERT_EQ(dll.call("_mmx_set@16", source.screen(), 0, 0, 0), 0);
    for (const char* name : {"_mmx_inc@16", "_mmx_add@16", "_mmx_mix@16", "_mmx_abc@16", "_mmx_msk@16"}) {
        EXPECT_EQ(dll.call(name, destination.screen(), 0, 0, 100), 0) << name;
        EXPECT_EQ(upperStateInUse(), 0) << name;
    }
}

TEST_F(DllTest, VersionIsMinusTwentyAtAnyTime) {
    EXPECT_EQ(dll.call("_mmx_ver@16", 0, 0, 0, 0), -20);
    int32_t info[5] = {};
    dll.call("_mmx_cpu@16", info, 0, 0, nullptr);
    EXPECT_EQ(dll.call("_mmx_ver@16", -1, INT32_MIN, 7, 0), -20);
}

TEST_F(DllTest, ProcessorQueryReportsThisProcessor) {
    const CpuidAnswer leaf1 = cpuidAsTheLibrarySeesIt(1), leaf0 = cpuidAsTheLibrarySeesIt(0);
    const uint32_t eax = leaf1.eax, edx = leaf1.edx;
    int32_t info[5];
    std::memset(info, 0xFF, sizeof info);
    unsigned char vendor[16];
    ASSERT_EQ(dll.call("_mmx_cpu@16", info, 0, 0, vendor), 0);
    EXPECT_EQ(static_cast<uint32_t>(info[0]), 0xFFFFFF00u | (eax & 0xF));
    EXPECT_EQ(static_cast<uint32_t>(info[1]), 0xFFFFFF00u | ((eax >> 4) & 0xF));
    EXPECT_EQ(static_cast<uint32_t>(info[2]), 0xFFFF0000u | ((eax >> 8) & 0xF));
    EXPECT_EQ(static_cast<uint32_t>(info[3]), edx);
    EXPECT_EQ(info[4], 1);  // start-up found MMX too, or _mmx_set@16 would refuse below

    const uint32_t text[4] = {leaf0.ebx, leaf0.edx, leaf0.ecx, 0};
    EXPECT_EQ(std::memcmp(vendor, text, 16), 0);
    EXPECT_EQ(dll.call("_mmx_cpu@16", nullptr, 0, 0, vendor), -1);
}

TEST_F(DllTest, RegistrationSeesStartUpsFlagsAndRefusesPaletteScreens) {
    TestScreen screen(16, 2);
    EXPECT_EQ(dll.call("_mmx_set@16", screen.screen(), 0, 0, 0), 0);
    screen.setPalette(1);
    EXPECT_EQ(dll.call("_mmx_set@16", screen.screen(), 0, 0, 0), -1);
    EXPECT_TRUE(screen.recordIntact());
}

TEST_F(DllTest, ReloadingStartsFromAFreshState) {
    TestScreen screen(8, 1);
    ASSERT_EQ(dll.call("_mmx_set@16", screen.screen(), 0, 0, 0), 0);
    ASSERT_EQ(dll.call("_mmx_mod@16", 1, 8, 1, 0), 0);
    screen.moveTo(1, 0);  // no valid anchor on a screen 8 wide: refused while region mode is on
    ASSERT_EQ(dll.call("_mmx_neg@16", screen.screen(), 0, 0, 0), -1);
    ASSERT_EQ(dll.call("_mmx_add@16", screen.screen(), 0, 0, 0), -1);

    KorvanDll second;  // a second load of a loaded library shares its state
    EXPECT_EQ(second.call("_mmx_neg@16", screen.screen(), 0, 0, 0), -1);

    // Windows counts the loads of a library, so its state disappears only when both references
    // have been released.
    FreeLibrary(dll.module());
    FreeLibrary(second.module());
    KorvanDll fresh;
    ASSERT_NE(fresh.module(), nullptr);
    EXPECT_EQ(GetModuleHandleA("Korvan.dll"), fresh.module());
    EXPECT_EQ(fresh.call("_mmx_neg@16", screen.screen(), 0, 0, 0), 0);  // region mode is off again
    EXPECT_EQ(fresh.call("_mmx_add@16", screen.screen(), 0, 0, 0), -1);  // and every slot free
    // Both loads were released by hand above, so these two objects must not release them again;
    // that would take away the load that fresh holds.
    dll.forget();
    second.forget();
}

// Records whose 3 × width × height wraps 32 or 64 bits, on a 24-byte buffer: every one is
// refused and nothing inside or beside the buffer changes, in either mode.
TEST_F(DllTest, RefusesRecordsWhoseSizeWrapsOnEveryExport) {
    struct Case {
        int32_t width, height;
        bool regionMode;
    };
    // In the first two cases 3 × width is 0x100000008, which 32 bits would cut to a
    // harmless-looking row of 8 bytes.
    const Case cases[] = {
        {0x55555558, 0x7FFFFFFF, true},  // the product wraps to a negative signed 64-bit value
        {0x55555558, 0x7FFFFFFF, false},
        {0x7FFFFFF8, 0x7FFFFFFF, true},  // near 2^31 a row step of 3 × width wraps 32 bits
        {0x7FFFFFF8, 2, false},
        {65536, 65536, true},  // wraps 32 bits to 0
        {0x7FFFFFFF, 0x7FFFFFFF, false},
    };
    const char* operations[] = {"_mmx_inc@16", "_mmx_dec@16", "_mmx_neg@16", "_mmx_add@16",
                                "_mmx_sub@16", "_mmx_mix@16", "_mmx_abc@16", "_mmx_msk@16"};
    // Guard bytes name what was written; a no-access page after the buffer also stops a read.
    for (const MemoryLayout layout : {MemoryLayout::guardBytes, MemoryLayout::fenceAfter})
    for (const Case& c : cases) {
        TestScreen screen(8, 1, -1, layout);  // 24 bytes
        screen.fill(0x40);
        // Registered while the record still tells the truth. The slot points at the same record,
        // so after setSize the two-screen operations meet the false size as source and as
        // destination.
        ASSERT_EQ(dll.call("_mmx_set@16", screen.screen(), 0, 0, 0), 0);
        screen.setSize(c.width, c.height);
        // The 8 by 1 region would fit the buffer; the refusal must come from the screen's size all
        // the same.
        ASSERT_EQ(dll.call("_mmx_mod@16", c.regionMode ? 1 : 0, 8, 1, 0), 0);
        for (const char* name : operations)
            EXPECT_EQ(dll.call(name, screen.screen(), 0, 0, 0), -1)
                << name << " on " << c.width << " x " << c.height << (c.regionMode ? " in region mode" : "");
        EXPECT_EQ(screen.bytes(), std::vector<unsigned char>(24, 0x40));
        EXPECT_TRUE(screen.buffer().guardsIntact());
        EXPECT_TRUE(screen.recordIntact());
    }
    dll.call("_mmx_mod@16", 0, 0, 0, 0);
}

DWORD WINAPI doNothing(LPVOID) { return 0; }

TEST_F(DllTest, AThreadStartedAfterLoadingChangesNoState) {
    TestScreen screen(8, 1);
    screen.fill(10);
    ASSERT_EQ(dll.call("_mmx_set@16", screen.screen(), 0, 0, 0), 0);
    ASSERT_EQ(dll.call("_mmx_mod@16", 1, 8, 1, 0), 0);
    // Windows calls a library's entry point again when a thread starts and when it ends. Start-up
    // work done on those calls, and not just at loading, would wipe the slot and the region mode.
    // Waiting for the thread makes sure it has run before the state is checked.
    HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(dll.call("_mmx_add@16", screen.screen(), 0, 0, 0), 0);  // slot 0 still registered
    // The screen is its own source here, so each of its 24 bytes becomes 10 + 10.
    EXPECT_EQ(screen.bytes(), std::vector<unsigned char>(24, 20));
    // At x = 1 just 7 of the 8 pixels remain, which is refused in region mode but not outside it.
    screen.moveTo(1, 0);
    EXPECT_EQ(dll.call("_mmx_neg@16", screen.screen(), 0, 0, 0), -1);  // region mode still on
    EXPECT_EQ(dll.call("_mmx_mod@16", 0, 0, 0, 0), 0);
}

}  // namespace
}  // namespace korvan::test
