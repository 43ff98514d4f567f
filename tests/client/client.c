/* The C host built by MinGW, with its C runtime. */
#include <stdio.h>

#include "client_calls.h"

static void writeText(const char *text) { fputs(text, stdout); }

int main(void) { return runClientCalls("client", writeText) == 0 ? 0 : 1; }
