/* Korvan.dll: MMX pixel operations on a script host's 24-bit screens.
 *
 * Every function takes four 32-bit arguments, uses the standard-call convention, and
 * returns KORVAN_OK, KORVAN_REFUSED, or (mmx_ver alone) KORVAN_VERSION. A refused call
 * changes no pixel. Compiled as 32-bit C, each name decorates to its export's name:
 * mmx_ver is "_mmx_ver@16". Link with libKorvan.dll.a, or load Korvan.dll and look the
 * exports up by those names. See docs/API.md for each function. */
#ifndef KORVAN_H
#define KORVAN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORVAN_OK 0
#define KORVAN_REFUSED (-1)
#define KORVAN_VERSION (-20)

/* A screen as the host describes it. The library reads the named fields and nothing else,
 * and never writes the record. Pixels are 3 bytes, blue, green, red; rows are stored
 * bottom-up with a pitch of exactly 3 x width bytes. */
typedef struct HostScreen {
    int32_t hostField0;         /* offset 0: the host's */
    int32_t width;              /* offset 4: pixels */
    int32_t height;             /* offset 8: rows */
    int32_t paletteMode;        /* offset 12: 0 for 3-byte pixels; any other value is refused */
    int32_t hostField16;        /* offset 16: the host's */
    unsigned char *pixels;      /* offset 20: the first byte of the buffer */
    unsigned char hostBytes24[40]; /* offsets 24 to 63: the host's */
    int32_t pixelBytes;         /* offset 64: the buffer's length */
    int32_t hostField68;        /* offset 68: the host's */
    int32_t screenId;           /* offset 72: its low 3 bits are the slot mmx_set uses */
    unsigned char hostBytes76[32]; /* offsets 76 to 107: the host's */
    int32_t posX;               /* offset 108: the region's anchor on this screen */
    int32_t posY;               /* offset 112 */
} HostScreen;

#if defined(_WIN32) && !defined(_WIN64)
#if defined(__cplusplus)
#define KORVAN_STATIC_ASSERT(condition, what) static_assert(condition, what)
#else
#define KORVAN_STATIC_ASSERT(condition, what) _Static_assert(condition, what)
#endif
KORVAN_STATIC_ASSERT(offsetof(HostScreen, width) == 4, "width at offset 4");
KORVAN_STATIC_ASSERT(offsetof(HostScreen, height) == 8, "height at offset 8");
KORVAN_STATIC_ASSERT(offsetof(HostScreen, paletteMode) == 12, "paletteMode at offset 12");
KORVAN_STATIC_ASSERT(offsetof(HostScreen, pixels) == 20, "pixels at offset 20");
KORVAN_STATIC_ASSERT(offsetof(HostScreen, pixelBytes) == 64, "pixelBytes at offset 64");
KORVAN_STATIC_ASSERT(offsetof(HostScreen, screenId) == 72, "screenId at offset 72");
KORVAN_STATIC_ASSERT(offsetof(HostScreen, posX) == 108, "posX at offset 108");
KORVAN_STATIC_ASSERT(offsetof(HostScreen, posY) == 112, "posY at offset 112");
KORVAN_STATIC_ASSERT(sizeof(HostScreen) == 116, "116 bytes");
#undef KORVAN_STATIC_ASSERT
#endif

#if defined(_WIN32)
#define KORVAN_CALL __stdcall
#else
#define KORVAN_CALL __attribute__((stdcall))
#endif

/* Returns KORVAN_VERSION, whatever its arguments. */
int32_t KORVAN_CALL mmx_ver(int32_t unused1, int32_t unused2, int32_t unused3, int32_t unused4);
/* Fills info[0..4] with stepping, model, family, the feature flags and MMX (0 or 1), and
 * vendor (16 bytes, or NULL) with the processor's vendor text. */
int32_t KORVAN_CALL mmx_cpu(int32_t *info, int32_t unused2, int32_t unused3, char *vendor);
/* Registers a screen as a source, in slot screenId & 7, anchored at its position now. */
int32_t KORVAN_CALL mmx_set(const HostScreen *screen, int32_t unused2, int32_t unused3, int32_t unused4);
/* enable 0 turns region mode off; otherwise sets a width (a multiple of 8) and a height. */
int32_t KORVAN_CALL mmx_mod(int32_t enable, int32_t width, int32_t height, int32_t unused4);
/* d = min(255, d + colour), per component; only the low byte of each counts. */
int32_t KORVAN_CALL mmx_inc(const HostScreen *destination, int32_t red, int32_t green, int32_t blue);
/* d = max(0, d - colour). */
int32_t KORVAN_CALL mmx_dec(const HostScreen *destination, int32_t red, int32_t green, int32_t blue);
/* d = 255 - d. */
int32_t KORVAN_CALL mmx_neg(const HostScreen *destination, int32_t unused2, int32_t unused3, int32_t unused4);
/* d = min(255, d + s), s from the screen in sourceSlot. */
int32_t KORVAN_CALL mmx_add(const HostScreen *destination, int32_t sourceSlot, int32_t unused3, int32_t unused4);
/* d = max(0, d - s). */
int32_t KORVAN_CALL mmx_sub(const HostScreen *destination, int32_t sourceSlot, int32_t unused3, int32_t unused4);
/* d = (s x rate + d x (256 - rate)) / 256. */
int32_t KORVAN_CALL mmx_mix(const HostScreen *destination, int32_t sourceSlot, int32_t rate, int32_t unused4);
/* d = (a x rate + b x (256 - rate)) / 256, a and b from slots A and B. */
int32_t KORVAN_CALL mmx_abc(const HostScreen *destination, int32_t slotA, int32_t slotB, int32_t rate);
/* d = max(0, d - m) + (m AND p), p from the picture slot, m from the mask slot. */
int32_t KORVAN_CALL mmx_msk(const HostScreen *destination, int32_t pictureSlot, int32_t maskSlot, int32_t unused4);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_H */
