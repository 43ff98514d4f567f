/* A file that includes only korvan.h, twice, and uses what it declares; check-header.sh
 * compiles it as C and as C++ in every standard and on other targets. */
#include "korvan.h"
#include "korvan.h"

const char *korvanHeaderVersion(void);
int32_t korvanHeaderUse(const HostScreen *screen);

const char *korvanHeaderVersion(void) { return KORVAN_VERSION_STRING; }

int32_t korvanHeaderUse(const HostScreen *screen) {
#ifdef KORVAN_LAYOUT_ONLY
    return screen->posY + KORVAN_VERSION_MAJOR + KORVAN_OK;
#else
    return mmx_neg(screen, 0, 0, 0) == KORVAN_REFUSED ? mmx_ver(0, 0, 0, 0) : KORVAN_VERSION_MINOR;
#endif
}
