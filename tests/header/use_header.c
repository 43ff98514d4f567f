/* A file that includes only korvan.h, twice, and uses what it declares; check-header.sh
 * compiles it as C and as C++ in every standard and on other targets. On 32-bit Windows
 * it also looks an export up as a host that loads the library itself does, with MinGW's
 * own <windows.h>. */
#include "korvan.h"
#include "korvan.h"

#if !defined(KORVAN_LAYOUT_ONLY)
#if defined(__MINGW32__)
#include <windows.h>
#else
/* clang for the MSVC target has no platform headers here: the two functions as the
 * platform declares them, returning an address of no particular type. */
typedef int(__stdcall *KorvanProcedure)();
void *__stdcall LoadLibraryA(const char *name);
KorvanProcedure __stdcall GetProcAddress(void *module, const char *name);
#endif
#endif

const char *korvanHeaderVersion(void);
int32_t korvanHeaderUse(const HostScreen *screen);

const char *korvanHeaderVersion(void) { return KORVAN_VERSION_STRING; }

#ifdef KORVAN_LAYOUT_ONLY
int32_t korvanHeaderUse(const HostScreen *screen) { return screen->posY + KORVAN_VERSION_MAJOR + KORVAN_OK; }
#else
int32_t korvanHeaderLoad(const HostScreen *screen);

int32_t korvanHeaderUse(const HostScreen *screen) {
    return mmx_neg(screen, 0, 0, 0) == KORVAN_REFUSED ? mmx_ver(0, 0, 0, 0) : KORVAN_VERSION_MINOR;
}

/* Each function-pointer type holds its own function without a cast, which a type that
 * differs from the declaration in any argument would not; and an address looked up by
 * the export's name converts to it without a warning. */
int32_t korvanHeaderLoad(const HostScreen *screen) {
    int32_t info[5];
    char vendor[16];
    mmx_ver_function ver = mmx_ver;
    mmx_cpu_function cpu = mmx_cpu;
    mmx_set_function set = mmx_set;
    mmx_mod_function mod = mmx_mod;
    mmx_inc_function inc = mmx_inc;
    mmx_dec_function dec = mmx_dec;
    mmx_neg_function neg = mmx_neg;
    mmx_add_function add = mmx_add;
    mmx_sub_function sub = mmx_sub;
    mmx_mix_function mix = mmx_mix;
    mmx_abc_function abc = mmx_abc;
    mmx_msk_function msk = mmx_msk;
    mmx_mix_function loaded = (mmx_mix_function)(void (*)(void))GetProcAddress(LoadLibraryA("Korvan.dll"), "_mmx_mix@16");
    return ver(0, 0, 0, 0) + cpu(info, 0, 0, vendor) + set(screen, 0, 0, 0) + mod(1, 8, 1, 0) + inc(screen, 1, 2, 3)
           + dec(screen, 1, 2, 3) + neg(screen, 0, 0, 0) + add(screen, 1, 0, 0) + sub(screen, 1, 0, 0)
           + mix(screen, 1, 128, 0) + abc(screen, 1, 2, 64) + msk(screen, 1, 2, 0) + loaded(screen, 1, 128, 0);
}
#endif
