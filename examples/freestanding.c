/* memset and memcpy for a host built without a C runtime, as with clang for the MSVC
 * target where no MSVC runtime is installed: a compiler calls them by name for code such
 * as `HostScreen screen = {0};` or a structure's copy, even with -ffreestanding, so that
 * such a program must define them itself. Build it with the host's own files. */
#include <stddef.h>

void *memset(void *destination, int value, size_t count)
{
    unsigned char *byte = destination;
    while (count-- > 0)
        *byte++ = (unsigned char)value;
    return destination;
}

void *memcpy(void *destination, const void *source, size_t count)
{
    unsigned char *to = destination;
    const unsigned char *from = source;
    while (count-- > 0)
        *to++ = *from++;
    return destination;
}
