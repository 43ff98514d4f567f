/* A host written in C: it includes only korvan.h and links only the import library. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static int failures = 0;

static void check(int condition, const char *what) {
    if (!condition) {
        printf("client: FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    static unsigned char pixels[3 * 8 * 2];
    HostScreen screen;
    int32_t info[5] = {0, 0, 0, 0, 0};
    char vendor[16];

    memset(&screen, 0, sizeof screen);
    screen.width = 8;
    screen.height = 2;
    screen.pixels = pixels;
    screen.pixelBytes = (int32_t)sizeof pixels;
    screen.screenId = 3;

    check(mmx_ver(0, 0, 0, 0) == KORVAN_VERSION, "mmx_ver returns KORVAN_VERSION");
    check(mmx_cpu(info, 0, 0, vendor) == KORVAN_OK && info[4] == 1, "mmx_cpu reports MMX");
    check(mmx_set(&screen, 0, 0, 0) == KORVAN_OK, "mmx_set registers the screen");
    check(mmx_inc(&screen, 30, 20, 10) == KORVAN_OK, "mmx_inc");
    check(pixels[0] == 10 && pixels[1] == 20 && pixels[2] == 30, "blue, green, red in memory order");
    check(mmx_add(&screen, 11, 0, 0) == KORVAN_OK && pixels[0] == 20, "mmx_add with slot 11, which is slot 3");
    check(mmx_mix(&screen, 3, 128, 0) == KORVAN_OK && pixels[1] == 40, "mmx_mix of a screen with itself");
    check(mmx_abc(&screen, 3, 3, 7) == KORVAN_OK, "mmx_abc");
    check(mmx_msk(&screen, 3, 3, 0) == KORVAN_OK, "mmx_msk");
    check(mmx_sub(&screen, 3, 0, 0) == KORVAN_OK && pixels[0] == 0, "mmx_sub of a screen from itself");
    check(mmx_neg(&screen, 0, 0, 0) == KORVAN_OK && pixels[47] == 255, "mmx_neg");
    check(mmx_dec(&screen, 255, 255, 255) == KORVAN_OK && pixels[47] == 0, "mmx_dec");
    check(mmx_mod(1, 12, 1, 0) == KORVAN_REFUSED, "mmx_mod refuses a width of 12");
    check(mmx_mod(1, 8, 1, 0) == KORVAN_OK && mmx_mod(0, 0, 0, 0) == KORVAN_OK, "mmx_mod on and off");
    screen.paletteMode = 1;
    check(mmx_neg(&screen, 0, 0, 0) == KORVAN_REFUSED, "a palette screen is refused");

    printf("client: %s\n", failures == 0 ? "all calls as expected" : "some calls went wrong");
    return failures == 0 ? 0 : 1;
}
