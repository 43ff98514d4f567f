/* A host written in C: it knows the library only through korvan.h and an import library. */
#include "client_calls.h"

#include "korvan.h"

/* Set by runClientCalls before its first check, since check reads all three; being shared, they
   allow one run at a time. */
static ClientWrite output;
static const char *clientName;
static int failures;

/* Reports a failed condition and returns, so the remaining calls still run and are counted. */
static void check(int condition, const char *what) {
    if (!condition) {
        output(clientName);
        output(": FAILED: ");
        output(what);
        output("\n");
        ++failures;
    }
}

int runClientCalls(const char *name, ClientWrite write) {
    /* Static, so that they start as zeros without a call of memset. */
    static unsigned char pixels[3 * 8 * 2];
    /* paletteMode and the other fields not assigned below stay 0. */
    static HostScreen screen;
    static int32_t info[5];
    static char vendor[16];

    output = write;
    clientName = name;
    failures = 0;
    screen.width = 8;
    screen.height = 2;
    screen.pixels = pixels;
    screen.pixelBytes = (int32_t)sizeof pixels;
    screen.screenId = 3;

    /* The order matters from here on: the expected bytes build on what earlier calls left in the
       48-byte buffer. */
    check(mmx_ver(0, 0, 0, 0) == KORVAN_VERSION, "mmx_ver returns KORVAN_VERSION");
    check(mmx_cpu(info, 0, 0, vendor) == KORVAN_OK && info[4] == 1, "mmx_cpu reports MMX");
    check(mmx_set(&screen, 0, 0, 0) == KORVAN_OK, "mmx_set registers the screen");
    check(mmx_inc(&screen, 30, 20, 10) == KORVAN_OK, "mmx_inc");
    check(pixels[0] == 10 && pixels[1] == 20 && pixels[2] == 30, "blue, green, red in memory order");
    /* The screen is its own source, registered under screenId 3, so 10 + 10 gives 20. */
    check(mmx_add(&screen, 11, 0, 0) == KORVAN_OK && pixels[0] == 20, "mmx_add with slot 11, which is slot 3");
    check(mmx_mix(&screen, 3, 128, 0) == KORVAN_OK && pixels[1] == 40, "mmx_mix of a screen with itself");
    check(mmx_abc(&screen, 3, 3, 7) == KORVAN_OK, "mmx_abc");
    check(mmx_msk(&screen, 3, 3, 0) == KORVAN_OK, "mmx_msk");
    /* A byte minus itself is 0 whatever mmx_abc and mmx_msk left, so pixel values are known again.
       Byte 47, checked next, is the buffer's last. */
    check(mmx_sub(&screen, 3, 0, 0) == KORVAN_OK && pixels[0] == 0, "mmx_sub of a screen from itself");
    check(mmx_neg(&screen, 0, 0, 0) == KORVAN_OK && pixels[47] == 255, "mmx_neg");
    check(mmx_dec(&screen, 255, 255, 255) == KORVAN_OK && pixels[47] == 0, "mmx_dec");
    /* 12 & 7 is 4, so the width is no multiple of 8. */
    check(mmx_mod(1, 12, 1, 0) == KORVAN_REFUSED, "mmx_mod refuses a width of 12");
    check(mmx_mod(1, 8, 1, 0) == KORVAN_OK && mmx_mod(0, 0, 0, 0) == KORVAN_OK, "mmx_mod on and off");
    screen.paletteMode = 1;
    check(mmx_neg(&screen, 0, 0, 0) == KORVAN_REFUSED, "a palette screen is refused");

    output(clientName);
    output(failures == 0 ? ": all calls as expected\n" : ": some calls went wrong\n");
    return failures;
}
