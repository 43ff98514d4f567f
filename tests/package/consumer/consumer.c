/* A host author's program, built against an installed Korvan: it calls the library
 * through korvan.h and the import library, and exits with the number of wrong answers.
 * It needs no C runtime, so that it also links with the MSVC tool chain where no such
 * runtime is installed. */
#include "korvan.h"

static unsigned char pixels[3 * 8 * 2];
static HostScreen screen;
static int32_t info[5];

int main(void)
{
    int failures = 0;
    screen.width = 8;
    screen.height = 2;
    screen.pixels = pixels;
    screen.pixelBytes = (int32_t)sizeof pixels;
    screen.screenId = 5;

    failures += mmx_ver(0, 0, 0, 0) != KORVAN_VERSION;
    failures += mmx_cpu(info, 0, 0, 0) != KORVAN_OK || info[4] != 1;
    failures += mmx_neg(&screen, 0, 0, 0) != KORVAN_OK || pixels[0] != 255 || pixels[47] != 255;
    failures += mmx_set(&screen, 0, 0, 0) != KORVAN_OK;
    failures += mmx_sub(&screen, 5, 0, 0) != KORVAN_OK || pixels[20] != 0;
    failures += mmx_mod(1, 12, 1, 0) != KORVAN_REFUSED;
    return failures;
}
