/* The C host built with the MSVC tool chain's conventions (clang for the MSVC target,
 * lld-link) and without a C runtime: it starts at start() and needs only kernel32. */
#include "client_calls.h"

typedef void *Handle;
Handle __stdcall GetStdHandle(unsigned long which);
int __stdcall WriteFile(Handle file, const void *bytes, unsigned long count, unsigned long *written, void *overlapped);
__declspec(noreturn) void __stdcall ExitProcess(unsigned int status);

#define STANDARD_OUTPUT ((unsigned long)-11)

static void writeText(const char *text) {
    unsigned long length = 0;
    unsigned long written = 0;
    while (text[length] != '\0') ++length;
    WriteFile(GetStdHandle(STANDARD_OUTPUT), text, length, &written, 0);
}

void start(void) { ExitProcess(runClientCalls("client (MSVC)", writeText) == 0 ? 0 : 1); }
