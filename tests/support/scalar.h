// Eight plain bytes, and the packed operations on them written byte by byte: the scalar
// reference that every instruction set must match.
#pragma once

#include <cstdint>
#include <cstring>

#ifndef KORVAN_KERNEL_TARGET
#error "define KORVAN_KERNEL_TARGET, the namespace of this file's kernels, before including it"
#endif

namespace korvan::KORVAN_KERNEL_TARGET {

struct Scalar {
    struct Vector {
        unsigned char byte[8];
    };
    struct Narrower;  // none: this is the narrowest
    static constexpr uint32_t bytes = 8;
    static constexpr bool clearsUpperState = false;
    // Only the general form of the blend, which the reference defines.
    static constexpr bool averagesBytes = false, multipliesBytes = false;

    static Vector load(const unsigned char* p) {
        Vector v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static void store(unsigned char* p, const Vector& v) { std::memcpy(p, &v, 8); }

    template <class F>
    static Vector each(F f, const Vector& a, const Vector& b) {
        Vector out;
        for (int i = 0; i < 8; ++i) out.byte[i] = static_cast<unsigned char>(f(a.byte[i], b.byte[i]));
        return out;
    }
    static int saturate(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

    static Vector addSaturated(Vector a, Vector b) { return each([](int x, int y) { return saturate(x + y); }, a, b); }
    static Vector subtractSaturated(Vector a, Vector b) {
        return each([](int x, int y) { return saturate(x - y); }, a, b);
    }
    static Vector bitwiseAnd(Vector a, Vector b) { return each([](int x, int y) { return x & y; }, a, b); }
    static Vector bitwiseXor(Vector a, Vector b) { return each([](int x, int y) { return x ^ y; }, a, b); }

    // ((a × first) mod 2^16 + (b × second) mod 2^16) mod 2^16, shifted right by 8, per byte.
    class Blender {
    public:
        static constexpr bool arithmeticIsLong = true;
        Blender(uint16_t first, uint16_t second) : first_(first), second_(second) {}
        Vector operator()(Vector a, Vector b) const {
            return each([this](uint32_t x, uint32_t y) { return ((x * first_ + y * second_) & 0xFFFFu) >> 8; }, a, b);
        }

    private:
        uint32_t first_, second_;
    };
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
