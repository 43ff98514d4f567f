/* crossfade: a small host for Korvan.dll, the place to start when writing one.
 *
 * It checks that the processor has MMX, makes two pictures in memory and registers them
 * as sources, then crossfades the middle of the first into the second in region mode and
 * writes each frame as a BMP file: crossfade-0.bmp (the first picture) to crossfade-4.bmp
 * (its middle replaced by the second). It uses only korvan.h, the import library and
 * Korvan.dll, which must lie beside the program or on its search path.
 *
 * Usage: korvan-crossfade [FOLDER]   (the frames go to FOLDER, by default the current one) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korvan.h"

#define WIDTH 128
#define HEIGHT 96
#define FRAMES 5

/* Slots are chosen by the screens' ids (id AND 7). */
#define FROM_SLOT 1
#define TO_SLOT 2

/* Sets up a black screen whose buffer the caller frees; returns 0, with the record all
 * zero, when a size is below 1, when the buffer would be longer than pixelBytes can say,
 * or when it cannot be allocated. */
static int screen_make(HostScreen *screen, int32_t id, int32_t width, int32_t height)
{
    memset(screen, 0, sizeof *screen);
    /* 3 x width x height <= INT32_MAX, tested without forming the product, which could wrap */
    if (width < 1 || height < 1 || height > INT32_MAX / 3 / width)
        return 0;
    screen->pixels = calloc((size_t)3 * (size_t)width, (size_t)height);
    if (screen->pixels == NULL)
        return 0;
    screen->width = width;
    screen->height = height;
    screen->pixelBytes = 3 * width * height;
    screen->screenId = id;
    return 1;
}

/* Returns the first byte of pixel (x, y): rows are stored bottom-up, 3 bytes a pixel. */
static unsigned char *pixel_at(const HostScreen *screen, int32_t x, int32_t y)
{
    return screen->pixels + 3 * (screen->width * (screen->height - 1 - y) + x);
}

/* Paints a colour ramp: red grows to the right, green downwards, blue is constant. */
static void paint_ramp(HostScreen *screen)
{
    int32_t x, y;
    for (y = 0; y < screen->height; ++y) {
        for (x = 0; x < screen->width; ++x) {
            unsigned char *p = pixel_at(screen, x, y);
            p[0] = 96;
            p[1] = (unsigned char)(255 * y / (screen->height - 1));
            p[2] = (unsigned char)(255 * x / (screen->width - 1));
        }
    }
}

/* Paints a checkerboard of 16-pixel squares in white and dark blue. */
static void paint_checkers(HostScreen *screen)
{
    int32_t x, y;
    for (y = 0; y < screen->height; ++y) {
        for (x = 0; x < screen->width; ++x) {
            unsigned char *p = pixel_at(screen, x, y);
            int white = ((x / 16) + (y / 16)) % 2 == 0;
            p[0] = white ? 255 : 128;
            p[1] = white ? 255 : 32;
            p[2] = white ? 255 : 16;
        }
    }
}

/* Stores a 32-bit value in little-endian order. */
static void put_le32(unsigned char *out, unsigned long value)
{
    out[0] = (unsigned char)(value & 0xFF);
    out[1] = (unsigned char)((value >> 8) & 0xFF);
    out[2] = (unsigned char)((value >> 16) & 0xFF);
    out[3] = (unsigned char)((value >> 24) & 0xFF);
}

/* Writes a screen as a 24-bit BMP file; returns 0 on failure. A BMP file stores its rows
 * bottom-up in blue, green, red order like a screen, but pads each row to 4 bytes. */
static int write_bmp(const HostScreen *screen, const char *path)
{
    unsigned char header[54];
    static const unsigned char padding[3] = {0, 0, 0};
    unsigned long row_bytes = 3ul * (unsigned long)screen->width;
    unsigned long pad = (4 - row_bytes % 4) % 4;
    unsigned long image_bytes = (row_bytes + pad) * (unsigned long)screen->height;
    int32_t row;
    int ok = 1;
    FILE *file = fopen(path, "wb");
    if (file == NULL)
        return 0;

    memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    put_le32(header + 2, sizeof header + image_bytes); /* file size */
    put_le32(header + 10, sizeof header);              /* offset of the pixels */
    put_le32(header + 14, 40);                         /* size of the info header */
    put_le32(header + 18, (unsigned long)screen->width);
    put_le32(header + 22, (unsigned long)screen->height); /* positive: bottom-up */
    header[26] = 1;                                    /* one plane */
    header[28] = 24;                                   /* bits per pixel */
    put_le32(header + 34, image_bytes);
    put_le32(header + 38, 2835);                       /* 72 dots per inch */
    put_le32(header + 42, 2835);

    ok = fwrite(header, sizeof header, 1, file) == 1;
    for (row = 0; ok && row < screen->height; ++row) {
        ok = fwrite(screen->pixels + row * row_bytes, row_bytes, 1, file) == 1
             && (pad == 0 || fwrite(padding, pad, 1, file) == 1);
    }
    return fclose(file) == 0 && ok;
}

/* Reports a call that did not return KORVAN_OK; returns 0 then. */
static int succeeded(int32_t result, const char *call)
{
    if (result != KORVAN_OK)
        fprintf(stderr, "korvan-crossfade: %s returned %d\n", call, (int)result);
    return result == KORVAN_OK;
}

int main(int argc, char **argv)
{
    const char *folder = argc > 1 ? argv[1] : ".";
    int32_t info[5] = {0, 0, 0, 0, 0};
    char vendor[16];
    HostScreen from, to, frame;
    char path[1024];
    int i;

    if (mmx_cpu(info, 0, 0, vendor) != KORVAN_OK || info[4] != 1) {
        fprintf(stderr, "korvan-crossfade: this processor has no MMX\n");
        return 1;
    }
    printf("processor: %s, family %d, with MMX\n", vendor, (int)info[2]);

    if (!screen_make(&from, FROM_SLOT, WIDTH, HEIGHT) || !screen_make(&to, TO_SLOT, WIDTH, HEIGHT)
        || !screen_make(&frame, 0, WIDTH, HEIGHT)) {
        fprintf(stderr, "korvan-crossfade: out of memory\n");
        return 1;
    }
    paint_ramp(&from);
    paint_checkers(&to);

    /* The rectangle is the middle half of every screen: its top-left corner is each
     * screen's posX and posY, read from a source when it is registered and from the
     * destination at every call. */
    from.posX = to.posX = frame.posX = WIDTH / 4;
    from.posY = to.posY = frame.posY = HEIGHT / 4;
    if (!succeeded(mmx_set(&from, 0, 0, 0), "mmx_set(from)")
        || !succeeded(mmx_set(&to, 0, 0, 0), "mmx_set(to)")
        || !succeeded(mmx_mod(1, WIDTH / 2, HEIGHT / 2, 0), "mmx_mod"))
        return 1;

    /* Outside the rectangle every frame shows the first picture. */
    memcpy(frame.pixels, from.pixels, (size_t)from.pixelBytes);
    for (i = 0; i < FRAMES; ++i) {
        /* The frame is to x rate + from x (256 - rate), in 256ths. */
        int32_t rate = 256 * i / (FRAMES - 1);
        if (!succeeded(mmx_abc(&frame, TO_SLOT, FROM_SLOT, rate), "mmx_abc"))
            return 1;
        sprintf(path, "%.1000s/crossfade-%d.bmp", folder, i);
        if (!write_bmp(&frame, path)) {
            fprintf(stderr, "korvan-crossfade: cannot write %s\n", path);
            return 1;
        }
        printf("wrote %s (rate %d)\n", path, (int)rate);
    }

    mmx_mod(0, 0, 0, 0);
    free(from.pixels);
    free(to.pixels);
    free(frame.pixels);
    return 0;
}
