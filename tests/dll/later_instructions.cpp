#include "dll/later_instructions.h"

namespace korvan::test {
namespace {

// The MMX instructions after 0F, without a prefix: all that a Pentium with MMX has in the
// ranges where SSE put its own.
bool isMmx(unsigned char op) {
    if ((op >= 0x60 && op <= 0x6B) || op == 0x6E || op == 0x6F || (op >= 0x71 && op <= 0x77) || op == 0x7E ||
        op == 0x7F)
        return true;
    switch (op) {
        case 0xD1: case 0xD2: case 0xD3: case 0xD5: case 0xD8: case 0xD9: case 0xDB: case 0xDC: case 0xDD:
        case 0xDF: case 0xE1: case 0xE2: case 0xE5: case 0xE8: case 0xE9: case 0xEB: case 0xEC: case 0xED:
        case 0xEF: case 0xF1: case 0xF2: case 0xF3: case 0xF5: case 0xF8: case 0xF9: case 0xFA: case 0xFC:
        case 0xFD: case 0xFE:
            return true;
    }
    return false;
}

}  // namespace

const char* laterInstruction(const unsigned char* code) {
    bool vectorPrefix = false;  // 66, F2 or F3, which turn an MMX opcode into an SSE one
    bool repeat = false;
    for (;; ++code) {
        const unsigned char b = *code;
        if (b == 0x66 || b == 0xF2 || b == 0xF3) {
            vectorPrefix = true;
            repeat = repeat || b == 0xF3;
        } else if (!(b == 0x67 || b == 0xF0 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x26 || b == 0x64 ||
                     b == 0x65)) {
            break;
        }
    }
    const unsigned char op = code[0], next = code[1];
    // In 32-bit code C4, C5 and 62 with a register form are the VEX and EVEX prefixes.
    if ((op == 0xC4 || op == 0xC5) && (next & 0xC0) == 0xC0) return "AVX";
    if (op == 0x62 && (next & 0xC0) == 0xC0) return "AVX-512";
    if ((op == 0xDA || op == 0xDB) && next >= 0xC0 && next <= 0xDF) return "FCMOVcc";
    if ((op == 0xDB || op == 0xDF) && next >= 0xE8 && next <= 0xF7) return "FCOMI";
    if (op != 0x0F) return nullptr;

    const unsigned char reg = (code[2] >> 3) & 7;
    if (next >= 0x40 && next <= 0x4F) return "CMOVcc";
    if (next >= 0x18 && next <= 0x1F) return "a multi-byte NOP or a prefetch";
    if (next == 0x0D || next == 0x0F) return "3DNow!";
    if (next == 0x38 || next == 0x3A) return "SSSE3 or later";
    if (next == 0x05 || next == 0x07 || next == 0x34 || next == 0x35) return "SYSCALL or SYSENTER";
    if (next == 0xAE) return "FXSAVE, MXCSR or a fence";
    if (next == 0x01 && code[2] >= 0xD0 && code[2] <= 0xD6) return "XGETBV or later";
    if (next == 0xC7 && reg >= 6) return "RDRAND or RDSEED";
    if (repeat && (next == 0xB8 || next == 0xBC || next == 0xBD)) return "POPCNT, TZCNT or LZCNT";
    if ((next >= 0x10 && next <= 0x17) || (next >= 0x28 && next <= 0x2F) || (next >= 0x50 && next <= 0x5F))
        return "SSE";
    const bool vectorRange = (next >= 0x60 && next <= 0x7F) || (next >= 0xC2 && next <= 0xC6) || next >= 0xD0;
    if (vectorRange && (vectorPrefix || !isMmx(next))) return "SSE";
    return nullptr;
}

}  // namespace korvan::test
