/* The calls that the C hosts make, one of each function, and what each must give. */
#ifndef KORVAN_CLIENT_CALLS_H
#define KORVAN_CLIENT_CALLS_H

/* Writes a piece of text where the host's messages go. */
typedef void (*ClientWrite)(const char *text);

/* Makes the calls, writes a line for each one that went wrong and a last line headed by
 * name, and returns the number that went wrong. */
int runClientCalls(const char *name, ClientWrite write);

#endif
